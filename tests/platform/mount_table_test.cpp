/*
 * Checks how the mount table is read and lettered. parse_mountinfo turns the text of a mountinfo
 * file into mount entries, and assign_letters gives the root C and lets the other lettered mounts
 * follow in mount point order, with a predicate naming the removable ones. The sample text holds
 * mounts that get a letter, mounts that get none, a point mounted twice, and lines that are no
 * mount. The crowded cases build tables with more mounts than D to Z can hold and check which
 * mounts are left out.
 */
#include "drive_table.h"
#include "mount_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// Marks no mount removable, so the letters follow from the table alone.
bool none_removable(const MountEntry &) {
    return false;
}

// Eleven lines, of which the last two are no mount: one is plain words, and the other lacks the
// lone "-" that ends the optional fields.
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

    // Nine entries: the last two lines are dropped, while mounts that get no letter later, such as
    // /proc, are still parsed.
    ASSERT_EQ(mounts.size(), 9u);
    const MountEntry &stick = mounts[2];
    EXPECT_EQ(stick.major, 8u);
    EXPECT_EQ(stick.minor, 17u);
    // \040 in the text is an octal escape for a space, undone in the mount point and in the source
    // alike.
    EXPECT_EQ(stick.mount_point, "/media/user/My Stick");
    EXPECT_EQ(stick.fs_type, "vfat");
    EXPECT_EQ(stick.source, "/dev/sdb1");
    // The mount id is the first field of the line.
    EXPECT_EQ(stick.mount_id, 40u);
    EXPECT_EQ(mounts[3].fs_type, "fuse.dumper-sim");
    EXPECT_EQ(mounts[3].source, "PELKO DUMP");
}

TEST(Mountinfo, RootIsCAndRealMountsFollowByMountPoint) {
    const auto lettered = assign_letters(parse_mountinfo(sample_mountinfo), none_removable);

    std::vector<std::pair<char, std::string>> seen;
    for (const auto &[letter, mount] : lettered)
        seen.emplace_back(letter, mount.mount_point + " " + mount.fs_type);
    // /proc, the tmpfs under /run/user and the overlay under /var/lib/docker get no letter. Of the
    // two mounts on /data, the later line, xfs, keeps the letter.
    const std::vector<std::pair<char, std::string>> expected = {
        {'C', "/ ext4"},
        {'D', "/data xfs"}, // mounted over /data last: that is what paths reach
        {'E', "/home ext4"},
        {'F', "/media/dumper fuse.dumper-sim"},
        {'G', "/media/user/My Stick vfat"}};
    EXPECT_EQ(seen, expected);
}

// A machine with more mounts than letters: `fixed` fixed mounts /mnt/m100, /mnt/m101, ... and
// the removable mounts named.
struct CrowdCase {
    const char *name;
    int fixed;
    std::vector<std::string> removable;
    // What the letters reach: the first and the last lettered mount point.
    std::string at_d;
    std::string at_z;
    // The letter that each named removable mount must get.
    std::vector<std::pair<char, std::string>> removable_letters;
};

class CrowdedMachine : public ::testing::TestWithParam<CrowdCase> {};

TEST_P(CrowdedMachine, RemovableDrivesAlwaysGetALetter) {
    const CrowdCase &c = GetParam();
    std::vector<MountEntry> mounts;
    MountEntry root;
    root.mount_point = "/";
    root.fs_type = "ext4";
    mounts.push_back(root);
    for (int i = 0; i < c.fixed; ++i) {
        MountEntry fixed;
        fixed.mount_point = "/mnt/m" + std::to_string(100 + i);
        fixed.fs_type = "ext4";
        mounts.push_back(fixed);
    }
    for (const std::string &point : c.removable) {
        MountEntry stick;
        stick.mount_point = point;
        stick.fs_type = "vfat";
        mounts.push_back(stick);
    }
    const std::set<std::string> removable(c.removable.begin(), c.removable.end());
    const auto lettered = assign_letters(
        mounts, [&](const MountEntry &m) { return removable.count(m.mount_point) != 0; });

    // There are 24 letters from C to Z, so a table of the root plus 30 fixed mounts is cut down to
    // the root and 23 others.
    ASSERT_EQ(lettered.size(), 24u); // C: and D: to Z:
    EXPECT_EQ(lettered[0].first, 'C');
    EXPECT_EQ(lettered[0].second.mount_point, "/");
    EXPECT_EQ(lettered[1].second.mount_point, c.at_d);
    EXPECT_EQ(lettered.back().second.mount_point, c.at_z);
    // The letters run on without gaps, and the mounts after C stay in strictly rising mount point
    // order, so leaving out a fixed mount never puts a removable one out of order.
    for (size_t i = 1; i < lettered.size(); ++i) {
        EXPECT_EQ(lettered[i].first, 'C' + i);
        if (i > 1) {
            EXPECT_LT(lettered[i - 1].second.mount_point, lettered[i].second.mount_point);
        }
    }
    for (const auto &[letter, point] : c.removable_letters) {
        const auto found = std::find_if(lettered.begin(), lettered.end(), [&](const auto &l) {
            return l.second.mount_point == point;
        });
        ASSERT_NE(found, lettered.end()) << point << " has no letter";
        EXPECT_EQ(found->first, letter) << point;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CrowdedMachine,
    ::testing::Values(
        CrowdCase{"OnlyFixedMountsEndAtZ", 30, {}, "/mnt/m100", "/mnt/m122", {}},
        CrowdCase{"ADumperLastInOrderTakesZ",
                  30,
                  {"/run/media/user/ZU-DUMPER"},
                  "/mnt/m100",
                  "/run/media/user/ZU-DUMPER",
                  {{'Z', "/run/media/user/ZU-DUMPER"}}},
        CrowdCase{"ADumperAmongTheFixedKeepsItsPlace",
                  30,
                  {"/mnt/m105-dumper"},
                  "/mnt/m100",
                  "/mnt/m121",
                  {{'J', "/mnt/m105-dumper"}}},
        CrowdCase{"StickAndDumperPushOutTheLastFixed",
                  25,
                  {"/run/media/a/STICK", "/run/media/a/ZU-DUMPER"},
                  "/mnt/m100",
                  "/run/media/a/ZU-DUMPER",
                  {{'Y', "/run/media/a/STICK"}, {'Z', "/run/media/a/ZU-DUMPER"}}},
        CrowdCase{
            "MountsThatFitKeepTheirLetters", 22, {"/zz"}, "/mnt/m100", "/zz", {{'Z', "/zz"}}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
