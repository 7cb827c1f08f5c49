#include "sim/demo/demo_cart.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace sim {
namespace {

constexpr uint32_t kCrcPoly = 0xEDB88320;
constexpr std::size_t kMinSize = 16u << 10;
constexpr std::size_t kMaxSize = 128u << 20;
constexpr std::size_t kTitleLength = 48;
// Outside the CRC span: evens out the word sum after the CRC bytes were forced.
constexpr std::size_t kSumFixOffset = kCrcSpan;

void check_width(const std::string &text, std::size_t width, const char *what) {
    if (text.size() > width)
        throw std::invalid_argument(std::string(what) + " has at most " + std::to_string(width) +
                                    " bytes");
}

void put_text(std::vector<uint8_t> &image, std::size_t at, std::size_t width,
              const std::string &text) {
    std::memset(image.data() + at, ' ', width);
    std::memcpy(image.data() + at, text.data(), std::min(text.size(), width));
}

void put_be32(std::vector<uint8_t> &image, std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        image[at + i] = uint8_t(value >> (24 - 8 * i));
}

uint16_t be16(const std::vector<uint8_t> &image, std::size_t at) {
    return uint16_t(image[at] << 8 | image[at + 1]);
}

void put_be16(std::vector<uint8_t> &image, std::size_t at, uint16_t value) {
    image[at] = uint8_t(value >> 8);
    image[at + 1] = uint8_t(value);
}

// Filler that differs in every 512 KiB bank, so a wrong bank or offset shows in a dump.
uint8_t filler(std::size_t i, uint32_t seed) {
    uint32_t h = (uint32_t(i) ^ seed * 0x27D4EB2Fu) * 0x9E3779B1u;
    h ^= h >> 15;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    return uint8_t(h >> 24);
}

// Undoes one bit step of the reflected CRC register (the step is a bijection).
uint32_t unstep(uint32_t r) {
    return (r & 0x80000000u) ? ((r ^ kCrcPoly) << 1) | 1u : r << 1;
}

uint32_t crc_register(const uint8_t *data, std::size_t length, uint32_t r) {
    for (std::size_t i = 0; i < length; ++i) {
        r ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 1) ? (r >> 1) ^ kCrcPoly : r >> 1;
    }
    return r;
}

// Sets the four bytes at kCrcPatchOffset so that the CRC-32 of the first kCrcSpan bytes is
// `key`. Feeding a 32-bit word X (little-endian bytes) into register r gives 32 plain bit steps
// of r ^ X, so X is the wanted final register run 32 steps back, XOR the register before it.
void force_crc(std::vector<uint8_t> &image, uint32_t key) {
    const uint32_t before = crc_register(image.data(), kCrcPatchOffset, 0xFFFFFFFFu);
    uint32_t r = ~key;
    for (int bit = 0; bit < 32; ++bit)
        r = unstep(r);
    const uint32_t x = r ^ before;
    for (int i = 0; i < 4; ++i)
        image[kCrcPatchOffset + i] = uint8_t(x >> (8 * i));
}

void write_header(std::vector<uint8_t> &image, const DemoCartOptions &options) {
    put_be32(image, 0x000, options.first_long.value_or(0x00FFFE00)); // initial stack pointer
    for (std::size_t v = 4; v < 0x100; v += 4)
        put_be32(image, v, 0x00000200); // every vector
    put_text(image, 0x100, 16, options.system_type);
    put_text(image, 0x110, 16, options.copyright);
    put_text(image, 0x120, kTitleLength, options.domestic_title.value_or(options.title));
    put_text(image, 0x150, kTitleLength, options.title);
    put_text(image, 0x180, 14, options.serial);
    put_text(image, 0x190, 16, "J");
    put_be32(image, 0x1A0, 0);
    put_be32(image, kRomEndOffset, uint32_t(image.size() - 1));
    put_be32(image, 0x1A8, 0x00FF0000);
    put_be32(image, 0x1AC, 0x00FFFFFF);
    put_text(image, 0x1B0, 0x40, "");
    if (options.save_ram) {
        image[0x1B0] = 'R';
        image[0x1B1] = 'A';
        image[0x1B2] = options.save_ram->type;
        image[0x1B3] = 0x20;
        put_be32(image, 0x1B4, options.save_ram->start);
        put_be32(image, 0x1B8, options.save_ram->end);
    }
    put_text(image, 0x1F0, 16, options.regions);
    put_be16(image, 0x200, 0x60FE); // the program: bra.s to itself
}

// The header, its checksum and the CRC key.
void write_header_and_sums(std::vector<uint8_t> &image, const DemoCartOptions &options) {
    write_header(image, options);
    uint16_t sum = md_header_checksum(image);
    if (options.checksum) {
        put_be16(image, kSumFixOffset,
                 uint16_t(be16(image, kSumFixOffset) + *options.checksum - sum));
        sum = *options.checksum;
    }
    // Any other value would do: inverting every bit cannot give the sum back.
    put_be16(image, kHeaderChecksumOffset, options.wrong_checksum ? uint16_t(~sum) : sum);

    if (options.crc_key) {
        const uint16_t patch_before =
            uint16_t(be16(image, kCrcPatchOffset) + be16(image, kCrcPatchOffset + 2));
        force_crc(image, *options.crc_key);
        const uint16_t patch_after =
            uint16_t(be16(image, kCrcPatchOffset) + be16(image, kCrcPatchOffset + 2));
        put_be16(image, kSumFixOffset,
                 uint16_t(be16(image, kSumFixOffset) + patch_before - patch_after));
    }
}

} // namespace

uint32_t crc32_ieee(const uint8_t *data, std::size_t length) {
    return ~crc_register(data, length, 0xFFFFFFFFu);
}

uint16_t md_header_checksum(const std::vector<uint8_t> &image) {
    uint16_t sum = 0;
    for (std::size_t at = 0x200; at + 1 < image.size(); at += 2)
        sum = uint16_t(sum + be16(image, at));
    return sum;
}

std::vector<uint8_t> make_demo_cart(const DemoCartOptions &options) {
    if (options.size < kMinSize || options.size > kMaxSize || options.size % 2 != 0)
        throw std::invalid_argument("the cartridge size must be even, from 16 KiB to 128 MiB");
    if (options.title.size() > kTitleLength)
        throw std::invalid_argument("the title has at most 48 characters");
    check_width(options.domestic_title.value_or(""), kTitleLength, "the domestic title");
    check_width(options.system_type, 16, "the system type");
    check_width(options.copyright, 16, "the copyright field");
    check_width(options.serial, 14, "the serial field");
    check_width(options.regions, 3, "the region field");
    if (options.mirror_to != 0 &&
        (options.mirror_to < options.size || options.mirror_to % options.size != 0 ||
         options.mirror_to > kMaxSize))
        throw std::invalid_argument("the mirrored size must be a multiple of the size, at most "
                                    "128 MiB");

    if (!options.header && (options.crc_key || options.checksum || options.wrong_checksum ||
                            options.save_ram || options.first_long))
        throw std::invalid_argument("a key, a checksum or a save field needs the header");

    std::vector<uint8_t> image(options.size);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = filler(i, options.seed);
    if (options.header)
        write_header_and_sums(image, options);
    if (options.mirror_to > image.size()) {
        const std::size_t rom = image.size();
        image.resize(options.mirror_to);
        for (std::size_t at = rom; at < image.size(); at += rom)
            std::copy_n(image.begin(), rom, image.begin() + long(at));
    }
    return image;
}

} // namespace sim
