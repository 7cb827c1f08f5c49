/*
 * Turns the outcomes of the Info report and of the ROM and save reports into JSON objects.
 * print_json then adds the command, the exit status, the result in words and the console lines,
 * and writes the object to stdout. Switch helpers give enum values as fixed lower-case words.
 * Checksums, types and addresses become upper-case hex, and sizes and mappers that are not known
 * become null. info_json grows with the stage the report reached, each later stage adding what it
 * learnt.
 */
#include "json_report.h"

#include "dump_report.h"
#include "dump_settings.h"
#include "info_report.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>

namespace {

// Upper-case hex, zero-padded on the left to `width` digits: 0x1F0 with width 6 gives "0001F0".
// rightJustified without truncation keeps wider values whole.
QString hex_number(uint32_t value, int width) {
    return QString::number(value, 16).toUpper().rightJustified(width, QLatin1Char('0'));
}

QString stage_name(InfoOutcome::Stage stage) {
    switch (stage) {
    case InfoOutcome::Stage::dumper_busy:
        return QStringLiteral("dumper_busy");
    case InfoOutcome::Stage::no_dumper:
        return QStringLiteral("no_dumper");
    case InfoOutcome::Stage::bus_init_failed:
        return QStringLiteral("bus_init_failed");
    case InfoOutcome::Stage::read_failed:
        return QStringLiteral("read_failed");
    case InfoOutcome::Stage::not_identified:
        return QStringLiteral("not_identified");
    case InfoOutcome::Stage::identified:
        return QStringLiteral("identified");
    }
    // Each enumerator returns inside the switch; this empty string only keeps the function from
    // ending without a value.
    return QString();
}

QString source_name(CartridgeSource source) {
    switch (source) {
    case CartridgeSource::catalogue:
        return QStringLiteral("catalogue");
    case CartridgeSource::header:
        return QStringLiteral("header");
    case CartridgeSource::unknown:
        return QStringLiteral("unknown");
    case CartridgeSource::blank:
        return QStringLiteral("blank");
    }
    return QString();
}

QString save_state_name(SaveRamField::State state) {
    switch (state) {
    case SaveRamField::State::absent:
        return QStringLiteral("absent");
    case SaveRamField::State::present:
        return QStringLiteral("present");
    case SaveRamField::State::unreadable:
        return QStringLiteral("unreadable");
    }
    return QString();
}

QString lanes_name(SaveRamField::Lanes lanes) {
    switch (lanes) {
    case SaveRamField::Lanes::both:
        return QStringLiteral("both");
    case SaveRamField::Lanes::even:
        return QStringLiteral("even");
    case SaveRamField::Lanes::odd:
        return QStringLiteral("odd");
    }
    return QString();
}

QJsonObject save_ram_json(const SaveRamField &save) {
    QJsonObject json{{QStringLiteral("state"), save_state_name(save.state)}};
    // Only a present save RAM gets type, battery, lanes, addresses and dump size; absent or
    // unreadable ones give just their state.
    if (save.state != SaveRamField::State::present)
        return json;
    json.insert(QStringLiteral("type"), QStringLiteral("0x") + hex_number(save.type, 2));
    json.insert(QStringLiteral("battery"), save.battery);
    json.insert(QStringLiteral("lanes"), lanes_name(save.lanes));
    json.insert(QStringLiteral("start"), QStringLiteral("0x") + hex_number(save.start, 6));
    json.insert(QStringLiteral("end"), QStringLiteral("0x") + hex_number(save.end, 6));
    json.insert(QStringLiteral("dump_size"), qint64(save.dump_size()));
    return json;
}

// Each set region bit adds its name, always in the order japan, asia, americas, europe; no set bit
// gives an empty array.
QJsonArray region_names(uint8_t regions) {
    QJsonArray names;
    if (regions & region_japan)
        names.append(QStringLiteral("japan"));
    if (regions & region_asia)
        names.append(QStringLiteral("asia"));
    if (regions & region_americas)
        names.append(QStringLiteral("americas"));
    if (regions & region_europe)
        names.append(QStringLiteral("europe"));
    return names;
}

QJsonObject header_json(const CartridgeHeader &header) {
    QJsonObject json{{QStringLiteral("valid"), header.valid}};
    // An invalid header gives only {"valid": false}, so a reader must check "valid" before looking
    // for any other header field.
    if (!header.valid)
        return json;
    json.insert(QStringLiteral("system_type"), header.system_type);
    json.insert(QStringLiteral("extended_banking"), header.extended_banking);
    json.insert(QStringLiteral("maker"), header.maker);
    json.insert(QStringLiteral("year"), header.year);
    json.insert(QStringLiteral("month"), header.month);
    json.insert(QStringLiteral("domestic_title"), header.domestic_title);
    json.insert(QStringLiteral("overseas_title"), header.overseas_title);
    json.insert(QStringLiteral("product_type"), header.product_type);
    json.insert(QStringLiteral("serial"), header.serial);
    json.insert(QStringLiteral("revision"), header.revision);
    json.insert(QStringLiteral("checksum"), QStringLiteral("0x") + hex_number(header.checksum, 4));
    json.insert(QStringLiteral("rom_size"), qint64(header.rom_size));
    json.insert(QStringLiteral("save_ram"), save_ram_json(header.save_ram));
    json.insert(QStringLiteral("region_code"), header.region_code);
    json.insert(QStringLiteral("regions"), region_names(header.regions));
    return json;
}

QJsonValue mapper_value(int mmcType) {
    // A negative MMC type stands for no known mapper and becomes null. Any other value is named
    // with mapper_name, as the dump options write mapper kinds.
    return mmcType < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(mapper_name(mmcType));
}

QJsonValue positive_or_null(qint64 value) {
    // Sizes of zero or below are not known, and become null rather than 0.
    return value > 0 ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

// The exit status in words.
QString result_name(int exitStatus) {
    // The numbers are the exit statuses that the help text lists; 1 and any status not listed give
    // "failure".
    switch (exitStatus) {
    case 0:
        return QStringLiteral("success");
    case 2:
        return QStringLiteral("usage_error");
    case 3:
        return QStringLiteral("no_dumper");
    case 130:
        return QStringLiteral("interrupted");
    default:
        return QStringLiteral("failure");
    }
}

// What the reports on both kinds of image give.
QJsonObject size_and_crc_json(int32_t size, uint32_t crc32) {
    // The CRC-32 is eight upper-case hex digits without "0x", unlike the header's checksum and
    // addresses.
    return {{QStringLiteral("size"), size}, {QStringLiteral("crc32"), hex_number(crc32, 8)}};
}

} // namespace

QJsonObject device_json(const QString &label, const QString &firmware) {
    return {{QStringLiteral("label"), label}, {QStringLiteral("firmware"), firmware}};
}

// The stages layer: dumper_busy and no_dumper give only "stage"; bus_init_failed and read_failed
// add "device"; later stages add "cartridge"; "settings" comes only when info.identified() holds.
QJsonObject info_json(const InfoOutcome &info) {
    QJsonObject json{{QStringLiteral("stage"), stage_name(info.stage)}};
    if (info.stage == InfoOutcome::Stage::dumper_busy ||
        info.stage == InfoOutcome::Stage::no_dumper)
        return json;
    json.insert(QStringLiteral("device"), device_json(info.volumeLabel, info.firmwareIdentity));
    if (info.stage == InfoOutcome::Stage::bus_init_failed ||
        info.stage == InfoOutcome::Stage::read_failed)
        return json;

    const CartridgeIdentification &id = info.identification;
    QJsonObject cartridge{{QStringLiteral("source"), source_name(id.source)},
                          {QStringLiteral("rom_size"), positive_or_null(id.rom_size)},
                          {QStringLiteral("mapper"), mapper_value(id.mmc_type)},
                          {QStringLiteral("save_size"), positive_or_null(id.save_size)},
                          {QStringLiteral("header"), header_json(id.header)}};
    // The "catalogue" object appears only when the cartridge's source is the catalogue.
    if (id.source == CartridgeSource::catalogue) {
        cartridge.insert(
            QStringLiteral("catalogue"),
            QJsonObject{{QStringLiteral("title"), id.catalogue.title},
                        {QStringLiteral("year"), id.catalogue.year},
                        {QStringLiteral("publisher"), id.catalogue.publisher},
                        {QStringLiteral("alternative_title"), id.catalogue.alternative_title},
                        {QStringLiteral("rom_size"), id.catalogue.size}});
    }
    json.insert(QStringLiteral("cartridge"), cartridge);
    // The values Info picks for the dump settings, the ones "auto" stands for in the dump options.
    if (info.identified()) {
        json.insert(QStringLiteral("settings"),
                    QJsonObject{{QStringLiteral("rom_size"), positive_or_null(info.romSize)},
                                {QStringLiteral("mapper"), mapper_value(info.mmcType)},
                                {QStringLiteral("save_size"), positive_or_null(info.savSize)}});
    }
    return json;
}

QJsonObject rom_report_json(const RomReport &report) {
    QJsonObject json = size_and_crc_json(report.hashes.size, report.hashes.crc32);
    // MD5 and SHA-1 come out in lower-case hex from toHex, unlike the upper-case CRC-32.
    json.insert(QStringLiteral("md5"), QString::fromLatin1(report.hashes.md5.toHex()));
    json.insert(QStringLiteral("sha1"), QString::fromLatin1(report.hashes.sha1.toHex()));
    json.insert(QStringLiteral("header"), header_json(report.header));
    // checksum_ok is optional: empty gives "no_header", true gives "ok", false gives "mismatch".
    json.insert(QStringLiteral("header_checksum"), !report.checksum_ok ? QStringLiteral("no_header")
                                                   : *report.checksum_ok
                                                       ? QStringLiteral("ok")
                                                       : QStringLiteral("mismatch"));
    // "dat_match" is always present: an object with game and database on a match, null otherwise.
    if (report.match)
        json.insert(QStringLiteral("dat_match"),
                    QJsonObject{{QStringLiteral("game"), report.match->game},
                                {QStringLiteral("database"), report.match->database}});
    else
        json.insert(QStringLiteral("dat_match"), QJsonValue::Null);
    return json;
}

QJsonObject save_report_json(const SaveReport &report) {
    return size_and_crc_json(report.size, report.crc32);
}

// `result` is taken by value, so these fields are added to a copy; they replace any keys of the
// same names it already has.
void print_json(QJsonObject result, const QString &command, int exitStatus,
                const QStringList &lines) {
    result.insert(QStringLiteral("command"), command);
    result.insert(QStringLiteral("status"), exitStatus);
    result.insert(QStringLiteral("result"), result_name(exitStatus));
    result.insert(QStringLiteral("lines"), QJsonArray::fromStringList(lines));
    std::fputs(QJsonDocument(result).toJson(QJsonDocument::Indented).constData(), stdout);
    // Flushed at once, so the JSON has reached stdout when the command returns its status.
    std::fflush(stdout);
}
