// Build tool: checks the save-boards table with the program's own reader and turns it into a
// character array for the program to carry. Refuses (exit 1) a table with a malformed row.
//   embed_save_boards TABLE.tsv OUTPUT.inc
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "save_board_table.h"

int main(int argc, char **argv) {
    if (argc != 3) {
        std::cerr << "usage: embed_save_boards TABLE.tsv OUTPUT.inc\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in || text.empty()) {
        std::cerr << argv[1] << ": cannot be read\n";
        return 1;
    }
    saves::SaveBoardTable table;
    saves::read_save_boards(text, argv[1], table);
    for (const saves::TableProblem &p : table.problems)
        std::cerr << p.file << ":" << p.line << ": " << p.message << "\n";
    if (!table.problems.empty())
        return 1;

    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << "// Generated from save_boards.tsv by embed_save_boards.\n"
        << "constexpr char kSaveBoardsText[] = {";
    for (std::size_t i = 0; i < text.size(); ++i)
        out << (i % 16 == 0 ? "\n    " : " ") << int(static_cast<signed char>(text[i])) << ",";
    out << "\n    0};\n";
    out.close();
    if (!out) {
        std::cerr << argv[2] << ": cannot be written\n";
        return 1;
    }
    return 0;
}
