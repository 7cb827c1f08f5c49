// What the two operation pages ("MD" and "Update") share: the console and the progress bar, the
// reporting slots where an operation's lines, progress and result arrive, and the hook-up to a
// worker. An operation that runs on the GUI thread (the Info report) reports to the page itself.
#pragma once

#include "operation_reporter.h"

#include <QWidget>

class Console;
class OperationThread;
class QProgressBar;

class OperationPage : public QWidget, public OperationReporter {
    Q_OBJECT

  public slots:
    // Appends the text to the console as one line.
    void info(QString text);
    // Shows progress `ile` of `max`.
    void setProgress(int ile, int max);
    // Switches the page between its idle (true) and busy (false) button state.
    virtual void setEnabledButtons(bool stan) = 0;
    // Reports the end of an operation: the result line for 0 and 1, the rule, an empty progress
    // bar and the idle state.
    void print_error(int err);

  protected:
    explicit OperationPage(QWidget *parent);

    // Connects the worker's signals to the reporting slots. The page creates the console and
    // the progress bar itself, in its own order, before it calls this.
    void follow(OperationThread *worker);

    void report_line(const QString &text) override;
    void report_rule() override;
    void report_progress(int ile, int max) override;
    bool cancel_requested() const override;

    Console *console = nullptr;
    QProgressBar *progressBar = nullptr;
};
