// Measures the C stack of the running thread against its real bounds, read once per thread.
// Stacks grow downwards on every target we build for.
#include "cstack.h"

#include "limits.h"

#include <pthread.h>

#include <algorithm>
#include <cstdint>

namespace acorn {

namespace {

// The caller's frame rather than a local's address: with a sanitizer's fake stacks, locals
// live on the heap.
inline uintptr_t framePosition() {
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}

size_t reserveFor(size_t stackSize) {
    return std::clamp(stackSize / 8, kCStackMinReserve, kCStackMaxReserve);
}

// The lowest address that nested runs may reach on this thread.
uintptr_t limitOfThisThread() {
    uintptr_t here = framePosition();
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void *low = nullptr;
        size_t size = 0;
        int got = pthread_attr_getstack(&attr, &low, &size);
        pthread_attr_destroy(&attr);
        auto lowest = reinterpret_cast<uintptr_t>(low);
        if (got == 0 && size > 0 && here > lowest && here - lowest <= size)
            return lowest + reserveFor(size);
    }
    // bounds unknown: assume a modest stack below the first check
    size_t assumed = kCStackFallbackSize;
    return here > assumed ? here - assumed + reserveFor(assumed) : 0;
}

} // namespace

bool cstackExhausted() {
    thread_local const uintptr_t limit = limitOfThisThread();
    return framePosition() < limit;
}

} // namespace acorn
