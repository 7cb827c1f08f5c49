// Writes the firmware package the program carries for the simulated dumper: image.bin, a
// synthetic application image that names itself GEN_PCB02_FW307, and checksums.txt, the page
// checksums the simulator reports for that image's banks and for its standard bootloader.
// Run by hand (make_firmware_package <folder>) and commit its output; a test checks that the
// committed tables still match the simulator.
#include "sim/model/device_model.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr char carried_identity[] = "GEN_PCB02_FW307";

// Pseudo-random bytes (xorshift32), so that no bank sums like the simulator's factory image, an
// erased page or a failed checksum read, and a first update rewrites every bank.
std::vector<uint8_t> carried_image() {
    std::vector<uint8_t> image(sim::kApplicationSize);
    uint32_t state = 0x02F6E2B1;
    for (uint8_t &byte : image) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = uint8_t(state >> 24);
    }
    for (std::size_t i = 0; i < sim::kIdentityLength; ++i)
        image[sim::kApplicationIdentityOffset + i] = 0;
    for (std::size_t i = 0; carried_identity[i] != 0; ++i)
        image[sim::kApplicationIdentityOffset + i] = uint8_t(carried_identity[i]);
    return image;
}

// A bank checksum that an unwritten bank could report as well would let a bank pass unwritten.
bool banks_stand_apart(const std::vector<uint8_t> &image) {
    const std::vector<uint8_t> factory =
        sim::synthetic_application_image(sim::kDefaultApplicationIdentity);
    const std::vector<uint8_t> erased(sim::kPageSize, 0xFF);
    for (unsigned bank = 0; bank < sim::kApplicationBanks; ++bank) {
        const uint16_t sum = sim::page_checksum(image.data() + bank * sim::kPageSize);
        if (sum == 0 || sum == sim::page_checksum(erased.data()) ||
            sum == sim::page_checksum(factory.data() + bank * sim::kPageSize))
            return false;
    }
    return true;
}

bool write_file(const std::string &path, const void *data, std::size_t length) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(data, 1, length, file) == length;
    return std::fclose(file) == 0 && written;
}

std::string checksum_table(const std::vector<uint8_t> &image) {
    std::string table =
        "# Page checksums the simulated dumper reports: its standard bootloader's first pages\n"
        "# and the banks of image.bin. Written by make_firmware_package.\n";
    char line[64];
    const std::vector<uint8_t> bootloader = sim::bootloader_image(sim::BootloaderVariant::Standard);
    for (unsigned page = 0; page < sim::kBootloaderPages; ++page) {
        std::snprintf(line, sizeof line, "bootloader %u 0x%04X\n", page,
                      sim::page_checksum(bootloader.data() + page * sim::kPageSize));
        table += line;
    }
    for (unsigned bank = 0; bank < sim::kApplicationBanks; ++bank) {
        std::snprintf(line, sizeof line, "bank %u 0x%04X\n", bank,
                      sim::page_checksum(image.data() + bank * sim::kPageSize));
        table += line;
    }
    return table;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const std::vector<uint8_t> image = carried_image();
    if (!banks_stand_apart(image)) {
        std::fprintf(stderr, "%s: a bank checksum of the image is not distinctive\n", argv[0]);
        return 1;
    }
    const std::string table = checksum_table(image);
    if (!write_file(folder + "/image.bin", image.data(), image.size()) ||
        !write_file(folder + "/checksums.txt", table.data(), table.size())) {
        std::fprintf(stderr, "%s: cannot write into %s\n", argv[0], folder.c_str());
        return 1;
    }
    return 0;
}
