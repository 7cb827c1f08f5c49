// The read-only log pane of the operation pages: one appendLine call per line.
#pragma once

#include <QTextEdit>

class Console : public QTextEdit {
  public:
    explicit Console(QWidget *parent = nullptr);

    // Markup is shown as rich text, anything else as plain text; the end is always brought into
    // view, also when the user had scrolled up.
    void appendLine(const QString &text);
};
