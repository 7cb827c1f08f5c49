/*
 * Checks the MD page from outside: the console text it starts with, each button's label and tool
 * tip, where the settings, buttons, console and progress bar sit, and how print_error,
 * setProgress, setEnabledButtons and info change them. Each test builds a fresh MainTab and finds
 * its children by type or by label through the ui_test_support helpers. Button state is read as
 * one six-entry vector, the five operation buttons in operationLabels order and then Cancel, so
 * idle and busy each describe the whole row. The write commands are also clicked, to check that
 * they only print a refusal and leave the buttons, the bar and the settings as they were.
 */
#include "main_tab.h"
#include "settings.h"
#include "ui_test_support.h"

#include <QProgressBar>
#include <QtTest>

namespace {

// This order sets the order of the first five entries in buttonStates and the top-to-bottom order
// that the layout test expects.
const QStringList operationLabels{"Info", "Dump", "FLASH", "Read RAM", "Write RAM"};

// The enabled state of the five operation buttons and then of Cancel.
QVector<bool> buttonStates(MainTab &tab) {
    QVector<bool> states;
    for (const QString &label : operationLabels)
        states << buttonLabelled(&tab, label)->isEnabled();
    states << buttonLabelled(&tab, QStringLiteral("Cancel"))->isEnabled();
    return states;
}

// When idle, every operation is enabled and Cancel is disabled; busy is the exact opposite, so the
// two vectors differ in every entry.
const QVector<bool> idle{true, true, true, true, true, false};
const QVector<bool> busy{false, false, false, false, false, true};

} // namespace

class MainTabTest : public QObject {
    Q_OBJECT

  private slots:
    void startsIdleWithItsStartUpLines();
    void labelsEachOperation_data();
    void labelsEachOperation();
    void laysOutSettingsButtonsConsoleAndBar();
    void reportsTheEndOfAnOperation_data();
    void reportsTheEndOfAnOperation();
    void showsProgress();
    void switchesTheButtonState_data();
    void switchesTheButtonState();
    void appendsInfoUnchanged();
    void refusesTheWriteCommands_data();
    void refusesTheWriteCommands();
};

void MainTabTest::startsIdleWithItsStartUpLines() {
    MainTab tab;
    // The three empty strings are blank paragraphs after the two start-up lines; the whole
    // document is compared, so any extra or missing line fails.
    QCOMPARE(paragraphs(consoleOf(&tab)->document()),
             (QStringList{"Pelko Driver Series for MD 3.0 started.",
                          "Not all functions support all dumper device.", "", "", ""}));
    // A range of 0..1 with value 0 is the bar's resting state, the same state print_error brings
    // it back to.
    QProgressBar *bar = tab.findChild<QProgressBar *>();
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 1);
    QCOMPARE(bar->value(), 0);
    QVERIFY(bar->isTextVisible());
    QCOMPARE(buttonStates(tab), idle);
}

void MainTabTest::labelsEachOperation_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("toolTip");

    QTest::newRow("Info") << "Info"
                          << "Show cartridge information!";
    QTest::newRow("Dump") << "Dump"
                          << "Dump ROM from cartridge!";
    QTest::newRow("FLASH") << "FLASH"
                           << "Flash ROM to a writeable cartridge!";
    QTest::newRow("Read RAM") << "Read RAM"
                              << "Read SRAM from cartridge!";
    QTest::newRow("Write RAM") << "Write RAM"
                               << "Write SRAM to cartridge!";
    QTest::newRow("Cancel") << "Cancel"
                            << "";
}

void MainTabTest::labelsEachOperation() {
    QFETCH(QString, label);
    QFETCH(QString, toolTip);

    // The Cancel row expects an empty tool tip, so giving Cancel a tool tip fails this test.
    MainTab tab;
    QPushButton *button = buttonLabelled(&tab, label);
    QVERIFY(button);
    QCOMPARE(button->toolTip(), toolTip);
}

void MainTabTest::laysOutSettingsButtonsConsoleAndBar() {
    MainTab tab;
    // Positions are only settled once the page is shown and exposed, so the geometry below is read
    // after that.
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));

    // Maps each widget's top-left corner into the tab's coordinates, so widgets from different
    // nested layouts can be compared.
    auto place = [&tab](QWidget *widget) {
        return QRect(widget->mapTo(&tab, QPoint(0, 0)), widget->size());
    };
    const QRect settings = place(tab.findChild<Settings *>());
    const QRect console = place(consoleOf(&tab));
    const QRect bar = place(tab.findChild<QProgressBar *>());
    const QRect cancel = place(buttonLabelled(&tab, QStringLiteral("Cancel")));

    // above starts at the top of the settings box and then becomes each button's bottom, so the
    // buttons must stack downward in operationLabels order, each to the right of the settings box
    // and above the console.
    int above = settings.top();
    for (const QString &label : operationLabels) {
        const QRect button = place(buttonLabelled(&tab, label));
        QVERIFY2(button.left() >= settings.right(), qPrintable(label));
        QVERIFY2(button.top() >= above, qPrintable(label));
        QVERIFY2(button.bottom() < console.top(), qPrintable(label));
        above = button.bottom();
    }
    // The settings box is above the console, the console is above the bar, and the bar is left of
    // Cancel.
    QVERIFY(settings.bottom() < console.top());
    QVERIFY(console.bottom() < bar.top());
    QVERIFY(bar.right() < cancel.left());
    QVERIFY(console.width() >= 400);
}

void MainTabTest::reportsTheEndOfAnOperation_data() {
    QTest::addColumn<int>("err");
    QTest::addColumn<QStringList>("result");

    // err 0 prints the failure line and 1 prints the success line; 2 and -1 print no result line,
    // but they still add the rule and reset the page.
    QTest::newRow("failure") << 0 << QStringList{">Operation failure."};
    QTest::newRow("success") << 1 << QStringList{">Success!"};
    QTest::newRow("no result line") << 2 << QStringList();
    QTest::newRow("negative") << -1 << QStringList();
}

void MainTabTest::reportsTheEndOfAnOperation() {
    QFETCH(int, err);
    QFETCH(QStringList, result);

    MainTab tab;
    // Starts from the busy state with the bar at 3 of 4, so the checks after print_error show that
    // it resets both the bar and the buttons.
    tab.setEnabledButtons(false);
    tab.setProgress(3, 4);
    QTextDocument *document = consoleOf(&tab)->document();
    const int before = document->blockCount();

    tab.print_error(err);

    // The rule follows the result line and is the last thing shown.
    QVERIFY(isResultThenRule(document, before, result));
    QProgressBar *bar = tab.findChild<QProgressBar *>();
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 1);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(buttonStates(tab), idle);
}

void MainTabTest::showsProgress() {
    MainTab tab;
    tab.setProgress(3, 4);
    QProgressBar *bar = tab.findChild<QProgressBar *>();
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 4);
    QCOMPARE(bar->value(), 3);
    // 3 of a range 0..4 is shown as 75% by the bar's default percent text.
    QCOMPARE(bar->text(), QStringLiteral("75%"));

    // After print_error the range is back to 0..1 at value 0, so the text reads 0%.
    tab.print_error(1);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(bar->text(), QStringLiteral("0%"));
}

void MainTabTest::switchesTheButtonState_data() {
    QTest::addColumn<bool>("stan");
    QTest::addColumn<QVector<bool>>("states");

    QTest::newRow("busy") << false << busy;
    QTest::newRow("idle") << true << idle;
}

void MainTabTest::switchesTheButtonState() {
    QFETCH(bool, stan);
    QFETCH(QVector<bool>, states);

    MainTab tab;
    // Setting the opposite state first makes each row a real switch rather than a repeat of the
    // start state; stan true ends idle and false ends busy.
    tab.setEnabledButtons(!stan);
    tab.setEnabledButtons(stan);
    QCOMPARE(buttonStates(tab), states);
}

void MainTabTest::appendsInfoUnchanged() {
    MainTab tab;
    QTextDocument *document = consoleOf(&tab)->document();
    const int before = document->blockCount();
    // The second call passes markup, which must become a horizontal-rule paragraph after the first
    // line rather than text showing the tags.
    tab.info(QStringLiteral("Device firmware: P-DRIVER 3.0 MD"));
    tab.info(QStringLiteral("<hr><br>"));
    QCOMPARE(paragraphs(document, before).first(),
             QStringLiteral("Device firmware: P-DRIVER 3.0 MD"));
    QVERIFY(hasRule(document, before + 1));
}

void MainTabTest::refusesTheWriteCommands_data() {
    QTest::addColumn<QString>("label");

    QTest::newRow("FLASH") << "FLASH";
    QTest::newRow("Write RAM") << "Write RAM";
}

void MainTabTest::refusesTheWriteCommands() {
    QFETCH(QString, label);

    MainTab tab;
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    // A bar at 1 of 2 and a 16 Mbit ROM size (2097152 bytes) are set first, so a refused command
    // that reset the bar or changed the settings would show.
    tab.setProgress(1, 2);
    Settings *settings = tab.findChild<Settings *>();
    settings->selectRomSize(2097152);
    QTextDocument *document = consoleOf(&tab)->document();
    const QStringList before = paragraphs(document);

    QTest::mouseClick(buttonLabelled(&tab, label), Qt::LeftButton);

    // Exactly one line is appended, with no rule anywhere; the buttons stay idle, the bar stays at
    // 1 and the ROM size is kept.
    QCOMPARE(paragraphs(document), before + QStringList{"Not enabled in this client"});
    QVERIFY(!hasRule(document));
    QCOMPARE(buttonStates(tab), idle);
    QCOMPARE(tab.findChild<QProgressBar *>()->value(), 1);
    QCOMPARE(settings->getRomSize(), 2097152);
}

QTEST_MAIN(MainTabTest)
#include "main_tab_test.moc"
