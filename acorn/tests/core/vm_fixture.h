// A VM with print and error output captured, for tests that run scripts through the C API.
#pragma once

#include "acorn.h"

#include <gtest/gtest.h>

#include <string>

class VmTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Compiles and runs src as a main chunk; returns false (with the message in error()) on a
    // compile or runtime error.
    bool run(const std::string &src);
    // Runs src and returns everything it printed; fails the test on an error.
    std::string output(const std::string &src);
    // Runs src, expecting it to fail; returns the error message.
    std::string failure(const std::string &src);
    std::string error() const { return error_; }

    HSQUIRRELVM v = nullptr;
    std::string printed;

  private:
    std::string error_;
};
