// The reporter of the command-line tool: console lines as plain lines (on stdout, or on stderr
// when the result goes out as JSON), progress on stderr, and Ctrl-C as the user's cancel. It
// keeps the lines, so that the JSON result can carry them.
#pragma once

#include "operation_reporter.h"
#include "progress_meter.h"

#include <QStringList>

#include <cstdio>

class TerminalReporter final : public OperationReporter {
  public:
    enum class Lines { to_stdout, to_stderr };
    // `cancellable`: whether the operation stops on Ctrl-C; one that does not says so when
    // Ctrl-C is pressed.
    TerminalReporter(Lines lines, ProgressUnit unit, bool cancellable);

    void report_line(const QString &text) override;
    void report_rule() override;
    void report_progress(int ile, int max) override;
    bool cancel_requested() const override;

    // Every line printed so far, as printed.
    const QStringList &lines() const { return printed; }
    // Ends a progress bar still shown.
    void finish_progress();

  private:
    void print(const QString &line);

    std::FILE *lineStream;
    ProgressMeter progress;
    bool cancellable;
    bool toldNotCancellable = false;
    QStringList printed;
};
