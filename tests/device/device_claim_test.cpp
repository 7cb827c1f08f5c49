#include "device_claim.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceClaim, KeepsEveryOtherWorkerOffWhileHeld) {
    ASSERT_TRUE(claim_device(DeviceUser::dump));
    EXPECT_FALSE(claim_device(DeviceUser::update));
    EXPECT_FALSE(claim_device(DeviceUser::dump));

    release_device(DeviceUser::update); // not the holder: changes nothing
    EXPECT_FALSE(claim_device(DeviceUser::update));

    release_device(DeviceUser::dump);
    ASSERT_TRUE(claim_device(DeviceUser::update));
    EXPECT_FALSE(claim_device(DeviceUser::dump));
    release_device(DeviceUser::update);
    EXPECT_TRUE(claim_device(DeviceUser::dump));
    release_device(DeviceUser::dump);
}

} // namespace
