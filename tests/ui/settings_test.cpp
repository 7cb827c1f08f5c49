/*
 * Tests the Settings panel: four combo boxes for mapper type, ROM size, RAM type and RAM size,
 * plus two check boxes, all read back through its getters. The tests pick the combo boxes by
 * findChildren index, so indices 0 to 3 must follow the MMC TYPE, ROM SIZE, RAM TYPE, RAM SIZE
 * order that valuesOf and the data tables assume. choose acts like a user pick, and the getters
 * must follow it. The select methods preset a value from outside: they must move the box without
 * emitting activated, and must keep the earlier choice when no row fits. The setItem slots are
 * also called by name with out-of-range rows, to check that such rows are ignored.
 */
#include "settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QtTest>

namespace {

// The getters' values in the order MMC type, ROM size, RAM type, RAM size.
using Values = QVector<int>;

Values valuesOf(Settings &panel) {
    return {panel.getMMCType(), panel.getRomSize(), panel.getSAVType(), panel.getSAVSize()};
}

// Relies on findChildren returning the boxes in creation order, which the expected lists take to
// be MMC, ROM, RAM type, RAM size.
QStringList shownOf(Settings &panel) {
    QStringList shown;
    for (QComboBox *box : panel.findChildren<QComboBox *>())
        shown << box->currentText();
    return shown;
}

// Chooses a row the way the user does: the combo box moves and then reports `activated`.
void choose(Settings &panel, int list, int row) {
    QComboBox *box = panel.findChildren<QComboBox *>().at(list);
    // setCurrentIndex emits currentIndexChanged but never activated, so the explicit emit supplies
    // the signal that a real click would also send.
    box->setCurrentIndex(row);
    emit box->activated(row);
}

// ROM size 131072 bytes is 1 Mbit (131072 × 8 = 1048576 bits) and RAM size 16384 is 16 K, the
// first rows of their lists; MMC type and RAM type start at row 0.
const Values startValues{0, 131072, 0, 16384};

} // namespace

class SettingsTest : public QObject {
    Q_OBJECT

  private slots:
    void startsFromTheFirstRows();
    void listsEveryRow_data();
    void listsEveryRow();
    void storesTheUsersChoice_data();
    void storesTheUsersChoice();
    void followsTheCheckBox();
    void readTwiceStartsOffAndIsAChoiceOfItsOwn();
    void preselects_data();
    void preselects();
    void ignoresARowOutsideTheList_data();
    void ignoresARowOutsideTheList();
};

void SettingsTest::startsFromTheFirstRows() {
    Settings panel;
    QCOMPARE(panel.title(), QStringLiteral("Settings"));
    QCOMPARE(valuesOf(panel), startValues);
    QCOMPARE(panel.getCheckType(), false);
    QCOMPARE(shownOf(panel), (QStringList{"NORMAL", "1 Mbit", "SRAM", "16 K"}));

    // The labels are also expected in creation order, one for each combo box.
    QStringList labels;
    for (QLabel *label : panel.findChildren<QLabel *>())
        labels << label->text();
    QCOMPARE(labels, (QStringList{"MMC TYPE:", "ROM SIZE:", "RAM TYPE:", "RAM SIZE:"}));
    QCOMPARE(panel.findChild<QCheckBox *>()->text(),
             QStringLiteral("Verify the data after writing"));
    QVERIFY(!panel.findChild<QCheckBox *>()->isChecked());
}

void SettingsTest::listsEveryRow_data() {
    QTest::addColumn<int>("list");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("MMC TYPE") << 0 << QStringList{"NORMAL", "SSF2", "HOMEBREW"};
    // There are fourteen ROM rows, so row 13 is the last one and row 14, used further down, is
    // past the end.
    QTest::newRow("ROM SIZE") << 1
                              << QStringList{"1 Mbit",  "2 Mbit",  "3 Mbit",  "4 Mbit",  "5 Mbit",
                                             "6 Mbit",  "8 Mbit",  "10 Mbit", "12 Mbit", "16 Mbit",
                                             "20 Mbit", "24 Mbit", "32 Mbit", "40 Mbit"};
    QTest::newRow("RAM TYPE") << 2 << QStringList{"SRAM", "EEP"};
    QTest::newRow("RAM SIZE") << 3 << QStringList{"16 K", "32 K", "64 K", "128 K"};
}

void SettingsTest::listsEveryRow() {
    QFETCH(int, list);
    QFETCH(QStringList, rows);

    Settings panel;
    QComboBox *box = panel.findChildren<QComboBox *>().at(list);
    QStringList shown;
    for (int row = 0; row < box->count(); ++row)
        shown << box->itemText(row);
    QCOMPARE(shown, rows);
}

void SettingsTest::storesTheUsersChoice_data() {
    QTest::addColumn<int>("list");
    QTest::addColumn<int>("row");
    QTest::addColumn<Values>("values");

    // ROM values are in bytes at 131072 per Mbit: row 2 (3 Mbit) is 393216, row 6 (8 Mbit) is
    // 1048576 and row 13 (40 Mbit) is 5242880; RAM row 2 (64 K) is 65536.
    QTest::newRow("SSF2") << 0 << 1 << Values{1, 131072, 0, 16384};
    QTest::newRow("HOMEBREW") << 0 << 2 << Values{2, 131072, 0, 16384};
    QTest::newRow("3 Mbit") << 1 << 2 << Values{0, 393216, 0, 16384};
    QTest::newRow("8 Mbit") << 1 << 6 << Values{0, 1048576, 0, 16384};
    QTest::newRow("40 Mbit") << 1 << 13 << Values{0, 5242880, 0, 16384};
    QTest::newRow("EEP") << 2 << 1 << Values{0, 131072, 1, 16384};
    QTest::newRow("64 K") << 3 << 2 << Values{0, 131072, 0, 65536};
    QTest::newRow("128 K") << 3 << 3 << Values{0, 131072, 0, 131072};
    // Choosing the row already shown still emits activated, and every value must stay at its
    // start.
    QTest::newRow("the row already shown") << 1 << 0 << startValues;
}

void SettingsTest::storesTheUsersChoice() {
    QFETCH(int, list);
    QFETCH(int, row);
    QFETCH(Values, values);

    Settings panel;
    choose(panel, list, row);
    QCOMPARE(valuesOf(panel), values);
    QCOMPARE(panel.getCheckType(), false);
}

void SettingsTest::followsTheCheckBox() {
    Settings panel;
    QCheckBox *box = panel.findChild<QCheckBox *>();
    box->setChecked(true);
    QCOMPARE(panel.getCheckType(), true);
    box->setChecked(false);
    QCOMPARE(panel.getCheckType(), false);
    // A partly checked box counts as unchecked for getCheckType, and no check-box change touches
    // the combo values.
    box->setTristate(true);
    box->setCheckState(Qt::PartiallyChecked);
    QCOMPARE(panel.getCheckType(), false);
    QCOMPARE(valuesOf(panel), startValues);
}

// "Read twice" sits below the verify check box; the two check boxes do not touch each other.
void SettingsTest::readTwiceStartsOffAndIsAChoiceOfItsOwn() {
    Settings panel;
    const QList<QCheckBox *> boxes = panel.findChildren<QCheckBox *>();
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes[1]->text(), QStringLiteral("Read twice"));
    QVERIFY(!boxes[1]->isChecked());
    QCOMPARE(panel.getReadTwice(), false);
    // activate makes the layout set the child geometries without the panel being shown, so the
    // positions compared below are real.
    panel.layout()->activate();
    // Same left edge, with a top below the first box's bottom: the second box sits under the first
    // in one column.
    QCOMPARE(boxes[1]->geometry().left(), boxes[0]->geometry().left());
    QVERIFY(boxes[1]->geometry().top() > boxes[0]->geometry().bottom());

    boxes[1]->setChecked(true);
    QCOMPARE(panel.getReadTwice(), true);
    QCOMPARE(panel.getCheckType(), false);
    boxes[0]->setChecked(true);
    boxes[1]->setChecked(false);
    QCOMPARE(panel.getReadTwice(), false);
    QCOMPARE(panel.getCheckType(), true);
    QCOMPARE(valuesOf(panel), startValues);
}

void SettingsTest::preselects_data() {
    QTest::addColumn<int>("list"); // the combo box: 0 MMC TYPE, 1 ROM SIZE, 3 RAM SIZE
    QTest::addColumn<int>("value");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<Values>("values");

    // Before each preselection the user has chosen HOMEBREW and 4 Mbit (and 32 K before a RAM
    // SIZE one), so a value with no row must leave that choice in place rather than fall back
    // to the first row.
    QTest::newRow("24 Mbit") << 1 << 3145728 << QStringList{"HOMEBREW", "24 Mbit", "SRAM", "16 K"}
                             << Values{2, 3145728, 0, 16384};
    QTest::newRow("40 Mbit") << 1 << 5242880 << QStringList{"HOMEBREW", "40 Mbit", "SRAM", "16 K"}
                             << Values{2, 5242880, 0, 16384};
    QTest::newRow("1 Mbit") << 1 << 131072 << QStringList{"HOMEBREW", "1 Mbit", "SRAM", "16 K"}
                            << Values{2, 131072, 0, 16384};
    // 3000000 matches no row, so the box stays on 4 Mbit and getRomSize keeps 524288 (4 × 131072).
    QTest::newRow("size with no row")
        << 1 << 3000000 << QStringList{"HOMEBREW", "4 Mbit", "SRAM", "16 K"}
        << Values{2, 524288, 0, 16384};
    // 8388608 bytes is 64 Mbit, beyond the last row of 40 Mbit.
    QTest::newRow("64 Mbit has no row")
        << 1 << 8388608 << QStringList{"HOMEBREW", "4 Mbit", "SRAM", "16 K"}
        << Values{2, 524288, 0, 16384};
    QTest::newRow("SSF2") << 0 << 1 << QStringList{"SSF2", "4 Mbit", "SRAM", "16 K"}
                          << Values{1, 524288, 0, 16384};
    QTest::newRow("NORMAL") << 0 << 0 << QStringList{"NORMAL", "4 Mbit", "SRAM", "16 K"}
                            << Values{0, 524288, 0, 16384};
    // Mapper 5 is past the three rows, so HOMEBREW (2) stays.
    QTest::newRow("mapper with no row")
        << 0 << 5 << QStringList{"HOMEBREW", "4 Mbit", "SRAM", "16 K"}
        << Values{2, 524288, 0, 16384};
    QTest::newRow("64 K") << 3 << 65536 << QStringList{"HOMEBREW", "4 Mbit", "SRAM", "64 K"}
                          << Values{2, 524288, 0, 65536};
    QTest::newRow("16 K") << 3 << 16384 << QStringList{"HOMEBREW", "4 Mbit", "SRAM", "16 K"}
                          << Values{2, 524288, 0, 16384};
    // 8192 has no row, so the earlier 32 K choice stays and getSAVSize reports 32768.
    QTest::newRow("save size with no row")
        << 3 << 8192 << QStringList{"HOMEBREW", "4 Mbit", "SRAM", "32 K"}
        << Values{2, 524288, 0, 32768};
}

void SettingsTest::preselects() {
    QFETCH(int, list);
    QFETCH(int, value);
    QFETCH(QStringList, shown);
    QFETCH(Values, values);

    Settings panel;
    // Sets HOMEBREW and 4 Mbit, the choice the data rows start from; RAM SIZE rows also pick 32 K
    // first, so that preselecting 16 K or 64 K is a real change.
    choose(panel, 0, 2);
    choose(panel, 1, 3);
    if (list == 3)
        choose(panel, 3, 1);
    // The spy watches only the box being preselected; a count of zero shows the preselection was
    // not reported as a user choice.
    QSignalSpy activated(panel.findChildren<QComboBox *>().at(list),
                         QOverload<int>::of(&QComboBox::activated));

    // Any list other than 0 or 1 goes to selectSAVSize; the data uses only 3 there, so RAM TYPE
    // has no preselection case.
    if (list == 0)
        panel.selectMMCType(value);
    else if (list == 1)
        panel.selectRomSize(value);
    else
        panel.selectSAVSize(value);

    QCOMPARE(shownOf(panel), shown);
    QCOMPARE(valuesOf(panel), values);
    QCOMPARE(activated.count(), 0);
}

void SettingsTest::ignoresARowOutsideTheList_data() {
    QTest::addColumn<QByteArray>("slot");
    QTest::addColumn<int>("row");

    // Each past-the-end index equals that list's row count (3 mapper rows, 14 ROM rows, 4 RAM size
    // rows); RAM TYPE is tried with -1 instead.
    QTest::newRow("MMC TYPE past the end") << QByteArray("setItem0") << 3;
    QTest::newRow("ROM SIZE past the end") << QByteArray("setItem1") << 14;
    QTest::newRow("RAM TYPE negative") << QByteArray("setItem2") << -1;
    QTest::newRow("RAM SIZE past the end") << QByteArray("setItem3") << 4;
}

// The slots are reachable by name through the meta-object, where no combo box vouches for the row.
void SettingsTest::ignoresARowOutsideTheList() {
    QFETCH(QByteArray, slot);
    QFETCH(int, row);

    Settings panel;
    // invokeMethod returns false when no slot of that name takes an int, so this QVERIFY also
    // checks that the slot exists.
    QVERIFY(QMetaObject::invokeMethod(&panel, slot.constData(), Q_ARG(int, row)));
    QCOMPARE(valuesOf(panel), startValues);
}

QTEST_MAIN(SettingsTest)
#include "settings_test.moc"
