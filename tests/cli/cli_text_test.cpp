// The terminal's view of console texts and of progress.
#include "plain_text.h"
#include "progress_meter.h"

#include <gtest/gtest.h>

namespace {

TEST(PlainText, ConsoleTextsAsTerminalLines) {
    struct Case {
        QString text;
        QStringList lines;
    };
    const Case cases[] = {
        {QStringLiteral("<hr><br>"), {plain_rule()}},
        {QStringLiteral("\r\n"), {QString()}},
        {QStringLiteral("Not all functions support all dumper device.\r\n"),
         {QStringLiteral("Not all functions support all dumper device.")}},
        {QStringLiteral("Reading data from ROM to file:\n/tmp/a.md"),
         {QStringLiteral("Reading data from ROM to file:"), QStringLiteral("/tmp/a.md")}},
        // Not markup for the console either: shown as it stands.
        {QStringLiteral(" 5.Click <info> again to retry."),
         {QStringLiteral(" 5.Click <info> again to retry.")}},
        // A title with an escape sequence shows it; the terminal does not act on it.
        {QStringLiteral("Title: \x1b[2J\u009b2JGAME\tX"),
         {QStringLiteral("Title: ?[2J?2JGAME\tX")}},
        {QStringLiteral("<b>Bold</b> &amp; plain<br>next"),
         {QStringLiteral("Bold & plain"), QStringLiteral("next")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(plain_lines(c.text), c.lines) << c.text.toStdString();
}

TEST(ProgressText, BarAndLine) {
    EXPECT_EQ(progress_bar_text(0, 1048576, 0, ProgressUnit::bytes),
              QStringLiteral("[------------------------------]   0%  0 B / 1.0 MiB"));
    // Half of 2 MiB at 512 KiB/s: 2 seconds to go.
    EXPECT_EQ(progress_bar_text(1048576, 2097152, 524288, ProgressUnit::bytes),
              QStringLiteral("[###############---------------]  50%  1.0 MiB / 2.0 MiB  512 KiB/s  "
                             "0:02 left"));
    EXPECT_EQ(
        progress_bar_text(2097152, 2097152, 524288, ProgressUnit::bytes),
        QStringLiteral("[##############################] 100%  2.0 MiB / 2.0 MiB  512 KiB/s"));
    EXPECT_EQ(progress_bar_text(25, 100, 2.5, ProgressUnit::steps),
              QStringLiteral("[#######-----------------------]  25%  25 / 100  0:30 left"));
    EXPECT_EQ(progress_line_text(262144, 1048576, ProgressUnit::bytes),
              QStringLiteral("Progress: 25% (262144 of 1048576 bytes)"));
}

} // namespace
