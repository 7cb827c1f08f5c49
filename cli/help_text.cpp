/*
 * Builds the texts that --help and --version print, from the subcommand table that command_line.h
 * supplies. help_text looks the name up with find_subcommand; a match gets its own page: usage
 * line, summary, option table and details. Any other name, including an empty one, gets the
 * overview: every entry of subcommands() with its summary, then the notes on output streams and
 * exit statuses. version_text adds ZU_VERSION, a macro that must be defined wherever this file is
 * compiled.
 */
#include "help_text.h"

#include "command_line.h"

#include <QStringList>

namespace {

// The usage line is the program name, the subcommand name, its argument if it has one, then each
// option in brackets with its value name; for example an entry "x" with argument "FILE" and option
// "--size" taking "N" gives "zu-dezedu-cli x FILE [--size N]".
QString synopsis(const Subcommand &entry) {
    QString line = QStringLiteral("zu-dezedu-cli ") + QLatin1String(entry.name);
    if (entry.argument)
        line += QLatin1Char(' ') + QLatin1String(entry.argument);
    for (const Option &option : entry.options) {
        line += QStringLiteral(" [") + QLatin1String(option.name);
        if (option.value_name)
            line += QLatin1Char(' ') + QLatin1String(option.value_name);
        line += QLatin1Char(']');
    }
    return line;
}

// Continuation lines of a help text, indented under its first.
QString indented(const char *text, int indent) {
    QString result = QString::fromUtf8(text);
    result.replace(QLatin1Char('\n'), QLatin1Char('\n') + QString(indent, QLatin1Char(' ')));
    return result;
}

QString subcommand_help(const Subcommand &entry) {
    QString summary = QString::fromUtf8(entry.summary);
    // The summary opens a sentence here and gets a period below, so its first letter is raised.
    summary[0] = summary[0].toUpper();
    QString text = QStringLiteral("Usage: ") + synopsis(entry) + QStringLiteral("\n\n") + summary +
                   QStringLiteral(".\n");
    if (!entry.options.empty()) {
        text += QStringLiteral("\nOptions:\n");
        for (const Option &option : entry.options) {
            QString name = QLatin1String(option.name);
            if (option.value_name)
                name += QLatin1Char(' ') + QLatin1String(option.value_name);
            // A field width of -14 pads the name on the right, which puts every help text at
            // column 2 + 14 + 2 = 18; that is why its continuation lines are indented by 18.
            text += QStringLiteral("  %1  %2\n").arg(name, -14).arg(indented(option.help, 18));
        }
    }
    // --help is listed last in every subcommand's table, in the same columns as the options.
    text += QStringLiteral("  %1  %2\n")
                .arg(QStringLiteral("--help"), -14)
                .arg(QStringLiteral("show this help"));
    return text + QLatin1Char('\n') + QString::fromUtf8(entry.details) + QLatin1Char('\n');
}

} // namespace

QString help_text(const std::string &subcommand) {
    if (const Subcommand *entry = find_subcommand(subcommand))
        return subcommand_help(*entry);
    QString text = QStringLiteral(
        "Usage: zu-dezedu-cli SUBCOMMAND [OPTIONS]\n\n"
        "Drives the USB Mega Drive / Genesis cartridge dumper from a terminal: the operations\n"
        "of the window program zu-dezedu.\n\nSubcommands:\n");
    // Names are padded on the right to 16 characters, so the summaries form one column.
    for (const Subcommand &entry : subcommands())
        text += QStringLiteral("  %1  %2\n")
                    .arg(QLatin1String(entry.name), -16)
                    .arg(QString::fromUtf8(entry.summary));
    text += QStringLiteral(
        "\nzu-dezedu-cli help SUBCOMMAND or zu-dezedu-cli SUBCOMMAND --help shows a subcommand's\n"
        "options. The console lines of the window program are printed on stdout; progress goes\n"
        "to stderr, as a bar on a terminal and as plain lines otherwise.\n\n"
        "Exit status: 0 success, 1 the operation failed, 2 a wrong command line, 3 no dumper\n"
        "found, 130 stopped with Ctrl-C.\n");
    return text;
}

QString version_text() {
    return QStringLiteral("zu-dezedu-cli ") + QStringLiteral(ZU_VERSION) + QLatin1Char('\n');
}
