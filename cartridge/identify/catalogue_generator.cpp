// Build tool: turns the catalogue's text table into the rows of a constant C++ table.
// Input: a UTF-8 text file, a header line, then one tab-separated row per line:
//   title, year, publisher, alternative title (may be empty), size in bytes, CRC-32 in hex.
// Output: one aggregate initializer per row, in input order, to be included inside an array of
// GameEntry.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The first line of the table must equal this exactly once a trailing carriage return is removed;
// any other first line stops the build.
const char *const header = "title\tyear\tpublisher\talternative_title\tsize\thead_crc32";

// Thrown by the row checks and caught in main, which prints the message with the file name and
// line number and exits with 1 at the first bad row.
struct BadRow {
    std::string message;
};

// Gives one more field than the line has tabs, so an empty field is kept: "a\t\tb" gives "a", "",
// "b", and an empty line gives one empty field.
std::vector<std::string> split_tabs(const std::string &line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        // On the last field `tab` is npos, so `tab - start` is larger than what is left and substr
        // takes the rest of the line.
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

// Checks only the shape of each sequence: a lead byte of 0xxxxxxx, 110xxxxx, 1110xxxx or 11110xxx,
// followed by that many 10xxxxxx bytes.
bool is_utf8(const std::string &text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        if (lead < 0x80)
            extra = 0;
        else if ((lead >> 5) == 0x6)
            extra = 1;
        else if ((lead >> 4) == 0xE)
            extra = 2;
        else if ((lead >> 3) == 0x1E)
            extra = 3;
        else
            return false;
        // Fewer bytes are left than the lead byte needs; for example, a lone 0xC3 as the last byte
        // leaves 1 byte for extra = 1.
        if (text.size() - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2)
                return false;
        i += extra + 1;
    }
    return true;
}

// Every byte outside printable ASCII, and the quote and backslash, as a three-digit octal
// escape, so the literal holds exactly the bytes of the table.
std::string literal(const std::string &text) {
    // Escapes are always three octal digits, so a digit that follows cannot join the escape: byte
    // 0x01 then '7' becomes \0017, which reads back as the two bytes.
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
            out += c;
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\%03o", byte);
            out += escape;
        }
    }
    return out + "\"";
}

uint64_t parse_number(const std::string &text, int base, const char *what) {
    // stoull would skip leading spaces and accept a sign, and a minus sign would wrap to a huge
    // value, so these are refused before parsing.
    if (text.empty() || text.find_first_of(" +-") != std::string::npos)
        throw BadRow{std::string("missing or malformed ") + what};
    size_t used = 0;
    uint64_t value = 0;
    try {
        value = std::stoull(text, &used, base);
    } catch (const std::exception &) {
        throw BadRow{std::string("malformed ") + what};
    }
    // Refuses trailing text that stoull stops at, such as "12abc", which would otherwise parse as
    // 12.
    if (used != text.size())
        throw BadRow{std::string("malformed ") + what};
    return value;
}

std::string row_initializer(const std::string &line) {
    const std::vector<std::string> fields = split_tabs(line);
    if (fields.size() != 6)
        throw BadRow{"expected 6 tab-separated fields, found " + std::to_string(fields.size())};
    for (int i = 0; i < 4; ++i)
        if (!is_utf8(fields[i]))
            throw BadRow{"text is not UTF-8"};
    if (fields[0].empty())
        throw BadRow{"empty title"};
    const uint64_t size = parse_number(fields[4], 10, "size");
    // GameEntry::size is an int32_t, so the size must fit it; 0 is refused because find_game uses
    // a zero return to mean "no match".
    if (size == 0 || size > INT32_MAX)
        throw BadRow{"size must be between 1 and 2147483647"};
    const std::string &crc = fields[5];
    // With exactly 8 hex digits after "0x", the parsed key is at most 0xFFFFFFFF and fits
    // head_crc32.
    if (crc.size() != 10 || crc.compare(0, 2, "0x") != 0)
        throw BadRow{"CRC-32 must be written 0x followed by 8 hex digits"};
    const uint64_t key = parse_number(crc.substr(2), 16, "CRC-32");

    char numbers[48];
    // Size 524288 and key 0x1a2b3c4d give "524288, 0x1A2B3C4Du". The longest text is 10 + 4 + 8 +
    // 1 digits and signs, well inside 48 bytes.
    std::snprintf(numbers, sizeof numbers, "%llu, 0x%08llXu", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(key));
    // The fields appear in GameEntry's member order, so the row works as an aggregate initializer.
    return "    {" + literal(fields[0]) + ", " + literal(fields[1]) + ", " + literal(fields[2]) +
           ", " + literal(fields[3]) + ", " + numbers + "},\n";
}

} // namespace

// Exits with 2 on wrong usage, 1 on any unreadable, malformed or unwritable table, and 0 on
// success.
int main(int argc, char **argv) {
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " CATALOGUE.tsv ROWS.inc\n";
        return 2;
    }
    std::ifstream input(argv[1], std::ios::binary);
    if (!input) {
        std::cerr << argv[1] << ": cannot be read\n";
        return 1;
    }
    std::ostringstream rows;
    std::string line;
    int line_number = 0;
    int row_count = 0;
    // line_number counts blank lines too, so error messages point at the real line of the file.
    while (std::getline(input, line)) {
        ++line_number;
        // Tables saved with CRLF line ends would otherwise carry a '\r' into the header check and
        // the last field.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line_number == 1) {
            if (line != header) {
                std::cerr << argv[1] << ":1: the header line must read: " << header << "\n";
                return 1;
            }
            continue;
        }
        if (line.empty())
            continue;
        try {
            rows << row_initializer(line);
            ++row_count;
        } catch (const BadRow &bad) {
            std::cerr << argv[1] << ":" << line_number << ": " << bad.message << "\n";
            return 1;
        }
    }
    // An empty table would give an array with an empty initializer list, which C++ refuses for an
    // array of unknown bound.
    if (row_count == 0) {
        std::cerr << argv[1] << ": the table has no rows\n";
        return 1;
    }
    // The output is opened only after every row has parsed, so a bad table leaves any earlier
    // output file untouched.
    std::ofstream output(argv[2], std::ios::binary | std::ios::trunc);
    output << "// Generated from " << argv[1] << "; edit that table, not this file.\n"
           << rows.str();
    // A failed write shows only in the stream state, so that state decides the exit code.
    return output.good() ? 0 : 1;
}
