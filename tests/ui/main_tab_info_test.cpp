// The Info command end to end: the main tab against a mounted dumper simulator.
#include "device_claim.h"
#include "main_tab.h"
#include "settings.h"

#include "sim/demo/demo_cart.h"
#include "tests/support/info_advice.h"
#include "tests/support/visible_drives.h"
#include "tests/support/simulator_mount.h"

#include <QComboBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// The console's paragraphs from `first` on; a horizontal rule, with the blank paragraphs that
// the console puts around it, reads "<rule>".
QStringList paragraphs_from(const QTextDocument *document, int first) {
    // A block carrying a trailing horizontal-ruler width is the rule. Blank paragraphs just before
    // it are dropped, and those after it are skipped until a non-blank one appears, so "a", "",
    // rule, " " reads "a", "<rule>".
    QStringList lines;
    bool after_rule = false;
    for (QTextBlock block = document->findBlockByNumber(first); block.isValid();
         block = block.next()) {
        if (block.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) {
            while (!lines.isEmpty() && lines.back().isEmpty())
                lines.pop_back();
            lines << "<rule>";
            after_rule = true;
        } else if (!(after_rule && block.text().trimmed().isEmpty())) {
            lines << block.text();
            after_rule = false;
        }
    }
    return lines;
}

// The device block as the console shows it: "\r\n" leaves two empty paragraphs.
QStringList device_block(const QString &label, const QString &identity) {
    return {"--Device information--", "Driver label: " + label, "Device firmware: " + identity, "",
            ""};
}

// Builds a fresh MainTab for each test on top of the simulator fixture, and finds its console,
// settings and the three combo boxes.
class InfoReport : public sim::SimulatorTest {
  protected:
    void SetUp() override {
        sim::SimulatorTest::SetUp();
        // When the base fixture skips the test, no tab is built and googletest does not run the
        // test body.
        if (IsSkipped())
            return;
        tab = std::make_unique<MainTab>();
        console = tab->findChild<QTextEdit *>();
        settings = tab->findChild<Settings *>();
        // Each box is recognised by its first item: NORMAL for the mapper, "1 Mbit" for ROM size
        // and "16 K" for RAM size. If two boxes share a first item, the later one wins.
        for (QComboBox *box : tab->findChildren<QComboBox *>()) {
            if (box->itemText(0) == "NORMAL")
                mmcBox = box;
            if (box->itemText(0) == "1 Mbit")
                romBox = box;
            if (box->itemText(0) == "16 K")
                ramBox = box;
        }
        // A fatal failure here stops googletest from running the test body.
        ASSERT_TRUE(console && settings && mmcBox && romBox && ramBox);
    }

    // Runs the report and returns the paragraphs it added.
    QStringList run_info() {
        // Only paragraphs added after this count are returned; push_info has printed its report by
        // the time it returns.
        const int first = console->document()->blockCount();
        tab->push_info();
        return paragraphs_from(console->document(), first);
    }

    // Mounts a 1 MiB demo cartridge with `key` as its crc_key; the tests below show which
    // catalogue entry each key leads to.
    void mount_cartridge(uint32_t key, const std::string &label = sim::kDefaultLabel,
                         const std::string &identity = sim::kDefaultApplicationIdentity) {
        sim::DemoCartOptions cart;
        cart.size = 1u << 20;
        cart.crc_key = key;
        sim::ModelConfig config;
        config.rom = sim::make_demo_cart(cart);
        config.label = label;
        config.identity = identity;
        show_only(mount(config));
    }

    // Scans see the root filesystem and this simulator only.
    void show_only(const sim::SimulatorMount &dumper) {
        // The old drive filter is dropped before the new one is made, so the two never exist
        // together; 2 counts the root filesystem and this mount.
        visible.reset();
        visible = std::make_unique<VisibleDrives>(std::vector<std::string>{dumper.mount_point()});
        ASSERT_EQ(visible->size(), 2u);
    }

    std::unique_ptr<VisibleDrives> visible;
    std::unique_ptr<MainTab> tab;
    QTextEdit *console = nullptr;
    Settings *settings = nullptr;
    QComboBox *mmcBox = nullptr;
    QComboBox *romBox = nullptr;
    QComboBox *ramBox = nullptr;
};

TEST_F(InfoReport, NoDumperGivesOneLineAndNoRule) {
    const VisibleDrives root_only({});
    // 3145728 bytes is 3 MiB, which is 24 Mbit.
    settings->selectRomSize(3145728);

    // With no dumper the report prints one line and leaves every setting as it was.
    EXPECT_EQ(run_info(), QStringList{"Can not found dump device."});
    EXPECT_EQ(romBox->currentText(), "24 Mbit");
    EXPECT_EQ(settings->getRomSize(), 3145728);
    EXPECT_EQ(mmcBox->currentText(), "NORMAL");
}

TEST_F(InfoReport, NoCartridgeGivesAdviceAndRuleAndKeepsSettings) {
    // An empty config has no ROM, so every byte reads 0xFF; the ROM size and SSF2 mapper chosen
    // before the report are kept.
    show_only(mount(sim::ModelConfig{}));
    settings->selectRomSize(3145728);
    settings->selectMMCType(1);

    const QStringList expected =
        device_block("ZU-DUMPER", "GEN_PCB02_FW306") +
        QStringList{"Every byte read from the slot is 0xFF: there is no cartridge, or it is not "
                    "seated."} +
        info_advice + QStringList{"<rule>"};
    EXPECT_EQ(run_info(), expected);
    EXPECT_EQ(romBox->currentText(), "24 Mbit");
    EXPECT_EQ(settings->getRomSize(), 3145728);
    EXPECT_EQ(mmcBox->currentText(), "SSF2");
    EXPECT_EQ(settings->getMMCType(), 1);
    // The last command the simulator received is checked by its group and code.
    dumper().with_model([](sim::DeviceModel &model) {
        ASSERT_FALSE(model.commands().empty());
        EXPECT_EQ(model.commands().back().group, 0x13);
        EXPECT_EQ(model.commands().back().code, 0x01);
    });
}

// Two reports on the same tab: the second mount replaces the first, and the settings follow each
// cartridge. 5242880 bytes is 40 Mbit and 4194304 bytes is 32 Mbit.
TEST_F(InfoReport, SsfTwoCartridgeThenThirtyTwoMegabitOne) {
    mount_cartridge(0x9EFC4EA0u, "ABCDEFGHIJK", "GEN_PCB02_FW3070");

    const QStringList ssf2 =
        device_block("ABCDEFGHIJK", "GEN_PCB02_FW3070") +
        QStringList{"--MD/GENS Cartridge information--",
                    "Title: Super Street Fighter II - The New Challengers (Euro)",
                    "Year: 1994",
                    "Publisher: Capcom",
                    "Alt Title: ",
                    "Size: 5120KB",
                    "<rule>"};
    EXPECT_EQ(run_info(), ssf2);
    EXPECT_EQ(romBox->currentText(), "40 Mbit");
    EXPECT_EQ(settings->getRomSize(), 5242880);
    EXPECT_EQ(mmcBox->currentText(), "SSF2");
    EXPECT_EQ(settings->getMMCType(), 1);

    mount_cartridge(0xD41B8E89u);
    const QStringList mega_games = device_block("ZU-DUMPER", "GEN_PCB02_FW306") +
                                   QStringList{"--MD/GENS Cartridge information--",
                                               "Title: Mega Games 10 (Bra)",
                                               "Year: 199?",
                                               "Publisher: >",
                                               "Alt Title: ",
                                               "Size: 4096KB",
                                               "<rule>"};
    EXPECT_EQ(run_info(), mega_games);
    EXPECT_EQ(romBox->currentText(), "32 Mbit");
    EXPECT_EQ(settings->getRomSize(), 4194304);
    EXPECT_EQ(mmcBox->currentText(), "NORMAL");
    EXPECT_EQ(settings->getMMCType(), 0);
}

// The catalogue does not list this cartridge, so every field comes from its header.
TEST_F(InfoReport, HeaderOnlyCartridgeIsNamedAndItsSettingsPreselected) {
    sim::DemoCartOptions cart;
    cart.size = 3u << 20;
    cart.title = "DEMO QUEST";
    cart.domestic_title = "\x83\x66\x83\x82\x83\x4E\x83\x47\x83\x58\x83\x67"; // デモクエスト
    cart.copyright = "(C)T-12 1993.MAR";
    cart.serial = "GM T-12046 -01";
    cart.regions = "JU";
    cart.save_ram = sim::DemoSaveRamField{0xF8, 0x200001, 0x20FFFF};
    sim::ModelConfig config;
    config.rom = sim::make_demo_cart(cart);
    show_only(mount(config));
    settings->selectRomSize(5242880);
    settings->selectMMCType(1);
    // The header overrides all three presets. The 3 MiB ROM gives 24 Mbit, and the odd addresses
    // from 0x200001 to 0x20FFFF number (0x20FFFF - 0x200001) / 2 + 1 = 32768, which selects "32
    // K".
    settings->selectSAVSize(131072);

    const QStringList cartridge{"--MD/GENS Cartridge information--",
                                "Title: DEMO QUEST",
                                "Year: 1993",
                                "Publisher: T-12",
                                QString::fromUtf8("Alt Title: デモクエスト"),
                                "Size: 3072KB",
                                "Serial: GM T-12046",
                                "Revision: 01",
                                "Regions: JU (Japan, Americas)",
                                "Save RAM: 32768 bytes, battery-backed, odd bytes of "
                                "0x200001-0x20FFFF",
                                "These come from the cartridge header: the catalogue does not list "
                                "this cartridge.",
                                "<rule>"};
    EXPECT_EQ(run_info(), device_block("ZU-DUMPER", "GEN_PCB02_FW306") + cartridge);
    EXPECT_EQ(romBox->currentText(), "24 Mbit");
    EXPECT_EQ(settings->getRomSize(), 3145728);
    EXPECT_EQ(mmcBox->currentText(), "NORMAL");
    EXPECT_EQ(settings->getMMCType(), 0);
    EXPECT_EQ(ramBox->currentText(), "32 K");
    EXPECT_EQ(settings->getSAVSize(), 32768);
}

TEST_F(InfoReport, SizeWithoutRomSizeRowKeepsRomSizeAndSetsNormal) {
    // This entry has a size but no ROM size row, so only the mapper changes, to NORMAL.
    mount_cartridge(0x0647AFCDu);
    settings->selectRomSize(3145728);
    settings->selectMMCType(1);

    const QStringList added = run_info();
    ASSERT_GE(added.size(), 3);
    EXPECT_EQ(added.mid(added.size() - 3), (QStringList{"Alt Title: ", "Size: 97KB", "<rule>"}));
    EXPECT_EQ(romBox->currentText(), "24 Mbit");
    EXPECT_EQ(settings->getRomSize(), 3145728);
    EXPECT_EQ(mmcBox->currentText(), "NORMAL");
    EXPECT_EQ(settings->getMMCType(), 0);
}

TEST_F(InfoReport, NativeAlternativeTitleIsShownDecoded) {
    mount_cartridge(0xAC8C113Eu);

    EXPECT_TRUE(run_info().contains(QString::fromUtf8(
        "Alt Title: 007 \u6b7b\u95d8 JAMES BOND THE DUEL ~ 007 Shitou - The Duel (Box)")));
    EXPECT_EQ(romBox->currentText(), "4 Mbit");
}

TEST_F(InfoReport, DumperHeldByFirmwareUpdateIsLeftAlone) {
    show_only(mount(sim::ModelConfig{}));
    // While the updater holds the device, the report prints only the busy line and sends no
    // command to the dumper.
    ASSERT_TRUE(claim_device(DeviceUser::update));

    EXPECT_EQ(
        run_info(),
        QStringList{"The dumper is busy with a firmware update; try again when it has finished."});
    release_device(DeviceUser::update);
    dumper().with_model([](sim::DeviceModel &model) { EXPECT_TRUE(model.commands().empty()); });

    // The report gives the dumper back when it ends.
    EXPECT_EQ(run_info().back(), "<rule>");
    EXPECT_TRUE(claim_device(DeviceUser::update));
    release_device(DeviceUser::update);
}

TEST_F(InfoReport, FailedCartridgeReadEndsWithoutRule) {
    sim::ModelConfig config;
    // Dump reads fail, so the report stops after the device block and the ROM size is left as it
    // was.
    config.faults.fail_dump_reads = true;
    show_only(mount(config));
    settings->selectRomSize(3145728);

    EXPECT_EQ(run_info(),
              device_block("ZU-DUMPER", "GEN_PCB02_FW306") + QStringList{"Read ROM error."});
    EXPECT_EQ(settings->getRomSize(), 3145728);
}

TEST_F(InfoReport, UnplugAfterProbeGivesInitializeError) {
    sim::ModelConfig config;
    // Only the scan's identity read succeeds; the next read fails, so the device cannot be
    // initialised.
    config.faults.unplug_after_reads = 1;
    show_only(mount(config));

    const QStringList ending = {"Initialize device error.",
                                "The dumper stopped answering; check its cable and plug it in "
                                "again."};
    EXPECT_EQ(run_info(), device_block("ZU-DUMPER", "GEN_PCB02_FW306") + ending);
}

} // namespace
