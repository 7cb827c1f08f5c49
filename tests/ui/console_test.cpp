/*
 * Tests the Console log pane: its read-only look, how appendLine turns text into paragraphs or
 * rule markup into a rule, the jump to the newest line, copying without editing, and that image
 * markup in a line loads no file.
 */
#include "console.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

class ConsoleTest : public QObject {
    Q_OBJECT

  private slots:
    void looksLikeALogPane();
    void showsEachTextByItsFormat_data();
    void showsEachTextByItsFormat();
    void firstLineFillsTheEmptyView();
    void jumpsToTheEndAfterTheUserScrolledUp();
    void ignoresTypingButLetsTextBeCopied();
    void neverOpensAFileThatALineNames();
};

void ConsoleTest::looksLikeALogPane() {
    Console console;
    QCOMPARE(console.minimumWidth(), 400);
    QVERIFY(console.isReadOnly());
    // Base is checked in all three colour groups, so the blue stays when the pane loses focus or
    // is disabled, while text keeps the application's colour.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        QCOMPARE(console.palette().color(group, QPalette::Base), QColor(112, 146, 190, 255));
    QCOMPARE(console.palette().color(QPalette::Text),
             QApplication::palette().color(QPalette::Text));
    QCOMPARE(console.font().family(), QStringLiteral("Courier"));
    QCOMPARE(console.font().pointSize(), 9);
    QCOMPARE(console.font().weight(), int(QFont::Normal));
    QVERIFY(!console.font().italic());
}

void ConsoleTest::showsEachTextByItsFormat_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<bool>("rule");

    QTest::newRow("result line") << ">Success!" << QStringList{">Success!"} << false;
    QTest::newRow("rule markup") << "<hr><br>" << QStringList() << true;
    // A lone CRLF shows as two empty paragraphs, and a trailing one leaves an empty paragraph
    // after the text, so line breaks are kept rather than trimmed.
    QTest::newRow("line break alone") << "\r\n" << QStringList{"", ""} << false;
    QTest::newRow("trailing line break")
        << "Not all functions support all dumper device.\r\n"
        << QStringList{"Not all functions support all dumper device.", ""} << false;
    QTest::newRow("line feed inside")
        << "Reading data from ROM to file:\n/tmp/a.md"
        << QStringList{"Reading data from ROM to file:", "/tmp/a.md"} << false;
    // <info> is no HTML element, so the text must show as written rather than be dropped as an
    // unknown tag.
    QTest::newRow("angle brackets that are no element")
        << " 5.Click <info> again to retry." << QStringList{" 5.Click <info> again to retry."}
        << false;
}

void ConsoleTest::showsEachTextByItsFormat() {
    QFETCH(QString, text);
    QFETCH(QStringList, shown);
    QFETCH(bool, rule);

    Console console;
    console.appendLine(QStringLiteral("before"));
    // The line "before" goes first so that the tested text is never the first line; the 1 given to
    // paragraphs and hasRule starts them after it.
    console.appendLine(text);

    const QStringList added = paragraphs(console.document(), 1);
    QCOMPARE(hasRule(console.document(), 1), rule);
    // For a rule only the absence of '<' is checked: the markup must become a rule, not visible
    // text.
    if (rule)
        QVERIFY(!console.toPlainText().contains(QLatin1Char('<')));
    else
        QCOMPARE(added, shown);
}

void ConsoleTest::firstLineFillsTheEmptyView() {
    Console console;
    console.appendLine(QStringLiteral("first"));
    // With no starting paragraph every paragraph is compared, so the first line must take the
    // empty document's block rather than leave an empty paragraph before it.
    QCOMPARE(paragraphs(console.document()), QStringList{"first"});
}

void ConsoleTest::jumpsToTheEndAfterTheUserScrolledUp() {
    Console console;
    console.resize(400, 120);
    console.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console));
    for (int line = 0; line < 200; ++line)
        console.appendLine(QStringLiteral("line %1").arg(line));

    QScrollBar *bar = console.verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    // Scrolling to the top first shows that the next append brings the view back to the end even
    // after the user scrolled away.
    bar->setValue(0);
    console.appendLine(QStringLiteral("newest"));

    QVERIFY(bar->value() > 0);
    const QRect cursor = console.cursorRect();
    // The cursor rectangle lying inside the viewport shows the newest line is on screen, and no
    // selection means the cursor was moved, not extended.
    QVERIFY(console.viewport()->rect().contains(cursor));
    QCOMPARE(console.textCursor().block().text(), QStringLiteral("newest"));
    QVERIFY(!console.textCursor().hasSelection());
}

void ConsoleTest::ignoresTypingButLetsTextBeCopied() {
    Console console;
    console.appendLine(QStringLiteral("Start dump rom..."));
    console.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console));

    // Both the typed characters and the Backspace must leave the text unchanged.
    QTest::keyClicks(&console, QStringLiteral("typed"));
    QTest::keyClick(&console, Qt::Key_Backspace);
    QCOMPARE(console.toPlainText(), QStringLiteral("Start dump rom..."));

    console.selectAll();
    console.copy();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Start dump rom..."));
}

// A cartridge title such as "<img src=/dev/zero>" must not make the window read that file.
void ConsoleTest::neverOpensAFileThatALineNames() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString picture = folder.filePath(QStringLiteral("picture.png"));
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(picture));

    Console console;
    console.resize(400, 200);
    console.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console));
    console.appendLine(QStringLiteral("Title: <img src=\"%1\"> ROM").arg(picture));
    // The repaint makes the pane lay out and draw the line, which is when an image element would
    // load its source.
    console.viewport()->repaint();

    // Both the bare path and the file URL are looked up; a picture that had been loaded would have
    // the 4 by 4 size of the saved image.
    for (const QUrl &url : {QUrl(picture), QUrl::fromLocalFile(picture)}) {
        const QImage shown =
            console.document()->resource(QTextDocument::ImageResource, url).value<QImage>();
        QVERIFY(shown.size() != image.size());
    }
}

QTEST_MAIN(ConsoleTest)
#include "console_test.moc"
