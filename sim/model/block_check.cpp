#include "sim/model/block_check.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace sim {
namespace {

constexpr uint8_t kMarker = 0x5A;
constexpr std::size_t kCrcCovered = kBlockSize - 2;
constexpr uint16_t kMaxWriteChunk = 256;
constexpr std::size_t kWriteDataOffset = 12;

uint32_t le32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t le16(const uint8_t *p) {
    return uint16_t(p[0] | p[1] << 8);
}

// True when every byte from `from` up to the checksum is 0: a command leaves the bytes it does
// not define at 0, and a block that does not is not one the host meant to send.
bool zero_from(const uint8_t *block, std::size_t from) {
    static const uint8_t zeros[kBlockSize] = {};
    return from >= kCrcCovered || std::memcmp(block + from, zeros, kCrcCovered - from) == 0;
}

bool parameters_valid(const LoggedCommand &c, const uint8_t *block) {
    if (c.group == kGroupBus) {
        if (c.code == kCodeInitBus)
            return zero_from(block, 3);
        return c.length == 1 && zero_from(block, 11); // bus_write carries exactly one word
    }
    switch (c.code) {
    case kCodeSetBootFlag:
        return (c.address == 0 || c.address == 0x100) && zero_from(block, 7);
    case kCodeErasePage:
    case kCodeReadPageChecksum:
        return zero_from(block, 7);
    case kCodeWritePages:
        return c.length >= 1 && c.length <= kMaxWriteChunk && block[9] == 0 && block[10] == 0 &&
               block[11] == 0 && zero_from(block, kWriteDataOffset + c.length);
    default: // read_serial, update_init, reboot_device have no parameters
        return zero_from(block, 3);
    }
}

bool known(uint8_t group, uint8_t code) {
    if (group == kGroupBus)
        return code == kCodeInitBus || code == kCodeBusWrite;
    if (group != kGroupMaintenance)
        return false;
    switch (code) {
    case kCodeReadSerial:
    case kCodeSetBootFlag:
    case kCodeUpdateInit:
    case kCodeErasePage:
    case kCodeReadPageChecksum:
    case kCodeWritePages:
    case kCodeRebootDevice:
        return true;
    default:
        return false;
    }
}

} // namespace

BlockCheck check_block(const uint8_t *block) {
    BlockCheck check;
    LoggedCommand &c = check.command;
    std::memcpy(c.raw.data(), block, kBlockSize);
    c.group = block[1];
    c.code = block[2];
    c.address = le32(block + 3);
    c.length = le16(block + 7);
    c.data = le16(block + 9);

    const uint16_t stored = uint16_t(block[510] << 8 | block[511]);
    if (block[0] != kMarker)
        check.fault = RejectReason::BadMarker;
    else if (crc16_xmodem(block, kCrcCovered) != stored)
        check.fault = RejectReason::BadChecksum;
    else if (!known(c.group, c.code))
        check.fault = RejectReason::UnknownCommand;
    else if (!parameters_valid(c, block))
        check.fault = RejectReason::BadParameters;
    return check;
}

namespace {

// The register after shifting each byte value through it, so that a block costs a lookup per
// byte: a save written bit by bit to an EEPROM sends hundreds of thousands of blocks.
constexpr std::array<uint16_t, 256> crc16_table() {
    std::array<uint16_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        uint16_t crc = uint16_t(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t(crc << 1 ^ 0x1021) : uint16_t(crc << 1);
        table[byte] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kCrc16Table = crc16_table();

} // namespace

uint16_t crc16_xmodem(const uint8_t *data, std::size_t length) {
    const uint16_t *table = kCrc16Table.data();
    uint16_t crc = 0;
    for (std::size_t i = 0; i < length; ++i)
        crc = uint16_t(crc << 8 ^ table[(crc >> 8 ^ data[i]) & 0xFF]);
    return crc;
}

const char *reject_reason_name(RejectReason reason) {
    switch (reason) {
    case RejectReason::BadMarker:
        return "bad marker";
    case RejectReason::BadChecksum:
        return "bad checksum";
    case RejectReason::ShortBlock:
        return "short block";
    case RejectReason::UnknownCommand:
        return "unknown command";
    case RejectReason::BadParameters:
        return "bad parameters";
    }
    return "?";
}

} // namespace sim
