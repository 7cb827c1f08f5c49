/*
 * Checks three file helpers against a fake removable drive E: whose DUMP.ROM holds a 40960-byte
 * pattern. read_window, read_at_offset and write_whole_file are each called with a path, a buffer
 * and a length, and the count they return is compared with the expected one. The tables use a
 * result of 0 to mean the call fails, and then the buffer is not checked. Window reads must not
 * write past the requested length. Offset reads must deliver whole sectors even into a buffer that
 * is not aligned. Writes must create a file or fully replace it.
 */
#include "fake_drives.h"

#include <cstring>

namespace {

class TransferFiles : public DeviceLinkTest {
  protected:
    void SetUp() override {
        DeviceLinkTest::SetUp();
        drives.add('E', true);
        contents = position_pattern(40960);
        // SetUp writes the file again for every test, so the comparisons with contents always
        // match the bytes on the drive.
        drives.write('E', "DUMP.ROM", contents);
    }
    std::vector<uint8_t> contents;
};

struct WindowCase {
    uint32_t length;
    int32_t offset;
    uint32_t result; // 0: the read fails
};

class ReadWindow : public TransferFiles, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(ReadWindow, DeliversTheBytesAtTheOffset) {
    const WindowCase &c = GetParam();
    // The 16 extra bytes filled with 0xCC are a guard: the check after the read expects the first
    // one still to be 0xCC.
    std::vector<uint8_t> buffer(c.length + 16, 0xCC);

    EXPECT_EQ(read_window("E:\\DUMP.ROM", buffer.data(), c.length, c.offset), c.result);

    if (c.result == 0)
        return;
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + c.length, contents.begin() + c.offset));
    EXPECT_EQ(buffer[c.length], 0xCC) << "wrote past the requested length";
}

// Offset 32868 is 100 bytes past 32768, and 1000 bytes from 33791 cross 33792. A 2048-byte read at
// 8292 starts 100 bytes past 8192 and must fail. Offset 40960 is the file's length, so nothing is
// left to read.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadWindow,
    ::testing::Values(WindowCase{16, 32768, 16},     // identity probe
                      WindowCase{16, 32868, 16},     // from window position 100
                      WindowCase{1000, 33791, 1000}, // reaches into the second kilobyte
                      WindowCase{2, 0, 2},           // maintenance answers
                      WindowCase{8, 0, 8},
                      WindowCase{2048, 8192, 2048}, // long reads go straight to the buffer
                      WindowCase{2048, 8292, 0},    // a long read cannot start inside a window
                      WindowCase{16, -1024, 0}, WindowCase{16, 40960, 0}), // the file has ended
    [](const auto &info) {
        return "length" + std::to_string(info.param.length) + "_at" +
               std::to_string(info.param.offset).replace(0, info.param.offset < 0, "minus");
    });

TEST_F(TransferFiles, ReadWindowWithNullBufferFails) {
    EXPECT_EQ(read_window("E:\\DUMP.ROM", nullptr, 16, 32768), 0u);
}

TEST_F(TransferFiles, ReadWindowKeepsRequestWithinShortFile) {
    // Ends 16 bytes into the window: the probe still gets its bytes.
    std::vector<uint8_t> short_file(32768 + 16, 0);
    // The file is 32784 bytes, so a 16-byte request at 32768 ends exactly at the end of the file.
    std::memcpy(short_file.data() + 32768, "0123456789ABCDEF", 16);
    drives.write('E', "P-DRIVER.DMP", short_file);
    // The 17th byte stays zero, so EXPECT_STREQ can read the 16 bytes as a string.
    uint8_t identity[17] = {};

    EXPECT_EQ(read_window("E:\\P-DRIVER.DMP", identity, 16, 32768), 16u);
    EXPECT_STREQ(reinterpret_cast<char *>(identity), "0123456789ABCDEF");
}

struct OffsetCase {
    uint32_t length;
    int32_t offset;
    uint32_t result;
};

class ReadAtOffset : public TransferFiles, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(ReadAtOffset, ReadsWholeSectorsUncached) {
    const OffsetCase &c = GetParam();
    std::vector<uint8_t> buffer(c.length + 1);
    // One byte in, so the buffer is never aligned for direct I/O.
    uint8_t *unaligned = buffer.data() + 1;

    EXPECT_EQ(read_at_offset("E:\\DUMP.ROM", unaligned, c.length, c.offset), c.result);
    if (c.result != 0) {
        // Only the c.result bytes that were delivered are compared, which matters for the short
        // read at the end of the file.
        EXPECT_TRUE(std::equal(unaligned, unaligned + c.result, contents.begin() + c.offset));
    }
}

// From 39936 only 1024 bytes remain before the 40960-byte end, so a 2048-byte request returns
// 1024. Offset 100, length 1000 and offset -512 all return 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadAtOffset,
    ::testing::Values(OffsetCase{1024, 32768, 1024}, OffsetCase{8192, 0, 8192},
                      OffsetCase{2048, 39936, 1024}, // short at the end
                      OffsetCase{1024, 40960, 0},    // nothing left
                      OffsetCase{1024, 100, 0},      // no whole sector
                      OffsetCase{1000, 0, 0},        // no whole sector
                      OffsetCase{1024, -512, 0}),
    [](const auto &info) {
        return "length" + std::to_string(info.param.length) + "_at" +
               std::to_string(info.param.offset).replace(0, info.param.offset < 0, "minus");
    });

TEST_F(TransferFiles, ReadAtOffsetOfMissingFileFails) {
    uint8_t buffer[1024];
    EXPECT_EQ(read_at_offset("E:\\NOFILE.BIN", buffer, 1024, 0), 0u);
    // Q: is not in the fake drive table, so this call fails for want of a drive rather than of a
    // file.
    EXPECT_EQ(read_at_offset("Q:\\DUMP.ROM", buffer, 1024, 0), 0u);
}

TEST_F(TransferFiles, WriteWholeFileCreatesAndReplaces) {
    const std::vector<uint8_t> first = position_pattern(3000);
    const std::vector<uint8_t> second(100, 0x42);

    // The lowercase drive letter reaches the same file that the checks read through 'E'.
    EXPECT_EQ(write_whole_file("e:\\OUT.BIN", first.data(), 3000), 3000u);
    EXPECT_EQ(drives.read('E', "OUT.BIN"), first);
    EXPECT_EQ(write_whole_file("E:\\OUT.BIN", second.data(), 100), 100u);
    // The second write is shorter, and the file must equal it exactly, with none of the first 3000
    // bytes left over.
    EXPECT_EQ(drives.read('E', "OUT.BIN"), second);
}

TEST_F(TransferFiles, WriteWholeFileTakesPlainPaths) {
    // This is a filesystem path into the fake drive's folder, with no drive letter.
    const std::string plain = drives.path('E', "plain.md").string();
    const std::vector<uint8_t> data = position_pattern(512);

    EXPECT_EQ(write_whole_file(plain.c_str(), data.data(), 512), 512u);
    EXPECT_EQ(drives.read('E', "plain.md"), data);
}

} // namespace
