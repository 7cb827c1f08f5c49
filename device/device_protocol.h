// The protocol spoken with the dumper through the three files of its drive: command blocks,
// command codes, the identity record and the map of the dumper's flash. The one copy of these
// facts for the host; the simulator keeps its own, as the device does, and a test checks that the
// two agree.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace protocol {

// Files of the drive's root.
inline constexpr char command_file[] = "CMD.CMD";
inline constexpr char dump_file[] = "DUMP.ROM";
inline constexpr char identity_file[] = "P-DRIVER.DMP";
// The files are read in whole sectors: offsets and lengths are multiples of this.
inline constexpr std::size_t read_sector_size = 512;

// Command blocks: the marker in byte 0, group and code in bytes 1 and 2, little-endian parameters
// from byte 3, and the CRC-16/XMODEM of bytes 0 to 509 in bytes 510 (high) and 511 (low).
inline constexpr std::size_t block_size = 512;
inline constexpr uint8_t block_marker = 0x5A;
inline constexpr std::size_t parameter_offset = 3;
inline constexpr std::size_t checksum_offset = block_size - 2;

inline constexpr uint8_t bus_group = 0x13;
inline constexpr uint8_t code_bus_init = 0x01;
inline constexpr uint8_t code_bus_write = 0x06;
// A bus write: the address at parameter_offset, then the count of data words (always 1), then
// the word.
inline constexpr std::size_t bus_write_count_offset = 7;
inline constexpr std::size_t bus_write_data_offset = 9;

inline constexpr uint8_t maintenance_group = 0xF0;
inline constexpr uint8_t code_read_serial = 0x04;
inline constexpr uint8_t code_set_boot_flag = 0x07;
inline constexpr uint8_t code_update_init = 0x0A;
inline constexpr uint8_t code_erase_page = 0xE0;
inline constexpr uint8_t code_read_page_checksum = 0xE2;
inline constexpr uint8_t code_write_pages = 0xE4;
inline constexpr uint8_t code_reboot = 0xFF;

// The boot flag parameter: 00 01 00 00 sets it, all zero clears it.
inline constexpr uint32_t boot_flag_set = 0x100;
// write_pages: the flash address at parameter_offset, then the count of data bytes in this
// block, at most write_chunk_size, and the data from write_data_offset on.
inline constexpr std::size_t write_length_offset = 7;
inline constexpr std::size_t write_chunk_size = 256;
inline constexpr std::size_t write_data_offset = 12;

// The identity record: 16 bytes at this offset of the identity file. Answers of maintenance
// commands stand at offset 0 of the same file.
inline constexpr int32_t identity_offset = 32768;
inline constexpr std::size_t identity_length = 16;

// The dumper's flash: 1 KiB pages from the flash base; the bootloader's first pages, whose
// checksums tell a supported bootloader, and the application area of 25 banks of one page.
inline constexpr uint32_t flash_base = 0x08000000;
inline constexpr uint32_t flash_page_size = 0x400;
inline constexpr int bootloader_page_count = 4;
inline constexpr uint32_t application_base = 0x08004000;
inline constexpr int bank_count = 25;
inline constexpr std::size_t bank_size = flash_page_size;

constexpr uint32_t bootloader_page_address(int page) {
    return flash_base + uint32_t(page) * flash_page_size;
}
constexpr uint32_t bank_address(int bank) {
    return application_base + uint32_t(bank) * flash_page_size;
}

inline void put_le32(uint8_t *at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}
inline void put_le16(uint8_t *at, uint16_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}
inline uint16_t get_le16(const uint8_t *at) {
    return uint16_t(at[0] | at[1] << 8);
}

namespace detail {
constexpr std::array<uint16_t, 256> make_crc16_table() {
    std::array<uint16_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        unsigned crc = byte << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
        table[byte] = uint16_t(crc);
    }
    return table;
}
inline constexpr std::array<uint16_t, 256> crc16_table = make_crc16_table();
static_assert(crc16_table[1] == 0x1021 && crc16_table[2] == 0x2042 && crc16_table[3] == 0x3063);
} // namespace detail

// CRC-16/XMODEM: polynomial 0x1021, initial value 0, not reflected.
inline uint16_t crc16_xmodem(const uint8_t *data, std::size_t length) {
    uint16_t crc = 0;
    for (std::size_t i = 0; i < length; ++i)
        crc = uint16_t((crc << 8) ^ detail::crc16_table[((crc >> 8) ^ data[i]) & 0xFF]);
    return crc;
}

} // namespace protocol
