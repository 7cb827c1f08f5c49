// Reads of the simulator's files that may never come back, made so that a test fails rather than
// hangs when they do not.
#pragma once

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace simtest {

using namespace std::chrono_literals;

// A read of the first sector of one of the dumper's files, on a thread of its own that nobody
// waits for: a read that never ends must not keep a failing test from ending. Stopping the
// simulator ends it at the latest.
struct BackgroundRead {
    std::shared_future<int> answer; // 0 when the sector came back, else the errno of the read
    pthread_t thread;
};

inline BackgroundRead start_read(const std::string &path) {
    auto promise = std::make_shared<std::promise<int>>();
    BackgroundRead read{promise->get_future().share(), {}};
    std::thread reader([path, promise] {
        alignas(4096) char sector[512];
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
        const ssize_t count = fd < 0 ? -1 : pread(fd, sector, sizeof sector, 0);
        const int error = errno;
        if (fd >= 0)
            close(fd);
        promise->set_value(count == ssize_t(sizeof sector) ? 0 : count < 0 ? error : -1);
    });
    read.thread = reader.native_handle();
    reader.detach();
    return read;
}

// A read that has not come back after a while: as long as a test can wait, and no longer.
inline bool stays_unanswered(const BackgroundRead &read) {
    return read.answer.wait_for(300ms) == std::future_status::timeout;
}

// The answer of a read that must end; -2 when it does not.
inline int answer_of(const BackgroundRead &read) {
    if (read.answer.wait_for(10s) == std::future_status::timeout)
        return -2;
    return read.answer.get();
}

inline int read_now(const std::string &path) {
    return answer_of(start_read(path));
}

} // namespace simtest
