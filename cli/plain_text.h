// Console texts as a terminal shows them: the console's rule becomes a line of dashes, and the
// few texts that the console would show as rich text lose their markup.
#pragma once

#include <QString>
#include <QStringList>

// Titles, labels, game names and mount points come from outside: a control character in them
// must not reach the terminal, where an escape sequence would act instead of showing. Each
// becomes '?', except line breaks and tabs.
QString without_controls(QString text);

// The line that stands for the console's horizontal rule.
QString plain_rule();

// The lines of one console text: rich text made plain, carriage returns dropped, other control
// characters shown as '?', a text of several lines split. A text that is only a line break gives
// one empty line, as on the console.
QStringList plain_lines(const QString &text);
