/*
 * Turns console texts into lines for a terminal. plain_lines maps the console's rule to 72 dashes
 * and strips the recognised HTML tags, with their entities decoded, only when a tag is present. It
 * then drops carriage returns, shows other control characters as '?' and splits the text into
 * lines. The markup pattern is shared by the test in plain_lines and the removal in
 * without_markup.
 */
#include "plain_text.h"

#include "operation_reporter.h"

#include <QRegularExpression>

namespace {

// Markup that the console renders: line breaks, rules and text styles. Anything else in angle
// brackets, such as "<info>" in Info's advice, the console shows as it stands, and so do we.
const QRegularExpression &markup() {
    static const QRegularExpression tag(
        QStringLiteral("<\\s*/?\\s*(br|hr|p|b|i|u|a|span|font|div|pre)(\\s[^>]*)?/?\\s*>"),
        QRegularExpression::CaseInsensitiveOption);
    return tag;
}

QString without_markup(QString text) {
    static const QRegularExpression breaks(QStringLiteral("<\\s*(br|hr|/p|/div)\\s*/?\\s*>"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Breaks, rules and closing paragraphs become line breaks before the other tags are removed;
    // removed first, they would leave no line break behind.
    text.replace(breaks, QStringLiteral("\n"));
    text.remove(markup());
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    // &amp; is decoded last, so "&amp;lt;" ends as the text "&lt;" and not as "<".
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

} // namespace

QString without_controls(QString text) {
    // C0 controls below 0x20, DEL and the C1 range 0x80 to 0x9F are replaced; for example ESC
    // (0x1B) becomes '?', while line breaks and tabs stay.
    for (QChar &c : text)
        if (c != QLatin1Char('\n') && c != QLatin1Char('\t') &&
            (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F)))
            c = QLatin1Char('?');
    return text;
}

QString plain_rule() {
    return QString(72, QLatin1Char('-'));
}

QStringList plain_lines(const QString &text) {
    if (text == QLatin1String(console_rule))
        return {plain_rule()};
    // A text with no recognised tag is not decoded, so an "&amp;" in plain text stays as written.
    QString plain = markup().match(text).hasMatch() ? without_markup(text) : text;
    plain.remove(QLatin1Char('\r'));
    plain = without_controls(plain);
    // Trailing line breaks are dropped before splitting; a text that is only "\n" becomes empty
    // and splits into one empty line.
    while (plain.endsWith(QLatin1Char('\n')))
        plain.chop(1);
    return plain.split(QLatin1Char('\n'));
}
