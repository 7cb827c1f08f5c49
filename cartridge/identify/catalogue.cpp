/*
 * Names a cartridge by hashing its first catalogue_key_span bytes with CRC-32 and scanning a table
 * of rows for that key. find_game searches the built-in table generated at build time, and
 * find_game_in searches any table given with its row count.
 */
#include "catalogue.h"

#include "crc32.h"

#include <iterator>

namespace {

// Rows in catalogue order, generated at build time from catalogue.tsv.
const GameEntry catalogue_rows[] = {
#include "catalogue_rows.inc"
};

} // namespace

int32_t find_game_in(const GameEntry *rows, size_t count, const uint8_t *data,
                     CartridgeInfo &info) {
    if (!rows || !data)
        return 0;
    // The key is computed once, before the scan, and covers exactly 8192 bytes, so `data` must
    // hold at least that many.
    const uint32_t key = buffer_crc32(data, catalogue_key_span);
    for (size_t i = 0; i < count; ++i) {
        const GameEntry &row = rows[i];
        // Rows are tried in table order, so a later row with the same key is never reached.
        if (row.head_crc32 != key)
            continue;
        info.title = QString::fromUtf8(row.title);
        info.year = QString::fromUtf8(row.year);
        info.publisher = QString::fromUtf8(row.publisher);
        info.alternative_title = QString::fromUtf8(row.alternative_title);
        info.size = row.size;
        // The generator rejects a size of 0, so a non-zero return means a match and 0 means none.
        return row.size;
    }
    return 0;
}

int32_t find_game(const uint8_t *data, CartridgeInfo &info) {
    return find_game_in(catalogue_rows, std::size(catalogue_rows), data, info);
}
