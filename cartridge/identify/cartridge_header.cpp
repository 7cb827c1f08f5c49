#include "cartridge_header.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QTextCodec>

namespace {

constexpr std::size_t system_type_at = 0x100;
constexpr std::size_t copyright_at = 0x110;
constexpr std::size_t domestic_title_at = 0x120;
constexpr std::size_t overseas_title_at = 0x150;
constexpr std::size_t title_width = 48;
constexpr std::size_t serial_at = 0x180;
constexpr std::size_t serial_width = 14;
constexpr std::size_t checksum_at = 0x18E;
constexpr std::size_t rom_start_at = 0x1A0;
constexpr std::size_t rom_end_at = 0x1A4;
constexpr std::size_t save_ram_at = 0x1B0;
constexpr std::size_t region_at = 0x1F0;
constexpr std::size_t region_width = 3;

// Eight-bit bank registers of 512 KiB banks reach 128 MiB; no cartridge is larger.
constexpr uint32_t largest_rom_end = 0x07FFFFFF;
// Save RAM sits in the 4 MiB that the console addresses directly.
constexpr uint32_t largest_save_end = 0x3FFFFF;

uint32_t be32(const uint8_t *at) {
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
}

bool printable_ascii(uint8_t byte) {
    return byte >= 0x20 && byte < 0x7F;
}

// A fixed-width ASCII field with its padding (spaces, zero bytes) trimmed; empty when it holds
// anything but printable ASCII.
QString ascii_field(const uint8_t *at, std::size_t width) {
    while (width > 0 && (at[width - 1] == ' ' || at[width - 1] == 0))
        --width;
    for (std::size_t i = 0; i < width; ++i)
        if (!printable_ascii(at[i]))
            return QString();
    return QString::fromLatin1(reinterpret_cast<const char *>(at), int(width)).trimmed();
}

// Whether the bytes are well-formed Shift-JIS: ASCII and half-width katakana as single bytes,
// and lead bytes followed by a trail byte in range. The codec would otherwise drop or replace
// what it cannot read without saying so.
bool well_formed_shift_jis(const uint8_t *at, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        const uint8_t byte = at[i];
        if (byte < 0x80 || (byte >= 0xA1 && byte <= 0xDF))
            continue;
        const bool lead = (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
        if (!lead || i + 1 >= width)
            return false;
        const uint8_t trail = at[++i];
        if (trail < 0x40 || trail == 0x7F || trail > 0xFC)
            return false;
    }
    return true;
}

// A title field: zero bytes are padding; control bytes or broken Shift-JIS make it unknown.
QString title_field(const uint8_t *at, std::size_t width) {
    QByteArray bytes(reinterpret_cast<const char *>(at), int(width));
    bool ascii = true;
    for (char &c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte == 0)
            c = ' ';
        else if (byte < 0x20 || byte == 0x7F)
            return QString();
        else if (byte >= 0x80)
            ascii = false;
    }
    if (ascii)
        return QString::fromLatin1(bytes).simplified();
    if (!well_formed_shift_jis(reinterpret_cast<const uint8_t *>(bytes.constData()), width))
        return QString();
    QTextCodec *codec = QTextCodec::codecForName("Shift-JIS");
    if (!codec)
        return QString();
    const QString text = codec->toUnicode(bytes);
    for (const QChar c : text)
        if (c == QChar::ReplacementCharacter || c.category() == QChar::Other_Control)
            return QString();
    return text.simplified();
}

void read_copyright(const uint8_t *at, CartridgeHeader &header) {
    const QString field = ascii_field(at, 16);
    // "(C)SEGA 1994.JAN", "(C)T-12 1993.MAR": the maker, then a year, then a month.
    static const QRegularExpression pattern(
        QStringLiteral("^(?:\\(C\\))?\\s*(.*?)[\\s.,]*"
                       "(?:((?:19|20)\\d\\d)(?:[\\s.,/]*([A-Za-z]{3}))?)?[\\s.]*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(field);
    if (!match.hasMatch())
        return;
    header.maker = match.captured(1).trimmed();
    header.year = match.captured(2);
    static const QStringList months = {
        QStringLiteral("JAN"), QStringLiteral("FEB"), QStringLiteral("MAR"), QStringLiteral("APR"),
        QStringLiteral("MAY"), QStringLiteral("JUN"), QStringLiteral("JUL"), QStringLiteral("AUG"),
        QStringLiteral("SEP"), QStringLiteral("OCT"), QStringLiteral("NOV"), QStringLiteral("DEC")};
    const QString month = match.captured(3).toUpper();
    if (months.contains(month))
        header.month = month;
}

void read_serial(const uint8_t *at, CartridgeHeader &header) {
    const QString field = ascii_field(at, serial_width);
    // "GM 00001009-00", "GM T-12046 -00": type, serial, and the revision after the last dash.
    static const QRegularExpression pattern(
        QStringLiteral("^([A-Z]{2})\\s+(\\S(?:.*\\S)?)\\s*-\\s*(\\d{2})$"));
    const QRegularExpressionMatch match = pattern.match(field);
    if (match.hasMatch()) {
        header.product_type = match.captured(1);
        header.serial = match.captured(2);
        header.revision = match.captured(3);
        return;
    }
    static const QRegularExpression without_revision(QStringLiteral("^([A-Z]{2})\\s+(\\S.*)$"));
    const QRegularExpressionMatch partial = without_revision.match(field);
    if (partial.hasMatch()) {
        header.product_type = partial.captured(1);
        header.serial = partial.captured(2);
    }
}

void read_rom_addresses(const uint8_t *data, CartridgeHeader &header) {
    const uint32_t start = be32(data + rom_start_at);
    const uint32_t end = be32(data + rom_end_at);
    // The ROM always starts at address 0 on this console.
    if (start == 0 && end > 0 && end <= largest_rom_end)
        header.rom_size = end + 1;
}

void read_save_ram(const uint8_t *at, SaveRamField &save) {
    if (at[0] != 'R' || at[1] != 'A')
        return;
    save.state = SaveRamField::State::unreadable;
    save.type = at[2];
    // Type byte: 1 b 1 l l 0 0 0, b = battery-backed, ll = both lanes (00), even (10), odd (11).
    if ((save.type & 0xA7) != 0xA0)
        return;
    const unsigned lanes = (save.type >> 3) & 3;
    if (lanes == 1)
        return;
    save.battery = (save.type & 0x40) != 0;
    save.lanes = lanes == 0   ? SaveRamField::Lanes::both
                 : lanes == 2 ? SaveRamField::Lanes::even
                              : SaveRamField::Lanes::odd;
    save.start = be32(at + 4);
    save.end = be32(at + 8);
    if (save.start > save.end || save.end > largest_save_end)
        return;
    save.state = SaveRamField::State::present;
}

void read_regions(const uint8_t *at, CartridgeHeader &header) {
    const QString code = ascii_field(at, region_width);
    if (code.isEmpty())
        return;
    header.region_code = code;
    uint8_t flags = 0;
    for (const QChar c : code) {
        if (c == 'J')
            flags |= region_japan;
        else if (c == 'U')
            flags |= region_americas;
        else if (c == 'E')
            flags |= region_europe;
        else {
            flags = 0;
            break;
        }
    }
    // Newer cartridges write one hex digit: bit 0 Japan, 1 Asia, 2 Americas, 3 Europe. "E"
    // alone reads as the letter, which is what older cartridges meant by it.
    const QChar digit = code.at(0);
    if (flags == 0 && code.size() == 1 &&
        ((digit >= '0' && digit <= '9') || (digit >= 'A' && digit <= 'F')))
        flags = uint8_t(code.toUInt(nullptr, 16));
    header.regions = flags;
}

} // namespace

uint32_t SaveRamField::dump_size() const {
    if (state != State::present)
        return 0;
    return ((end | 1u) - (start & ~1u) + 1) / 2;
}

CartridgeHeader read_cartridge_header(const uint8_t *data, std::size_t length) {
    CartridgeHeader header;
    if (!data || length < cartridge_header_span)
        return header;
    QString system = ascii_field(data + system_type_at, 16);
    if (!system.startsWith(QLatin1String("SEGA")))
        return header;
    header.valid = true;
    header.system_type = system;
    header.extended_banking = system.startsWith(QLatin1String("SEGA SSF"));
    read_copyright(data + copyright_at, header);
    header.domestic_title = title_field(data + domestic_title_at, title_width);
    header.overseas_title = title_field(data + overseas_title_at, title_width);
    read_serial(data + serial_at, header);
    header.checksum = uint16_t(data[checksum_at] << 8 | data[checksum_at + 1]);
    read_rom_addresses(data, header);
    read_save_ram(data + save_ram_at, header.save_ram);
    read_regions(data + region_at, header);
    return header;
}

uint16_t rom_checksum(const uint8_t *data, std::size_t length) {
    if (!data || length <= cartridge_header_span)
        return 0;
    uint32_t sum = 0;
    std::size_t at = cartridge_header_span;
    for (; at + 1 < length; at += 2)
        sum += uint32_t(data[at]) << 8 | data[at + 1];
    if (at < length)
        sum += uint32_t(data[at]) << 8;
    return uint16_t(sum);
}
