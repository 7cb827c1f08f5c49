/*
 * Parses a Logiqx datafile from its bytes into a DatFile with a streaming XML reader. Parser walks
 * the document once: find_root refuses a DTD that declares entities, the root must be <datafile>,
 * then each <header>, <game> or <machine> child is read and other children skipped. Field problems
 * land in `error`, XML problems in the reader, and run returns the first one met. DatReader::read
 * checks the size first and, on any failure, drops every rom read so far and keeps the line.
 */
#include "dat_file.h"

#include <QXmlStreamReader>

namespace {

// Only digits of the base: the number conversions would also take signs, spaces and prefixes.
bool digits_only(const QStringRef &text, int base) {
    for (const QChar c : text) {
        const bool decimal = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool hex = (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                         (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!decimal && !(base == 16 && hex))
            return false;
    }
    // An empty text is refused, so a rom whose size attribute is missing is an error.
    return !text.isEmpty();
}

// A hash attribute: `digits` hex digits, or absent (empty).
bool read_hash(const QStringRef &text, int digits, QByteArray &hash) {
    if (text.isEmpty())
        return true;
    // An MD5 needs exactly 32 hex digits and a SHA-1 exactly 40, which fromHex turns into 16 or 20
    // bytes.
    if (text.size() != digits || !digits_only(text, 16))
        return false;
    hash = QByteArray::fromHex(text.toLatin1());
    return true;
}

class Parser {
  public:
    Parser(const QByteArray &bytes, DatReadResult &result) : xml(bytes), result(result) {}

    // Returns an empty text when the datafile was read, else why not.
    QString run() {
        if (!find_root())
            return error;
        if (xml.name() != QLatin1String("datafile"))
            return DatReader::tr("this is no Logiqx datafile (its first element is <%1>)")
                .arg(xml.name().toString());
        // readNextStartElement returns false at the root's end or at an XML error; such an error
        // is reported by the final check.
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("header"))
                read_header();
            else if (xml.name() == QLatin1String("game") || xml.name() == QLatin1String("machine"))
                read_game();
            else
                xml.skipCurrentElement();
            if (!error.isEmpty())
                return error;
        }
        // What follows the root must be well-formed too.
        while (!xml.atEnd() && !xml.hasError())
            xml.readNext();
        return xml.hasError() ? xml.errorString() : QString();
    }

    int64_t line() const { return xml.lineNumber(); }

  private:
    bool find_root() {
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            // Entities are how XML reaches outside the file or blows up in memory; DAT files
            // have no use for them.
            if (token == QXmlStreamReader::DTD && !xml.entityDeclarations().isEmpty()) {
                error = DatReader::tr("entity declarations are not accepted");
                return false;
            }
            if (token == QXmlStreamReader::StartElement)
                return true;
        }
        error = xml.hasError() ? xml.errorString() : DatReader::tr("the file holds no XML");
        return false;
    }

    void read_header() {
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("name")) {
                // simplified trims and collapses whitespace; a name left empty keeps the fallback
                // name.
                const QString name = xml.readElementText().simplified();
                if (!name.isEmpty())
                    result.file.name = name;
            } else {
                xml.skipCurrentElement();
            }
        }
    }

    void read_game() {
        const QString game = xml.attributes().value(QLatin1String("name")).toString().simplified();
        if (game.isEmpty()) {
            error = DatReader::tr("a game without a name");
            return;
        }
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("rom")) {
                read_rom(game);
                if (!error.isEmpty())
                    return;
            }
            // Each child is skipped to its end, a rom too, since read_rom reads only its
            // attributes.
            xml.skipCurrentElement();
        }
    }

    void read_rom(const QString &game) {
        const QXmlStreamAttributes attributes = xml.attributes();
        const QStringRef crc = attributes.value(QLatin1String("crc"));
        // Dumps the group knows to be missing carry no CRC-32; nothing can match them.
        if (crc.isEmpty())
            return;
        DatRom rom;
        rom.game = game;
        const QStringRef size = attributes.value(QLatin1String("size"));
        // The digit check comes first so that signs and spaces are refused; toULongLong then
        // clears ok on overflow past 64 bits.
        bool ok = digits_only(size, 10);
        rom.size = ok ? size.toULongLong(&ok, 10) : 0;
        if (!ok) {
            error = DatReader::tr("the size of a rom of \"%1\" is not a number").arg(game);
            return;
        }
        // At most 8 hex digits keeps the value within 32 bits, e.g. 1a2b3c4d.
        ok = crc.size() <= 8 && digits_only(crc, 16);
        rom.crc32 = ok ? crc.toUInt(&ok, 16) : 0;
        if (!ok) {
            error =
                DatReader::tr("the crc of a rom of \"%1\" is not a hex number of up to 8 digits")
                    .arg(game);
            return;
        }
        if (!read_hash(attributes.value(QLatin1String("md5")), 32, rom.md5) ||
            !read_hash(attributes.value(QLatin1String("sha1")), 40, rom.sha1)) {
            error = DatReader::tr("a hash of a rom of \"%1\" is malformed").arg(game);
            return;
        }
        result.file.roms.push_back(std::move(rom));
    }

    QXmlStreamReader xml;
    DatReadResult &result;
    QString error;
};

} // namespace

DatReadResult DatReader::read(const QByteArray &bytes, const QString &fallback_name) {
    DatReadResult result;
    result.file.name = fallback_name;
    if (bytes.size() > dat_file_size_limit) {
        // With the 64 MiB limit the message names 64 MiB.
        result.error = tr("the file is larger than %1 MiB").arg(dat_file_size_limit >> 20);
        return result;
    }
    Parser parser(bytes, result);
    result.error = parser.run();
    result.ok = result.error.isEmpty();
    // On failure the header's name may still be set, but no roms are kept.
    if (!result.ok) {
        result.line = parser.line();
        result.file.roms.clear();
    }
    return result;
}
