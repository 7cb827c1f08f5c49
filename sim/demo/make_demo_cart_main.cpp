// make-demo-cart: writes a synthetic Mega Drive cartridge image.
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <optional>
#include <iostream>
#include <string>

#include "sim/demo/demo_cart.h"

namespace {

// Printed for --help, and after every error message, so the error comes first and the usage
// follows.
const char kUsage[] =
    "Usage: make-demo-cart [options] OUTPUT\n"
    "Writes a synthetic Mega Drive cartridge image with a valid header (\"SEGA MEGA DRIVE\",\n"
    "title, ROM end address, checksum) and no game data.\n"
    "\n"
    "  --mbit N      size in megabits (default 32, that is 4 MiB)\n"
    "  --size BYTES  size in bytes, even, 16 KiB to 128 MiB (instead of --mbit)\n"
    "  --key HEX     make the CRC-32 of the first 8192 bytes equal this value, so the game\n"
    "                catalogue identifies the cartridge; e.g. 9EFC4EA0 (Super Street\n"
    "                Fighter II, 40 Mbit), D41B8E89 (a 4 MiB row), AC8C113E (a 512 KiB row).\n"
    "                Four bytes at 0x1FFC carry it; the header checksum stays valid.\n"
    "                Without a key, Info names the cartridge from its header.\n"
    "Header fields (written as given, padded with spaces):\n"
    "  --title TEXT           both titles, at most 48 characters\n"
    "  --domestic-title TEXT  the domestic (Japanese) title, written in Shift-JIS\n"
    "  --system TEXT          system type (default \"SEGA MEGA DRIVE\"; \"SEGA SSF\" asks for\n"
    "                         the Sega mapper); anything not starting with SEGA is no header\n"
    "  --copyright TEXT       maker and date (default \"(C)ZU   2026.DEC\")\n"
    "  --serial TEXT          type, serial and revision (default \"GM 00000000-00\")\n"
    "  --regions TEXT         \"JUE\" style or one hex digit (default \"JUE\")\n"
    "  --save-ram BYTES       declare a battery-backed save RAM of BYTES on the odd bytes\n"
    "                         from 0x200001 (e.g. 8192 or 32K)\n"
    "  --save-lane odd|even|both  the byte lanes of that save RAM: type F8 from 0x200001,\n"
    "                         F0 or E0 from 0x200000 (default odd)\n"
    "  --save-ram-type HEX    the save RAM type byte instead (e.g. B8: no battery); its lane\n"
    "                         bits place the range\n"
    "  --eeprom               declare a serial EEPROM: \"RA\", type E8, 0x200001-0x200001\n"
    "  --wrong-checksum       store a header checksum that the contents do not sum to\n"
    "  --checksum HEX         store this header checksum, the contents made to sum to it\n"
    "  --first-long HEX       the first four bytes (initial stack pointer) instead of\n"
    "                         00FFFE00, e.g. 444E4C44\n"
    "The serial EEPROM cartridges and the headers that lie about their save are made with\n"
    "their header's serial, e.g. --serial \"GM  T-12046-00\" --eeprom (Mega Man: The Wily\n"
    "Wars), --serial \"GM T-81476 -00\" (Frank Thomas Big Hurt Baseball), --serial\n"
    "\"GM 00000000-00\" --checksum 168B --first-long 444E4C44 (Micro Machines Military).\n"
    "Image:\n"
    "  --mirror-to BYTES      repeat the ROM up to BYTES (a multiple of the size), as a\n"
    "                         cartridge shows it when read past its end; the header keeps\n"
    "                         the ROM size\n"
    "  --seed N               another filler, so that images made with different seeds\n"
    "                         differ (default 0)\n"
    "  --no-header            filler only: no header, no checksum, no key\n"
    "  --help                 show this text\n"
    "\n"
    "An empty slot is dumper-sim without --rom. A Sonic & Knuckles lock-on for dumper-sim\n"
    "--rom sk.md --lock-on-rom extra.bin --top-cart top.md:\n"
    "  make-demo-cart --mbit 16 --title \"SONIC & KNUCKLES\" sk.md\n"
    "  make-demo-cart --size 262144 --no-header --seed 1 extra.bin\n"
    "  make-demo-cart --mbit 16 --title \"SONIC THE HEDGEHOG 3\" --save-ram 8K --seed 2 top.md\n"
    "(a top cartridge without a save: any other image, e.g. --mbit 8 --seed 3).\n";

// errno is cleared first so that a range error from strtoul is not mixed up with a leftover value.
// An empty string leaves end at its terminating zero and would pass the end test, hence the
// separate empty check. strtoul accepts a leading minus and negates the result, so a text starting
// with '-' is refused outright. Base 0 lets the text choose decimal, a 0x hex prefix or a
// leading-0 octal.
unsigned long parse_number(const std::string &text, int base, const char *what) {
    char *end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text.c_str(), &end, base);
    if (text.empty() || *end != '\0' || errno != 0 || text[0] == '-')
        throw std::invalid_argument(std::string("bad ") + what + ": " + text);
    return value;
}

// BYTES or BYTES followed by K (1024) or M (1048576).
std::size_t parse_size(const std::string &text, const char *what) {
    // Copied so that the unit letter can be stripped before the digits are parsed.
    std::string digits = text;
    std::size_t unit = 1;
    if (!digits.empty() && (digits.back() == 'K' || digits.back() == 'k'))
        unit = 1024;
    else if (!digits.empty() && (digits.back() == 'M' || digits.back() == 'm'))
        unit = 1024 * 1024;
    if (unit != 1)
        digits.pop_back();
    const unsigned long value = parse_number(digits, 10, what);
    // The limit is 256 MiB in total, divided by the unit so that value times unit cannot overflow.
    // For example, "32K" gives 32 ≤ 262144 and returns 32768, while "300M" gives 300 > 256 and
    // throws. Callers check narrower ranges afterwards.
    if (value > (256ul << 20) / unit)
        throw std::invalid_argument(std::string(what) + " too large: " + text);
    return std::size_t(value) * unit;
}

// The text, given in UTF-8 on the command line, in Shift-JIS as Japanese cartridges carry it.
std::string shift_jis(const std::string &utf8) {
    // iconv_open signals failure with the value iconv_t(-1), not with a null handle.
    iconv_t converter = iconv_open("SHIFT_JIS", "UTF-8");
    if (converter == iconv_t(-1))
        throw std::runtime_error("this system cannot convert to Shift-JIS");
    // iconv takes a non-const input pointer, so it works on a copy.
    std::string in = utf8;
    // Shift-JIS needs one or two bytes per character, and each UTF-8 character has at least one
    // byte, so twice the input length always leaves room.
    std::string out(in.size() * 2 + 4, '\0');
    char *in_at = in.data();
    std::size_t in_left = in.size();
    char *out_at = out.data();
    std::size_t out_left = out.size();
    // One call converts the whole text; it returns size_t(-1) on a character that cannot be
    // converted or on bad UTF-8.
    const std::size_t result = iconv(converter, &in_at, &in_left, &out_at, &out_left);
    iconv_close(converter);
    if (result == std::size_t(-1))
        throw std::invalid_argument("the domestic title has characters Shift-JIS does not have: " +
                                    utf8);
    // out_left is the unused tail of the buffer, so this keeps exactly the bytes written.
    out.resize(out.size() - out_left);
    return out;
}

} // namespace

// Reads the arguments in one pass, parses the save options into locals that are combined only
// after the loop, builds the image, writes it and prints its CRC. It returns 0 on success or
// --help and 2 on any error.
int main(int argc, char **argv) {
    try {
        sim::DemoCartOptions options;
        std::string output;
        std::size_t save_bytes = 0;
        std::optional<unsigned long> save_type;
        std::string save_lane = "odd";
        bool eeprom = false;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            // Consumes the next argument and advances i, so the loop does not read that value
            // again as an option.
            auto value = [&]() -> std::string {
                if (i + 1 >= argc)
                    throw std::invalid_argument(arg + " needs a value");
                return argv[++i];
            };
            if (arg == "--help") {
                std::cout << kUsage;
                return 0;
            } else if (arg == "--mbit") {
                // One megabit is 128 KiB, so the default 32 gives 4 MiB. Range and evenness are
                // checked by make_demo_cart.
                options.size = parse_number(value(), 10, "megabit count") * (128u << 10);
            } else if (arg == "--size") {
                // Unlike --save-ram and --mirror-to, no K or M suffix is taken here.
                options.size = parse_number(value(), 0, "size");
            } else if (arg == "--title") {
                options.title = value();
            } else if (arg == "--domestic-title") {
                // Converted at once, so the 48-byte limit in make_demo_cart counts Shift-JIS
                // bytes, not UTF-8 characters.
                options.domestic_title = shift_jis(value());
            } else if (arg == "--system") {
                options.system_type = value();
            } else if (arg == "--copyright") {
                options.copyright = value();
            } else if (arg == "--serial") {
                options.serial = value();
            } else if (arg == "--regions") {
                options.regions = value();
            } else if (arg == "--save-ram") {
                save_bytes = parse_size(value(), "save RAM size");
                if (save_bytes == 0 || save_bytes > (1u << 20))
                    throw std::invalid_argument("the save RAM has 1 byte to 1 MiB");
            } else if (arg == "--save-ram-type") {
                // Base 16 takes the digits with or without a 0x prefix.
                save_type = parse_number(value(), 16, "save RAM type");
                if (save_type > 0xFF)
                    throw std::invalid_argument("the save RAM type is one byte");
            } else if (arg == "--save-lane") {
                // Checked here, but it only matters when --save-ram is also given; otherwise it is
                // ignored.
                save_lane = value();
                if (save_lane != "odd" && save_lane != "even" && save_lane != "both")
                    throw std::invalid_argument("the save lane is odd, even or both");
            } else if (arg == "--eeprom") {
                // The save options are only combined after the loop, so their order on the command
                // line does not matter.
                eeprom = true;
            } else if (arg == "--wrong-checksum") {
                options.wrong_checksum = true;
            } else if (arg == "--checksum") {
                const unsigned long sum = parse_number(value(), 16, "checksum");
                if (sum > 0xFFFF)
                    throw std::invalid_argument("the checksum has 16 bits");
                options.checksum = uint16_t(sum);
            } else if (arg == "--first-long") {
                const unsigned long first = parse_number(value(), 16, "first long word");
                if (first > 0xFFFFFFFFul)
                    throw std::invalid_argument("the first long word has 32 bits");
                options.first_long = uint32_t(first);
            } else if (arg == "--mirror-to") {
                options.mirror_to = parse_size(value(), "mirrored size");
            } else if (arg == "--seed") {
                const unsigned long seed = parse_number(value(), 10, "seed");
                if (seed > 0xFFFFFFFFul)
                    throw std::invalid_argument("the seed has 32 bits");
                options.seed = uint32_t(seed);
            } else if (arg == "--no-header") {
                options.header = false;
            } else if (arg == "--key") {
                const unsigned long key = parse_number(value(), 16, "key");
                if (key > 0xFFFFFFFFul)
                    throw std::invalid_argument("the key has 32 bits");
                options.crc_key = uint32_t(key);
            } else if (!arg.empty() && arg[0] == '-') {
                throw std::invalid_argument("unknown option " + arg);
            } else if (output.empty()) {
                output = arg;
            } else {
                throw std::invalid_argument("one output file only");
            }
        }
        if (output.empty())
            throw std::invalid_argument("no output file given");
        // A type byte alone gives no size and therefore no end address.
        if (save_type && !save_bytes)
            throw std::invalid_argument("--save-ram-type needs --save-ram");
        if (eeprom && save_bytes)
            throw std::invalid_argument("--eeprom and --save-ram declare two saves");
        if (save_bytes) {
            // One byte per 16-bit word on one lane, two on both: the type's lane bits say.
            sim::DemoSaveRamField field;
            // These are the type bytes the usage text names for each lane when no --save-ram-type
            // is given.
            const unsigned lane_type = save_lane == "odd"    ? 0xF8
                                       : save_lane == "even" ? 0xF0
                                                             : 0xE0;
            field.type = uint8_t(save_type.value_or(lane_type));
            // Bits 3 and 4 of the type pick the lanes. For example, 0xF8 gives 3, the odd lane
            // from 0x200001; 0xF0 gives 2, the even lane from 0x200000; 0xE0 gives 0, both lanes
            // from 0x200000. A type given with --save-ram-type, such as B8, is placed by the same
            // bits.
            const unsigned lanes = (field.type >> 3) & 3;
            field.start = lanes == 3 ? 0x200001 : 0x200000;
            // Both lanes put one byte at each address; a single lane puts one byte at every other
            // address. For example, 8192 bytes on the odd lane end at 0x203FFF.
            field.end =
                uint32_t(lanes == 0 ? 0x200000 + save_bytes - 1 : 0x200000 + 2 * save_bytes - 1);
            options.save_ram = field;
        }
        // The EEPROM field always has start and end at the same address, and the save-RAM checks
        // above keep it from overwriting a RAM field.
        if (eeprom)
            options.save_ram = sim::DemoSaveRamField{0xE8, 0x200001, 0x200001};

        // Size, field widths and the header-only options are validated here; a failure throws
        // std::invalid_argument, which is caught below.
        const std::vector<uint8_t> image = sim::make_demo_cart(options);
        std::ofstream file(output, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char *>(image.data()), std::streamsize(image.size()));
        file.close();
        // Testing after close catches a failed open, write or final flush alike.
        if (!file)
            throw std::runtime_error("cannot write " + output);
        // make_demo_cart keeps every image at least 16 KiB, so the first kCrcSpan bytes always
        // exist. With --key this prints the key back in uppercase hex.
        std::cout << "make-demo-cart: " << output << ": " << image.size()
                  << " bytes, CRC-32 of the first 8192 bytes " << std::hex << std::uppercase
                  << sim::crc32_ieee(image.data(), sim::kCrcSpan) << "\n";
        return 0;
    } catch (const std::exception &e) {
        // The usage follows every error, including one thrown by make_demo_cart or by the file
        // write.
        std::cerr << "make-demo-cart: " << e.what() << "\n" << kUsage;
        return 2;
    }
}
