/*
 * Tests the game lookup. find_game searches the built-in table, and find_game_in searches a table
 * defined here. head_with_crc32 builds heads to match each key. The tests check the returned size
 * and the CartridgeInfo fields it fills. They also cover heads that match nothing, bytes past the
 * first 8192, duplicate keys and a null pointer.
 */
#include "catalogue.h"
#include "crc_forge.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

// A table of our own, generated like the built-in one: the key 0x11111111 is shared by the
// second and fourth rows.
const GameEntry shared_key_rows[] = {
#include "shared_key_rows.inc"
};

struct KnownRow {
    uint32_t key;
    const char *title;
    const char *year;
    const char *publisher;
    const char *alternative_title;
    int32_t size;
};

class BuiltInCatalogue : public ::testing::TestWithParam<KnownRow> {};

// find_game returns the row's size and copies every text field and the size into info.
TEST_P(BuiltInCatalogue, KeyFindsItsRow) {
    const KnownRow &row = GetParam();
    CartridgeInfo info;

    EXPECT_EQ(find_game(head_with_crc32(row.key).data(), info), row.size);
    EXPECT_EQ(info.title, QString::fromUtf8(row.title));
    EXPECT_EQ(info.year, QString::fromUtf8(row.year));
    EXPECT_EQ(info.publisher, QString::fromUtf8(row.publisher));
    EXPECT_EQ(info.alternative_title, QString::fromUtf8(row.alternative_title));
    EXPECT_EQ(info.size, row.size);
}

// Each instance is named after its key in decimal, so a failing row can be identified in the
// output.
INSTANTIATE_TEST_SUITE_P(
    Rows, BuiltInCatalogue,
    ::testing::Values(
        KnownRow{0xAC8C113Eu, "James Bond 007 - The Duel (Jpn)", "1993", "Tengen",
                 "007 \u6b7b\u95d8 JAMES BOND THE DUEL ~ 007 Shitou - The Duel (Box)", 524288},
        KnownRow{0xD41B8E89u, "Mega Games 10 (Bra)", "199?", ">", "", 4194304},
        KnownRow{0x0647AFCDu, "Frog Dude (Prototype)", "1993", "Twilight", "", 99792},
        KnownRow{0x9FD07B6Au, "Sonic & Knuckles (World)", "19??", "????", "????", 2097152},
        KnownRow{0x9EFC4EA0u, "Super Street Fighter II - The New Challengers (Euro)", "1994",
                 "Capcom", "", 5242880},
        KnownRow{0xBEC0451Fu, "[BIOS] Sega TMSS (World)", "19??", "????", "????", 16384}),
    [](const auto &info) { return "key_" + std::to_string(info.param.key); });

// Both an all-zero and an all-0xFF head must find no row and must leave every field of info as it
// was.
TEST(Catalogue, UnknownHeadLeavesInfoUntouched) {
    for (const uint8_t filler : {uint8_t{0x00}, uint8_t{0xFF}}) {
        const std::vector<uint8_t> head(8192, filler);
        CartridgeInfo info;
        info.title = "before";
        info.size = 77;

        EXPECT_EQ(find_game(head.data(), info), 0);
        EXPECT_EQ(info.title, "before");
        EXPECT_TRUE(info.year.isEmpty() && info.publisher.isEmpty() &&
                    info.alternative_title.isEmpty());
        EXPECT_EQ(info.size, 77);
    }
}

// Bytes past 8192 are changed, but the match and its size stay the same.
TEST(Catalogue, OnlyTheFirst8192BytesCount) {
    std::vector<uint8_t> cartridge = head_with_crc32(0x9EFC4EA0u);
    cartridge.resize(16384, 0xAB);
    CartridgeInfo info;
    EXPECT_EQ(find_game(cartridge.data(), info), 5242880);
}

// Two rows share the key, and the result must be the first of them.
TEST(Catalogue, FirstMatchingRowWins) {
    CartridgeInfo info;
    EXPECT_EQ(find_game_in(shared_key_rows, std::size(shared_key_rows),
                           head_with_crc32(0x11111111u).data(), info),
              2097152);
    EXPECT_EQ(info.title, "Second Row");
    EXPECT_EQ(info.alternative_title,
              QString::fromUtf8("\u30bb\u30ab\u30f3\u30c9 \"quoted\" \\ ok?"));
}

TEST(Catalogue, NullDataFindsNothing) {
    CartridgeInfo info;
    EXPECT_EQ(find_game(nullptr, info), 0);
}

} // namespace
