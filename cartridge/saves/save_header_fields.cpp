/*
 * Pulls the save-related fields out of a cartridge image and interprets them. Fields at fixed
 * offsets are copied raw. product_code and normalized_title put the serial field and titles into
 * the form the table compares against, and declared_save decodes the extra-memory block.
 * parallel_save_bytes is shared by the decoder and by callers sizing a parallel RAM save.
 */
#include "save_header_fields.h"

#include <cctype>

namespace saves {
namespace {

constexpr std::size_t kSerialAt = 0x180;
constexpr std::size_t kSerialWidth = 14;
constexpr std::size_t kChecksumAt = 0x18E;
constexpr std::size_t kDomesticTitleAt = 0x120;
constexpr std::size_t kOverseasTitleAt = 0x150;
constexpr std::size_t kTitleWidth = 48;
constexpr std::size_t kExtraMemoryAt = 0x1B0;
constexpr uint8_t kEepromType = 0xE8;
// Save RAM sits in the upper half of the 4 MiB that the console addresses directly.
constexpr uint32_t kSaveWindowFirst = 0x200000;
constexpr uint32_t kSaveWindowLast = 0x3FFFFF;

uint32_t be32(const uint8_t *at) {
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
}

bool padding(char c) {
    return c == ' ' || c == '\0';
}

bool digit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

// Text is copied at full width, zero bytes included, so later trimming decides what counts. The
// length check against kSaveHeaderSpan (0x1B0 plus the 12-byte block) is what keeps every read
// below in bounds.
std::optional<SaveHeaderFields> save_header_fields(const uint8_t *image, std::size_t length) {
    if (!image || length < kSaveHeaderSpan)
        return std::nullopt;
    SaveHeaderFields fields;
    const auto text = [&](std::size_t at, std::size_t width) {
        return std::string(reinterpret_cast<const char *>(image + at), width);
    };
    fields.serial_field = text(kSerialAt, kSerialWidth);
    fields.checksum = uint16_t(image[kChecksumAt] << 8 | image[kChecksumAt + 1]);
    fields.first_long = be32(image);
    fields.domestic_title = text(kDomesticTitleAt, kTitleWidth);
    fields.overseas_title = text(kOverseasTitleAt, kTitleWidth);
    for (std::size_t i = 0; i < fields.extra_memory.size(); ++i)
        fields.extra_memory[i] = image[kExtraMemoryAt + i];
    return fields;
}

// Trailing padding goes first so the revision test sees the real end. A field that starts with a
// space has no product type to strip and keeps that space. E.g. "AI X-1234 -01\0" loses the zero,
// then "-01" and the space before it, then "AI ", giving "X-1234".
std::string product_code(std::string_view field) {
    std::string code(field);
    while (!code.empty() && padding(code.back()))
        code.pop_back();
    // The revision: a dash and two digits at the end, with spaces before the dash.
    const std::size_t n = code.size();
    if (n >= 3 && code[n - 3] == '-' && digit(code[n - 2]) && digit(code[n - 1])) {
        code.resize(n - 3);
        while (!code.empty() && padding(code.back()))
            code.pop_back();
    }
    // The product type: two characters and a space ("GM ", "AI ").
    if (code.size() >= 3 && !padding(code[0]) && !padding(code[1]) && code[2] == ' ')
        code.erase(0, 3);
    return code;
}

// A pending space is only written before the next visible character and only once output has
// begun, so leading and trailing runs vanish: "  ab\0\0c  " becomes "AB C".
std::string normalized_title(std::string_view title) {
    std::string out;
    bool space = false;
    for (const char c : title) {
        if (padding(c) || c == '\t') {
            space = !out.empty();
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        out += char(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

// Rounds start down and end up to whole 16-bit words before counting. On the odd lane,
// 0x200001-0x203FFF spans 0x4000 addresses, which is 8192 bytes; on both lanes every address
// counts.
uint32_t parallel_save_bytes(SaveLane lane, uint32_t start, uint32_t end) {
    const uint32_t span = (end | 1u) - (start & ~1u) + 1;
    return lane == SaveLane::both ? span : span / 2;
}

// The state becomes unreadable as soon as "RA" is seen, so every early return below reports that,
// with the type kept. The 0xE8 test must come first: its lane bits are 01, which the parallel
// check rejects.
DeclaredSave declared_save(const std::array<uint8_t, 12> &block) {
    DeclaredSave save;
    if (block[0] != 'R' || block[1] != 'A')
        return save;
    save.type = block[2];
    if (save.type == kEepromType) {
        save.state = DeclaredSave::State::eeprom;
        return save;
    }
    save.state = DeclaredSave::State::unreadable;
    // Type byte: 1 b 1 l l 0 0 0, b = battery-backed, ll = both lanes (00), even (10), odd (11).
    const unsigned lanes = (save.type >> 3) & 3;
    // Example 0xF8: masked with 0xA7 it gives 0xA0, lane bits 11 select the odd lane, and bit 6
    // gives a battery.
    if ((save.type & 0xA7) != 0xA0 || lanes == 1)
        return save;
    save.battery = (save.type & 0x40) != 0;
    save.lane = lanes == 0 ? SaveLane::both : lanes == 2 ? SaveLane::even : SaveLane::odd;
    save.start = be32(block.data() + 4);
    save.end = be32(block.data() + 8);
    // Byte 3 of the block is not checked. The range must be in order and lie inside the save
    // window.
    if (save.start > save.end || save.start < kSaveWindowFirst || save.end > kSaveWindowLast)
        return save;
    save.bytes = parallel_save_bytes(save.lane, save.start, save.end);
    save.state = DeclaredSave::State::parallel;
    return save;
}

} // namespace saves
