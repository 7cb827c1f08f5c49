// What every operation (the Info report, a dump, the firmware update) reports to, and the one
// thing it asks back: whether the user wants it to stop. The operations know nothing else of
// who runs them; a worker thread turns the reports into its signals, a page on the GUI thread
// into console lines, a command-line tool into terminal output.
#pragma once

#include <QCoreApplication>
#include <QString>

// The result of an operation, as the workers' `error` signal carries it.
enum class OperationResult : int { failure = 0, success = 1 };

// The text that the console shows as a horizontal rule.
inline constexpr char console_rule[] = "<hr><br>";

// The last line of an operation that failed because the dumper stopped answering: it went from
// the mount table, or its files failed.
inline QString stopped_answering_line() {
    return QCoreApplication::translate(
        "OperationReporter", "The dumper stopped answering; check its cable and plug it in again.");
}

class OperationReporter {
  public:
    // One console line, already translated.
    virtual void report_line(const QString &text) = 0;
    // The rule that closes a report shown on the console.
    virtual void report_rule() = 0;
    // Progress: `ile` done of `max`.
    virtual void report_progress(int ile, int max) = 0;
    // Polled by operations that can stop early (a dump); may be called from any thread.
    virtual bool cancel_requested() const = 0;

  protected:
    ~OperationReporter() = default;
};
