/*
 * Tests the About page: one titled group box with six labels in a fixed layout order, their text
 * and text format, and that in the web and email labels only the link text opens anything. For
 * each test, init points the http, https and mailto handlers of QDesktopServices at openUrl and
 * cleanup removes them, so clicks are recorded in opened instead of starting a browser or mail
 * program. The expected web and support addresses and the maker's notice come from
 * build_settings.h macros, so the tests follow whatever values the build sets.
 */
#include "build_settings.h"
#include "tab_about.h"

#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QTextDocument>
#include <QtTest>

namespace {

// Reads labels in layout order rather than findChildren order; any layout item that is not a label
// keeps its place as a null entry, so positions do not shift.
QList<QLabel *> labelsInOrder(TabAbout &page) {
    QList<QLabel *> labels;
    QLayout *layout = page.findChild<QGroupBox *>()->layout();
    for (int item = 0; item < layout->count(); ++item)
        labels << qobject_cast<QLabel *>(layout->itemAt(item)->widget());
    return labels;
}

const QString web = QStringLiteral(ZU_WEB_ADDRESS);
const QString support = QStringLiteral(ZU_SUPPORT_ADDRESS);

} // namespace

class TabAboutTest : public QObject {
    Q_OBJECT

  public slots:
    // Stands in for the system's browser and mail program.
    void openUrl(const QUrl &url) { opened << url; }

  private slots:
    void init();
    void cleanup();
    void holdsOneTitledGroup();
    void creditsBothLibraries();
    void showsTheMakersNoticeOnTwoLines();
    void showsItsLabelsInOrder_data();
    void showsItsLabelsInOrder();
    void opensOnlyTheLinks_data();
    void opensOnlyTheLinks();

  private:
    QList<QUrl> opened;
};

void TabAboutTest::init() {
    // opened is cleared so that each test sees only its own clicks.
    opened.clear();
    for (const char *scheme : {"http", "https", "mailto"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "openUrl");
}

void TabAboutTest::cleanup() {
    for (const char *scheme : {"http", "https", "mailto"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void TabAboutTest::holdsOneTitledGroup() {
    TabAbout page;
    QCOMPARE(page.layout()->count(), 1);
    QGroupBox *group = qobject_cast<QGroupBox *>(page.layout()->itemAt(0)->widget());
    QVERIFY(group);
    QCOMPARE(group->title(), QStringLiteral("Pelko Cartridge Driver/Dumper"));
    QCOMPARE(labelsInOrder(page).size(), 6);
}

void TabAboutTest::creditsBothLibraries() {
    TabAbout page;
    QLabel *credits = labelsInOrder(page).at(0);
    QCOMPARE(credits->textFormat(), Qt::PlainText);
    // Entries are split by a blank line; each one must have a title line and one detail line
    // indented by exactly two spaces.
    const QStringList entries = credits->text().split(QStringLiteral("\n\n"));
    QCOMPARE(entries.size(), 2);
    QVERIFY(entries[0].startsWith(QStringLiteral("* Squirrel 3.1 stable")));
    QVERIFY(entries[1].startsWith(QStringLiteral("* Qt 5.7")));
    for (const QString &entry : entries) {
        const QStringList lines = entry.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[1].startsWith(QStringLiteral("  ")));
        QVERIFY(!lines[1].startsWith(QStringLiteral("   ")));
    }
}

void TabAboutTest::showsTheMakersNoticeOnTwoLines() {
    TabAbout page;
    // Position 2 is the maker's notice, whose text must hold exactly one line break.
    QCOMPARE(labelsInOrder(page).at(2)->text().split(QLatin1Char('\n')).size(), 2);
}

void TabAboutTest::showsItsLabelsInOrder_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("rich");

    QTest::newRow("product") << 1 << "MD Cartridge Dumper" << false;
    QTest::newRow("maker") << 2 << QString::fromUtf8(ZU_MAKER_NOTICE) << false;
    QTest::newRow("web site") << 3 << "Web site: " + web << true;
    QTest::newRow("email") << 4 << "Email: " + support << true;
    QTest::newRow("description")
        << 5
        << "This program and device, called set, enables to:\n"
           "- make game backups from owned cartridges and play them on PC,\n"
           "- transfer game saves between cartridge and PC,\n"
           "- test written by yourself games directly on console \n"
           "  (rewritable cartridge required).\n"
        << false;
}

void TabAboutTest::showsItsLabelsInOrder() {
    QFETCH(int, position);
    QFETCH(QString, shown);
    QFETCH(bool, rich);

    TabAbout page;
    QLabel *label = labelsInOrder(page).at(position);
    QCOMPARE(label->textFormat(), rich ? Qt::RichText : Qt::PlainText);
    // Rich labels are compared by their rendered plain text, so the link markup around the address
    // is not part of the comparison.
    if (rich) {
        QTextDocument document;
        document.setHtml(label->text());
        QCOMPARE(document.toPlainText(), shown);
    } else {
        QCOMPARE(label->text(), shown);
    }
    QVERIFY(!label->wordWrap());
}

void TabAboutTest::opensOnlyTheLinks_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QUrl>("target");

    QTest::newRow("web site") << 3 << "Web site: " << web << QUrl(web);
    QTest::newRow("email") << 4 << "Email: " << support << QUrl("mailto:" + support);
}

void TabAboutTest::opensOnlyTheLinks() {
    QFETCH(int, position);
    QFETCH(QString, prefix);
    QFETCH(QString, address);
    QFETCH(QUrl, target);

    TabAbout page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QLabel *label = labelsInOrder(page).at(position);
    QVERIFY(label->openExternalLinks());

    // Click points are measured with the label's own font, so they land on the intended characters
    // whatever font the platform uses.
    const QFontMetrics metrics(label->font());
    const int middle = label->contentsRect().center().y();
    // The x of the prefix's first two characters falls inside the plain prefix, before the link,
    // so no URL may open.
    QTest::mouseClick(label, Qt::LeftButton, {},
                      QPoint(metrics.horizontalAdvance(prefix.left(2)), middle));
    QVERIFY(opened.isEmpty());

    // Aims at the middle of the address: the prefix width plus half the address width.
    const int onLink = metrics.horizontalAdvance(prefix) + metrics.horizontalAdvance(address) / 2;
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(onLink, middle));
    // Exactly one URL is opened; for the email label it carries the mailto scheme.
    QCOMPARE(opened, QList<QUrl>{target});
}

QTEST_MAIN(TabAboutTest)
#include "tab_about_test.moc"
