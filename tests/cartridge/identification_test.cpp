// What Info says and preselects, from the first 8192 bytes of a cartridge.
#include "identification.h"

#include "crc_forge.h"

#include "sim/demo/demo_cart.h"
#include "tests/support/info_advice.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// The steps as text: lines as they stand, the rule as "<rule>", preselections as "ROM SIZE = n".
QStringList steps_of(const CartridgeIdentification &result) {
    QStringList steps;
    for (const InfoStep &step : result.steps) {
        switch (step.kind) {
        case InfoStep::Kind::line:
            steps << step.text;
            break;
        case InfoStep::Kind::rule:
            steps << "<rule>";
            EXPECT_EQ(step.text, "<hr><br>");
            break;
        case InfoStep::Kind::select_rom_size:
            steps << QStringLiteral("ROM SIZE = %1").arg(step.value);
            break;
        case InfoStep::Kind::select_mmc_type:
            steps << QStringLiteral("MMC TYPE = %1").arg(step.value);
            break;
        case InfoStep::Kind::select_sav_size:
            steps << QStringLiteral("RAM SIZE = %1").arg(step.value);
            break;
        }
    }
    return steps;
}

CartridgeIdentification identify(const std::vector<uint8_t> &image) {
    // Passes at most 8192 bytes and fewer for a shorter image, so identify never reads past the
    // vector.
    return CartridgeIdentifier::identify(image.data(), std::min<std::size_t>(image.size(), 8192));
}

} // namespace

TEST(Identification, CatalogueMatchPrintsTheCatalogueBlockAsEver) {
    const CartridgeIdentification ssf2 = identify(head_with_crc32(0x9EFC4EA0u));
    EXPECT_EQ(ssf2.source, CartridgeSource::catalogue);
    // A catalogue match gives the information lines and the ROM SIZE preselection before the rule.
    // The MMC TYPE preselection comes after the rule.
    EXPECT_EQ(steps_of(ssf2),
              (QStringList{"--MD/GENS Cartridge information--",
                           "Title: Super Street Fighter II - The New Challengers (Euro)",
                           "Year: 1994", "Publisher: Capcom", "Alt Title: ", "Size: 5120KB",
                           "ROM SIZE = 5242880", "<rule>", "MMC TYPE = 1"}));

    // A size that no ROM SIZE row has is still handed on: the panel leaves such a value alone.
    const CartridgeIdentification prototype = identify(head_with_crc32(0x0647AFCDu));
    // mid(5) skips the heading, title, year, publisher and alt title lines. 99792 bytes show as
    // 97KB because 99792 / 1024 is 97.45, truncated.
    EXPECT_EQ(steps_of(prototype).mid(5),
              (QStringList{"Size: 97KB", "ROM SIZE = 99792", "<rule>", "MMC TYPE = 0"}));
}

TEST(Identification, HeaderOnlyCartridgeGetsTheBlockTheExtraLinesAndPreselections) {
    sim::DemoCartOptions options;
    options.size = 3 << 20;
    options.title = "PHANTASY STAR IV";
    options.domestic_title = "\x83\x74\x83\x40\x83\x93\x83\x5E\x83\x56\x81\x5B\x83\x58\x83\x5E"
                             "\x81\x5B\x82\x53";
    options.copyright = "(C)SEGA 1993.DEC";
    // The serial field is expected to split into "GM MK-1307" and revision "01".
    options.serial = "GM MK-1307 -01";
    options.regions = "JU";
    // The header covers the odd bytes of 0x200001-0x203FFF, that is 8192 bytes of save data, which
    // save_size holds. The RAM SIZE row preselected is 16384.
    options.save_ram = sim::DemoSaveRamField{0xF8, 0x200001, 0x203FFF};
    const CartridgeIdentification result = identify(sim::make_demo_cart(options));

    EXPECT_EQ(result.source, CartridgeSource::header);
    EXPECT_EQ(steps_of(result),
              (QStringList{"--MD/GENS Cartridge information--", "Title: PHANTASY STAR IV",
                           "Year: 1993", "Publisher: SEGA",
                           QString::fromUtf8("Alt Title: ファンタシースター４"), "Size: 3072KB",
                           "Serial: GM MK-1307", "Revision: 01", "Regions: JU (Japan, Americas)",
                           "Save RAM: 8192 bytes, battery-backed, odd bytes of 0x200001-0x203FFF",
                           "These come from the cartridge header: the catalogue does not list "
                           "this cartridge.",
                           "ROM SIZE = 3145728", "MMC TYPE = 0", "RAM SIZE = 16384", "<rule>"}));
    EXPECT_EQ(result.rom_size, 3 << 20);
    EXPECT_EQ(result.mmc_type, 0);
    EXPECT_EQ(result.save_size, 8192u);
}

TEST(Identification, HeaderPreselectsTheSmallestRowsThatHoldTheCartridge) {
    struct Case {
        std::size_t size;
        const char *system;
        std::optional<sim::DemoSaveRamField> save;
        QStringList tail; // the steps after the source line
    } cases[] = {
        {1536 << 10,
         "SEGA GENESIS",
         std::nullopt,
         {"ROM SIZE = 1572864", "MMC TYPE = 0", "<rule>"}},
        {99792,
         "SEGA MEGA DRIVE",
         sim::DemoSaveRamField{0xB8, 0x200001, 0x20FFFF},
         {"ROM SIZE = 131072", "MMC TYPE = 0", "RAM SIZE = 32768", "<rule>"}},
        {2 << 20, "SEGA SSF", std::nullopt, {"ROM SIZE = 2097152", "MMC TYPE = 1", "<rule>"}},
        {5 << 20,
         "SEGA MEGA DRIVE",
         std::nullopt,
         {"ROM SIZE = 5242880", "MMC TYPE = 1", "<rule>"}},
        {6 << 20,
         "SEGA MEGA DRIVE",
         sim::DemoSaveRamField{0xE0, 0x200000, 0x27FFFF},
         {"No ROM SIZE row holds 6144KB: ROM SIZE is left as it was.",
          "No RAM SIZE row holds 262144 bytes: RAM SIZE is left as it was.", "MMC TYPE = 1",
          "<rule>"}},
    };
    for (const Case &c : cases) {
        sim::DemoCartOptions options;
        options.size = c.size;
        options.system_type = c.system;
        options.save_ram = c.save;
        const QStringList steps = steps_of(identify(sim::make_demo_cart(options)));
        // The tail is everything after the line that says the values come from the header.
        const int source = steps.indexOf(
            "These come from the cartridge header: the catalogue does not list this cartridge.");
        ASSERT_GE(source, 0) << c.size;
        EXPECT_EQ(steps.mid(source + 1), c.tail) << c.size;
    }
}

TEST(Identification, UnreadableFieldsAreSaidToBeUnknown) {
    sim::DemoCartOptions options;
    options.size = 1 << 20;
    options.serial = std::string(14, '\x01');
    options.regions = "\x01";
    options.save_ram = sim::DemoSaveRamField{0x12, 0x200001, 0x203FFF};
    std::vector<uint8_t> image = sim::make_demo_cart(options);
    // With these bytes at 0xFF the size line reads unknown and ROM SIZE is not preselected. MMC
    // TYPE is still set to 0.
    std::fill(image.begin() + 0x1A4, image.begin() + 0x1A8, 0xFF); // ROM end
    const QStringList steps = steps_of(identify(image));

    // mid(5, 9) starts at the size line, after the heading, title, year, publisher and alt title.
    EXPECT_EQ(
        steps.mid(5, 9),
        (QStringList{"Size: unknown", "Serial: unknown", "Revision: unknown", "Regions: unknown",
                     "Save RAM: unknown (the header's save RAM field makes no sense)",
                     "These come from the cartridge header: the catalogue does not list "
                     "this cartridge.",
                     "The header gives no ROM size: ROM SIZE is left as it was.", "MMC TYPE = 0",
                     "<rule>"}));
}

TEST(Identification, BlankSlotSaysWhatWasReadBeforeTheAdvice) {
    for (const uint8_t filler : {uint8_t{0xFF}, uint8_t{0x00}}) {
        const CartridgeIdentification result = identify(std::vector<uint8_t>(8192, filler));
        EXPECT_EQ(result.source, CartridgeSource::blank);
        const QString what = filler ? "FF" : "00";
        // A blank slot names the filler it read before the shared advice lines and the rule.
        EXPECT_EQ(steps_of(result), QStringList{"Every byte read from the slot is 0x" + what +
                                                ": there is no cartridge, or it is not seated."} +
                                        info_advice + QStringList{"<rule>"});
    }
}

TEST(Identification, NeitherCatalogueNorHeaderGivesTheAdvice) {
    // Not blank, no header, not in the catalogue.
    const CartridgeIdentification result = identify(head_with_crc32(0x12345678u));
    EXPECT_EQ(result.source, CartridgeSource::unknown);
    EXPECT_EQ(steps_of(result), info_advice + QStringList{"<rule>"});
    // No MMC TYPE step appears in this case, and mmc_type is -1.
    EXPECT_EQ(result.mmc_type, -1);
}
