// make-demo-cart: writes a synthetic Mega Drive cartridge image.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>

#include "sim/demo/demo_cart.h"

namespace {

const char kUsage[] =
    "Usage: make-demo-cart [options] OUTPUT\n"
    "Writes a synthetic Mega Drive cartridge image with a valid header (\"SEGA MEGA DRIVE\",\n"
    "title, ROM end address, checksum) and no game data.\n"
    "\n"
    "  --mbit N      size in megabits (default 32, that is 4 MiB)\n"
    "  --size BYTES  size in bytes, even, 16 KiB to 128 MiB (instead of --mbit)\n"
    "  --title TEXT  title in the header, at most 48 characters\n"
    "  --key HEX     make the CRC-32 of the first 8192 bytes equal this value, so the game\n"
    "                catalogue identifies the cartridge; e.g. 9EFC4EA0 (Super Street\n"
    "                Fighter II, 40 Mbit), D41B8E89 (a 4 MiB row), AC8C113E (a 512 KiB row).\n"
    "                Four bytes at 0x1FFC carry it; the header checksum stays valid.\n"
    "  --help        show this text\n";

unsigned long parse_number(const std::string &text, int base, const char *what) {
    char *end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text.c_str(), &end, base);
    if (text.empty() || *end != '\0' || errno != 0 || text[0] == '-')
        throw std::invalid_argument(std::string("bad ") + what + ": " + text);
    return value;
}

} // namespace

int main(int argc, char **argv) {
    try {
        sim::DemoCartOptions options;
        std::string output;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            auto value = [&]() -> std::string {
                if (i + 1 >= argc)
                    throw std::invalid_argument(arg + " needs a value");
                return argv[++i];
            };
            if (arg == "--help") {
                std::cout << kUsage;
                return 0;
            } else if (arg == "--mbit") {
                options.size = parse_number(value(), 10, "megabit count") * (128u << 10);
            } else if (arg == "--size") {
                options.size = parse_number(value(), 0, "size");
            } else if (arg == "--title") {
                options.title = value();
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

        const std::vector<uint8_t> image = sim::make_demo_cart(options);
        std::ofstream file(output, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char *>(image.data()), std::streamsize(image.size()));
        file.close();
        if (!file)
            throw std::runtime_error("cannot write " + output);
        std::cout << "make-demo-cart: " << output << ": " << image.size()
                  << " bytes, CRC-32 of the first 8192 bytes " << std::hex << std::uppercase
                  << sim::crc32_ieee(image.data(), sim::kCrcSpan) << "\n";
        return 0;
    } catch (const std::exception &e) {
        std::cerr << "make-demo-cart: " << e.what() << "\n" << kUsage;
        return 2;
    }
}
