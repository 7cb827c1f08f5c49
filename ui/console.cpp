#include "console.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPalette>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// The console's lines carry text from outside: cartridge header titles, database game names, the
// dumper's label. A line that looks like markup is shown as rich text, and a plain QTextDocument
// would then open any local file such a line names as an image (a FIFO or /dev/zero hangs the
// window). The console shows text only, so it loads nothing: an image gets an empty stand-in,
// since Qt's image handler reads the named file itself when the document gives it none.
class TextOnlyDocument : public QTextDocument {
  public:
    using QTextDocument::QTextDocument;

  protected:
    QVariant loadResource(int type, const QUrl &) override {
        if (type != QTextDocument::ImageResource)
            return QVariant();
        QImage nothing(1, 1, QImage::Format_ARGB32);
        nothing.fill(Qt::transparent);
        return nothing;
    }
};

} // namespace

Console::Console(QWidget *parent) : QTextEdit(parent) {
    setDocument(new TextOnlyDocument(this));
    setMinimumWidth(400);
    setReadOnly(true);

    QPalette palette = QApplication::palette();
    palette.setBrush(QPalette::All, QPalette::Base, QBrush(QColor(112, 146, 190)));
    setPalette(palette);

    QFont font(QStringLiteral("Courier"));
    font.setPointSize(9);
    setFont(font);
}

void Console::appendLine(const QString &text) {
    append(text);
    // Moving the cursor to the end also scrolls there, whatever the user did with the scroll bar.
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End, QTextCursor::MoveAnchor);
    setTextCursor(cursor);
}
