#include "console.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QTextCursor>

Console::Console(QWidget *parent) : QTextEdit(parent) {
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
