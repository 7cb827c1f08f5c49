/*
 * Turns the --size and --mapper texts into the values of the settings panel's rows, and picks
 * those values from an Info outcome when the text is "auto". Sizes are checked against the ROM
 * SIZE and RAM SIZE rows, and mappers against the mapper kinds. Each parse function returns a
 * SettingParse: untouched for "auto", a non-automatic choice for a known value, or an error naming
 * the accepted values. The `*_from_info` functions fill `why` instead of returning a value when
 * Info cannot tell it; `settle` then reports it as a usage error.
 */
#include "dump_settings.h"

#include "info_report.h"
#include "mapper_kinds.h"
#include "setting_item.h"

#include <QCoreApplication>

#include <iterator>

namespace {

// Returns the first row holding `value`, or null when none does.
template <typename Rows> const SettingItem *row_of_value(const Rows &items, int value) {
    for (const SettingItem &item : items)
        if (item.value == value)
            return &item;
    return nullptr;
}

// The row whose label is `number` followed by `unit` ("8 Mbit", "32 K").
template <typename Rows>
const SettingItem *row_of_label(const Rows &items, const std::string &number, const char *unit) {
    // Only digits are accepted, so "8Mbit", " 8" and "+8" fail. "8" becomes "8 Mbit" and matches
    // its row, while "08" gives "08 Mbit", which matches no row.
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        return nullptr;
    const std::string label = number + " " + unit;
    for (const SettingItem &item : items)
        if (label == item.text)
            return &item;
    return nullptr;
}

// Takes each label up to its first space. For the RAM SIZE rows this gives "16, 32, 64 or 128".
template <typename Rows> std::string row_numbers(const Rows &items) {
    const std::size_t count = std::size(items);
    std::string list;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string text = items[i].text;
        list += (i == 0 ? "" : i + 1 == count ? " or " : ", ") + text.substr(0, text.find(' '));
    }
    return list;
}

template <typename Rows>
SettingParse parse_size(const std::string &text, const Rows &items, const char *option,
                        const char *unit) {
    SettingParse parse;
    if (text == "auto")
        return parse;
    const SettingItem *row = row_of_label(items, text, unit);
    if (!row) {
        // For example "--size must be 16, 32, 64 or 128 (K) or auto, not '20'".
        parse.error = std::string(option) + " must be " + row_numbers(items) + " (" + unit +
                      ") or auto, not '" + text + "'";
        return parse;
    }
    parse.choice = {false, row->value};
    return parse;
}

QString tr(const char *text) {
    return QCoreApplication::translate("DumpSettings", text);
}

} // namespace

// Joins the command-line names in table order: "normal, ssf2, homebrew".
std::string mapper_names() {
    std::string names;
    for (const MapperKind &kind : mapper_kinds)
        names += (names.empty() ? "" : ", ") + std::string(kind.name);
    return names;
}

SettingParse parse_mapper(const std::string &text) {
    SettingParse parse;
    if (text == "auto")
        return parse;
    // Exact, case-sensitive name match, so "SSF2" is refused.
    if (const MapperKind *kind = mapper_kind_named(text.c_str())) {
        parse.choice = {false, kind->value};
        return parse;
    }
    parse.error = "--mapper must be " + mapper_names() + " or auto, not '" + text + "'";
    return parse;
}

SettingParse parse_rom_size(const std::string &text) {
    return parse_size(text, rom_size_items, "--size", "Mbit");
}

SettingParse parse_save_size(const std::string &text) {
    return parse_size(text, ram_size_items, "--size", "K");
}

QString mapper_name(int mmcType) {
    return QString::fromLatin1(mapper_kind(mmcType).name);
}

std::optional<int> rom_size_from_info(const InfoOutcome &info, QString &why) {
    if (!info.identified()) {
        why = tr("Info could not identify the cartridge, so the ROM size is not known; "
                 "give --size.");
        return std::nullopt;
    }
    // Even an identified cartridge is refused when its size matches no ROM SIZE row, because the
    // dump can only use a size from that list.
    if (!row_of_value(rom_size_items, info.romSize)) {
        why = tr("The cartridge's ROM size (%1 bytes) is no ROM SIZE row; give --size.")
                  .arg(info.identification.rom_size);
        return std::nullopt;
    }
    return info.romSize;
}

std::optional<int> mapper_from_info(const InfoOutcome &info, QString &why) {
    if (!info.identified()) {
        why = tr("Info could not identify the cartridge, so the mapper is not known; "
                 "give --mapper.");
        return std::nullopt;
    }
    return info.mmcType;
}

std::optional<int> save_size_from_info(const InfoOutcome &info, QString &why) {
    if (!info.identified()) {
        why = tr("Info could not identify the cartridge, so the save size is not known; "
                 "give --size.");
        return std::nullopt;
    }
    if (!row_of_value(ram_size_items, info.savSize)) {
        // A declared save size of 0 gets its own message: no row matches it, yet the user can
        // still read with an explicit --size.
        why = info.identification.save_size == 0
                  ? tr("The cartridge declares no save RAM; give --size to read one anyway.")
                  : tr("The cartridge's save RAM (%1 bytes) is larger than every RAM SIZE row; "
                       "give --size.")
                        .arg(info.identification.save_size);
        return std::nullopt;
    }
    return info.savSize;
}
