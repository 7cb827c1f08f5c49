/*
 * Builds Info's report for a cartridge from its first bytes. identify always reads the header,
 * then chooses one source: the catalogue row when at least 8192 bytes are given and their key
 * matches, else the header when it is valid, else advice. Each branch sets result.source and the
 * known sizes, and appends console lines and preselections through StepList in the order the
 * caller is to carry them out. regions_text and save_ram_text turn header fields into the lines
 * that from_header prints.
 */
#include "identification.h"

#include "mapper_kinds.h"
#include "setting_item.h"

#include <QStringList>

#include <algorithm>

namespace {

// from_catalogue picks the banked mapper only for rows of exactly 5 MiB (5 × 1048576 bytes).
constexpr int32_t ssf2_rom_size = 5242880;
// Larger than this, a ROM needs the bank switching of the Sega mapper.
constexpr uint32_t linear_rom_limit = 4u << 20;

// The value of the smallest row that holds `size` bytes; 0 when none does.
template <std::size_t N> int smallest_row_holding(const SettingItem (&items)[N], uint32_t size) {
    for (const SettingItem &item : items)
        if (size <= uint32_t(item.value))
            return item.value;
    return 0;
}

bool all_bytes_are(const uint8_t *data, std::size_t length, uint8_t value) {
    // std::all_of is true for an empty range, so callers must check the length first.
    return std::all_of(data, data + length, [value](uint8_t byte) { return byte == value; });
}

QString hex_address(uint32_t address) {
    // Always at least six uppercase hex digits: 0x1FF becomes "0x0001FF" and 0x200001 becomes
    // "0x200001".
    return QStringLiteral("0x") +
           QString::number(address, 16).toUpper().rightJustified(6, QLatin1Char('0'));
}

// Appends the report's steps in the order they are to be carried out.
class StepList {
  public:
    explicit StepList(std::vector<InfoStep> &steps) : steps(steps) {}
    void line(const QString &text) { steps.push_back({InfoStep::Kind::line, text, 0}); }
    void rule() { steps.push_back({InfoStep::Kind::rule, QStringLiteral("<hr><br>"), 0}); }
    void select(InfoStep::Kind kind, int value) { steps.push_back({kind, QString(), value}); }

  private:
    // A reference into the caller's result, so a StepList must not outlive that result; each one
    // lives inside a single member call.
    std::vector<InfoStep> &steps;
};

} // namespace

CartridgeIdentification CartridgeIdentifier::identify(const uint8_t *head, std::size_t length) {
    CartridgeIdentification result;
    result.header = read_cartridge_header(head, length);
    // The length check guards find_game, which reads 8192 bytes from `head` with no length of its
    // own. On a miss, find_game leaves result.catalogue default-constructed.
    if (head && length >= std::size_t(catalogue_key_span) && find_game(head, result.catalogue) != 0)
        from_catalogue(result);
    else if (result.header.valid)
        from_header(result);
    else
        advice(result, head, length);
    return result;
}

void CartridgeIdentifier::from_catalogue(CartridgeIdentification &result) {
    const CartridgeInfo &game = result.catalogue;
    result.source = CartridgeSource::catalogue;
    result.rom_size = game.size;
    // mmc_type goes straight into the select step below.
    result.mmc_type = game.size == ssf2_rom_size ? banked_mapper.value : linear_mapper.value;

    StepList steps(result.steps);
    steps.line(tr("--MD/GENS Cartridge information--"));
    steps.line(tr("Title: ") + game.title);
    steps.line(tr("Year: ") + game.year);
    steps.line(tr("Publisher: ") + game.publisher);
    steps.line(tr("Alt Title: ") + game.alternative_title);
    // Integer division truncates: 1,000,000 bytes prints as 976KB.
    steps.line(tr("Size: ") + QString::number(game.size / 1024) + tr("KB"));
    // Catalogue sizes are passed as they stand, not mapped through rom_size_items as from_header
    // does.
    steps.select(InfoStep::Kind::select_rom_size, game.size);
    steps.rule();
    steps.select(InfoStep::Kind::select_mmc_type, result.mmc_type);
}

void CartridgeIdentifier::from_header(CartridgeIdentification &result) {
    const CartridgeHeader &header = result.header;
    result.source = CartridgeSource::header;
    result.rom_size = int32_t(header.rom_size); // at most 128 MiB
    // Banked when the ROM passes 4 MiB (for example 0x500000 bytes) or when the system type asks
    // for the Sega mapper; otherwise linear.
    result.mmc_type = header.rom_size > linear_rom_limit || header.extended_banking
                          ? banked_mapper.value
                          : linear_mapper.value;
    result.save_size = header.save_ram.dump_size();

    StepList steps(result.steps);
    const QString title =
        header.overseas_title.isEmpty() ? header.domestic_title : header.overseas_title;
    const QString unknown = tr("unknown");
    steps.line(tr("--MD/GENS Cartridge information--"));
    steps.line(tr("Title: ") + title);
    steps.line(tr("Year: ") + header.year);
    steps.line(tr("Publisher: ") + header.maker);
    steps.line(tr("Alt Title: ") +
               (header.domestic_title != title ? header.domestic_title : QString()));
    steps.line(tr("Size: ") +
               (header.rom_size ? QString::number(header.rom_size / 1024) + tr("KB") : unknown));
    steps.line(tr("Serial: ") + (header.serial.isEmpty()
                                     ? unknown
                                     : header.product_type + QLatin1Char(' ') + header.serial));
    steps.line(tr("Revision: ") + (header.revision.isEmpty() ? unknown : header.revision));
    steps.line(tr("Regions: ") + regions_text(header));
    steps.line(tr("Save RAM: ") + save_ram_text(header.save_ram));
    steps.line(tr("These come from the cartridge header: the catalogue does not list this "
                  "cartridge."));

    // A ROM size with no row large enough gives 0. The steps below then print why ROM SIZE is left
    // alone and skip the preselection.
    const int rom_row = smallest_row_holding(rom_size_items, header.rom_size);
    if (header.rom_size == 0)
        steps.line(tr("The header gives no ROM size: ROM SIZE is left as it was."));
    else if (rom_row == 0)
        steps.line(tr("No ROM SIZE row holds %1KB: ROM SIZE is left as it was.")
                       .arg(header.rom_size / 1024));
    const int save_row = smallest_row_holding(ram_size_items, result.save_size);
    if (result.save_size != 0 && save_row == 0)
        steps.line(tr("No RAM SIZE row holds %1 bytes: RAM SIZE is left as it was.")
                       .arg(result.save_size));

    // All preselections follow the lines, and the rule comes last here, after the MMC TYPE step.
    if (header.rom_size != 0 && rom_row != 0)
        steps.select(InfoStep::Kind::select_rom_size, rom_row);
    steps.select(InfoStep::Kind::select_mmc_type, result.mmc_type);
    if (result.save_size != 0 && save_row != 0)
        steps.select(InfoStep::Kind::select_sav_size, save_row);
    steps.rule();
}

// "JUE (Japan, Americas, Europe)": the code as written and what it means.
QString CartridgeIdentifier::regions_text(const CartridgeHeader &header) {
    // An empty code prints "unknown". A readable code with no known flags prints as "XX
    // (unknown)".
    if (header.region_code.isEmpty())
        return tr("unknown");
    QStringList names;
    if (header.regions & region_japan)
        names << tr("Japan");
    if (header.regions & region_asia)
        names << tr("Asia");
    if (header.regions & region_americas)
        names << tr("Americas");
    if (header.regions & region_europe)
        names << tr("Europe");
    return header.region_code + QStringLiteral(" (") +
           (names.isEmpty() ? tr("unknown") : names.join(QStringLiteral(", "))) + QLatin1Char(')');
}

QString CartridgeIdentifier::save_ram_text(const SaveRamField &save) {
    // Only `present` falls through to the formatting below; the other two states return a fixed
    // text.
    switch (save.state) {
    case SaveRamField::State::absent:
        return tr("none");
    case SaveRamField::State::unreadable:
        return tr("unknown (the header's save RAM field makes no sense)");
    case SaveRamField::State::present:
        break;
    }
    const QString lanes = save.lanes == SaveRamField::Lanes::odd    ? tr("odd bytes")
                          : save.lanes == SaveRamField::Lanes::even ? tr("even bytes")
                                                                    : tr("16-bit words");
    // The four-argument arg fills %2 to %5 in one pass, so a % inside a translated word is not
    // taken as a marker.
    return tr("%1 bytes, %2, %3 of %4-%5")
        .arg(save.dump_size())
        .arg(save.battery ? tr("battery-backed") : tr("not battery-backed"), lanes,
             hex_address(save.start), hex_address(save.end));
}

void CartridgeIdentifier::advice(CartridgeIdentification &result, const uint8_t *head,
                                 std::size_t length) {
    StepList steps(result.steps);
    // Blank is reported only when every byte is the same 0xFF or 0x00. Since all bytes are equal,
    // head[0] tells which one. Otherwise source stays unknown.
    if (head && length > 0 &&
        (all_bytes_are(head, length, 0xFF) || all_bytes_are(head, length, 0))) {
        result.source = CartridgeSource::blank;
        steps.line(tr("Every byte read from the slot is 0x%1: there is no cartridge, or it is not "
                      "seated.")
                       .arg(head[0] ? QStringLiteral("FF") : QStringLiteral("00")));
    }
    // The advice follows in every case, including after the blank-slot line.
    steps.line(tr("Can not auto detect cartridge information."));
    steps.line(tr("Make sure:"));
    steps.line(tr(" 1.Insert a MD/GENS cartridge."));
    steps.line(tr(" 2.Turn off anti-virus software."));
    steps.line(tr(" 3.Cartrodge damaged or dirty."));
    steps.line(tr(" 4.Unknow cartridge(Try to set by yourself)."));
    steps.line(tr(" 5.Click <info> again to retry."));
    steps.rule();
}
