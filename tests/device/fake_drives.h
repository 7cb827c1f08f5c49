// Temporary folders that stand in for the machine's drives, with the types and labels a test
// chooses, so the device link can be tested without a dumper.
#pragma once

#include "discovery.h"
#include "drive_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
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
        const std::filesystem::path folder =
            root_ / (std::string(1, letter) + std::to_string(++mounts_));
        std::filesystem::create_directory(folder);
        table_.push_back(Drive{letter, folder.string(), removable, label, mounts_, ""});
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

    // The drive goes from the table: it was unplugged.
    void remove(char letter) {
        table_.erase(std::remove_if(table_.begin(), table_.end(),
                                    [letter](const Drive &d) { return d.letter == letter; }),
                     table_.end());
    }

    // The drive is mounted again, under `letter`: a new mount of the same files.
    void remount(char from, char letter) {
        Drive &drive = at(from);
        drive.letter = letter;
        drive.mount_id = ++mounts_;
    }

    Drive &at(char letter) {
        for (Drive &drive : table_)
            if (drive.letter == letter)
                return drive;
        throw std::runtime_error(std::string("no drive ") + letter);
    }

    void put_identity(char letter, const std::string &identity) {
        std::vector<uint8_t> file(32768 + 1024, 0);
        std::copy(identity.begin(), identity.end(), file.begin() + 32768);
        write(letter, "P-DRIVER.DMP", file);
    }

    std::filesystem::path path(char letter, const std::string &name) {
        return std::filesystem::path(at(letter).mount_point) / name;
    }

    void write(char letter, const std::string &name, const std::vector<uint8_t> &bytes) {
        std::ofstream out(path(letter, name), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    std::vector<uint8_t> read(char letter, const std::string &name) {
        std::ifstream in(path(letter, name), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

  private:
    std::filesystem::path root_;
    std::vector<Drive> table_;
    uint64_t mounts_ = 0;
};

// Every test has drives of its own.
class DeviceLinkTest : public ::testing::Test {
  protected:
    FakeDrives drives;
};

// Bytes whose value tells their position, so a read shows where it came from.
inline std::vector<uint8_t> position_pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
    return bytes;
}
