// The game catalogue: names a cartridge from the CRC-32 of its first 8192 bytes.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// One row of the catalogue. Texts are UTF-8.
struct GameEntry {
    const char *title;
    const char *year;
    const char *publisher;
    const char *alternative_title; // may be empty
    int32_t size;                  // ROM size in bytes, never 0
    uint32_t head_crc32;           // CRC-32 of the cartridge's first 8192 bytes
};

// What the Info report learns about an identified cartridge.
struct CartridgeInfo {
    QString title;
    QString year;
    QString publisher;
    QString alternative_title;
    int32_t size = 0;
};

// How many leading bytes of a cartridge its catalogue key covers.
constexpr int32_t catalogue_key_span = 8192;

// Looks up the CRC-32 of the first 8192 bytes of `data` in the built-in catalogue. On a match
// fills `info` and returns the row's size; otherwise returns 0 and leaves `info` as it was.
int32_t find_game(const uint8_t *data, CartridgeInfo &info);

// The same lookup in a table of `count` rows; the first matching row wins.
int32_t find_game_in(const GameEntry *rows, size_t count, const uint8_t *data, CartridgeInfo &info);
