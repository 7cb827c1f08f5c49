#include "operation_thread.h"

#include <utility>

OperationThread::OperationThread() : QThread(nullptr) {}

OperationThread::~OperationThread() {
    stop_and_wait();
}

bool OperationThread::launch() {
    // Callers start a run only after the previous one has sent its result; what may be left of
    // that run is its return, and a start before it would be ignored.
    wait();
    DeviceClaim claim = claim_dumper();
    if (!claim.held())
        return false;
    launchClaim = std::move(claim);
    // Before the start: the run's own lines and its result must follow the announcement, also
    // for a receiver connected directly to this thread's signals.
    announce();
    start(QThread::NormalPriority);
    return true;
}

void OperationThread::stop_and_wait() {
    abortRequested = true;
    wait();
}

bool OperationThread::cancel_requested() const {
    return cancelFlag.load() != 0 || abortRequested.load();
}

void OperationThread::report_line(const QString &text) {
    emit log(text);
}

void OperationThread::report_rule() {
    emit log(QString::fromLatin1(console_rule));
}

void OperationThread::report_progress(int ile, int max) {
    emit set_progress(ile, max);
}

void OperationThread::run() {
    cancelFlag = 0;
    const OperationResult result = perform(std::move(launchClaim));
    // The last emission of every run; the operation has given the dumper back before it.
    emit error(static_cast<int>(result));
}
