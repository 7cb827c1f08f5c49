// The header reader: every field of a well-formed header, and each field on its own when it
// does not make sense.
#include "cartridge_header.h"

#include "sim/demo/demo_cart.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

// PrintTo sits in Qt's namespace so googletest finds it by argument lookup and prints mismatched
// QStrings as quoted text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// The first bytes of a demo cartridge with `bytes` written at `at`.
std::vector<uint8_t> header_with(std::size_t at, const std::string &bytes) {
    // The demo image is cut to the header span, so each test sees a valid header with only the
    // bytes at `at` replaced.
    sim::DemoCartOptions options;
    options.size = 16 << 10;
    std::vector<uint8_t> image = sim::make_demo_cart(options);
    image.resize(cartridge_header_span);
    std::memcpy(image.data() + at, bytes.data(), bytes.size());
    return image;
}

CartridgeHeader read_with(std::size_t at, const std::string &bytes) {
    const std::vector<uint8_t> image = header_with(at, bytes);
    return read_cartridge_header(image.data(), image.size());
}

// Big-endian: 0x200001 becomes the bytes 00 20 00 01, as the header's address fields hold them.
std::string be32(uint32_t value) {
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

// Callers keep text no longer than width; otherwise the subtraction wraps around.
std::string padded(const std::string &text, std::size_t width) {
    return text + std::string(width - text.size(), ' ');
}

} // namespace

// The title in the options has runs of spaces that the reader must collapse to single spaces. The
// save RAM range 0x200001-0x203FFF on odd addresses covers (0x203FFF - 0x200001) / 2 + 1 = 8192
// bytes. The serial field splits into type, number and revision, and the space before the revision
// is dropped.
TEST(CartridgeHeader, ReadsEveryFieldOfAWellFormedHeader) {
    sim::DemoCartOptions options;
    options.size = 3 << 20;
    options.title = "PHANTASY  STAR   IV";
    options.domestic_title = "\x83\x74\x83\x40\x83\x93\x83\x5E\x83\x56\x81\x5B\x83\x58\x83\x5E"
                             "\x81\x5B\x82\x53"; // ファンタシースター４
    options.copyright = "(C)SEGA 1993.DEC";
    options.serial = "GM MK-1307 -01";
    options.regions = "JUE";
    options.save_ram = sim::DemoSaveRamField{0xF8, 0x200001, 0x203FFF};
    const std::vector<uint8_t> image = sim::make_demo_cart(options);

    const CartridgeHeader header = read_cartridge_header(image.data(), image.size());

    EXPECT_TRUE(header.valid);
    EXPECT_EQ(header.system_type, "SEGA MEGA DRIVE");
    EXPECT_FALSE(header.extended_banking);
    EXPECT_EQ(header.maker, "SEGA");
    EXPECT_EQ(header.year, "1993");
    EXPECT_EQ(header.month, "DEC");
    EXPECT_EQ(header.overseas_title, "PHANTASY STAR IV");
    EXPECT_EQ(header.domestic_title, QString::fromUtf8("ファンタシースター４"));
    EXPECT_EQ(header.product_type, "GM");
    EXPECT_EQ(header.serial, "MK-1307");
    EXPECT_EQ(header.revision, "01");
    EXPECT_EQ(header.checksum, rom_checksum(image.data(), image.size()));
    EXPECT_EQ(header.rom_size, 3u << 20);
    EXPECT_EQ(header.save_ram.state, SaveRamField::State::present);
    EXPECT_TRUE(header.save_ram.battery);
    EXPECT_EQ(header.save_ram.lanes, SaveRamField::Lanes::odd);
    EXPECT_EQ(header.save_ram.dump_size(), 8192u);
    EXPECT_EQ(header.region_code, "JUE");
    EXPECT_EQ(header.regions, region_japan | region_americas | region_europe);
}

// Only the exact uppercase spellings are accepted; underscores in place of spaces also pass. The
// third spelling also sets extended_banking.
TEST(CartridgeHeader, TheSystemTypeDecidesWhetherThereIsAHeader) {
    struct Case {
        std::string system;
        bool valid;
        bool extended;
    } cases[] = {
        {"SEGA MEGA DRIVE ", true, false},
        {" SEGA GENESIS   ", true, false},
        {"SEGA SSF        ", true, true},
        {"SEGA_MEGA_DRIVE ", true, false},
        {"sega mega drive ", false, false},
        {"GENESIS         ", false, false},
        {std::string(16, '\xFF'), false, false},
        {std::string(16, '\0'), false, false},
        {"SEGA MEGA\x01"
         "DRIVE ",
         false, false},
    };
    for (const Case &c : cases) {
        const CartridgeHeader header = read_with(0x100, c.system);
        EXPECT_EQ(header.valid, c.valid) << c.system;
        EXPECT_EQ(header.extended_banking, c.extended) << c.system;
        // An invalid system type must leave the other fields unread, not filled from the bytes
        // that follow.
        if (!c.valid) {
            EXPECT_TRUE(header.overseas_title.isEmpty()) << "nothing is read without a header";
        }
    }
    // A buffer one byte shorter than the header span, and a null buffer, both give no header.
    const std::vector<uint8_t> image = header_with(0x100, "SEGA MEGA DRIVE ");
    EXPECT_FALSE(read_cartridge_header(image.data(), image.size() - 1).valid);
    EXPECT_FALSE(read_cartridge_header(nullptr, 0).valid);
}

// The month is matched in any case and stored in uppercase. An unknown month leaves maker and year
// set, but a control byte anywhere in the field blanks all three.
TEST(CartridgeHeader, CopyrightFieldGivesMakerYearAndMonth) {
    struct Case {
        std::string field;
        const char *maker;
        const char *year;
        const char *month;
    } cases[] = {
        {"(C)SEGA 1994.JAN", "SEGA", "1994", "JAN"}, {"(C)T-12 1993.MAR", "T-12", "1993", "MAR"},
        {"(C)ACLM 1993 MAY", "ACLM", "1993", "MAY"}, {"(c)sega 1990.apr", "sega", "1990", "APR"},
        {"(C)T-50 1991.XYZ", "T-50", "1991", ""},    {"(C)SEGA         ", "SEGA", "", ""},
        {"(C)SEGA 1994.JA\x01", "", "", ""},         {std::string(16, '\xFF'), "", "", ""},
    };
    for (const Case &c : cases) {
        const CartridgeHeader header = read_with(0x110, c.field);
        EXPECT_EQ(header.maker, c.maker) << c.field;
        EXPECT_EQ(header.year, c.year) << c.field;
        EXPECT_EQ(header.month, c.month) << c.field;
    }
}

TEST(CartridgeHeader, TitlesAreTrimmedCollapsedAndDecodedOrUnknown) {
    struct Case {
        std::string field;
        const char *title; // UTF-8
    } cases[] = {
        {"  SONIC   THE     HEDGEHOG  ", "SONIC THE HEDGEHOG"},
        {std::string("STREETS OF RAGE") + std::string(10, '\0'), "STREETS OF RAGE"},
        {"\x83\x5C\x83\x6A\x83\x62\x83\x4E \xB1\xB2", "ソニック ｱｲ"},
        {"\x83\x5C\x83", ""},          // a lead byte without its trail byte
        {"\x83\x5C\x83\x20", ""},      // a trail byte out of range
        {"\xFF\xFF\xFF", ""},          // no Shift-JIS at all
        {"SONIC\x07THE HEDGEHOG", ""}, // a control byte
        {"", ""},
    };
    for (const Case &c : cases) {
        // Every case is padded to 48 bytes and written at both title offsets, so the domestic and
        // overseas titles follow the same rules.
        for (const std::size_t at : {std::size_t(0x120), std::size_t(0x150)}) {
            const CartridgeHeader header = read_with(at, padded(c.field, 48));
            EXPECT_EQ(at == 0x120 ? header.domestic_title : header.overseas_title,
                      QString::fromUtf8(c.title))
                << c.field;
        }
    }
}

// Fourteen digits with no space to split on, or a field of spaces only, give no product type,
// serial or revision.
TEST(CartridgeHeader, SerialFieldGivesTypeSerialAndRevision) {
    struct Case {
        std::string field;
        const char *type;
        const char *serial;
        const char *revision;
    } cases[] = {
        {"GM 00001009-00", "GM", "00001009", "00"},
        {"GM T-12046 -01", "GM", "T-12046", "01"},
        {"AI 1062       ", "AI", "1062", ""},
        {"GM 00001009-\x01\x02", "", "", ""},
        {"12345678901234", "", "", ""},
        {std::string(14, ' '), "", "", ""},
    };
    for (const Case &c : cases) {
        const CartridgeHeader header = read_with(0x180, c.field);
        EXPECT_EQ(header.product_type, c.type) << c.field;
        EXPECT_EQ(header.serial, c.serial) << c.field;
        EXPECT_EQ(header.revision, c.revision) << c.field;
    }
}

// A size is given only when the start is 0 and the end is below 0x08000000. For example an end of
// 0x0185CF gives 0x0185D0 = 99792 bytes. An end of 0 gives no size.
TEST(CartridgeHeader, RomSizeComesOnlyFromAddressesThatMakeSense) {
    struct Case {
        uint32_t start;
        uint32_t end;
        uint32_t size;
    } cases[] = {
        {0, 0x0FFFFF, 1u << 20},     {0, 0x4FFFFF, 5u << 20}, {0, 0x0185CF, 99792},
        {0, 0x07FFFFFF, 128u << 20}, {0, 0x08000000, 0},      {0, 0xFFFFFFFF, 0},
        {0x200, 0x0FFFFF, 0},        {0x100000, 0x0FFFFF, 0}, {0, 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(read_with(0x1A0, be32(c.start) + be32(c.end)).rom_size, c.size)
            << std::hex << c.start << "-" << c.end;
}

// A blank or all-0xFF field means no save RAM. The last four cases are unreadable: start equal to
// end, an unknown type byte, start above end, and an end past 0x3FFFFF. Battery and lanes are only
// checked when the field is present.
TEST(CartridgeHeader, SaveRamFieldIsPresentAbsentOrUnreadable) {
    using State = SaveRamField::State;
    using Lanes = SaveRamField::Lanes;
    struct Case {
        std::string field;
        State state;
        bool battery;
        Lanes lanes;
        uint32_t dump_size;
    } cases[] = {
        {std::string(12, ' '), State::absent, false, Lanes::odd, 0},
        {std::string(12, '\xFF'), State::absent, false, Lanes::odd, 0},
        {"RA\xF8 " + be32(0x200001) + be32(0x203FFF), State::present, true, Lanes::odd, 8192},
        {"RA\xE0 " + be32(0x200000) + be32(0x20FFFF), State::present, true, Lanes::both, 32768},
        {"RA\xB0 " + be32(0x200000) + be32(0x203FFE), State::present, false, Lanes::even, 8192},
        {"RA\xE8 " + be32(0x200001) + be32(0x200001), State::unreadable, false, Lanes::odd, 0},
        {"RA\x12 " + be32(0x200001) + be32(0x203FFF), State::unreadable, false, Lanes::odd, 0},
        {"RA\xF8 " + be32(0x203FFF) + be32(0x200001), State::unreadable, true, Lanes::odd, 0},
        {"RA\xF8 " + be32(0x3FFFFF) + be32(0x400001), State::unreadable, true, Lanes::odd, 0},
    };
    for (const Case &c : cases) {
        const SaveRamField save = read_with(0x1B0, c.field).save_ram;
        EXPECT_EQ(save.state, c.state) << c.field;
        EXPECT_EQ(save.dump_size(), c.dump_size) << c.field;
        if (c.state == State::present) {
            EXPECT_EQ(save.battery, c.battery) << c.field;
            EXPECT_EQ(save.lanes, c.lanes) << c.field;
        }
    }
}

// Letters map to single regions, and a single hex digit is read as a set of region bits: 4 gives
// the Americas, 5 adds Japan, F gives all four. An unknown letter keeps the code but no regions,
// and a control byte keeps neither.
TEST(CartridgeHeader, RegionsFromLettersOrOneHexDigit) {
    struct Case {
        std::string field;
        const char *code;
        uint8_t regions;
    } cases[] = {
        {"JUE", "JUE", region_japan | region_americas | region_europe},
        {"U  ", "U", region_americas},
        {"E  ", "E", region_europe},
        {"4  ", "4", region_americas},
        {"F  ", "F", region_japan | region_asia | region_americas | region_europe},
        {"5  ", "5", region_japan | region_americas},
        {"K  ", "K", 0},
        {"JUX", "JUX", 0},
        {"\x01  ", "", 0},
    };
    for (const Case &c : cases) {
        const CartridgeHeader header = read_with(0x1F0, c.field);
        EXPECT_EQ(header.region_code, c.code) << c.field;
        EXPECT_EQ(header.regions, c.regions) << c.field;
    }
}

// Big-endian words are summed with 16-bit wraparound: 0x1234 + 0xFFFF + 0x0100 gives 0x1333. An
// image that ends at 0x200 has nothing to sum and gives 0.
TEST(CartridgeHeader, ChecksumSumsTheWordsFrom0x200) {
    std::vector<uint8_t> image(0x205, 0);
    image[0x200] = 0x12;
    image[0x201] = 0x34;
    image[0x202] = 0xFF;
    image[0x203] = 0xFF;
    image[0x204] = 0x01; // a last odd byte is the high byte of a word
    EXPECT_EQ(rom_checksum(image.data(), image.size()), uint16_t(0x1234 + 0xFFFF + 0x0100));
    EXPECT_EQ(rom_checksum(image.data(), 0x200), 0);
}
