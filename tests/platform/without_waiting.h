// A call that might wait for ever on a FIFO, run so that the test fails instead of hanging.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>

// Runs `call` on a thread of its own. A call that waits for the other end of the FIFO at
// `fifo` is set free by opening both ends, and fails the test.
template <typename Result>
Result without_waiting(const std::string &fifo, const std::function<Result()> &call) {
    std::future<Result> done = std::async(std::launch::async, call);
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        ADD_FAILURE() << "waited for the other end of " << fifo;
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        done.wait();
        close(writer);
        close(reader);
    }
    return done.get();
}
