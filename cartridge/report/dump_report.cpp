#include "dump_report.h"

#include "crc32.h"
#include "setting_item.h"

#include <algorithm>
#include <cstring>

namespace {

// The smallest ROM a Mega Drive cartridge carries; repeats are not looked for below it.
constexpr int32_t smallest_rom = 16 << 10;

QString hex(const QByteArray &bytes) {
    return QString::fromLatin1(bytes.toHex());
}

// Upper-case hex digits, `width` of them at least.
QString hex_number(uint32_t value, int width) {
    return QString::number(value, 16).toUpper().rightJustified(width, QLatin1Char('0'));
}

QString hex_byte(uint8_t byte) {
    return hex_number(byte, 2);
}

QString hex_word(uint16_t word) {
    return QStringLiteral("0x") + hex_number(word, 4);
}

QString kilobytes(int64_t size) {
    return QString::number(size / 1024) + QStringLiteral("KB");
}

// Whether all `length` bytes are `data[0]`.
bool uniform(const uint8_t *data, std::size_t length) {
    return length > 0 && std::all_of(data, data + length,
                                     [first = data[0]](uint8_t byte) { return byte == first; });
}

// The size whose repeats make up the whole dump, halving while the upper half repeats the
// lower one; `size` itself when it does not.
int32_t repeated_size(const uint8_t *data, int32_t size) {
    while (size % 2 == 0 && size / 2 >= smallest_rom &&
           std::memcmp(data, data + size / 2, std::size_t(size / 2)) == 0)
        size /= 2;
    return size;
}

// The text of the ROM SIZE row that holds `size` bytes, or empty when none does.
QString rom_size_row(uint32_t size) {
    for (const SettingItem &item : rom_size_items)
        if (size <= uint32_t(item.value))
            return QString::fromLatin1(item.text);
    return QString();
}

} // namespace

RomReport DumpReport::rom(const uint8_t *data, int32_t size, const QStringList &dat_folders) {
    RomReport report;
    if (!data || size < 0)
        size = 0;
    QStringList &lines = report.lines;
    report.hashes = hash_dump(data, size);
    lines << tr("--Dump report--");
    lines << tr("Size: %1 bytes (%2)").arg(size).arg(kilobytes(size));
    lines << tr("CRC-32: %1").arg(hex_number(report.hashes.crc32, 8));
    lines << tr("MD5: %1").arg(hex(report.hashes.md5));
    lines << tr("SHA-1: %1").arg(hex(report.hashes.sha1));

    report.header = read_cartridge_header(data, std::size_t(size));
    if (uniform(data, std::size_t(size)))
        lines << tr("Warning: every byte of the dump is 0x%1: there is no cartridge, or it is "
                    "not seated.")
                     .arg(hex_byte(data[0]));
    else
        check_against_header(report, data, size);
    look_up(report, data, size, dat_folders);
    return report;
}

void DumpReport::check_against_header(RomReport &report, const uint8_t *data, int32_t size) {
    const CartridgeHeader &header = report.header;
    const uint32_t declared = header.rom_size;
    if (!header.valid) {
        report.lines << tr("No cartridge header (the system type at 0x100 does not start with "
                           "\"SEGA\"): the checksum and the size cannot be checked.");
    } else {
        // A dump longer than the header says is checked over the header's length as well:
        // the rest is an over-dump that the checksum never covered.
        uint16_t computed = rom_checksum(data, std::size_t(size));
        if (computed != header.checksum && declared > cartridge_header_span &&
            declared < uint32_t(size))
            computed = rom_checksum(data, declared);
        report.checksum_ok = computed == header.checksum;
        if (*report.checksum_ok)
            report.lines << tr("Header checksum: OK (%1)").arg(hex_word(computed));
        else
            report.lines << tr("Warning: the header checksum is %1, the dump sums to %2. Some "
                               "genuine cartridges carry a wrong checksum; a database match "
                               "below settles it.")
                                .arg(hex_word(header.checksum), hex_word(computed));
        report.lines << size_sense(header, data, size);
    }
    // Where the header does not account for the size already.
    if (declared == 0 || declared == uint32_t(size)) {
        const int32_t repeated = repeated_size(data, size);
        if (repeated != size)
            report.lines << tr("The upper half of the dump repeats its lower half: the ROM is "
                               "probably %1 (%2 bytes).")
                                .arg(kilobytes(repeated))
                                .arg(repeated);
    }
}

// The header's ROM size against the dumped size: what is missing, or what the extra bytes are.
QString DumpReport::size_sense(const CartridgeHeader &header, const uint8_t *data, int32_t size) {
    const uint32_t declared = header.rom_size;
    if (declared == 0)
        return tr("The header gives no usable ROM size.");
    if (declared == uint32_t(size))
        return tr("Header size: %1, as dumped.").arg(kilobytes(declared));
    if (declared > uint32_t(size)) {
        const uint32_t missing = declared - uint32_t(size);
        const QString row = rom_size_row(declared);
        return tr("Warning: the header gives %1 (%2 bytes) but the dump has %3 bytes: %4 bytes "
                  "(%5) are missing. %6")
            .arg(kilobytes(declared))
            .arg(declared)
            .arg(size)
            .arg(missing)
            .arg(kilobytes(missing))
            .arg(row.isEmpty() ? tr("No ROM SIZE row holds that much.")
                               : tr("Set ROM SIZE to %1 and dump again.").arg(row));
    }
    const uint32_t extra = uint32_t(size) - declared;
    const uint8_t *after = data + declared;
    // Comparing with the start itself, shifted, finds a start repeated any number of times.
    if (std::memcmp(after, data, extra) == 0)
        return tr("The header gives %1; the %2 bytes after it mirror the start: the ROM is %1, "
                  "the rest is an over-dump.")
            .arg(kilobytes(declared))
            .arg(extra);
    if (uniform(after, extra) && (after[0] == 0xFF || after[0] == 0x00))
        return tr("The header gives %1; the %2 bytes after it are blank (0x%3): the ROM is %1, "
                  "the rest is an over-dump.")
            .arg(kilobytes(declared))
            .arg(extra)
            .arg(hex_byte(after[0]));
    return tr("Warning: the header gives %1, but the %2 bytes after it hold other data: the ROM "
              "may be larger than its header says.")
        .arg(kilobytes(declared))
        .arg(extra);
}

// The dump in the DAT files, whole or, when it is longer than its header says, cut to the
// header's size.
void DumpReport::look_up(RomReport &report, const uint8_t *data, int32_t size,
                         const QStringList &dat_folders) {
    DatLibrary library;
    report.lines << library.load(dat_folders);
    report.match = library.find(report.hashes);
    const uint32_t declared = report.header.rom_size;
    bool cut = false;
    if (!report.match && report.header.valid && declared > 0 && declared < uint32_t(size)) {
        report.match = library.find(data, int32_t(declared));
        cut = report.match.has_value();
    }
    if (report.match) {
        report.lines << tr("Verified: %1 (%2)").arg(report.match->game, report.match->database);
        if (cut)
            report.lines << tr("The match is the first %1 bytes, the ROM size the header gives.")
                                .arg(declared);
    } else {
        report.lines << tr("Not in the loaded databases");
        if (library.database_count() == 0 && !dat_folders.isEmpty())
            report.lines << tr("No DAT files are loaded: put them in %1.").arg(dat_folders.first());
    }
}

SaveReport DumpReport::save(const uint8_t *data, int32_t size) {
    SaveReport report;
    report.size = data && size > 0 ? size : 0;
    report.crc32 = crc32_sliced(data, std::size_t(report.size));
    QStringList &lines = report.lines;
    lines << tr("--Save report--");
    lines << tr("Size: %1 bytes").arg(report.size);
    lines << tr("CRC-32: %1").arg(hex_number(report.crc32, 8));
    if (uniform(data, std::size_t(report.size)))
        lines << tr("Warning: every byte of the save is 0x%1: the cartridge may have no save RAM, "
                    "or it was not mapped.")
                     .arg(hex_byte(data[0]));
    return report;
}
