// The Dump, Read RAM, FLASH and Write RAM commands of the MD page. The save dialog is answered
// through the page's seam; this program's mapper folder holds normal.nut and ssf2.nut only, so
// that HOMEBREW's script is missing.
#include "main_tab.h"
#include "settings.h"
#include "ui_test_support.h"

#include "device_claim.h"

#include "sim/demo/demo_cart.h"
#include "tests/support/private_data_home.h"
#include "tests/support/simulator_mount.h"
#include "tests/support/visible_drives.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <stdexcept>

namespace {

// Only the ROM is set; every other simulator setting keeps its default.
sim::ModelConfig demoCartridge(int size) {
    sim::DemoCartOptions options;
    options.size = static_cast<std::size_t>(size);
    sim::ModelConfig config;
    config.rom = sim::make_demo_cart(options);
    return config;
}

// Records each call to the save-dialog hook so that tests can check its parent, caption, start
// folder and filter.
struct DialogCall {
    QWidget *parent;
    QString caption;
    QString dir;
    QString filter;
};

// QByteArray::toHex gives lowercase digits, which is the form the report's MD5 and SHA-1 lines and
// the DAT's sha1 attribute use.
QString hexOf(const QByteArray &bytes, QCryptographicHash::Algorithm algorithm) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, algorithm).toHex());
}

// Hashes the first `length` bytes and pads the value to eight hex digits; toUpper affects only
// those digits, so 0x1a2b becomes "CRC-32: 00001A2B".
QString crcLine(const std::vector<uint8_t> &bytes, std::size_t length) {
    return QStringLiteral("CRC-32: %1")
        .arg(sim::crc32_ieee(bytes.data(), length), 8, 16, QLatin1Char('0'))
        .toUpper();
}

} // namespace

class MainTabDumpTest : public QObject {
    Q_OBJECT

  private slots:
    // Each test gets a new MainTab and an empty call log.
    void init();
    void cleanup();
    void missingScriptPrintsItsPathAndARule();
    void cancelledDialogChangesNothing_data();
    void cancelledDialogChangesNothing();
    void notOfferedCommandsOnlyPrintANotice_data();
    void notOfferedCommandsOnlyPrintANotice();
    void dumpReportsLinesProgressAndResult();
    void readRamReportsTheSaveBeforeTheResult_data();
    void readRamReportsTheSaveBeforeTheResult();
    void anUnpluggedDumperIsNamedBeforeTheResult();
    void readTwiceReadsAgainWhereTheReadsDiffer_data();
    void readTwiceReadsAgainWhereTheReadsDiffer();
    void aFileThatCannotBeSavedIsRefusedAtOnce();
    void aFirmwareUpdateKeepsTheDumpFromStarting();

  private:
    // Answers the save dialog with `name` and notes how it was asked.
    void answerDialog(const QString &name);
    void waitUntilIdle();

    // The tab is owned here, whereas document is borrowed from the tab's console and becomes
    // invalid once cleanup resets the tab.
    std::unique_ptr<MainTab> tab;
    QTextDocument *document = nullptr;
    QList<DialogCall> dialogCalls;
};

void MainTabDumpTest::init() {
    dialogCalls.clear();
    tab = std::make_unique<MainTab>();
    document = consoleOf(tab.get())->document();
}

void MainTabDumpTest::cleanup() {
    tab.reset();
}

// askSaveFileName is a static hook, so it outlives each tab; every test sets it again before
// clicking. An empty name means the dialog was cancelled.
void MainTabDumpTest::answerDialog(const QString &name) {
    MainTab::askSaveFileName = [this, name](QWidget *parent, const QString &caption,
                                            const QString &dir, const QString &filter) {
        dialogCalls.append({parent, caption, dir, filter});
        return name;
    };
}

// The page is idle again once the worker's result has arrived.
void MainTabDumpTest::waitUntilIdle() {
    // WaitForMoreEvents sleeps until the worker posts something, so the loop does not spin. It
    // returns as soon as Dump is enabled, which happens at once if the command never started.
    QPushButton *dump = buttonLabelled(tab.get(), "Dump");
    while (!dump->isEnabled())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void MainTabDumpTest::missingScriptPrintsItsPathAndARule() {
    answerDialog(QStringLiteral("never.md"));
    // Index 2 is HOMEBREW, whose script is not in the mapper folder.
    tab->findChild<Settings *>()->selectMMCType(2);
    const int first = document->blockCount();

    // The missing script is detected before the dialog is asked for and before any worker starts,
    // so the click returns with the page already idle.
    buttonLabelled(tab.get(), "Dump")->click();

    // The expected path is built from the application's folder, which is where the page looks for
    // mapper scripts.
    const QString path = QCoreApplication::applicationDirPath() + "/mapper/homebrew.nut";
    QVERIFY(isResultThenRule(document, first, {"Not exists script file :", path}));
    QVERIFY(dialogCalls.isEmpty());
    QVERIFY(buttonLabelled(tab.get(), "Dump")->isEnabled());
    QVERIFY(!buttonLabelled(tab.get(), "Cancel")->isEnabled());
}

// Both commands ask with the caption "Read ROM to..." and start folder "."; only the file filter
// differs between them.
void MainTabDumpTest::cancelledDialogChangesNothing_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("filter");
    QTest::newRow("Dump") << "Dump"
                          << "MD Rom (*.md)";
    QTest::newRow("Read RAM") << "Read RAM"
                              << "MD Save (*.srm)";
}

void MainTabDumpTest::cancelledDialogChangesNothing() {
    QFETCH(QString, button);
    QFETCH(QString, filter);
    answerDialog(QString());
    // The whole HTML is compared, so even an added empty paragraph or a format change fails the
    // test.
    const QString before = document->toHtml();

    buttonLabelled(tab.get(), button)->click();

    QCOMPARE(dialogCalls.size(), 1);
    QCOMPARE(dialogCalls[0].parent, static_cast<QWidget *>(tab.get()));
    QCOMPARE(dialogCalls[0].caption, QStringLiteral("Read ROM to..."));
    QCOMPARE(dialogCalls[0].dir, QStringLiteral("."));
    QCOMPARE(dialogCalls[0].filter, filter);
    QCOMPARE(document->toHtml(), before);
    QVERIFY(buttonLabelled(tab.get(), "Dump")->isEnabled());
    QVERIFY(!buttonLabelled(tab.get(), "Cancel")->isEnabled());
}

void MainTabDumpTest::notOfferedCommandsOnlyPrintANotice_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("FLASH") << "FLASH";
    QTest::newRow("Write RAM") << "Write RAM";
}

void MainTabDumpTest::notOfferedCommandsOnlyPrintANotice() {
    QFETCH(QString, button);
    answerDialog(QStringLiteral("never.md"));
    const int first = document->blockCount();

    buttonLabelled(tab.get(), button)->click();

    QCOMPARE(paragraphs(document, first), QStringList{"Not enabled in this client"});
    // Unlike a command's result, the notice is not followed by a rule.
    QVERIFY(!hasRule(document, first));
    QVERIFY(dialogCalls.isEmpty());
    QVERIFY(buttonLabelled(tab.get(), "Dump")->isEnabled());
}

void MainTabDumpTest::dumpReportsLinesProgressAndResult() {
    std::string why;
    // The simulator is mounted as a filesystem through FUSE, so the test is skipped where FUSE is
    // missing and the reason is reported.
    if (!sim::SimulatorMount::fuse_available(&why))
        QSKIP(why.c_str());
    // 4 << 20 = 4194304 bytes, which the report shows as 4096KB.
    constexpr int size = 4 << 20;
    const sim::ModelConfig config = demoCartridge(size);
    sim::SimulatorMount dumper(config);
    // Limits the page's device scan to this simulator's mount point.
    const VisibleDrives visible({dumper.mount_point()});
    const QByteArray rom(reinterpret_cast<const char *>(config.rom.data()), size);
    const PrivateDataHome dataHome;
    // The DAT's single rom entry carries the cartridge's size, CRC and SHA-1, so the report can
    // print the "Verified" line. QByteArray::number(x, 16) writes lowercase hex without padding.
    QVERIFY(dataHome.addDat(
        "test.dat", "<?xml version=\"1.0\"?>\n<datafile><header><name>Test DAT</name></header>"
                    "<game name=\"Demo Game (World)\"><rom name=\"demo.md\" size=\"" +
                        QByteArray::number(size) + "\" crc=\"" +
                        QByteArray::number(sim::crc32_ieee(config.rom.data(), size), 16) +
                        "\" sha1=\"" + hexOf(rom, QCryptographicHash::Sha1).toLatin1() +
                        "\"/></game></datafile>\n"));
    QTemporaryDir folder;
    const QString name = folder.filePath("game.md");
    answerDialog(name);
    // Type 0 is NORMAL, and the ROM size is set to match the cartridge so the whole image is read.
    tab->findChild<Settings *>()->selectMMCType(0);
    tab->findChild<Settings *>()->selectRomSize(size);

    // (value, maximum) of every step of the bar, and whether the result line had come by then.
    QList<QPair<int, int>> progress;
    QList<bool> resultShown;
    QProgressBar *bar = tab->findChild<QProgressBar *>();
    // Logs each bar value together with the maximum at that moment, and whether the success line
    // was already in the console.
    connect(bar, &QProgressBar::valueChanged, this, [&](int value) {
        progress.append({value, bar->maximum()});
        resultShown.append(document->toPlainText().contains(">Success!"));
    });
    const int first = document->blockCount();

    buttonLabelled(tab.get(), "Dump")->click();

    // The click returns while the worker runs, so Dump is disabled and Cancel enabled until the
    // result arrives.
    QVERIFY(!buttonLabelled(tab.get(), "Dump")->isEnabled());
    QVERIFY(buttonLabelled(tab.get(), "Cancel")->isEnabled());
    waitUntilIdle();

    // Reads the header checksum as a big-endian word at 0x18E and 0x18F. Bytes 0x1A and 0x2B give
    // "0x1a2b", toUpper gives "0X1A2B", and replace restores "0x1A2B".
    const QString checksum =
        QStringLiteral("0x%1")
            .arg(config.rom[0x18E] << 8 | config.rom[0x18F], 4, 16, QLatin1Char('0'))
            .toUpper()
            .replace("0X", "0x");
    // The report comes between the script's lines and the result.
    const QStringList lines{"Reading data from ROM to file:",
                            name,
                            "Start dump rom...",
                            "Dump rom finish.",
                            "--Dump report--",
                            "Size: 4194304 bytes (4096KB)",
                            crcLine(config.rom, size),
                            "MD5: " + hexOf(rom, QCryptographicHash::Md5),
                            "SHA-1: " + hexOf(rom, QCryptographicHash::Sha1),
                            "Header checksum: OK (" + checksum + ")",
                            "Header size: 4096KB, as dumped.",
                            "Verified: Demo Game (World) (Test DAT)",
                            ">Success!"};
    QCOMPARE(paragraphs(document, first).mid(0, lines.size()), lines);
    QVERIFY(isResultThenRule(document, first, lines));
    // size / 4 is one megabyte, so the read fills the bar in four steps; the bar then goes to 1 of
    // 1 and finally to 0 of 1.
    const QList<QPair<int, int>> expected{{size / 4, size}, {size / 2, size}, {3 * size / 4, size},
                                          {size, size},     {1, 1},           {0, 1}};
    QCOMPARE(progress, expected);
    // The success line is printed after the bar reaches 1 of 1 and before it is reset to 0.
    QCOMPARE(resultShown, (QList<bool>{false, false, false, false, false, true}));
    // The saved file must hold the whole ROM, byte for byte.
    QFile file(name);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == QByteArray(reinterpret_cast<const char *>(config.rom.data()),
                                         static_cast<int>(config.rom.size())));
    QVERIFY(!buttonLabelled(tab.get(), "Cancel")->isEnabled());
}

void MainTabDumpTest::readRamReportsTheSaveBeforeTheResult_data() {
    QTest::addColumn<int>("saveSize");
    QTest::addColumn<bool>("warned");
    // With no save RAM, the 16 K read returns only 0xFF, so the report adds its warning.
    QTest::newRow("battery save") << 16384 << false;
    QTest::newRow("no save RAM") << 0 << true;
}

// Read RAM reads 16 K, the RAM SIZE the panel starts with.
void MainTabDumpTest::readRamReportsTheSaveBeforeTheResult() {
    QFETCH(int, saveSize);
    QFETCH(bool, warned);
    std::string why;
    if (!sim::SimulatorMount::fuse_available(&why))
        QSKIP(why.c_str());
    // The file is always 16384 bytes, whatever save size the cartridge has.
    constexpr int size = 16384;
    sim::DemoCartOptions options;
    options.size = 1 << 20;
    sim::ModelConfig config;
    config.rom = sim::make_demo_cart(options);
    config.save_size = std::size_t(saveSize);
    sim::SimulatorMount dumper(config);
    const VisibleDrives visible({dumper.mount_point()});
    QTemporaryDir folder;
    const QString name = folder.filePath("game.srm");
    answerDialog(name);
    tab->findChild<Settings *>()->selectMMCType(0);
    const int first = document->blockCount();

    buttonLabelled(tab.get(), "Read RAM")->click();
    waitUntilIdle();

    QFile file(name);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray save = file.readAll();
    QCOMPARE(save.size(), size);
    QStringList expected{"Reading data from ROM to file:",
                         name,
                         "Start dump save...",
                         "Dump save finish.",
                         "--Save report--",
                         "Size: 16384 bytes",
                         crcLine(std::vector<uint8_t>(save.begin(), save.end()), size)};
    if (warned)
        expected << "Warning: every byte of the save is 0xFF: the cartridge may have no save RAM, "
                    "or it was not mapped.";
    expected << ">Success!";
    QVERIFY(isResultThenRule(document, first, expected));
}

void MainTabDumpTest::anUnpluggedDumperIsNamedBeforeTheResult() {
    std::string why;
    if (!sim::SimulatorMount::fuse_available(&why))
        QSKIP(why.c_str());
    constexpr int size = 4 << 20;
    sim::ModelConfig config = demoCartridge(size);
    // The identity read of the scan, those of the checks before the bus-init command and before
    // the write that maps the save RAM out, and the first megabyte of the cartridge.
    config.faults.unplug_after_reads = 4;
    // Reads up to the fourth succeed. The fifth, the second megabyte at 0x100000 = 1048576,
    // delivers 0 bytes, which produces the cpu_read line below.
    sim::SimulatorMount dumper(config);
    const VisibleDrives visible({dumper.mount_point()});
    QTemporaryDir folder;
    const QString name = folder.filePath("game.md");
    answerDialog(name);
    tab->findChild<Settings *>()->selectMMCType(0);
    tab->findChild<Settings *>()->selectRomSize(size);
    const int first = document->blockCount();

    buttonLabelled(tab.get(), "Dump")->click();
    waitUntilIdle();

    QVERIFY(isResultThenRule(document, first,
                             {"Reading data from ROM to file:", name, "Start dump rom...",
                              "cpu_read: the dumper delivered 0 of 1048576 bytes at 0x100000",
                              "Dump rom finish.", "Read ROM error.",
                              "The dumper stopped answering; check its cable and plug it in again.",
                              ">Operation failure."}));
    // A failed dump leaves no file behind.
    QVERIFY(!QFile::exists(name));
}

void MainTabDumpTest::readTwiceReadsAgainWhereTheReadsDiffer_data() {
    QTest::addColumn<int>("wrongReads"); // reads of the worn bytes that come back wrong; 0: all
    QTest::addColumn<QStringList>("verdict");
    QTest::addColumn<bool>("saved");

    // The unstable span 0x1100..0x11FF is reported as one six-digit range, and it is read again up
    // to three times.
    const QStringList again{"1 range differs, reading it again:", "0x001100-0x0011FF",
                            "Reading the differing ranges again (1 of 3).", "Start dump rom...",
                            "Dump rom finish."};
    // With only one wrong read, the two whole reads differ, the first read-again agrees, and the
    // dump is saved.
    QTest::newRow("settles") << 1
                             << again + QStringList{"0x001100-0x0011FF reads the same twice now.",
                                                    "Every range that differed has read the same "
                                                    "twice; the dump keeps those bytes."}
                             << true;
    // With every read wrong, all three read-agains disagree, so the dump fails and no file is
    // written.
    QStringList never = again;
    for (const char *attempt : {"2", "3"})
        never << QStringLiteral("Reading the differing ranges again (%1 of 3).").arg(attempt)
              << "Start dump rom..."
              << "Dump rom finish.";
    never << "These ranges never read the same twice:"
          << "0x001100-0x0011FF"
          << "The reads of the ROM do not agree; no file was written.";
    QTest::newRow("never agrees") << 0 << never << false;
}

// With "Read twice" checked, Dump reads the cartridge as `dump-rom --read-twice` does: a second
// whole read, and the bytes that differ read again until two reads agree.
void MainTabDumpTest::readTwiceReadsAgainWhereTheReadsDiffer() {
    QFETCH(int, wrongReads);
    QFETCH(QStringList, verdict);
    QFETCH(bool, saved);
    std::string why;
    if (!sim::SimulatorMount::fuse_available(&why))
        QSKIP(why.c_str());
    constexpr int size = 1 << 20;
    sim::ModelConfig config = demoCartridge(size);
    config.faults.unstable_rom = sim::Faults::ByteSpan{0x1100, 0x11FF};
    // A row with 0 leaves the read count unset; this is the row in which every read of the span
    // comes back wrong.
    if (wrongReads > 0)
        config.faults.unstable_reads = uint64_t(wrongReads);
    sim::SimulatorMount dumper(config);
    const VisibleDrives visible({dumper.mount_point()});
    QTemporaryDir folder;
    const QString name = folder.filePath("game.md");
    answerDialog(name);
    Settings *settings = tab->findChild<Settings *>();
    settings->selectMMCType(0);
    settings->selectRomSize(size);
    // The box is clicked as a user would click it, so the setting changes through the widget's own
    // signal; getReadTwice then confirms the change.
    for (QCheckBox *box : settings->findChildren<QCheckBox *>())
        if (box->text() == QLatin1String("Read twice"))
            box->click();
    QVERIFY(settings->getReadTwice());
    QList<QPair<int, int>> progress;
    QProgressBar *bar = tab->findChild<QProgressBar *>();
    connect(bar, &QProgressBar::valueChanged, this, [&](int value) {
        progress.append({value, bar->maximum()});
    });
    const int first = document->blockCount();

    buttonLabelled(tab.get(), "Dump")->click();
    waitUntilIdle();

    const QStringList lines = QStringList{"Reading data from ROM to file:",
                                          name,
                                          "Start dump rom...",
                                          "Dump rom finish.",
                                          "Reading the ROM a second time to compare.",
                                          "Start dump rom...",
                                          "Dump rom finish."} +
                              verdict;
    const QStringList added = paragraphs(document, first);
    QCOMPARE(added.mid(0, lines.size()), lines);
    if (saved) {
        // QStringList::value returns an empty string past the end, so a missing report fails the
        // comparison instead of crashing.
        QCOMPARE(added.value(lines.size()), QStringLiteral("--Dump report--"));
        QVERIFY(added.contains(">Success!"));
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == QByteArray(reinterpret_cast<const char *>(config.rom.data()),
                                             static_cast<int>(config.rom.size())));
    } else {
        QVERIFY(isResultThenRule(document, first, lines + QStringList{">Operation failure."}));
        QVERIFY(!QFile::exists(name));
    }
    // The two whole reads share the bar, a megabyte at a time.
    QCOMPARE(progress.mid(0, 2), (QList<QPair<int, int>>{{size, 2 * size}, {2 * size, 2 * size}}));
}

void MainTabDumpTest::aFileThatCannotBeSavedIsRefusedAtOnce() {
    QTemporaryDir folder;
    // The "missing" folder does not exist inside the temporary folder, so the page refuses the
    // file before reading anything.
    const QString name = folder.filePath("missing/game.md");
    answerDialog(name);
    tab->findChild<Settings *>()->selectMMCType(0);
    const int first = document->blockCount();

    buttonLabelled(tab.get(), "Dump")->click();
    waitUntilIdle();

    // "Save file error." is joined to the name with no space in between.
    QVERIFY(isResultThenRule(document, first,
                             {"Reading data from ROM to file:", name, "Save file error." + name,
                              "The folder " + folder.filePath("missing") + " does not exist.",
                              ">Operation failure."}));
}

void MainTabDumpTest::aFirmwareUpdateKeepsTheDumpFromStarting() {
    QTemporaryDir folder;
    const QString name = folder.filePath("game.md");
    answerDialog(name);
    tab->findChild<Settings *>()->selectMMCType(0);
    // The firmware updater holds the device, so Dump prints only a busy notice.
    QVERIFY(claim_device(DeviceUser::update));
    const int first = document->blockCount();

    buttonLabelled(tab.get(), "Dump")->click();
    // The claim is released before the checks, because a failing QVERIFY returns early and would
    // otherwise leave the device claimed for later tests.
    release_device(DeviceUser::update);

    const QStringList added = paragraphs(document, first);
    QCOMPARE(added.size(), 1);
    QVERIFY(added[0].contains("busy"));
    QVERIFY(buttonLabelled(tab.get(), "Dump")->isEnabled());
    QVERIFY(!QFile::exists(name));
}

QTEST_MAIN(MainTabDumpTest)
#include "main_tab_dump_test.moc"
