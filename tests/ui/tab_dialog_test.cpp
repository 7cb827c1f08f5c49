/*
 * Tests the main window: its title carries the build date; its tab widget holds the MD, Update and
 * About pages in that order, checked by class name; it opens on the MD page, with the expected
 * first line in each console; and shrinking it leaves both consoles at least 400 pixels wide.
 */
#include "firmware_update_tab.h"
#include "main_tab.h"
#include "tab_about.h"
#include "tab_dialog.h"
#include "ui_test_support.h"

#include <QRegularExpression>
#include <QTabWidget>
#include <QtTest>

class TabDialogTest : public QObject {
    Q_OBJECT

  private slots:
    void titlesTheWindowWithTheBuildDate();
    void holdsThePagesInOrder_data();
    void holdsThePagesInOrder();
    void opensOnTheMdPageWithItsLines();
    void keepsTheConsolesAtLeast400Wide();
};

void TabDialogTest::titlesTheWindowWithTheBuildDate() {
    TabDialog dialog;
    const QString prefix = QStringLiteral("ZU Dezedu 3.0 build - ");
    QVERIFY(dialog.windowTitle().startsWith(prefix));

    // The compiler's date form: "Apr 12 2020", a single-digit day padded with a blank.
    const QString date = dialog.windowTitle().mid(prefix.size());
    // Matches a three-letter month, a day written as a blank or 1 to 3 followed by a digit, and a
    // four-digit year.
    const QRegularExpression form(
        QStringLiteral("^(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 1-3][0-9] [0-9]{4}$"));
    QVERIFY2(form.match(date).hasMatch(), qPrintable(date));
    // simplified collapses the padding blank so the "MMM d yyyy" parse also works for one-digit
    // days, and isValid rejects days the pattern allows but no month has, such as 39.
    QVERIFY(QLocale::c().toDate(date.simplified(), QStringLiteral("MMM d yyyy")).isValid());
}

void TabDialogTest::holdsThePagesInOrder_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QByteArray>("page");

    // Pages are identified by their meta-object class name, so the check needs no cast to each
    // page type.
    QTest::newRow("MD") << 0 << "MD" << QByteArray(MainTab::staticMetaObject.className());
    QTest::newRow("Update") << 1 << "Update"
                            << QByteArray(FirmwareUpdateTab::staticMetaObject.className());
    QTest::newRow("About") << 2 << "About" << QByteArray(TabAbout::staticMetaObject.className());
}

void TabDialogTest::holdsThePagesInOrder() {
    QFETCH(int, index);
    QFETCH(QString, label);
    QFETCH(QByteArray, page);

    TabDialog dialog;
    QTabWidget *tabs = dialog.findChild<QTabWidget *>();
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(index), label);
    QCOMPARE(QByteArray(tabs->widget(index)->metaObject()->className()), page);
}

void TabDialogTest::opensOnTheMdPageWithItsLines() {
    TabDialog dialog;
    QTabWidget *tabs = dialog.findChild<QTabWidget *>();
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(paragraphs(consoleOf(tabs->widget(0))->document()).first(),
             QStringLiteral("Pelko Driver Series for MD 3.0 started."));
    QCOMPARE(paragraphs(consoleOf(tabs->widget(1))->document()).first(),
             QStringLiteral("First turn off anti-virus software."));
}

void TabDialogTest::keepsTheConsolesAtLeast400Wide() {
    TabDialog dialog;
    dialog.setWindowFlags(Qt::Window);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Asks for far less room than the pages need; qWait(0) lets the resize and layout events run
    // before anything is measured.
    dialog.resize(100, 100);
    QTest::qWait(0);

    QTabWidget *tabs = dialog.findChild<QTabWidget *>();
    for (int index : {0, 1}) {
        tabs->setCurrentIndex(index);
        QVERIFY(consoleOf(tabs->widget(index))->width() >= 400);
    }
    // The window itself must also end up wider than 400, not only the consoles inside it.
    QVERIFY(dialog.width() > 400);
}

QTEST_MAIN(TabDialogTest)
#include "tab_dialog_test.moc"
