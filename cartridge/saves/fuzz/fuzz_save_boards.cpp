// Fuzzes the save-boards table reader on a user's file, and the match of a header against the
// rows it read. The input is the header's 0x1BC bytes followed by the table's text (shorter
// inputs: all table, with a blank header).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "cartridge/saves/save_board_table.h"
#include "cartridge/saves/save_facts.h"
#include "cartridge/saves/save_header_fields.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<uint8_t> header(saves::kSaveHeaderSpan, 0x20);
    std::string_view text(reinterpret_cast<const char *>(data), size);
    if (size >= header.size()) {
        header.assign(data, data + header.size());
        text.remove_prefix(header.size());
    }
    saves::SaveBoardTable table;
    saves::read_save_boards(text, "fuzz.tsv", table);
    const saves::SaveFacts facts =
        saves::match_save(*saves::save_header_fields(header.data(), header.size()), table);
    saves::describe_save(facts);
    saves::describe_source(facts);
    return 0;
}
