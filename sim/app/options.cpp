#include "sim/app/options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace sim {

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
    "save byte n (the dumper collects the odd bytes), so a 32 KiB save is read with plain\n"
    "reads of 32 KiB from 0x200000. SSF2 bank registers: bus_write to 0xA130F3..0xA130FF\n"
    "selects the 512 KiB bank of windows 1..7.\n"
    "\n"
    "Cartridge:\n"
    "  --rom FILE               cartridge image (default: no cartridge, reads 0xFF)\n"
    "  --mapper auto|linear|ssf2  auto: linear up to 4 MiB, SSF2 above (default auto)\n"
    "  --save-size BYTES        battery save RAM size, e.g. 32768 or 32K (default none)\n"
    "  --save FILE              save RAM contents (default: a fixed pattern)\n"
    "  --save-at-power-up       the save RAM is mapped in at power-up and reset, over the ROM\n"
    "                           from 0x200000, until a write of 0 to 0xA130F1\n"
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

uint64_t parse_count(const std::string &option, const std::string &text) {
    char *end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || text[0] == '-' || errno != 0 || *end != '\0')
        throw std::invalid_argument(option + ": not a number: " + text);
    return value;
}

std::size_t parse_size(const std::string &option, std::string text) {
    std::size_t unit = 1;
    if (!text.empty() && (text.back() == 'K' || text.back() == 'k')) {
        unit = 1024;
        text.pop_back();
    }
    return std::size_t(parse_count(option, text)) * unit;
}

std::vector<uint8_t> read_file(const std::string &option, const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::invalid_argument(option + ": cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file),
                                std::istreambuf_iterator<char>());
}

Faults::ByteSpan parse_span(const std::string &option, const std::string &text) {
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos)
        throw std::invalid_argument(option + ": FIRST-LAST expected: " + text);
    auto offset = [&](const std::string &part) {
        char *end = nullptr;
        errno = 0;
        const unsigned long long value = std::strtoull(part.c_str(), &end, 0);
        if (part.empty() || !std::isxdigit(static_cast<unsigned char>(part[0])) || errno != 0 ||
            *end != '\0')
            throw std::invalid_argument(option + ": not an offset: " + part);
        return uint64_t(value);
    };
    return {offset(text.substr(0, dash)), offset(text.substr(dash + 1))};
}

std::array<uint8_t, 8> parse_serial(const std::string &text) {
    if (text.size() != 16)
        throw std::invalid_argument("--serial: 16 hex digits expected: " + text);
    std::array<uint8_t, 8> serial{};
    for (std::size_t i = 0; i < 8; ++i) {
        const std::string pair = text.substr(2 * i, 2);
        char *end = nullptr;
        const unsigned long byte = std::strtoul(pair.c_str(), &end, 16);
        if (*end != '\0' || pair[0] == '-' || pair[0] == '+' || pair[0] == ' ')
            throw std::invalid_argument("--serial: 16 hex digits expected: " + text);
        serial[i] = uint8_t(byte);
    }
    return serial;
}

// Makes the file `name` hostile; each of the three files takes one shape at most.
void add_hostile_file(Hostility &hostility, const std::string &option, const std::string &name,
                      HostileFile file) {
    if (name != kCommandFileName && name != kDumpFileName && name != kIdentityFileName)
        throw std::invalid_argument(option + ": " + std::string(kCommandFileName) + ", " +
                                    kDumpFileName + " or " + kIdentityFileName + ", not " + name);
    if (!hostility.files.emplace(name, std::move(file)).second)
        throw std::invalid_argument(option + ": " + name + " is made hostile twice");
}

} // namespace

SimOptions parse_options(const std::vector<std::string> &args) {
    SimOptions options;
    ModelConfig &c = options.config;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        auto value = [&]() -> const std::string & {
            if (i + 1 >= args.size())
                throw std::invalid_argument(arg + " needs a value");
            return args[++i];
        };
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
        } else if (arg == "--save-size") {
            c.save_size = parse_size(arg, value());
        } else if (arg == "--save") {
            c.save = read_file(arg, value());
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
            if (read == 0)
                throw std::invalid_argument(arg + ": the reads count from 1");
            options.hostility.hang_after_reads = read;
        } else if (arg == "--hostile-link") {
            const std::string &link = value();
            const std::size_t equals = link.find('=');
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
    if (options.help)
        return options;
    if (options.mount_point.empty())
        throw std::invalid_argument("no mount point given");
    if (!options.stick_label.empty() && options.restart_mount_points.empty() && !options.stays_away)
        throw std::invalid_argument(
            "--stick-on-restart: the dumper needs another mount point to come back to "
            "(--restart-at) or --stays-away");
    validate(c);
    return options;
}

} // namespace sim
