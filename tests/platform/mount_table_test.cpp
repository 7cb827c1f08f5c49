#include "drive_table.h"
#include "mount_table.h"

#include <gtest/gtest.h>

namespace {

const char *const sample_mountinfo =
    "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
    "27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
    "40 27 8:17 / /media/user/My\\040Stick rw,nosuid shared:7 master:2 - vfat /dev/sdb1 rw\n"
    "41 27 0:50 / /media/dumper rw - fuse.dumper-sim PELKO\\040DUMP rw,user_id=0\n"
    "42 27 0:51 / /run/user/1000 rw - tmpfs tmpfs rw\n"
    "43 27 8:2 / /home rw - ext4 /dev/sda2 rw\n"
    "44 27 0:52 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw\n"
    "45 27 8:3 / /data rw - ext4 /dev/sda3 rw\n"
    "46 27 8:4 / /data rw - xfs /dev/sda4 rw\n"
    "this line is not a mount\n"
    "47 27 8:5 / /broken rw no-separator xfs /dev/sda5 rw\n";

TEST(Mountinfo, ParsesFieldsAndUndoesEscapes) {
    const std::vector<MountEntry> mounts = parse_mountinfo(sample_mountinfo);

    ASSERT_EQ(mounts.size(), 9u);
    const MountEntry &stick = mounts[2];
    EXPECT_EQ(stick.major, 8u);
    EXPECT_EQ(stick.minor, 17u);
    EXPECT_EQ(stick.mount_point, "/media/user/My Stick");
    EXPECT_EQ(stick.fs_type, "vfat");
    EXPECT_EQ(stick.source, "/dev/sdb1");
    EXPECT_EQ(mounts[3].fs_type, "fuse.dumper-sim");
    EXPECT_EQ(mounts[3].source, "PELKO DUMP");
}

TEST(Mountinfo, RootIsCAndRealMountsFollowByMountPoint) {
    const auto lettered = assign_letters(parse_mountinfo(sample_mountinfo));

    std::vector<std::pair<char, std::string>> seen;
    for (const auto &[letter, mount] : lettered)
        seen.emplace_back(letter, mount.mount_point + " " + mount.fs_type);
    const std::vector<std::pair<char, std::string>> expected = {
        {'C', "/ ext4"},
        {'D', "/data xfs"}, // mounted over /data last: that is what paths reach
        {'E', "/home ext4"},
        {'F', "/media/dumper fuse.dumper-sim"},
        {'G', "/media/user/My Stick vfat"}};
    EXPECT_EQ(seen, expected);
}

TEST(Mountinfo, LettersEndAtZ) {
    std::vector<MountEntry> mounts;
    for (int i = 0; i < 30; ++i)
        mounts.push_back(MountEntry{8, static_cast<unsigned>(i), "/",
                                    "/mnt/m" + std::to_string(100 + i), "ext4", "/dev/x"});
    const auto lettered = assign_letters(mounts);

    ASSERT_EQ(lettered.size(), 23u); // D: to Z:, no root in this table
    EXPECT_EQ(lettered.front().first, 'D');
    EXPECT_EQ(lettered.back().first, 'Z');
    EXPECT_EQ(lettered.back().second.mount_point, "/mnt/m122");
}

} // namespace
