/*
 * Tests sim::choose_save_board, which fills a ModelConfig's save fields from a SaveBoardRequest, a
 * table of save boards and the ROM image, and returns a line telling where the choice came from.
 * Images come from make_demo_cart, built from a serial, an optional header save-RAM field, a title
 * and an optional checksum and first long word, so each case sets only the header facts the choice
 * reads. expect_save compares the result and also runs sim::validate on the config. The last test
 * goes through parse_options instead, covering the save options, a user's board table with one bad
 * row, and the usage text for each save flag.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "cartridge/saves/save_board_files.h"
#include "sim/app/options.h"
#include "sim/app/save_board_choice.h"
#include "sim/demo/demo_cart.h"

using saves::EepromBoard;
using saves::EepromChip;
using saves::SaveKind;
using saves::SaveLane;

namespace {

// Header facts for one demo image. By default there is no save-RAM field and a fixed title, and
// the checksum and first long word are left to make_demo_cart.
struct Cart {
    std::string serial;
    std::optional<sim::DemoSaveRamField> ra{};
    std::string title = "ZU DEMO CARTRIDGE";
    std::optional<uint16_t> checksum{};
    std::optional<uint32_t> first_long{};
};

// Every demo image is 1 MiB.
std::vector<uint8_t> image(const Cart &cart) {
    sim::DemoCartOptions options;
    options.size = 1u << 20;
    options.serial = cart.serial;
    options.title = cart.title;
    options.save_ram = cart.ra;
    options.checksum = cart.checksum;
    options.first_long = cart.first_long;
    return sim::make_demo_cart(options);
}

// Each field has a first value as make_demo_cart takes it, then a start and an end address.
// kEeprom covers the single address 0x200001. kOdd8K covers the odd addresses 0x200001 to
// 0x203FFF, which is (0x203FFF - 0x200001) / 2 + 1 = 8192 bytes.
const sim::DemoSaveRamField kEeprom{0xE8, 0x200001, 0x200001};
const sim::DemoSaveRamField kOdd8K{0xF8, 0x200001, 0x203FFF};

// The lane is checked only for RAM kinds, and the board and chip only for EEPROM, so cases leave
// the unchecked members as {}.
struct Expected {
    SaveKind kind;
    std::size_t size;
    SaveLane lane;
    EepromBoard board;
    EepromChip chip;
};

void expect_save(const sim::ModelConfig &c, const Expected &e, const std::string &what) {
    EXPECT_EQ(c.save_kind, e.kind) << what;
    // An EEPROM's size is the chip's byte count, not save_size, so EEPROM cases expect the chip's
    // capacity: 128 for x24c01, 256 for x24c02.
    const std::size_t size =
        c.save_kind == SaveKind::eeprom ? saves::chip_facts(c.eeprom_chip).bytes : c.save_size;
    EXPECT_EQ(size, e.size) << what;
    if (e.kind == SaveKind::sram || e.kind == SaveKind::fram) {
        EXPECT_EQ(c.save_lane, e.lane) << what;
    }
    if (e.kind == SaveKind::eeprom) {
        EXPECT_EQ(c.eeprom_board, e.board) << what;
        EXPECT_EQ(c.eeprom_chip, e.chip) << what;
    }
    // Every chosen config must also pass validate.
    EXPECT_NO_THROW(sim::validate(c)) << what;
}

} // namespace

// Given only the image, the simulator builds the save that Info will name.
TEST(SaveBoardChoice, TheImageAndTheTablePickTheBoard) {
    // A serial found in the built-in table takes that row. A row's size beats the header's range,
    // as in the case whose field ends at 0x20FFFF but comes out at 8192. Two cases share one
    // serial and differ only in the header field, and they get different saves, so the field takes
    // part in the choice too. One case is also matched through its title, checksum and first long
    // word. Unlisted serials fall back to the header: 0x200000 to 0x20FFFF gives both lanes and
    // 65536 bytes, and even addresses up to 0x203FFE give the even lane and 8192 bytes.
    const struct {
        const char *what;
        Cart cart;
        Expected expected;
    } cases[] = {
        {"Wily Wars",
         {"GM  T-12046-00", kEeprom},
         {SaveKind::eeprom, 128, {}, EepromBoard::sega, EepromChip::x24c01}},
        {"Wily Wars SRAM hack",
         {"GM  T-12046-00", kOdd8K},
         {SaveKind::sram, 8192, SaveLane::odd, {}, {}}},
        {"Psy-O-Blade",
         {"GM T-26013 -00", sim::DemoSaveRamField{0xF8, 0x200001, 0x20FFFF}},
         {SaveKind::sram, 8192, SaveLane::odd, {}, {}}},
        {"Winter Challenge",
         {"GM ACLD007-00", std::nullopt},
         {SaveKind::sram, 2048, SaveLane::odd, {}, {}}},
        {"Bill Walsh",
         {"GM T-50606 -00", kOdd8K},
         {SaveKind::eeprom, 128, {}, EepromBoard::electronic_arts, EepromChip::x24c01}},
        {"Pugsy", {"GM T-113016-00", std::nullopt}, {SaveKind::none, 0, {}, {}, {}}},
        {"Sonic 2",
         {"GM 00001051-00", std::nullopt, "SONIC THE             HEDGEHOG 2"},
         {SaveKind::none, 0, {}, {}, {}}},
        {"NBA Jam",
         {"GM T-081326-00", std::nullopt},
         {SaveKind::eeprom, 256, {}, EepromBoard::acclaim_16m, EepromChip::x24c02}},
        {"Big Hurt Baseball",
         {"GM T-81476 -00", kEeprom},
         {SaveKind::eeprom, 8192, {}, EepromBoard::acclaim_32m, EepromChip::c24c65}},
        {"Micro Machines Military",
         {"GM 00000000-00", std::nullopt, "MICRO MACHINES", 0x168B, 0x444E4C44},
         {SaveKind::eeprom, 1024, {}, EepromBoard::codemasters, EepromChip::c24c08}},
        {"unknown EEPROM",
         {"GM T-99999 -00", kEeprom},
         {SaveKind::eeprom, 128, {}, EepromBoard::sega, EepromChip::x24c01}},
        {"16-bit RAM",
         {"GM T-99999 -00", sim::DemoSaveRamField{0xE0, 0x200000, 0x20FFFF}},
         {SaveKind::sram, 65536, SaveLane::both, {}, {}}},
        {"even-lane RAM",
         {"GM T-99999 -00", sim::DemoSaveRamField{0xF0, 0x200000, 0x203FFE}},
         {SaveKind::sram, 8192, SaveLane::even, {}, {}}},
        {"nothing", {"GM T-99999 -00", std::nullopt}, {SaveKind::none, 0, {}, {}, {}}},
    };
    for (const auto &c : cases) {
        sim::ModelConfig config;
        config.rom = image(c.cart);
        // An empty request leaves every choice to the image and the table, and the returned line
        // names its source after "(from ".
        const std::string line = sim::choose_save_board({}, saves::built_in_save_boards(), config);
        expect_save(config, c.expected, c.what);
        EXPECT_NE(line.find("(from "), std::string::npos) << line;
    }
}

TEST(SaveBoardChoice, OptionsOverrideTheImage) {
    const struct {
        const char *what;
        Cart cart;
        // The request's members are, in order: kind, size, lane, board and chip.
        sim::SaveBoardRequest request;
        Expected expected;
    } cases[] = {
        {"another chip",
         {"GM T-99999 -00", kEeprom},
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, EepromChip::c24c16},
         {SaveKind::eeprom, 2048, {}, EepromBoard::sega, EepromChip::c24c16}},
        {"FRAM of the header's size",
         {"GM T-99999 -00", kOdd8K},
         {SaveKind::fram, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
         {SaveKind::fram, 8192, SaveLane::odd, {}, {}}},
        {"a size alone",
         {"GM T-99999 -00", kEeprom},
         {std::nullopt, 32768, std::nullopt, std::nullopt, std::nullopt},
         {SaveKind::sram, 32768, SaveLane::odd, {}, {}}},
        {"a lane alone keeps the header's size",
         {"GM T-99999 -00", kOdd8K},
         {std::nullopt, std::nullopt, SaveLane::even, std::nullopt, std::nullopt},
         {SaveKind::sram, 8192, SaveLane::even, {}, {}}},
        {"no save",
         {"GM T-81476 -00", kEeprom},
         {SaveKind::none, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
         {SaveKind::none, 0, {}, {}, {}}},
        {"a board keeps the table's chip",
         {"GM T-81476 -00", kEeprom},
         {std::nullopt, std::nullopt, std::nullopt, EepromBoard::codemasters, std::nullopt},
         {SaveKind::eeprom, 8192, {}, EepromBoard::codemasters, EepromChip::c24c65}},
    };
    for (const auto &c : cases) {
        sim::ModelConfig config;
        config.rom = image(c.cart);
        // When any request member is set, the line names the options as its source.
        EXPECT_EQ(sim::choose_save_board(c.request, saves::built_in_save_boards(), config)
                          .find("(from the options)") != std::string::npos,
                  true)
            << c.what;
        expect_save(config, c.expected, c.what);
    }
}

TEST(SaveBoardChoice, RefusesRequestsThatMakeNoSave) {
    const struct {
        const char *what;
        sim::SaveBoardRequest request;
    } cases[] = {
        {"RAM without a size",
         {SaveKind::sram, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {"a size that is not the chip's",
         {SaveKind::eeprom, 1024, std::nullopt, std::nullopt, EepromChip::c24c02}},
        {"a size without a save", {SaveKind::none, 1024, std::nullopt, std::nullopt, std::nullopt}},
    };
    for (const auto &c : cases) {
        sim::ModelConfig config;
        // The image has no save field and an unlisted serial, so nothing can supply the missing
        // RAM size.
        config.rom = image({"GM T-99999 -00", std::nullopt});
        EXPECT_THROW(sim::choose_save_board(c.request, saves::built_in_save_boards(), config),
                     std::invalid_argument)
            << c.what;
    }
}

TEST(SimOptions, ReadsTheSaveOptionsAndAUsersTable) {
    const std::string rom = ::testing::TempDir() + "choice_rom.md";
    const std::vector<uint8_t> bytes = image({"GM T-77777 -00", std::nullopt});
    std::ofstream(rom, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    const std::string table = ::testing::TempDir() + "choice_boards.tsv";
    // The table is tab-separated with a header row. Row "Mine" maps T-77777 to an EEPROM on board
    // "ea" with chip 24C02. Row "Broken" has no chip column, so it is reported and the other rows
    // are still used.
    std::ofstream(table) << "name\tserial\tsave\tboard\tchip\n"
                         << "Mine\tT-77777\teeprom\tea\t24C02\n"
                         << "Broken\tT-1\teeprom\tea\n";
    const std::vector<std::string> args = {
        "--rom", rom,          "--save-boards", table,           "--eeprom-busy",
        "25",    "--save-out", "/tmp/out.srm",  "--drop-writes", "/mnt/x"};
    const sim::SimOptions o = sim::parse_options(args);
    EXPECT_EQ(o.config.save_kind, SaveKind::eeprom);
    EXPECT_EQ(o.config.eeprom_board, EepromBoard::electronic_arts);
    EXPECT_EQ(o.config.eeprom_chip, EepromChip::c24c02);
    EXPECT_EQ(o.config.eeprom_busy_writes, 25u);
    EXPECT_TRUE(o.config.faults.drop_save_writes);
    EXPECT_EQ(o.save_out, "/tmp/out.srm");
    ASSERT_EQ(o.table_problems.size(), 1u);
    EXPECT_EQ(o.table_problems[0].rfind(table + ":3: ", 0), 0u) << o.table_problems[0];
    // The save_board line names the table row that was chosen.
    EXPECT_NE(o.save_board.find("table row \"Mine\""), std::string::npos) << o.save_board;

    // "8K" is read as 8192 bytes, and the lane option is applied together with the kind.
    const sim::SimOptions lanes = sim::parse_options(
        {"--save-kind", "fram", "--save-size", "8K", "--save-lane", "even", "/m"});
    EXPECT_EQ(lanes.config.save_kind, SaveKind::fram);
    EXPECT_EQ(lanes.config.save_lane, SaveLane::even);
    const sim::SimOptions chip =
        sim::parse_options({"--eeprom-board", "acclaim-32m", "--eeprom-chip", "24c04", "/m"});
    EXPECT_EQ(chip.config.eeprom_chip, EepromChip::c24c04);

    const std::string usage = sim::kSimUsage;
    for (const char *option : {"--save-kind", "--save-lane", "--eeprom-board", "--eeprom-chip",
                               "--eeprom-busy", "--save-out", "--save-boards", "--drop-writes"})
        EXPECT_NE(usage.find(std::string("  ") + option + " "), std::string::npos) << option;
    // Unknown names for the kind, lane, board and chip are refused, and so is sram with no size
    // and no image to take one from.
    for (const std::vector<std::string> &bad :
         {std::vector<std::string>{"--save-kind", "flash", "/m"},
          {"--save-lane", "middle", "/m"},
          {"--eeprom-board", "konami", "/m"},
          {"--eeprom-chip", "93C46", "/m"},
          {"--save-kind", "sram", "/m"}})
        EXPECT_THROW(sim::parse_options(bad), std::invalid_argument) << bad[1];
}
