/*
 * Tests FirmwareUpdateTab only through its child widgets and public calls. A new tab shows two
 * instruction lines, an empty bar with range 0..1 and one enabled "Update Firmware" button. The
 * button sits above the console, and the console sits above the bar. print_error(err) ends an
 * update: it prints a result line or none, then a rule, resets the bar to 0 of 1 and enables the
 * button again. setProgress sets the bar's value and maximum, and setEnabledButtons must be
 * callable by name through Qt's meta-object system.
 */
#include "firmware_update_tab.h"
#include "ui_test_support.h"

#include <QProgressBar>
#include <QtTest>

namespace {

// Finds the button by its visible label, so renaming the label breaks every test here; the tab has
// exactly one button, as checked below.
QPushButton *updateButton(FirmwareUpdateTab &tab) {
    return buttonLabelled(&tab, QStringLiteral("Update Firmware"));
}

} // namespace

class FirmwareUpdateTabTest : public QObject {
    Q_OBJECT

  private slots:
    void startsIdleWithItsInstructions();
    void laysOutButtonConsoleAndBar();
    void reportsTheEndOfAnUpdate_data();
    void reportsTheEndOfAnUpdate();
    void showsProgress();
    void switchesTheButtonThroughTheMetaObject_data();
    void switchesTheButtonThroughTheMetaObject();
};

void FirmwareUpdateTabTest::startsIdleWithItsInstructions() {
    FirmwareUpdateTab tab;
    // The two empty strings are empty paragraphs that follow the second instruction, and the
    // comparison counts them too.
    QCOMPARE(paragraphs(consoleOf(&tab)->document()),
             (QStringList{"First turn off anti-virus software.",
                          "Next press \"Update Firmware\" to update firmware.", "", ""}));
    // A 0..1 range with value 0 shows an empty bar, whereas a 0..0 range would put QProgressBar
    // into its busy indicator.
    QProgressBar *bar = tab.findChild<QProgressBar *>();
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 1);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(tab.findChildren<QPushButton *>().size(), 1);
    QVERIFY(updateButton(tab)->isEnabled());
}

void FirmwareUpdateTabTest::laysOutButtonConsoleAndBar() {
    FirmwareUpdateTab tab;
    tab.show();
    // Child geometry is final only once the window has been shown and laid out, so positions are
    // read after exposure.
    QVERIFY(QTest::qWaitForWindowExposed(&tab));

    // Maps each widget's top-left corner into the tab's coordinates, so rectangles from nested
    // layouts can be compared.
    auto place = [&tab](QWidget *widget) {
        return QRect(widget->mapTo(&tab, QPoint(0, 0)), widget->size());
    };
    const QRect button = place(updateButton(tab));
    const QRect console = place(consoleOf(&tab));
    const QRect bar = place(tab.findChild<QProgressBar *>());
    // The strict comparisons require the three widgets to be stacked in this order without
    // overlapping.
    QVERIFY(button.bottom() < console.top());
    QVERIFY(console.bottom() < bar.top());
    QVERIFY(console.width() >= 400);
}

// err 0 prints the failure line and 1 the success line, while 2 prints no result line and only the
// rule.
void FirmwareUpdateTabTest::reportsTheEndOfAnUpdate_data() {
    QTest::addColumn<int>("err");
    QTest::addColumn<QStringList>("result");

    QTest::newRow("failure") << 0 << QStringList{">Operation failure."};
    QTest::newRow("success") << 1 << QStringList{">Success!"};
    QTest::newRow("no result line") << 2 << QStringList();
}

void FirmwareUpdateTabTest::reportsTheEndOfAnUpdate() {
    QFETCH(int, err);
    QFETCH(QStringList, result);

    FirmwareUpdateTab tab;
    // Puts the tab into a mid-update state, with the button disabled and the bar at 13 of 25, so
    // the test can see print_error restore both.
    updateButton(tab)->setEnabled(false);
    tab.setProgress(13, 25);
    QTextDocument *document = consoleOf(&tab)->document();
    const int before = document->blockCount();

    tab.print_error(err);

    QVERIFY(isResultThenRule(document, before, result));
    QProgressBar *bar = tab.findChild<QProgressBar *>();
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 1);
    QCOMPARE(bar->value(), 0);
    QVERIFY(updateButton(tab)->isEnabled());
}

void FirmwareUpdateTabTest::showsProgress() {
    FirmwareUpdateTab tab;
    tab.setProgress(13, 25);
    QProgressBar *bar = tab.findChild<QProgressBar *>();
    QCOMPARE(bar->maximum(), 25);
    QCOMPARE(bar->value(), 13);
    // QProgressBar's default "%p%" text is (13 - 0) * 100 / 25 = 52.
    QCOMPARE(bar->text(), QStringLiteral("52%"));

    tab.print_error(0);
    // print_error has reset the range to 0..1 with value 0, so the text drops to "0%".
    QCOMPARE(bar->text(), QStringLiteral("0%"));
}

void FirmwareUpdateTabTest::switchesTheButtonThroughTheMetaObject_data() {
    QTest::addColumn<bool>("stan");

    QTest::newRow("disable") << false;
    QTest::newRow("enable") << true;
}

void FirmwareUpdateTabTest::switchesTheButtonThroughTheMetaObject() {
    QFETCH(bool, stan);

    FirmwareUpdateTab tab;
    // The button starts in the opposite state, so the call has to change it.
    updateButton(tab)->setEnabled(!stan);
    // invokeMethod returns false unless setEnabledButtons(bool) is a slot or Q_INVOKABLE, which is
    // the point of this test.
    QVERIFY(QMetaObject::invokeMethod(&tab, "setEnabledButtons", Q_ARG(bool, stan)));
    QCOMPARE(updateButton(tab)->isEnabled(), stan);
}

QTEST_MAIN(FirmwareUpdateTabTest)
#include "firmware_update_tab_test.moc"
