/*
 * Tests reading tab-separated save-board tables, loading a user file ahead of the built-in rows,
 * and finding where that file lives. read parses text under a fixed file name into a fresh table,
 * whose rows and problems are then checked, and match_save run on header fields from savetest
 * shows which row a header picks. A malformed row costs only its own line, while a column line
 * that cannot be read stops the whole file. ScopedEnv changes environment variables and restores
 * them when it leaves scope, so the path tests leave the process as they found it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "cartridge/saves/save_board_files.h"
#include "cartridge/saves/save_facts.h"
#include "tests/cartridge/saves/header_bytes.h"

namespace {

// Names all twelve columns in the order the rows below fill them, so each such row holds twelve
// fields split by eleven tabs.
const std::string kColumns = "name\tserial\ttitle\tchecksum\tfirst_long\theader_ram_"
                             "over\tsave\tlane\tstart\tend\tboard\tchip\n";

// Every problem from this text carries "mine.tsv" as its file.
saves::SaveBoardTable read(const std::string &text) {
    saves::SaveBoardTable table;
    saves::read_save_boards(text, "mine.tsv", table);
    return table;
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
  public:
    // Saves the current value before changing it, and a null value unsets the variable; only the
    // name pointer is kept, so the name must outlive the object, as the string literals here do.
    ScopedEnv(const char *name, const char *value) : name_(name) {
        if (const char *old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Puts the saved value back, or unsets the variable if it had none.
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char *name_;
    std::optional<std::string> old_;
};

} // namespace

TEST(SaveBoardTable, ReadsColumnsInAnyOrderWithCommentsQuotesAndCarriageReturns) {
    const saves::SaveBoardTable table =
        read("\xEF\xBB\xBF# a comment\r\n\r\nchip\tboard\tsave\tserial\tname\r\n"
             "24C65\tacclaim-32m\teeprom\t\" T-7\"\tSpaced\r\n"
             "\t\tnone\tT-8*\tPrefix\n");
    ASSERT_TRUE(table.problems.empty()) << table.problems[0].message;
    ASSERT_EQ(table.rows.size(), 2u);
    EXPECT_EQ(table.rows[0].serial, " T-7");
    EXPECT_EQ(table.rows[0].board, saves::EepromBoard::acclaim_32m);
    EXPECT_EQ(table.rows[0].chip, saves::EepromChip::c24c65);
    EXPECT_EQ(table.rows[0].line, 4u);
    EXPECT_EQ(table.rows[1].serial, "T-8*");
    EXPECT_EQ(table.rows[1].kind, saves::SaveKind::none);

    // The code of this serial starts with "T-8", so the row ending in "*" matches it as a prefix
    // and passes on its name and line.
    savetest::Header h;
    h.serial = "GM T-8123 -00";
    const saves::SaveFacts facts = saves::match_save(savetest::fields(h), table);
    EXPECT_EQ(facts.source, saves::SaveSource::table_row);
    EXPECT_EQ(facts.row_name, "Prefix");
    EXPECT_EQ(facts.row_line, 5u);
}

// Each bad row is reported with its line, and the good rows around it are kept.
TEST(SaveBoardTable, ReportsEveryMalformedRowWithItsLineAndKeepsTheOthers) {
    const struct {
        const char *row;
        const char *message_part;
    } cases[] = {
        {"\tT-1\t\t\t\t\tnone\t\t\t\t\t", "no name"},
        {"X\t\t\t\t\t\tnone\t\t\t\t\t", "serial or a title"},
        {"X\tT-1\t\t\t\t\tbattery\t\t\t\t\t", "save must be"},
        {"X\tT-1\t\t0x1FFFF\t\t\tnone\t\t\t\t\t", "checksum is too large"},
        {"X\tT-1\t\t168B\t\t\tnone\t\t\t\t\t", "0x and hex digits"},
        {"X\tT-1\t\t\t0x44GE4C44\t\tnone\t\t\t\t\t", "no hex digit"},
        {"X\tT-1\t\t\t\tlots\tnone\t\t\t\t\t", "number of bytes"},
        {"X\tT-1\t\t\t\t\tsram\tmiddle\t0x200001\t0x203FFF\t\t", "lane must be"},
        {"X\tT-1\t\t\t\t\tsram\todd\t0x200000\t0x203FFF\t\t", "odd address"},
        {"X\tT-1\t\t\t\t\tsram\todd\t0x203FFF\t0x200001\t\t", "run upwards"},
        {"X\tT-1\t\t\t\t\tsram\todd\t0x200001\t0x400001\t\t", "end is too large"},
        {"X\tT-1\t\t\t\t\tsram\todd\t0x200001\t0x203FFF\tsega\t", "board must be empty"},
        {"X\tT-1\t\t\t\t\teeprom\t\t\t\tkonami\t24C02", "board must be"},
        {"X\tT-1\t\t\t\t\teeprom\t\t\t\tsega\t93C46", "chip must be"},
        {"X\tT-1\t\t\t\t\teeprom\todd\t\t\tsega\t24C02", "lane must be empty"},
        {"X\tT-1\t\t\t\t\tnone\t\t\t\tsega\t", "board must be empty"},
        {"X\tT-1\t\t\t\t\tnone\t\t\t\t\t\textra", "more fields"},
        {"X\tT-\xC3\x28\t\t\t\t\tnone\t\t\t\t\t", "not UTF-8"},
    };
    for (const auto &c : cases) {
        const saves::SaveBoardTable table =
            read(kColumns + "Before\tA\t\t\t\t\tnone\t\t\t\t\t\n" + c.row + "\n" +
                 "After\tB\t\t\t\t\tnone\t\t\t\t\t\n");
        ASSERT_EQ(table.problems.size(), 1u) << c.row;
        EXPECT_EQ(table.problems[0].file, "mine.tsv");
        EXPECT_EQ(table.problems[0].line, 3u) << c.row;
        EXPECT_NE(table.problems[0].message.find(c.message_part), std::string::npos)
            << c.row << ": " << table.problems[0].message;
        ASSERT_EQ(table.rows.size(), 2u) << c.row;
        EXPECT_EQ(table.rows[1].name, "After");
    }
}

TEST(SaveBoardTable, AColumnLineItCannotReadStopsTheFile) {
    const struct {
        const char *text;
        const char *message_part;
    } cases[] = {
        {"name\tserial\tsave\tcolour\nX\tT-1\tnone\n", "unknown column"},
        {"name\tserial\tsave\tserial\nX\tT-1\tnone\n", "named twice"},
        {"name\tserial\tboard\nX\tT-1\tsega\n", "lacks save"},
        {"name\tsave\nX\tnone\n", "lacks serial and title"},
    };
    for (const auto &c : cases) {
        const saves::SaveBoardTable table = read(c.text);
        EXPECT_TRUE(table.rows.empty()) << c.text;
        ASSERT_EQ(table.problems.size(), 1u) << c.text;
        EXPECT_EQ(table.problems[0].line, 1u);
        EXPECT_NE(table.problems[0].message.find(c.message_part), std::string::npos)
            << table.problems[0].message;
    }
}

TEST(SaveBoardFiles, UserRowsComeBeforeTheBuiltInOnes) {
    const std::string path = ::testing::TempDir() + "user-save-boards.tsv";
    std::ofstream(path)
        << kColumns << "Psy-O-Blade refitted\tT-26013\t\t\t\t\teeprom\t\t\t\tcodemasters\t24C16\n"
        << "Broken\tT-1\t\t\t\t\tsram\n";
    const saves::SaveBoardTable table = saves::load_save_boards(path);
    ASSERT_EQ(table.problems.size(), 1u);
    EXPECT_EQ(table.problems[0].file, path);
    EXPECT_EQ(table.problems[0].line, 3u);

    savetest::Header psy;
    psy.serial = "GM T-26013 -00";
    const saves::SaveFacts facts = saves::match_save(savetest::fields(psy), table);
    EXPECT_EQ(facts.kind, saves::SaveKind::eeprom);
    EXPECT_EQ(facts.chip, saves::EepromChip::c24c16);
    EXPECT_EQ(facts.row_file, path);
    // The built-in rows follow.
    savetest::Header pga;
    pga.serial = "GM T-50086 -00";
    EXPECT_EQ(saves::match_save(savetest::fields(pga), table).row_name, "PGA Tour Golf");
}

// A missing file or an empty path gives no problem, a directory at the path gives one while the
// built-in rows still load, and the big file, all '#', is a single comment line, so its one
// problem comes from its length, one byte past 1 MiB.
TEST(SaveBoardFiles, AMissingUserFileIsNoProblemAndAnUnreadableOneIs) {
    EXPECT_TRUE(
        saves::load_save_boards(::testing::TempDir() + "no-such-file.tsv").problems.empty());
    EXPECT_TRUE(saves::load_save_boards("").problems.empty());
    const std::string folder = ::testing::TempDir() + "save-boards-folder.tsv";
    mkdir(folder.c_str(), 0700);
    const saves::SaveBoardTable table = saves::load_save_boards(folder);
    ASSERT_EQ(table.problems.size(), 1u);
    EXPECT_EQ(table.problems[0].file, folder);
    EXPECT_FALSE(table.rows.empty()); // the built-in rows all the same

    const std::string big = ::testing::TempDir() + "big-save-boards.tsv";
    std::ofstream(big) << std::string((1u << 20) + 1, '#');
    ASSERT_EQ(saves::load_save_boards(big).problems.size(), 1u);
}

// An absolute XDG_DATA_HOME is used as given, a relative one is passed over for .local/share under
// HOME, and with neither set the path is empty, which load_save_boards treats as no file.
TEST(SaveBoardFiles, TheUserFileLivesInTheDataHome) {
    {
        ScopedEnv data("XDG_DATA_HOME", "/data/home");
        ScopedEnv home("HOME", "/home/ann");
        EXPECT_EQ(saves::user_save_boards_path(), "/data/home/zu-dezedu/save-boards.tsv");
    }
    {
        ScopedEnv data("XDG_DATA_HOME", "relative/is/ignored");
        ScopedEnv home("HOME", "/home/ann");
        EXPECT_EQ(saves::user_save_boards_path(),
                  "/home/ann/.local/share/zu-dezedu/save-boards.tsv");
    }
    {
        ScopedEnv data("XDG_DATA_HOME", nullptr);
        ScopedEnv home("HOME", nullptr);
        EXPECT_EQ(saves::user_save_boards_path(), "");
    }
}
