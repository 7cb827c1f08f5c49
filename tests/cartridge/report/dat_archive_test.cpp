// DAT files given as they are or in a zip: the one DAT in a zip is found, and archives that are
// not what a DAT's zip is (none or several DATs, paths that leave the archive, links, entries
// that unpack past the limit, damage) are refused with their reason.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "cartridge/report/dat_archive.h"
#include "tests/cartridge/report/zip_writer.h"

using proof::DatArchiveRefusal;
using reporttest::make_zip;
using reporttest::ZipEntry;

namespace {

// A minimal XML DAT. Every accepted read must hand these bytes back unchanged.
const std::string kDat = "<?xml version=\"1.0\"?>\n<datafile><header><name>Sega - Mega Drive - "
                         "Genesis</name></header></datafile>\n";

// The given name names a plain DAT by its last path part; a zip's DAT is named by its entry
// instead.
proof::DatArchiveResult read_bytes(const std::string &bytes, const std::string &name) {
    return proof::read_dat_archive(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(),
                                   name);
}

// Plain concatenation works because gtest's TempDir ends with a separator.
std::string temp_path(const std::string &name) {
    return ::testing::TempDir() + name;
}

std::string write_file(const std::string &name, const std::string &bytes) {
    const std::string path = temp_path(name);
    // The temporary ofstream closes at the end of the statement, so the file is complete before
    // its path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Shows a refusal as its enum number, or "none", in failure messages.
std::string refusal_name(const proof::DatArchiveResult &result) {
    return result.refusal ? std::to_string(int(*result.refusal)) : "none";
}

} // namespace

TEST(DatArchive, FindsTheOneDatWhereverItIs) {
    const struct {
        const char *what;
        std::string file;
        std::string file_name;
        std::string name;
    } cases[] = {
        {"a DAT as it is", kDat, "/home/user/Sega - Mega Drive.dat", "Sega - Mega Drive.dat"},
        {"a zip of a DAT in a folder, beside a text and a folder",
         make_zip({{"No-Intro/", "", ZipEntry::Kind::directory},
                   {"No-Intro/readme.txt", "read me"},
                   {"No-Intro/Sega - Mega Drive (20240101).dat", kDat}}),
         "dats.zip", "Sega - Mega Drive (20240101).dat"},
        {"a zip of an .XML", make_zip({{"MD.XML", kDat}}), "md.zip", "MD.XML"},
        {"a zip given as .dat", make_zip({{"inner.dat", kDat}}), "outer.dat", "inner.dat"},
    };
    for (const auto &c : cases) {
        const proof::DatArchiveResult result = read_bytes(c.file, c.file_name);
        // ASSERT ends the test at the first case that is refused, so the checks after it never
        // read an empty result.
        ASSERT_TRUE(result.ok()) << c.what << ": " << refusal_name(result) << " " << result.detail;
        EXPECT_EQ(result.name, c.name) << c.what;
        EXPECT_EQ(result.bytes, kDat) << c.what;
    }
}

TEST(DatArchive, RefusesArchivesThatAreNoDatsZip) {
    // The good zip is cut in half below to make a damaged archive.
    const std::string good = make_zip({{"good.dat", kDat}});
    const struct {
        const char *what;
        std::string zip;
        DatArchiveRefusal refusal;
        std::string detail;
    } cases[] = {
        {"no DAT", make_zip({{"readme.txt", "text"}, {"data.dat.txt", "x"}}),
         DatArchiveRefusal::no_dat, ""},
        {"an empty zip", make_zip({}), DatArchiveRefusal::no_dat, ""},
        {"two DATs", make_zip({{"a.dat", kDat}, {"sub/b.xml", kDat}}),
         DatArchiveRefusal::several_dats, "sub/b.xml"},
        {"a climb out", make_zip({{"../evil.dat", kDat}}), DatArchiveRefusal::unsafe_path,
         "../evil.dat"},
        {"a climb out in the middle", make_zip({{"dats/../../evil.dat", kDat}}),
         DatArchiveRefusal::unsafe_path, "dats/../../evil.dat"},
        {"a climb out with backslashes", make_zip({{"dats\\..\\..\\evil.dat", kDat}}),
         DatArchiveRefusal::unsafe_path, ""}, // libarchive may turn the backslashes
        {"an absolute path", make_zip({{"/etc/evil.dat", kDat}}), DatArchiveRefusal::unsafe_path,
         "/etc/evil.dat"},
        {"a drive letter", make_zip({{"C:/evil.dat", kDat}}), DatArchiveRefusal::unsafe_path,
         "C:/evil.dat"},
        {"a climb out beside a good DAT", make_zip({{"good.dat", kDat}, {"../../.profile", "x"}}),
         DatArchiveRefusal::unsafe_path, "../../.profile"},
        {"a link named as a DAT", make_zip({{"link.dat", "/etc/passwd", ZipEntry::Kind::symlink}}),
         DatArchiveRefusal::link, "link.dat"},
        {"a cut archive", good.substr(0, good.size() / 2), DatArchiveRefusal::damaged, ""},
        {"a .zip that is a DAT", kDat, DatArchiveRefusal::damaged, ""},
    };
    // An empty expected detail means only the refusal is checked. The backslash case uses this
    // because the path libarchive reports may differ from the one written.
    for (const auto &c : cases) {
        const proof::DatArchiveResult result = read_bytes(c.zip, "given.zip");
        ASSERT_FALSE(result.ok()) << c.what;
        EXPECT_EQ(*result.refusal, c.refusal) << c.what << ": " << refusal_name(result);
        if (!c.detail.empty()) {
            EXPECT_EQ(result.detail, c.detail) << c.what;
        }
        // Refused results carry no bytes, except several_dats, which this test allows to keep
        // some.
        EXPECT_TRUE(result.bytes.empty() || c.refusal == DatArchiveRefusal::several_dats) << c.what;
    }
}

// The limit holds for what the entries unpack to, whatever the archive declares. A limit of
// 1 MiB stands for the real one, which the file test below meets.
TEST(DatArchive, RefusesWhatUnpacksPastTheLimit) {
    constexpr uint64_t limit = 1u << 20;
    const auto read = [&](const std::string &zip) {
        return proof::read_dat_archive(reinterpret_cast<const uint8_t *>(zip.data()), zip.size(),
                                       "z.zip", limit);
    };
    // A DAT of exactly `limit` bytes is accepted and one byte more is refused, so the limit itself
    // is allowed.
    const std::string at_limit(limit, '\0');
    const std::string past_limit(limit + 1, '\0');
    const proof::DatArchiveResult full = read(make_zip({{"full.dat", at_limit}}));
    ASSERT_TRUE(full.ok()) << refusal_name(full);
    EXPECT_EQ(full.bytes.size(), limit);

    // The bomb unpacks to 10 MiB of zeros but declares 1000 bytes in its header. It is refused
    // only if the reader counts what it actually unpacks.
    std::string bomb = make_zip({{"bomb.dat", std::string(10 * limit, '\0')}});
    // declare_size rewrites the size the archive declares for its entry; the packed data still
    // unpacks to 10 MiB.
    reporttest::declare_size(bomb, 1000);
    const struct {
        const char *what;
        std::string zip;
    } cases[] = {
        {"a DAT past the limit", make_zip({{"big.dat", past_limit}})},
        {"a DAT of 10 times the limit that declares 1000 bytes", bomb},
        {"entries past the limit together", make_zip({{"a.bin", at_limit.substr(0, limit / 2)},
                                                      {"b.bin", at_limit.substr(0, limit / 2)},
                                                      {"good.dat", kDat}})},
    };
    for (const auto &c : cases) {
        const proof::DatArchiveResult result = read(c.zip);
        ASSERT_FALSE(result.ok()) << c.what;
        EXPECT_EQ(*result.refusal, DatArchiveRefusal::too_large) << c.what;
        EXPECT_TRUE(result.bytes.empty()) << c.what;
    }
}

TEST(DatArchive, ReadsFilesAndRefusesWhatIsNoFile) {
    const std::string zip = write_file("dat_archive.zip", make_zip({{"in/md.dat", kDat}}));
    // The path overload runs without an explicit limit; the sparse file below is measured against
    // proof::kDatSizeLimit.
    const proof::DatArchiveResult from_file = proof::read_dat_archive(zip);
    ASSERT_TRUE(from_file.ok()) << refusal_name(from_file);
    // The entry's base name is kept and its folder "in/" is dropped.
    EXPECT_EQ(from_file.name, "md.dat");
    EXPECT_EQ(from_file.bytes, kDat);

    const proof::DatArchiveResult plain =
        proof::read_dat_archive(write_file("dat_archive_plain.dat", kDat));
    ASSERT_TRUE(plain.ok());
    // A plain DAT on disk is named by its file name.
    EXPECT_EQ(plain.name, "dat_archive_plain.dat");

    // A file past the limit is refused before it is read: this one is sparse.
    const std::string big = temp_path("dat_archive_big.dat");
    const int fd = open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // ftruncate to kDatSizeLimit + 1 makes a sparse file of that size that takes almost no disk.
    // It has to be refused as too_large, not read.
    ASSERT_EQ(ftruncate(fd, off_t(proof::kDatSizeLimit + 1)), 0);
    close(fd);

    const std::string fifo = temp_path("dat_archive_fifo.dat");
    // Removing a leftover fifo first keeps mkfifo from failing because the path already exists.
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char *what;
        std::string path;
        DatArchiveRefusal refusal;
    } cases[] = {
        {"a missing file", temp_path("dat_archive_missing.dat"), DatArchiveRefusal::unreadable},
        {"a folder", ::testing::TempDir(), DatArchiveRefusal::unreadable},
        {"a pipe", fifo, DatArchiveRefusal::unreadable},
        {"a file past the limit", big, DatArchiveRefusal::too_large},
    };
    // A missing file, a folder and a pipe are each refused as unreadable, and the oversized file
    // as too_large.
    for (const auto &c : cases) {
        const proof::DatArchiveResult result = proof::read_dat_archive(c.path);
        ASSERT_FALSE(result.ok()) << c.what;
        EXPECT_EQ(*result.refusal, c.refusal) << c.what;
    }
    // Only the fifo and the sparse file are removed; the zip and plain DAT written above stay in
    // TempDir.
    unlink(fifo.c_str());
    unlink(big.c_str());
}
