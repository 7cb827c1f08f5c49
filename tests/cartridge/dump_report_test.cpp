// The report after a dump: hashes, header checksum, size sense and the database match.
#include "dump_report.h"

#include "sim/demo/demo_cart.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

// The namespace macros place PrintTo where argument-dependent lookup finds it for QString, so
// failed comparisons print the text in quotes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

using Image = std::vector<uint8_t>;

// The change callback, when given, adjusts the options after the size is set and before the image
// is built.
Image demo(std::size_t size, const std::function<void(sim::DemoCartOptions &)> &change = {}) {
    sim::DemoCartOptions options;
    options.size = size;
    if (change)
        change(options);
    return sim::make_demo_cart(options);
}

// Takes the first image by value and appends the second to that copy, so neither argument is
// altered.
Image joined(Image first, const Image &second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// folders are where DAT files are looked for. The default is none, so without folders no database
// can match.
RomReport report_on(const Image &image, const QStringList &folders = {}) {
    return DumpReport::rom(image.data(), int32_t(image.size()), folders);
}

// Gives the digest as lowercase hex, the form the report and the DAT files use.
QString hex_of(const Image &image, QCryptographicHash::Algorithm algorithm) {
    return QString::fromLatin1(
        QCryptographicHash::hash(
            QByteArray(reinterpret_cast<const char *>(image.data()), int(image.size())), algorithm)
            .toHex());
}

// Reads the 16-bit big-endian word at 0x18E. toUpper also turns the prefix into "0X", which
// replace turns back: bytes 0x1A, 0x2B give "0x1A2B".
QString stored_checksum(const Image &image) {
    return QStringLiteral("0x%1")
        .arg(image[0x18E] << 8 | image[0x18F], 4, 16, QLatin1Char('0'))
        .toUpper()
        .replace("0X", "0x");
}

// The warning for a whole image whose stored checksum is not what it sums to.
QString checksum_warning(const Image &image) {
    // The warning sets the stored word against md_header_checksum over the whole image, so a
    // partial image gets this warning too.
    return "Warning: the header checksum is " + stored_checksum(image) + ", the dump sums to " +
           QStringLiteral("0x%1")
               .arg(sim::md_header_checksum(image), 4, 16, QLatin1Char('0'))
               .toUpper()
               .replace("0X", "0x") +
           ". Some genuine cartridges carry a wrong checksum; a database match below settles it.";
}

bool write_dat(const QString &path, const QString &game, const Image &rom) {
    QFile file(path);
    const QByteArray text =
        "<?xml version=\"1.0\"?>\n<datafile><header><name>Test Group</name></header>\n"
        "<game name=\"" +
        game.toUtf8() + "\"><rom name=\"g.md\" size=\"" +
        QByteArray::number(qulonglong(rom.size())) + "\" crc=\"" +
        QByteArray::number(sim::crc32_ieee(rom.data(), rom.size()), 16) + "\" sha1=\"" +
        hex_of(rom, QCryptographicHash::Sha1).toLatin1() + "\"/></game></datafile>\n";
    // Succeeds only if the file opened and every byte of the text was written. The file closes
    // when it goes out of scope.
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

} // namespace

TEST(DumpReport, GoodDumpShowsItsHashesAndIsVerified) {
    const Image rom = demo(1 << 20, [](sim::DemoCartOptions &o) { o.crc_key = 0xD41B8E89u; });
    QTemporaryDir data;
    ASSERT_TRUE(write_dat(data.filePath("group.dat"), "Demo Game (World)", rom));

    const RomReport report = report_on(rom, {data.path()});

    // A full report in order: title, size with KB, CRC-32, MD5, SHA-1, header checksum, header
    // size and the database match.
    EXPECT_EQ(report.lines,
              (QStringList{
                  "--Dump report--", "Size: 1048576 bytes (1024KB)",
                  QStringLiteral("CRC-32: %1")
                      .arg(sim::crc32_ieee(rom.data(), rom.size()), 8, 16, QLatin1Char('0'))
                      .toUpper(),
                  "MD5: " + hex_of(rom, QCryptographicHash::Md5),
                  "SHA-1: " + hex_of(rom, QCryptographicHash::Sha1),
                  "Header checksum: OK (" + stored_checksum(rom) + ")",
                  "Header size: 1024KB, as dumped.", "Verified: Demo Game (World) (Test Group)"}));
    EXPECT_EQ(report.checksum_ok, true);
    ASSERT_TRUE(report.match);
    EXPECT_EQ(report.match->game, "Demo Game (World)");
}

TEST(DumpReport, SizeAndChecksumAreCheckedAgainstTheHeader) {
    const Image rom_512k = demo(512 << 10);
    const Image rom_2m = demo(2 << 20);
    const Image wrong = demo(1 << 20, [](sim::DemoCartOptions &o) { o.wrong_checksum = true; });
    Image unknown_size = demo(1 << 20);
    // Filling these four header bytes with 0xFF makes the header's ROM size unusable.
    std::fill(unknown_size.begin() + 0x1A4, unknown_size.begin() + 0x1A8, 0xFF);
    Image no_header = unknown_size;
    // Altering the first byte of the system type at 0x100 makes the header unrecognized.
    no_header[0x100] = 'X';
    const QString not_found = "Not in the loaded databases";
    const QString ok_512k = "Header checksum: OK (" + stored_checksum(rom_512k) + ")";

    struct Case {
        const char *name;
        Image image;
        std::optional<bool> checksum_ok;
        QStringList lines; // after the hashes
    } cases[] = {
        {"wrong checksum",
         wrong,
         false,
         {checksum_warning(wrong), "Header size: 1024KB, as dumped.", not_found}},
        {"under-dump",
         Image(rom_2m.begin(), rom_2m.begin() + (1 << 20)),
         false,
         {checksum_warning(Image(rom_2m.begin(), rom_2m.begin() + (1 << 20))),
          "Warning: the header gives 2048KB (2097152 bytes) but the dump has 1048576 bytes: "
          "1048576 bytes (1024KB) are missing. Set ROM SIZE to 16 Mbit and dump again.",
          not_found}},
        {"mirrored over-dump",
         demo(512 << 10, [](sim::DemoCartOptions &o) { o.mirror_to = 2 << 20; }),
         true,
         {ok_512k,
          "The header gives 512KB; the 1572864 bytes after it mirror the start: the ROM is "
          "512KB, the rest is an over-dump.",
          not_found}},
        {"blank over-dump",
         joined(rom_512k, Image(512 << 10, 0xFF)),
         true,
         {ok_512k,
          "The header gives 512KB; the 524288 bytes after it are blank (0xFF): the ROM is "
          "512KB, the rest is an over-dump.",
          not_found}},
        {"over-dump with other data",
         joined(rom_512k, Image(rom_2m.begin() + (512 << 10), rom_2m.begin() + (1 << 20))),
         true,
         {ok_512k,
          "Warning: the header gives 512KB, but the 524288 bytes after it hold other data: the "
          "ROM may be larger than its header says.",
          not_found}},
        {"halves repeat, no header size",
         joined(unknown_size, unknown_size),
         false,
         {checksum_warning(joined(unknown_size, unknown_size)),
          "The header gives no usable ROM size.",
          "The upper half of the dump repeats its lower half: the ROM is probably 1024KB "
          "(1048576 bytes).",
          not_found}},
        {"repeats, no header",
         joined(joined(no_header, no_header), joined(no_header, no_header)),
         std::nullopt,
         {"No cartridge header (the system type at 0x100 does not start with \"SEGA\"): the "
          "checksum and the size cannot be checked.",
          "The upper half of the dump repeats its lower half: the ROM is probably 1024KB "
          "(1048576 bytes).",
          not_found}},
        {"blank dump",
         Image(1 << 20, 0xFF),
         std::nullopt,
         {"Warning: every byte of the dump is 0xFF: there is no cartridge, or it is not seated.",
          not_found}},
    };
    // mid(5) skips the title, size and three hash lines, and each failure is labeled with the case
    // name.
    for (const Case &c : cases) {
        const RomReport report = report_on(c.image);
        EXPECT_EQ(report.lines.mid(5), c.lines) << c.name;
        EXPECT_EQ(report.checksum_ok, c.checksum_ok) << c.name;
        EXPECT_EQ(report.hashes.size, int32_t(c.image.size())) << c.name;
    }
}

TEST(DumpReport, OverDumpIsVerifiedByTheHeadersSize) {
    const Image rom = demo(512 << 10);
    // The DAT lists only the 512KB image, while the dump mirrors it up to 1MB. The match must come
    // from the first 524288 bytes the header names.
    const Image dump = demo(512 << 10, [](sim::DemoCartOptions &o) { o.mirror_to = 1 << 20; });
    QTemporaryDir data;
    ASSERT_TRUE(write_dat(data.filePath("group.dat"), "Small Game", rom));

    const RomReport report = report_on(dump, {data.path()});

    EXPECT_EQ(report.lines.mid(report.lines.size() - 2),
              (QStringList{"Verified: Small Game (Test Group)",
                           "The match is the first 524288 bytes, the ROM size the header gives."}));
}

TEST(DumpReport, SaysWhereDatFilesGoWhenNoneAreLoadedAndNamesBadOnes) {
    QTemporaryDir data;
    const Image rom = demo(128 << 10);

    // The empty folder and a folder that does not exist both give no DAT files. The advice names
    // the first folder. mid(7) also skips the checksum and size lines.
    EXPECT_EQ(report_on(rom, {data.path(), "/nonexistent"}).lines.mid(7),
              (QStringList{"Not in the loaded databases",
                           "No DAT files are loaded: put them in " + data.path() + "."}));

    QFile bad(data.filePath("bad.dat"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("<datafile>\n<game name=\"x\">\n");
    bad.close();
    ASSERT_TRUE(write_dat(data.filePath("good.dat"), "Small Game", rom));
    EXPECT_EQ(report_on(rom, {data.path()}).lines.mid(7),
              (QStringList{"DAT file " + data.filePath("bad.dat") +
                               ", line 3: Premature end of document; it is not used.",
                           "Verified: Small Game (Test Group)"}));
}

TEST(DumpReport, SaveReportWarnsWhenEveryByteIsTheSame) {
    Image pattern(32768);
    for (std::size_t n = 0; n < pattern.size(); ++n)
        pattern[n] = uint8_t(n * 5 + 3);
    const QString crc =
        QStringLiteral("CRC-32: %1")
            .arg(sim::crc32_ieee(pattern.data(), pattern.size()), 8, 16, QLatin1Char('0'))
            .toUpper();
    const SaveReport report = DumpReport::save(pattern.data(), int32_t(pattern.size()));
    EXPECT_EQ(report.lines, (QStringList{"--Save report--", "Size: 32768 bytes", crc}));
    EXPECT_EQ(report.size, 32768);
    EXPECT_EQ(report.crc32, sim::crc32_ieee(pattern.data(), pattern.size()));

    // Both 0xFF and 0x00 fillers must add the fourth, warning line.
    for (const uint8_t filler : {uint8_t{0xFF}, uint8_t{0x00}}) {
        const Image blank(16384, filler);
        const QStringList lines = DumpReport::save(blank.data(), int32_t(blank.size())).lines;
        ASSERT_EQ(lines.size(), 4);
        EXPECT_EQ(lines[3], QStringLiteral("Warning: every byte of the save is 0x%1: the cartridge "
                                           "may have no save RAM, or it was not mapped.")
                                .arg(filler ? "FF" : "00"));
    }
}
