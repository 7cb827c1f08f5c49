/*
 * Implements OperationReporter for the terminal. Each line goes through print, which takes the
 * progress bar off its row, writes the line and keeps it for the JSON result, then puts the bar
 * back. Progress calls feed a ProgressMeter that always writes to stderr. Cancel requests come
 * from the Ctrl-C flag of interrupt.h, but only for a cancellable operation.
 */
#include "terminal_reporter.h"

#include "interrupt.h"
#include "plain_text.h"

#include <QCoreApplication>

TerminalReporter::TerminalReporter(Lines lines, ProgressUnit unit, bool cancellable)
    : lineStream(lines == Lines::to_stdout ? stdout : stderr), progress(stderr, unit),
      cancellable(cancellable) {}

void TerminalReporter::print(const QString &line) {
    // The bar is cleared first, so the line does not share its row on the terminal; restore draws
    // it again below.
    progress.clear();
    printed << line;
    std::fprintf(lineStream, "%s\n", line.toUtf8().constData());
    std::fflush(lineStream);
    progress.restore();
}

void TerminalReporter::report_line(const QString &text) {
    // The notice is checked on each reported line and printed at most once, since a
    // non-cancellable operation never sees a cancel request.
    if (!cancellable && !toldNotCancellable && interrupt_requested()) {
        toldNotCancellable = true;
        progress.clear();
        std::fprintf(stderr, "%s\n",
                     QCoreApplication::translate("TerminalReporter",
                                                 "Ctrl-C: the firmware update does not stop once "
                                                 "it has started; wait for it to end.")
                         .toUtf8()
                         .constData());
    }
    for (const QString &line : plain_lines(text))
        print(line);
}

void TerminalReporter::report_rule() {
    print(plain_rule());
}

void TerminalReporter::report_progress(int ile, int max) {
    progress.update(ile, max);
}

bool TerminalReporter::cancel_requested() const {
    // Without `cancellable`, Ctrl-C never stops the operation; report_line only tells the user so.
    return cancellable && interrupt_requested();
}

void TerminalReporter::finish_progress() {
    progress.finish();
}
