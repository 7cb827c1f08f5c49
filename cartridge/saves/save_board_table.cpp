/*
 * Reads a tab-separated save-boards table into rows. The first non-blank, non-comment line names
 * the columns and fixes their positions; each later line is checked and parsed through RowReader
 * into a SaveBoardRow. Any bad line throws BadRow, which read_save_boards catches and records as a
 * problem with its file and line number, so a bad row skips only itself, while a bad column line
 * ends the reading. The save column decides which further columns a row must fill and which it
 * must leave empty.
 */
#include "save_board_table.h"

#include "save_header_fields.h"

namespace saves {
namespace {

// The address window that parallel save RAM must lie in; start and end are checked against it.
constexpr uint32_t kSaveWindowFirst = 0x200000;
constexpr uint32_t kSaveWindowLast = 0x3FFFFF;

// The order here must match kColumns, whose entries are indexed by this enum's value.
enum class Column {
    name,
    serial,
    title,
    checksum,
    first_long,
    header_ram_over,
    save,
    lane,
    start,
    end,
    board,
    chip
};

struct ColumnName {
    Column column;
    std::string_view name;
};

constexpr ColumnName kColumns[] = {
    {Column::name, "name"},
    {Column::serial, "serial"},
    {Column::title, "title"},
    {Column::checksum, "checksum"},
    {Column::first_long, "first_long"},
    {Column::header_ram_over, "header_ram_over"},
    {Column::save, "save"},
    {Column::lane, "lane"},
    {Column::start, "start"},
    {Column::end, "end"},
    {Column::board, "board"},
    {Column::chip, "chip"},
};
constexpr std::size_t kColumnCount = sizeof kColumns / sizeof kColumns[0];

// Thrown by the parsers below and caught per line in read_save_boards, so one bad field ends only
// that row.
struct BadRow {
    std::string message;
};

// Every tab starts a new field: an empty line gives one empty field, a trailing tab gives an empty
// last field, and "a\t\tb" gives three fields.
std::vector<std::string_view> split_tabs(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos)
            return fields;
        line.remove_prefix(tab + 1);
    }
}

// A field in double quotes loses them, so that a leading space can be seen.
std::string_view unquoted(std::string_view field) {
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
        return field.substr(1, field.size() - 2);
    return field;
}

// Checks each lead byte and that it is followed by the right count of bytes of the form 10xxxxxx;
// leads 0xC0, 0xC1 and above 0xF4 are refused.
bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        if (lead < 0x80)
            extra = 0;
        else if ((lead >> 5) == 0x6 && lead >= 0xC2)
            extra = 1;
        else if ((lead >> 4) == 0xE)
            extra = 2;
        else if ((lead >> 3) == 0x1E && lead <= 0xF4)
            extra = 3;
        else
            return false;
        // A sequence cut off by the end of the line fails here.
        if (text.size() - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2)
                return false;
        i += extra + 1;
    }
    return true;
}

uint32_t parse_hex(std::string_view text, uint64_t largest, const char *what) {
    // At most eight digits after 0x, so the value always fits 32 bits before the range check; "0x"
    // alone is refused.
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X') || text.size() > 10)
        throw BadRow{std::string(what) + " must be written 0x and hex digits, not \"" +
                     std::string(text) + "\""};
    uint64_t value = 0;
    for (const char c : text.substr(2)) {
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            throw BadRow{std::string(what) + " has a character that is no hex digit: \"" +
                         std::string(text) + "\""};
        value = value * 16 + uint64_t(digit);
    }
    if (value > largest)
        throw BadRow{std::string(what) + " is too large: " + std::string(text)};
    return uint32_t(value);
}

// Bytes as digits, or digits and K.
uint32_t parse_bytes(std::string_view text, const char *what) {
    uint64_t unit = 1;
    if (!text.empty() && (text.back() == 'K' || text.back() == 'k')) {
        unit = 1024;
        text.remove_suffix(1);
    }
    if (text.empty() || text.size() > 9)
        throw BadRow{std::string(what) + " must be a number of bytes"};
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            throw BadRow{std::string(what) + " must be a number of bytes, not \"" +
                         std::string(text) + "\""};
        value = value * 10 + uint64_t(c - '0');
    }
    return uint32_t(value * unit);
}

// Reads a row's fields by column through the positions from the column line; it holds references,
// so both vectors must outlive it.
class RowReader {
  public:
    RowReader(const std::vector<int> &positions, const std::vector<std::string_view> &fields)
        : positions_(positions), fields_(fields) {}

    std::string_view operator[](Column column) const {
        const int at = positions_[std::size_t(column)];
        // A column the column line lacks, or one past this row's last field, reads as empty, so
        // short rows are allowed.
        if (at < 0 || std::size_t(at) >= fields_.size())
            return {};
        return unquoted(fields_[std::size_t(at)]);
    }

    void must_be_empty(Column column, std::string_view why) const {
        if (!(*this)[column].empty())
            throw BadRow{std::string(column_name(column)) + " must be empty " + std::string(why)};
    }

    static std::string_view column_name(Column column) {
        return kColumns[std::size_t(column)].name;
    }

  private:
    const std::vector<int> &positions_;
    const std::vector<std::string_view> &fields_;
};

// Parallel RAM needs a lane and an address range inside the save window, and no EEPROM columns.
void read_parallel(const RowReader &r, SaveBoardRow &row) {
    const std::optional<SaveLane> lane = lane_from_key(r[Column::lane]);
    if (!lane)
        throw BadRow{"lane must be odd, even or both"};
    row.lane = *lane;
    row.start = parse_hex(r[Column::start], kSaveWindowLast, "start");
    row.end = parse_hex(r[Column::end], kSaveWindowLast, "end");
    if (row.start < kSaveWindowFirst || row.start > row.end)
        throw BadRow{"start and end must run upwards within 0x200000-0x3FFFFF"};
    // The lane and the parity of start must agree: a start of 0x200001 needs lane odd, a start of
    // 0x200000 needs even or both.
    if ((row.lane == SaveLane::odd) != (row.start % 2 == 1))
        throw BadRow{"a save on the odd bytes starts at an odd address, others at an even one"};
    r.must_be_empty(Column::board, "for parallel RAM");
    r.must_be_empty(Column::chip, "for parallel RAM");
}

// A serial EEPROM needs a board and a chip, and no parallel address columns.
void read_eeprom(const RowReader &r, SaveBoardRow &row) {
    const std::optional<EepromBoard> board = board_from_key(r[Column::board]);
    if (!board)
        throw BadRow{"board must be sega, ea, acclaim-16m, acclaim-32m or codemasters"};
    const std::optional<EepromChip> chip = chip_from_name(r[Column::chip]);
    if (!chip)
        throw BadRow{"chip must be X24C01, X24C02, 24C01, 24C02, 24C04, 24C08, 24C16 or 24C65"};
    row.board = *board;
    row.chip = *chip;
    for (Column c : {Column::lane, Column::start, Column::end})
        r.must_be_empty(c, "for a serial EEPROM");
}

SaveBoardRow read_row(const RowReader &r) {
    SaveBoardRow row;
    row.name = std::string(r[Column::name]);
    if (row.name.empty())
        throw BadRow{"the row has no name"};
    row.serial = std::string(r[Column::serial]);
    row.title = normalized_title(r[Column::title]);
    if (row.serial.empty() && row.title.empty())
        throw BadRow{"the row needs a serial or a title to match"};
    // Optional match fields: an empty one leaves the row's default, and a filled one must parse.
    if (!r[Column::checksum].empty())
        row.checksum = uint16_t(parse_hex(r[Column::checksum], 0xFFFF, "checksum"));
    if (!r[Column::first_long].empty())
        row.first_long = parse_hex(r[Column::first_long], 0xFFFFFFFF, "first_long");
    if (!r[Column::header_ram_over].empty())
        row.header_ram_over = parse_bytes(r[Column::header_ram_over], "header_ram_over");

    const std::string_view save = r[Column::save];
    if (save == "header") {
        row.from_header = true;
    } else if (const std::optional<SaveKind> kind = kind_from_key(save)) {
        row.kind = *kind;
    } else {
        throw BadRow{"save must be sram, fram, eeprom, none or header"};
    }
    // The kind decides which layout columns must be filled; any other kind, and a header row, must
    // leave all five empty.
    if (row.kind == SaveKind::sram || row.kind == SaveKind::fram) {
        read_parallel(r, row);
    } else if (row.kind == SaveKind::eeprom) {
        read_eeprom(r, row);
    } else {
        for (Column c : {Column::lane, Column::start, Column::end, Column::board, Column::chip})
            r.must_be_empty(c, "when the row gives no save of its own");
    }
    return row;
}

// The column of each name in the header line, -1 where it is missing.
std::vector<int> read_column_line(const std::vector<std::string_view> &names) {
    // Missing columns stay -1, which RowReader reads as empty fields.
    std::vector<int> positions(kColumnCount, -1);
    for (std::size_t i = 0; i < names.size(); ++i) {
        bool known = false;
        for (const ColumnName &c : kColumns) {
            if (c.name != names[i])
                continue;
            if (positions[std::size_t(c.column)] >= 0)
                throw BadRow{"the column " + std::string(c.name) + " is named twice"};
            positions[std::size_t(c.column)] = int(i);
            known = true;
        }
        if (!known)
            throw BadRow{"unknown column \"" + std::string(names[i]) + "\""};
    }
    // name and save are always needed, and at least one of serial and title, since read_row needs
    // one of them to match.
    for (Column needed : {Column::name, Column::save})
        if (positions[std::size_t(needed)] < 0)
            throw BadRow{"the column line lacks " + std::string(RowReader::column_name(needed))};
    if (positions[std::size_t(Column::serial)] < 0 && positions[std::size_t(Column::title)] < 0)
        throw BadRow{"the column line lacks serial and title"};
    return positions;
}

} // namespace

void read_save_boards(std::string_view text, const std::string &file, SaveBoardTable &table) {
    std::vector<int> positions;
    unsigned number = 0;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        ++number;
        // CRLF line ends are accepted by dropping the CR.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // A UTF-8 byte-order mark is dropped from the first line only.
        if (number == 1 && line.substr(0, 3) == "\xEF\xBB\xBF")
            line.remove_prefix(3);
        // Blank and # lines still count towards the line number, so a problem names its line in
        // the file.
        if (line.empty() || line[0] == '#')
            continue;
        try {
            if (!valid_utf8(line))
                throw BadRow{"the line is not UTF-8"};
            const std::vector<std::string_view> fields = split_tabs(line);
            if (positions.empty()) {
                positions = read_column_line(fields);
                continue;
            }
            // Fewer fields than columns are allowed; more are not.
            if (fields.size() > kColumnCount)
                throw BadRow{"the row has more fields than the column line names"};
            SaveBoardRow row = read_row(RowReader(positions, fields));
            row.file = file;
            row.line = number;
            table.rows.push_back(std::move(row));
        } catch (const BadRow &bad) {
            table.problems.push_back({file, number, bad.message});
            // Without its column line, nothing else in the file can be read.
            if (positions.empty())
                return;
        }
    }
}

} // namespace saves
