#include "device_claim.h"

#include "fake_drives.h"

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

// An operation talks to the dumper it found only under its claim: a claim that another
// operation kept from it keeps no dumper, nor does one that has moved on.
TEST(DeviceClaim, KeepsTheDumperFoundOnlyWhileHeld) {
    FakeDrives drives;
    drives.add_dumper('E', "GEN_PCB02_FW306");

    DeviceClaim update(DeviceUser::update);
    DeviceClaim refused(DeviceUser::dump);
    ASSERT_FALSE(refused.held());
    EXPECT_EQ(refused.hold(find_device("c:")), nullptr);
    update.release();

    DeviceClaim claim(DeviceUser::dump);
    ASSERT_TRUE(claim.held());
    EXPECT_EQ(claim.hold(std::optional<Dumper>()), nullptr);
    Dumper *dumper = claim.hold(find_device("c:"));
    ASSERT_NE(dumper, nullptr);
    EXPECT_EQ(dumper->drive_root(), "E:");

    DeviceClaim moved = std::move(claim);
    EXPECT_FALSE(claim.held());
    EXPECT_EQ(claim.hold(find_device("c:")), nullptr);
    moved.release();
    EXPECT_TRUE(DeviceClaim(DeviceUser::update).held());
}

} // namespace
