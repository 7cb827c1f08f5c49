/*
 * Implements the slots both operation pages share, each writing to the console or progress bar the
 * derived page created. The OperationReporter hooks forward to those same slots, so an operation
 * running on the GUI thread reports like one on the worker. print_error closes every run, whatever
 * its code, by printing the rule, emptying the bar and calling the page's setEnabledButtons(true).
 */
#include "operation_page.h"

#include "console.h"
#include "operation_thread.h"

#include <QProgressBar>

OperationPage::OperationPage(QWidget *parent) : QWidget(parent) {}

void OperationPage::follow(OperationThread *worker) {
    connect(worker, &OperationThread::set_progress, this, &OperationPage::setProgress);
    connect(worker, &OperationThread::error, this, &OperationPage::print_error);
    connect(worker, &OperationThread::log, this, &OperationPage::info);
}

void OperationPage::info(QString text) {
    console->appendLine(text);
}

void OperationPage::setProgress(int ile, int max) {
    progressBar->setMinimum(0);
    progressBar->setMaximum(max);
    progressBar->setValue(ile);
}

void OperationPage::print_error(int err) {
    // Any code other than failure or success prints no result line but still gets the rule, the
    // reset bar and the idle state.
    if (err == static_cast<int>(OperationResult::failure))
        console->appendLine(tr(">Operation failure."));
    else if (err == static_cast<int>(OperationResult::success))
        console->appendLine(tr(">Success!"));
    console->appendLine(QString::fromLatin1(console_rule));
    setProgress(0, 1);
    setEnabledButtons(true);
}

void OperationPage::report_line(const QString &text) {
    info(text);
}

void OperationPage::report_rule() {
    console->appendLine(QString::fromLatin1(console_rule));
}

void OperationPage::report_progress(int ile, int max) {
    setProgress(ile, max);
}

// An operation that reports to the page directly always sees no cancel request.
bool OperationPage::cancel_requested() const {
    return false;
}
