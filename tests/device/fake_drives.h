// Temporary folders that stand in for the machine's drives, with the types and labels a test
// chooses, so the device link can be tested without a dumper.
#pragma once

#include "device_link.h"
#include "drive_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class FakeDrives {
  public:
    FakeDrives() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zu-drives-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
    }
    ~FakeDrives() {
        replace_drive_table(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    FakeDrives(const FakeDrives &) = delete;
    FakeDrives &operator=(const FakeDrives &) = delete;

    // A drive backed by a fresh folder; returns the folder.
    std::filesystem::path add(char letter, bool removable, const std::string &label = "") {
        const std::filesystem::path folder = root_ / std::string(1, letter);
        std::filesystem::create_directory(folder);
        table_.push_back(Drive{letter, folder.string(), removable, label});
        replace_drive_table(&table_);
        return folder;
    }

    // A removable drive that answers like a dumper with `identity` at offset 32768.
    std::filesystem::path add_dumper(char letter, const std::string &identity,
                                     const std::string &label = "") {
        const std::filesystem::path folder = add(letter, true, label);
        put_identity(letter, identity);
        return folder;
    }

    void put_identity(char letter, const std::string &identity) {
        std::vector<uint8_t> file(32768 + 1024, 0);
        std::copy(identity.begin(), identity.end(), file.begin() + 32768);
        write(letter, "P-DRIVER.DMP", file);
    }

    std::filesystem::path path(char letter, const std::string &name) const {
        return root_ / std::string(1, letter) / name;
    }

    void write(char letter, const std::string &name, const std::vector<uint8_t> &bytes) {
        std::ofstream out(path(letter, name), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    std::vector<uint8_t> read(char letter, const std::string &name) const {
        std::ifstream in(path(letter, name), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

  private:
    std::filesystem::path root_;
    std::vector<Drive> table_;
};

// Every test starts from the all-zero record of a fresh process.
class DeviceLinkTest : public ::testing::Test {
  protected:
    void SetUp() override { device_link = DeviceLink{}; }
    FakeDrives drives;
};

// Bytes whose value tells their position, so a read shows where it came from.
inline std::vector<uint8_t> position_pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
    return bytes;
}
