// The device model behind a lock: the FUSE server and the tests use the same live model from
// different threads.
#pragma once

#include <mutex>
#include <utility>

#include "sim/model/device_model.h"

namespace sim {

class SharedModel {
  public:
    explicit SharedModel(const ModelConfig &config) : model_(config) {}

    SharedModel(const SharedModel &) = delete;
    SharedModel &operator=(const SharedModel &) = delete;

    // Runs f(DeviceModel&) with the lock held and returns its result.
    template <typename F> decltype(auto) with(F &&f) {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::forward<F>(f)(model_);
    }

  private:
    std::mutex mutex_;
    DeviceModel model_;
};

} // namespace sim
