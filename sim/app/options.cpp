/*
 * Turns the command-line arguments into SimOptions for the dumper simulator and holds the usage
 * text it prints. parse_options walks the arguments once; each option may take the next argument
 * as its value, and small parsers convert counts, sizes, byte spans, serial numbers and keyed
 * choices, throwing std::invalid_argument with the option's name on bad input. The save options
 * are only collected during the walk. Afterwards, unless help was asked for, the save-boards table
 * is loaded, its problems are kept as text, the save board is chosen from the request, the table
 * and the config, and the rules that tie options together are checked before the whole config is
 * validated.
 */
#include "sim/app/options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "cartridge/saves/save_board_files.h"
#include "sim/app/save_board_choice.h"

namespace sim {

// Printed on stdout for --help and on stderr after a parse error; it describes how the simulated
// drive behaves as well as each option.
const char kSimUsage[] =
    "Usage: dumper-sim [options] MOUNTPOINT\n"
    "Simulates the USB Mega Drive cartridge dumper: mounts a FUSE file system on MOUNTPOINT\n"
    "(an existing empty folder) with the dumper's three files, CMD.CMD, DUMP.ROM and\n"
    "P-DRIVER.DMP, filesystem type fuse.dumper-sim, mount source = the volume label. Runs in\n"
    "the foreground until SIGTERM or Ctrl-C (SIGINT), then unmounts; a SIGINT or SIGHUP that\n"
    "was ignored when it started (a script's background job) stays ignored.\n"
    "\n"
    "Reads are unbuffered reads: offsets and lengths must be multiples of 512 (else EINVAL).\n"
    "DUMP.ROM is a 4 MiB window of the cartridge, offset 0 = start of the cartridge. While\n"
    "the save RAM is mapped in (bus_write 1 to 0xA130F1), DUMP.ROM offset 0x200000 + n reads\n"
    "save byte n (the dumper collects the bytes from the RAM's lanes), so a 32 KiB save is\n"
    "read with plain reads of 32 KiB from 0x200000. SSF2 bank registers: bus_write to\n"
    "0xA130F3..0xA130FF selects the 512 KiB bank of windows 1..7.\n"
    "\n"
    "Bus writes: bus_write to an odd address is a byte write of the data word's low byte\n"
    "(on D7-D0), to an even address a word write (D15-D0), to an even address plus 0x01000000\n"
    "a byte write on the even lane alone (the low byte, on D15-D8).\n"
    "Parallel save RAM and FRAM: bus_write 1 to 0xA130F1 (or a word write of 1 to 0xA130F0)\n"
    "maps it in writable, 3 maps it in write-protected, 0 maps it out; writes are taken only\n"
    "while it is mapped in and not write-protected. Save byte n is written with\n"
    "bus_write(0x200001 + 2n, byte) on the odd lane, bus_write(0x200000 + 2n, byte << 8) on\n"
    "the even lane; RAM on both lanes takes bytes 2k and 2k + 1 from a word write to\n"
    "0x200000 + 2k (byte 2k high). Whatever the lanes, DUMP.ROM 0x200000 + n reads save byte n\n"
    "while the RAM is mapped in.\n"
    "Serial EEPROM boards: bus writes set SCL and SDA; SDA reads back from DUMP.ROM at offset =\n"
    "bus address, the even byte D15-D8, the odd byte D7-D0, every bit but SDA's 1:\n"
    "  sega         SCL D1, SDA D0 of bus_write(0x200001, ...); SDA: 0x200001 bit 0\n"
    "  ea           SCL D6, SDA D7 of bus_write(0x200001, ...); SDA: 0x200001 bit 7\n"
    "  acclaim-16m  SCL D1, SDA D0 of bus_write(0x200000, ...); SDA: 0x200001 bit 1\n"
    "  acclaim-32m  SCL D0 of bus_write(0x1200000, ...), SDA D0 of bus_write(0x200001, ...);\n"
    "               SDA: 0x200001 bit 0 once bus_write(0x200000, 0) has switched the ROM\n"
    "               out of 0x200000-0x2FFFFF (bus_write(0x200000, 1) and reset show it again)\n"
    "  codemasters  SCL D1, SDA D0 of bus_write(0x300000, ...); SDA: 0x380001 bit 7\n"
    "(sega, ea and acclaim-16m take their writes anywhere in 0x200000-0x3FFFFF and show SDA\n"
    "there; codemasters takes them in 0x300000-0x37FFFF and shows SDA in 0x380000-0x3FFFFF.)\n"
    "A write that changes both lines takes SDA before a rising SCL and after a falling one;\n"
    "START and STOP need SDA to change alone while SCL is high. The chips: X24C01 (128 bytes,\n"
    "the byte after START is the word address << 1 | R/W, pages of 4), X24C02 (256, device\n"
    "byte 0xA0 | R/W and a word address, pages of 4), 24C01, 24C02 (128, 256, pages of 8),\n"
    "24C04, 24C08, 24C16 (512, 1K, 2K, word-address bits 8-10 in device-byte bits 1-3, pages\n"
    "of 16), 24C65 (8K, a 16-bit word address, pages of 64). A write takes effect at STOP;\n"
    "then the chip acknowledges nothing for --eeprom-busy bus writes: poll with the device\n"
    "byte until it acknowledges.\n"
    "\n"
    "Cartridge:\n"
    "  --rom FILE               cartridge image (default: no cartridge, reads 0xFF)\n"
    "  --mapper auto|linear|ssf2  auto: linear up to 4 MiB, SSF2 above (default auto)\n"
    "  --save-at-power-up       the save RAM is mapped in at power-up and reset, over the ROM\n"
    "                           from 0x200000, until a write of 0 to 0xA130F1\n"
    "Sonic & Knuckles lock-on (--rom is then the lock-on cartridge, at most 2 MiB, from\n"
    "0x000000):\n"
    "  --lock-on-rom FILE       the lock-on's 256 KiB extra ROM; bus_write 1 to 0xA130F1\n"
    "                           shows it at 0x300000-0x3FFFFF, mirrored every 256 KiB, and maps\n"
    "                           the top cartridge's save RAM in from 0x200000 below it; 0 and\n"
    "                           init_bus hide both\n"
    "  --top-cart FILE          the cartridge on top: its first 2 MiB at 0x200000-0x3FFFFF\n"
    "                           (0xFF beyond the image, or without one); its header and the\n"
    "                           save-boards table say its save, parallel RAM only\n"
    "Save (by default what the image's header and the save-boards table say, as Info reads\n"
    "them; these override):\n"
    "  --save-kind auto|none|sram|fram|eeprom  what holds the save (default auto)\n"
    "  --save-size BYTES        parallel save RAM size, e.g. 32768 or 32K; alone it means\n"
    "                           battery RAM on the odd bytes\n"
    "  --save-lane odd|even|both  the byte lanes of parallel save RAM\n"
    "  --eeprom-board sega|ea|acclaim-16m|acclaim-32m|codemasters  the EEPROM board\n"
    "  --eeprom-chip X24C01|X24C02|24C01|24C02|24C04|24C08|24C16|24C65  the EEPROM chip\n"
    "  --eeprom-busy N          bus writes an EEPROM stays busy after a write (default 10)\n"
    "  --save FILE              save contents (default: a fixed pattern)\n"
    "  --save-out FILE          write the save's contents to FILE on exit\n"
    "  --save-boards FILE       rows of your own before the built-in save-boards table\n"
    "                           (default ~/.local/share/zu-dezedu/save-boards.tsv, if it exists)\n"
    "  --drop-writes            a drive that only pretends: bus writes into the save are\n"
    "                           taken but not stored (an EEPROM still acknowledges them)\n"
    "Dumper:\n"
    "  --identity TEXT          application identity, at most 16 characters\n"
    "                           (default GEN_PCB02_FW306, so a firmware update is due)\n"
    "  --serial HEX             serial number, 16 hex digits\n"
    "  --label LABEL            volume label, 1-11 of A-Z a-z 0-9 _ - (default ZU-DUMPER)\n"
    "  --bootloader standard|alternative  bootloader pages; alternative has other checksums\n"
    "  --bootloader-file FILE   bootloader contents from 0x08000000 (at most 16 KiB)\n"
    "  --boot-flag              start with the boot flag set, in the bootloader\n"
    "Faults:\n"
    "  --unplug-after-reads N     unplug (the files vanish) after N reads\n"
    "  --unplug-after-commands N  unplug after N accepted command blocks\n"
    "  --fail-reads-after N       reads fail with EIO after N reads\n"
    "  --fail-dump-reads          every read of DUMP.ROM fails with EIO\n"
    "  --stuck-bank B             write_pages to application bank B (0-24) is ignored\n"
    "  --unstable-rom FIRST-LAST  reads of the cartridge image's bytes FIRST to LAST (image\n"
    "                             offsets, 0x hex or decimal, wherever the mapper shows them)\n"
    "                             come back with bits flipped, differently on each read\n"
    "  --unstable-reads N         only the first N reads that touch those bytes are flipped;\n"
    "                             later reads are right (default: every read)\n"

    "  --read-delay MS            delay every read by MS milliseconds\n"
    "  --command-delay MS         delay every command block by MS milliseconds\n"
    "Restarts (after a reboot command; by default the dumper restarts in place):\n"
    "  --restart-at DIR           the drive goes away and comes back mounted on DIR, an\n"
    "                             existing empty folder; given again, each restart moves on to\n"
    "                             the next DIR, and the last one is kept\n"
    "  --restart-time MS          the drive is away for MS milliseconds (default 0)\n"
    "  --stick-on-restart LABEL   while the dumper is away the first time, a memory stick\n"
    "                             with this label is plugged in on the mount point it left\n"
    "                             (needs --restart-at or --stays-away)\n"
    "  --stays-away               the dumper does not come back after its first restart\n"
    "Hostile drive (NAME is CMD.CMD, DUMP.ROM or P-DRIVER.DMP):\n"
    "  --hang-after-reads N        the dumper stops answering at the N-th read of DUMP.ROM:\n"
    "                              that read and every later read or write of its files\n"
    "                              never returns, until the simulator is stopped or the drive\n"
    "                              is unplugged (EIO either way); a signal to the reader ends\n"
    "                              its read with EINTR\n"
    "  --hostile-link NAME=TARGET  NAME is a symbolic link to TARGET (never followed here)\n"
    "  --hostile-fifo NAME         NAME is a FIFO (a named pipe)\n"
    "  --hostile-dir NAME          NAME is an empty folder\n"
    "  --hostile-device NAME       NAME is a character device node (1, 3: that of /dev/null)\n"
    "Access:\n"
    "  --allow-other              let other users use the drive, as they may use a drive\n"
    "                             that the system mounted (FUSE allow_other: root, or\n"
    "                             user_allow_other in /etc/fuse.conf)\n"
    "  --help                     show this text\n"
    "\n"
    "Command blocks that are malformed (marker, checksum, unknown command, parameters) are\n"
    "refused; on exit the program prints how many blocks it took and refused, and why.\n";

namespace {

// Parses a decimal count. A leading '-' is refused here because strtoull would otherwise negate
// the value and wrap it; empty text, overflow and trailing characters are refused as well, so
// "12x" fails at 'x' and "-1" fails at once.
uint64_t parse_count(const std::string &option, const std::string &text) {
    char *end = nullptr;
    // Reset first, so an errno left over from an earlier call is not taken for an overflow.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || text[0] == '-' || errno != 0 || *end != '\0')
        throw std::invalid_argument(option + ": not a number: " + text);
    return value;
}

// A trailing K or k multiplies by 1024: "32K" gives 32 × 1024 = 32768, while "32" gives 32; the
// rest must be a count as parse_count takes it.
std::size_t parse_size(const std::string &option, std::string text) {
    std::size_t unit = 1;
    if (!text.empty() && (text.back() == 'K' || text.back() == 'k')) {
        unit = 1024;
        text.pop_back();
    }
    return std::size_t(parse_count(option, text)) * unit;
}

// Reads the whole file as bytes; an empty file gives an empty vector, and a file that cannot be
// opened throws with the option's name.
std::vector<uint8_t> read_file(const std::string &option, const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::invalid_argument(option + ": cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file),
                                std::istreambuf_iterator<char>());
}

// Splits at the first dash into two offsets. Each part is parsed with base 0, so a 0x prefix means
// hex, as in "0x100-511" giving {256, 511}.
Faults::ByteSpan parse_span(const std::string &option, const std::string &text) {
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos)
        throw std::invalid_argument(option + ": FIRST-LAST expected: " + text);
    auto offset = [&](const std::string &part) {
        char *end = nullptr;
        errno = 0;
        const unsigned long long value = std::strtoull(part.c_str(), &end, 0);
        // Requiring a hex digit first refuses a sign or leading space, which strtoull would
        // otherwise accept.
        if (part.empty() || !std::isxdigit(static_cast<unsigned char>(part[0])) || errno != 0 ||
            *end != '\0')
            throw std::invalid_argument(option + ": not an offset: " + part);
        return uint64_t(value);
    };
    return {offset(text.substr(0, dash)), offset(text.substr(dash + 1))};
}

// Takes exactly 16 characters, two per byte, with the first pair going to serial[0]:
// "0011223344556677" gives 0x00, 0x11, … 0x77.
std::array<uint8_t, 8> parse_serial(const std::string &text) {
    if (text.size() != 16)
        throw std::invalid_argument("--serial: 16 hex digits expected: " + text);
    std::array<uint8_t, 8> serial{};
    for (std::size_t i = 0; i < 8; ++i) {
        const std::string pair = text.substr(2 * i, 2);
        char *end = nullptr;
        const unsigned long byte = std::strtoul(pair.c_str(), &end, 16);
        // strtoul would accept a sign or a leading space within a pair, so those are refused by
        // hand; the end check refuses a pair whose second character is not a hex digit.
        if (*end != '\0' || pair[0] == '-' || pair[0] == '+' || pair[0] == ' ')
            throw std::invalid_argument("--serial: 16 hex digits expected: " + text);
        serial[i] = uint8_t(byte);
    }
    return serial;
}

// Shared by the keyed options: from_key gives no value for text it does not know, and the error
// then lists the valid choices.
template <typename T>
T parse_key(const std::string &option, const std::string &text,
            std::optional<T> (*from_key)(std::string_view), const char *choices) {
    const std::optional<T> value = from_key(text);
    if (!value)
        throw std::invalid_argument(option + ": " + choices + ", not " + text);
    return *value;
}

// Makes the file `name` hostile; each of the three files takes one shape at most.
void add_hostile_file(Hostility &hostility, const std::string &option, const std::string &name,
                      HostileFile file) {
    // Only the three file names of the drive can be made hostile.
    if (name != kCommandFileName && name != kDumpFileName && name != kIdentityFileName)
        throw std::invalid_argument(option + ": " + std::string(kCommandFileName) + ", " +
                                    kDumpFileName + " or " + kIdentityFileName + ", not " + name);
    // emplace keeps the first entry, so naming a file twice, such as --hostile-fifo CMD.CMD
    // followed by --hostile-dir CMD.CMD, throws.
    if (!hostility.files.emplace(name, std::move(file)).second)
        throw std::invalid_argument(option + ": " + name + " is made hostile twice");
}

} // namespace

// Options take effect in the order given, and a repeated option overwrites the earlier value,
// except --restart-at, which collects every folder.
SimOptions parse_options(const std::vector<std::string> &args) {
    SimOptions options;
    ModelConfig &c = options.config;
    // The save options only fill this request; it is resolved after the loop, so the order of
    // those options does not matter.
    SaveBoardRequest save;
    // The default table path; --save-boards replaces it.
    std::string save_boards = saves::user_save_boards_path();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // Takes the next argument as this option's value by advancing i, so the loop skips it; the
        // value is taken as it is, even when it begins with '-'. When there is no next argument,
        // the option throws "needs a value".
        auto value = [&]() -> const std::string & {
            if (i + 1 >= args.size())
                throw std::invalid_argument(arg + " needs a value");
            return args[++i];
        };
        // --help does not end the walk: later arguments are still parsed, so an unknown option
        // after it still throws.
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--rom") {
            c.rom = read_file(arg, value());
        } else if (arg == "--mapper") {
            const std::string &m = value();
            if (m == "auto")
                c.mapper = Mapper::Auto;
            else if (m == "linear")
                c.mapper = Mapper::Linear;
            else if (m == "ssf2")
                c.mapper = Mapper::Ssf2;
            else
                throw std::invalid_argument("--mapper: auto, linear or ssf2, not " + m);
        } else if (arg == "--lock-on-rom") {
            c.lock_on_rom = read_file(arg, value());
        } else if (arg == "--top-cart") {
            c.top_cart = read_file(arg, value());
        } else if (arg == "--save-size") {
            save.size = parse_size(arg, value());
        } else if (arg == "--save") {
            c.save = read_file(arg, value());
        } else if (arg == "--save-kind") {
            const std::string &kind = value();
            // "auto" leaves save.kind unset, so the header and the table decide later.
            if (kind != "auto")
                save.kind =
                    parse_key(arg, kind, saves::kind_from_key, "auto, none, sram, fram or eeprom");
        } else if (arg == "--save-lane") {
            save.lane = parse_key(arg, value(), saves::lane_from_key, "odd, even or both");
        } else if (arg == "--eeprom-board") {
            save.board = parse_key(arg, value(), saves::board_from_key,
                                   "sega, ea, acclaim-16m, acclaim-32m or codemasters");
        } else if (arg == "--eeprom-chip") {
            save.chip = parse_key(arg, value(), saves::chip_from_name,
                                  "X24C01, X24C02, 24C01, 24C02, 24C04, 24C08, 24C16 or 24C65");
        } else if (arg == "--eeprom-busy") {
            // Capped at 1 << 20 = 1048576 before narrowing to unsigned, so a huge count cannot
            // wrap.
            c.eeprom_busy_writes =
                unsigned(std::min<uint64_t>(parse_count(arg, value()), 1u << 20));
        } else if (arg == "--save-out") {
            options.save_out = value();
        } else if (arg == "--save-boards") {
            save_boards = value();
        } else if (arg == "--drop-writes") {
            c.faults.drop_save_writes = true;
        } else if (arg == "--save-at-power-up") {
            c.save_mapped_at_power_up = true;
        } else if (arg == "--identity") {
            c.identity = value();
        } else if (arg == "--serial") {
            c.serial = parse_serial(value());
        } else if (arg == "--label") {
            c.label = value();
        } else if (arg == "--bootloader") {
            const std::string &b = value();
            if (b == "standard")
                c.bootloader = BootloaderVariant::Standard;
            else if (b == "alternative")
                c.bootloader = BootloaderVariant::Alternative;
            else
                throw std::invalid_argument("--bootloader: standard or alternative, not " + b);
        } else if (arg == "--bootloader-file") {
            c.bootloader_file = read_file(arg, value());
        } else if (arg == "--boot-flag") {
            c.boot_flag = true;
        } else if (arg == "--unplug-after-reads") {
            c.faults.unplug_after_reads = parse_count(arg, value());
        } else if (arg == "--unplug-after-commands") {
            c.faults.unplug_after_commands = parse_count(arg, value());
        } else if (arg == "--fail-reads-after") {
            c.faults.fail_reads_after = parse_count(arg, value());
        } else if (arg == "--fail-dump-reads") {
            c.faults.fail_dump_reads = true;
        } else if (arg == "--stuck-bank") {
            const uint64_t bank = parse_count(arg, value());
            // Banks from kApplicationBanks upwards are refused.
            if (bank >= kApplicationBanks)
                throw std::invalid_argument("--stuck-bank: 0 to 24");
            c.faults.stuck_bank = unsigned(bank);
        } else if (arg == "--unstable-rom") {
            c.faults.unstable_rom = parse_span(arg, value());
        } else if (arg == "--unstable-reads") {
            c.faults.unstable_reads = parse_count(arg, value());
        } else if (arg == "--read-delay") {
            c.faults.read_delay = std::chrono::milliseconds(parse_count(arg, value()));
        } else if (arg == "--command-delay") {
            c.faults.command_delay = std::chrono::milliseconds(parse_count(arg, value()));
        } else if (arg == "--restart-at") {
            options.restart_mount_points.push_back(value());
        } else if (arg == "--restart-time") {
            options.restart_time = std::chrono::milliseconds(parse_count(arg, value()));
        } else if (arg == "--stick-on-restart") {
            // Checked at once by validating a config that holds only this label, which reuses the
            // label rules; the error is prefixed with the option's name.
            options.stick_label = value();
            ModelConfig stick;
            stick.label = options.stick_label;
            try {
                validate(stick); // a label by the same rules as the dumper's
            } catch (const std::invalid_argument &e) {
                throw std::invalid_argument(arg + ": " + e.what());
            }
        } else if (arg == "--stays-away") {
            options.stays_away = true;
        } else if (arg == "--hang-after-reads") {
            const uint64_t read = parse_count(arg, value());
            // Zero is refused because reads are counted from 1.
            if (read == 0)
                throw std::invalid_argument(arg + ": the reads count from 1");
            options.hostility.hang_after_reads = read;
        } else if (arg == "--hostile-link") {
            const std::string &link = value();
            const std::size_t equals = link.find('=');
            // Split at the first '=', so the target may itself contain '='; an empty target is
            // refused here and the name is checked by add_hostile_file, so "DUMP.ROM=/tmp/x" gives
            // name DUMP.ROM and target /tmp/x.
            if (equals == std::string::npos || equals + 1 == link.size())
                throw std::invalid_argument(arg + ": NAME=TARGET expected: " + link);
            add_hostile_file(options.hostility, arg, link.substr(0, equals),
                             {HostileShape::Link, link.substr(equals + 1)});
        } else if (arg == "--hostile-fifo") {
            add_hostile_file(options.hostility, arg, value(), {HostileShape::Fifo, {}});
        } else if (arg == "--hostile-dir") {
            add_hostile_file(options.hostility, arg, value(), {HostileShape::Directory, {}});
        } else if (arg == "--hostile-device") {
            add_hostile_file(options.hostility, arg, value(), {HostileShape::Device, {}});
        } else if (arg == "--allow-other") {
            options.allow_other = true;
        } else if (!arg.empty() && arg[0] == '-') {
            throw std::invalid_argument("unknown option " + arg);
        } else if (options.mount_point.empty()) {
            options.mount_point = arg;
        } else {
            throw std::invalid_argument("one mount point only, not also " + arg);
        }
    }
    // Returns before the table is loaded and before the mount point is checked, so "--help" on its
    // own succeeds.
    if (options.help)
        return options;
    const saves::SaveBoardTable table = saves::load_save_boards(save_boards);
    for (const saves::TableProblem &p : table.problems)
        options.table_problems.push_back(p.file + (p.line ? ":" + std::to_string(p.line) : "") +
                                         ": " + p.message);
    // The chosen board's description is kept for the startup line.
    options.save_board = choose_save_board(save, table, c);
    // Checked only after the save board is chosen, so errors in choosing the board are raised
    // first.
    if (options.mount_point.empty())
        throw std::invalid_argument("no mount point given");
    // A stick plugged in on the old mount point needs the dumper to come back somewhere else, or
    // not come back at all.
    if (!options.stick_label.empty() && options.restart_mount_points.empty() && !options.stays_away)
        throw std::invalid_argument(
            "--stick-on-restart: the dumper needs another mount point to come back to "
            "(--restart-at) or --stays-away");
    // The whole config is validated last, after every option has been applied.
    validate(c);
    return options;
}

} // namespace sim
