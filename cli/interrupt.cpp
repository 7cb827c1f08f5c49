#include "interrupt.h"

#include <pthread.h>

#include <atomic>
#include <csignal>
#include <thread>

namespace {

std::atomic<bool> interrupted{false};

} // namespace

void catch_interrupt() {
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);
    // It waits until the process ends; nothing needs to join it.
    std::thread([interrupt] {
        int signal_number = 0;
        while (sigwait(&interrupt, &signal_number) == 0)
            interrupted.store(true);
    }).detach();
}

bool interrupt_requested() {
    return interrupted.load();
}
