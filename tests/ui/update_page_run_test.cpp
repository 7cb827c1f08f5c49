// The Update page with its real worker: what a press shows on the console.
#include "device_claim.h"
#include "firmware_update_tab.h"
#include "tests/support/drive_table_guard.h"
#include "tests/support/simulator_mount.h"
#include "tests/support/visible_drives.h"
#include "ui_test_support.h"

#include <QProgressBar>
#include <QtTest>

// Runs the Update page's worker for real: with no dumper present, while a dump holds the claim,
// with a second press the moment the first run ends, and against a simulated dumper that unplugs
// itself.
class UpdatePageRunTest : public QObject {
    Q_OBJECT

  private slots:
    void pressWithoutDumperReportsItAndEndsIdle();
    void pressWhileADumpHoldsTheDumperStartsNothing();
    void pressBeforeTheLastRunHasReturnedStartsTheNextRun();
    void aDumperThatStopsAnsweringIsNamedBeforeTheResult();
};

namespace {

QPushButton *updateButton(FirmwareUpdateTab &tab) {
    return buttonLabelled(&tab, QStringLiteral("Update Firmware"));
}

// Whether a dump could take the dumper now; leaves it free.
bool dumperIsFree() {
    // Claiming and at once releasing as the dump user tests the shared claim without keeping it.
    if (!claim_device(DeviceUser::dump))
        return false;
    release_device(DeviceUser::dump);
    return true;
}

// Presses the button the moment it is enabled again, once: the result of a run has arrived
// then, but its thread has not yet been seen to finish.
class PressOnEnable : public QObject {
  public:
    explicit PressOnEnable(FirmwareUpdateTab &tab) : tab(tab) {}

    // Returns false so the button still receives the event; the pressed flag limits this to one
    // extra run.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::EnabledChange &&
            static_cast<QWidget *>(watched)->isEnabled() && !pressed) {
            pressed = true;
            tab.push_update();
        }
        return false;
    }

  private:
    FirmwareUpdateTab &tab;
    bool pressed = false;
};

} // namespace

void UpdatePageRunTest::pressWithoutDumperReportsItAndEndsIdle() {
    DriveTableGuard noDrives;
    FirmwareUpdateTab tab;
    QTextDocument *document = consoleOf(&tab)->document();
    const int before = document->blockCount();

    QTest::mouseClick(updateButton(tab), Qt::LeftButton);
    // The button is disabled at once by the press and enabled again when the run's result arrives;
    // QTRY_VERIFY runs the event loop until then.
    QVERIFY(!updateButton(tab)->isEnabled());
    QTRY_VERIFY(updateButton(tab)->isEnabled());

    QCOMPARE(paragraphs(document, before).mid(0, 4),
             (QStringList{"Starting update firmware , pelase wait...", "Start Update firmware.",
                          "Can not found device Driver.", ">Operation failure."}));
    // Then the rule, and no further text.
    QVERIFY(hasRule(document, before + 4));
    for (const QString &rest : paragraphs(document, before + 4))
        QCOMPARE(rest.trimmed(), QString());
    QProgressBar *bar = tab.findChild<QProgressBar *>();
    QCOMPARE(bar->maximum(), 1);
    QCOMPARE(bar->value(), 0);

    // The claim is given back once the worker has returned.
    QTRY_VERIFY(dumperIsFree());
}

void UpdatePageRunTest::pressWhileADumpHoldsTheDumperStartsNothing() {
    DriveTableGuard noDrives;
    FirmwareUpdateTab tab;
    QTextDocument *document = consoleOf(&tab)->document();
    const int before = document->blockCount();

    // The test holds the dump claim across the click, and processEvents lets any queued reaction
    // run before the claim is released.
    QVERIFY(claim_device(DeviceUser::dump));
    QTest::mouseClick(updateButton(tab), Qt::LeftButton);
    QCoreApplication::processEvents();
    release_device(DeviceUser::dump);

    // Only the busy message appears: no start lines, no result line and no rule, and the button
    // stays enabled.
    QCOMPARE(paragraphs(document, before),
             QStringList{"The dumper is busy with another operation."});
    QVERIFY(updateButton(tab)->isEnabled());
}

void UpdatePageRunTest::pressBeforeTheLastRunHasReturnedStartsTheNextRun() {
    DriveTableGuard noDrives;
    FirmwareUpdateTab tab;
    QTextDocument *document = consoleOf(&tab)->document();
    const int before = document->blockCount();

    QTest::mouseClick(updateButton(tab), Qt::LeftButton);
    // Installed after the first press, so the first enable event it sees marks the end of that
    // run, and it presses again from inside that event.
    PressOnEnable press(tab);
    updateButton(tab)->installEventFilter(&press);
    // Waits until each of the two runs has printed its failure line.
    QTRY_COMPARE(paragraphs(document, before).filter(">Operation failure.").size(), 2);
    QTRY_VERIFY(updateButton(tab)->isEnabled());
    QTRY_VERIFY(dumperIsFree());

    QStringList lines;
    for (const QString &paragraph : paragraphs(document, before))
        if (!paragraph.trimmed().isEmpty())
            lines << paragraph;
    const QStringList run{"Starting update firmware , pelase wait...", "Start Update firmware.",
                          "Can not found device Driver.", ">Operation failure."};
    // Blank paragraphs are dropped; the two runs must print identical sequences, one after the
    // other, without mixing.
    QCOMPARE(lines, run + run);
}

void UpdatePageRunTest::aDumperThatStopsAnsweringIsNamedBeforeTheResult() {
    std::string why;
    // Skips rather than fails where the simulator cannot be mounted, giving the reason that
    // fuse_available returned.
    if (!sim::SimulatorMount::fuse_available(&why))
        QSKIP(why.c_str());
    sim::ModelConfig config;
    config.faults.unplug_after_commands = 1; // gone once it has taken read_serial
    sim::SimulatorMount dumper(config);
    const VisibleDrives visible({dumper.mount_point()});
    FirmwareUpdateTab tab;
    QTextDocument *document = consoleOf(&tab)->document();
    const int before = document->blockCount();

    QTest::mouseClick(updateButton(tab), Qt::LeftButton);
    QTRY_VERIFY(updateButton(tab)->isEnabled());

    // The line about the dumper no longer answering must come after the read error and before the
    // result line, followed by the rule.
    QVERIFY(isResultThenRule(document, before,
                             {"Starting update firmware , pelase wait...", "Start Update firmware.",
                              "Device: GEN_PCB02_FW306", "read serial number error.",
                              "The dumper stopped answering; check its cable and plug it in again.",
                              ">Operation failure."}));
}

QTEST_MAIN(UpdatePageRunTest)
#include "update_page_run_test.moc"
