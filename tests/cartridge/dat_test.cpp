// DAT files: the reader, the folders they are loaded from, and the look-up of a dump.
#include "dat_library.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <vector>

// gtest prints a value through a PrintTo found beside its type, so this one inside Qt's namespace
// makes failed QString comparisons show the text in quotes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// Holds a header name, an escaped ampersand, a ROM marked status="nodump" and a <machine> element;
// the test below expects three ROMs, so the nodump entry is dropped and the machine is read like a
// game.
const QByteArray sample_dat = R"dat(<?xml version="1.0"?>
<!DOCTYPE datafile PUBLIC "-//Logiqx//DTD ROM Management Datafile//EN" "http://www.logiqx.com/Dats/datafile.dtd">
<datafile>
	<header>
		<name>Test Group - Mega Drive</name>
		<description>Test Group - Mega Drive (20240101)</description>
	</header>
	<game name="Alpha (World)">
		<description>Alpha (World)</description>
		<rom name="Alpha (World).md" size="4" crc="1A2B3C4D" md5="00112233445566778899aabbccddeeff" sha1="00112233445566778899AABBCCDDEEFF00112233"/>
	</game>
	<game name="Beta &amp; Gamma (Japan)">
		<rom name="Beta.md" size="1048576" crc="0000abcd"/>
		<rom name="Beta (missing).md" size="524288" status="nodump"/>
	</game>
	<machine name="Delta"><rom name="d.bin" size="16" crc="00000001"/></machine>
</datafile>
)dat";

QByteArray hex_bytes(const char *hex) {
    return QByteArray::fromHex(hex);
}

// True only when the file opened and every byte was written.
bool write_file(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A DAT listing one ROM of the given bytes.
QByteArray dat_for(const QString &dat_name, const QString &game, const QByteArray &rom,
                   bool with_sha1 = true, const QByteArray &sha1_override = QByteArray()) {
    // An override lets an entry carry a SHA-1 the bytes do not have, which fakes a CRC collision.
    const QByteArray sha1 = sha1_override.isEmpty()
                                ? QCryptographicHash::hash(rom, QCryptographicHash::Sha1).toHex()
                                : sha1_override;
    // The CRC comes from the library's own hash_dump, so it is the same value find computes for
    // these bytes.
    DumpHashes hashes = hash_dump(reinterpret_cast<const uint8_t *>(rom.constData()), rom.size());
    // The CRC is written as eight hex digits with leading zeros, for example 0xABCD as 0000abcd.
    QByteArray text = "<?xml version=\"1.0\"?>\n<datafile>\n<header><name>" + dat_name.toUtf8() +
                      "</name></header>\n<game name=\"" + game.toUtf8() +
                      "\"><rom name=\"x.md\" "
                      "size=\"" +
                      QByteArray::number(rom.size()) + "\" crc=\"" +
                      QByteArray::number(hashes.crc32, 16).rightJustified(8, '0') + "\"";
    if (with_sha1)
        text += " sha1=\"" + sha1 + "\"";
    return text + "/></game>\n</datafile>\n";
}

} // namespace

TEST(DatReader, ReadsGamesAndRomsAndSkipsMissingDumps) {
    const DatReadResult result = DatReader::read(sample_dat, "fallback");

    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.file.name, "Test Group - Mega Drive");
    ASSERT_EQ(result.file.roms.size(), 3u);
    const DatRom &alpha = result.file.roms[0];
    EXPECT_EQ(alpha.game, "Alpha (World)");
    EXPECT_EQ(alpha.size, 4u);
    EXPECT_EQ(alpha.crc32, 0x1A2B3C4Du);
    EXPECT_EQ(alpha.md5, hex_bytes("00112233445566778899aabbccddeeff"));
    // The sample gives this SHA-1 in upper case and the expectation is built from lower case;
    // fromHex reads both, so the comparison is on the bytes.
    EXPECT_EQ(alpha.sha1, hex_bytes("00112233445566778899aabbccddeeff00112233"));
    const DatRom &beta = result.file.roms[1];
    EXPECT_EQ(beta.game, "Beta & Gamma (Japan)");
    EXPECT_EQ(beta.crc32, 0xABCDu);
    EXPECT_TRUE(beta.md5.isEmpty());
    EXPECT_TRUE(beta.sha1.isEmpty());
    EXPECT_EQ(result.file.roms[2].game, "Delta");

    const QByteArray nameless = "<datafile><game name=\"G\"><rom size=\"1\" crc=\"1\"/></game>"
                                "</datafile>";
    // A header without <name> takes the fallback name passed to read.
    EXPECT_EQ(DatReader::read(nameless, "fallback").file.name, "fallback");
}

TEST(DatReader, MalformedFilesSayWhereAndWhy) {
    // Each case gives the text, the line the error must be reported on and a piece the message
    // must contain, where an empty piece asks nothing; they cover an unclosed <game>, a
    // non-numeric size, a nine-digit and a negative CRC, a SHA-1 of the wrong length, a nameless
    // game, a root other than <datafile>, empty input, entity declarations and content after the
    // root.
    struct Case {
        QByteArray text;
        int64_t line;
        const char *error_part;
    } cases[] = {
        {"<datafile>\n<game name=\"A\">\n<rom size=\"1\" crc=\"1\"/>\n</datafile>", 4, ""},
        {"<datafile>\n<game name=\"A\">\n<rom size=\"x1\" crc=\"12\"/></game></datafile>", 3,
         "size"},
        {"<datafile>\n<game name=\"A\"><rom size=\"1\" crc=\"123456789\"/></game></datafile>", 2,
         "crc"},
        {"<datafile>\n<game name=\"A\"><rom size=\"1\" crc=\"-1\"/></game></datafile>", 2, "crc"},
        {"<datafile><game name=\"A\">\n<rom size=\"1\" crc=\"1\" sha1=\"abc\"/></game></datafile>",
         2, "hash"},
        {"<datafile>\n\n<game><rom size=\"1\" crc=\"1\"/></game></datafile>", 3, "name"},
        {"<softwarelist/>", 1, "Logiqx"},
        {"", 1, ""},
        {"<!DOCTYPE datafile [<!ENTITY passwd SYSTEM \"file:///etc/passwd\">]>\n"
         "<datafile><game name=\"&passwd;\"/></datafile>",
         1, "entity"},
        {"<!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]><datafile/>", 1,
         "entity"},
        {"<datafile></datafile>\n<trailing/>", 2, ""},
    };
    for (const Case &c : cases) {
        const DatReadResult result = DatReader::read(c.text, "x");
        EXPECT_FALSE(result.ok) << c.text.constData();
        EXPECT_EQ(result.line, c.line) << c.text.constData();
        EXPECT_FALSE(result.error.isEmpty()) << c.text.constData();
        EXPECT_TRUE(result.error.contains(c.error_part)) << result.error.toStdString();
        // A failed read keeps no ROMs, not even those read before the error, as in the first case.
        EXPECT_TRUE(result.file.roms.empty());
    }
}

TEST(DatReader, RefusesFilesAboveTheSizeLimit) {
    // One byte over dat_file_size_limit, all spaces.
    const QByteArray huge(int(dat_file_size_limit) + 1, ' ');
    const DatReadResult result = DatReader::read(huge, "x");
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains("larger"));
}

TEST(DatFolders, DataHomeAndDataFoldersThenBesideTheProgram) {
    const QByteArray home = qgetenv("XDG_DATA_HOME");
    const QByteArray dirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_HOME", "/tmp/zu-home");
    qputenv("XDG_DATA_DIRS", "/opt/a:/opt/b");

    // The XDG data home comes first, then each XDG_DATA_DIRS entry in the order given, each with
    // zu-dezedu/dat appended, and last a dat folder beside the program.
    EXPECT_EQ(dat_folders("/usr/lib/zu"),
              (QStringList{"/tmp/zu-home/zu-dezedu/dat", "/opt/a/zu-dezedu/dat",
                           "/opt/b/zu-dezedu/dat", "/usr/lib/zu/dat"}));

    // Puts both variables back as they were, unsetting any that was unset before, so later tests
    // see the real environment.
    for (const auto &[name, value] : {std::pair{"XDG_DATA_HOME", home}, {"XDG_DATA_DIRS", dirs}}) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
}

// Each test gets a new temporary folder, removed along with the fixture.
class DatLibraryTest : public ::testing::Test {
  protected:
    QString folder(const QString &name) {
        root.mkdir(name);
        return root.filePath(name);
    }
    QTemporaryDir dir;
    // root is built from dir's path, so it must stay declared after dir.
    QDir root{dir.path()};
};

TEST_F(DatLibraryTest, LoadsEveryGoodFileAndNamesTheBadOneWithItsLine) {
    const QString first = folder("first");
    const QString second = folder("second");
    const QByteArray rom(4096, 'r');
    ASSERT_TRUE(write_file(first + "/a.dat", dat_for("Group A", "Game A", rom)));
    ASSERT_TRUE(write_file(first + "/b.dat", "<datafile>\n<game name=\"B\">\n</datafile>\n"));
    ASSERT_TRUE(write_file(first + "/notes.txt", "not a DAT"));
    // The upper-case .XML extension is still loaded, while notes.txt in the first folder is passed
    // over without a problem.
    ASSERT_TRUE(write_file(second + "/c.XML", dat_for("Group C", "Game C", QByteArray(16, 'c'))));

    DatLibrary library;
    // The missing folder in the middle yields no problem, and the second folder is still read
    // after it.
    const QStringList problems = library.load({first, root.filePath("missing"), second});

    // Only the broken file is reported, as "DAT file <path>, line <n>: <parser message>; it is not
    // used."
    EXPECT_EQ(problems, QStringList{"DAT file " + first +
                                    "/b.dat, line 3: Opening and ending tag mismatch; it is "
                                    "not used."});
    EXPECT_EQ(library.database_count(), 2);
    const auto match = library.find(reinterpret_cast<const uint8_t *>(rom.constData()), rom.size());
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->game, "Game A");
    EXPECT_EQ(match->database, "Group A");
    const QByteArray c(16, 'c');
    EXPECT_TRUE(library.find(reinterpret_cast<const uint8_t *>(c.constData()), c.size()));
}

TEST_F(DatLibraryTest, MatchNeedsSizeCrcAndTheHashesTheEntryHas) {
    const QByteArray rom(8192, 'x');
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(rom.constData());
    const DumpHashes hashes = hash_dump(bytes, rom.size());

    DatLibrary library;
    // Same size and CRC-32, another SHA-1: a different dump that collides on the CRC.
    library.add(
        DatReader::read(dat_for("Wrong", "Collision", rom, true, QByteArray(40, 'a')), "w").file);
    EXPECT_FALSE(library.find(hashes));
    EXPECT_FALSE(library.find(bytes, rom.size()));
    // Without a SHA-1, size and CRC-32 decide; the first database loaded wins.
    library.add(DatReader::read(dat_for("Plain", "Plain game", rom, false), "p").file);
    library.add(DatReader::read(dat_for("Later", "Later game", rom), "l").file);
    ASSERT_TRUE(library.find(hashes));
    // Plain was added before Later and both entries match, so the first one added wins.
    EXPECT_EQ(library.find(hashes)->database, "Plain");
    // Another size with the same bytes' CRC is no match.
    EXPECT_FALSE(library.find(bytes, rom.size() - 2));
}
