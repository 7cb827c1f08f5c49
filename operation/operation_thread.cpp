#include "operation_thread.h"

#include <utility>

namespace {

// A mapper script runs on this thread, and the interpreter stops deep recursion by measuring the
// thread's stack: a size of our own keeps that the same whatever the user's stack limit is.
constexpr uint script_stack_bytes = 8 * 1024 * 1024;

} // namespace

OperationThread::OperationThread() : QThread(nullptr) {
    setStackSize(script_stack_bytes);
}

OperationThread::~OperationThread() {
    abortRequested = true;
    wait();
}

bool OperationThread::launch(std::unique_ptr<OperationJob> next) {
    // Callers start a run only after the previous one has sent its result; what may be left of
    // that run is its return, and a start before it would be ignored.
    wait();
    job = std::move(next);
    if (!job || !job->take_dumper(*this))
        return false;
    // Before the start: the run's own lines and its result must follow the announcement, also
    // for a receiver connected directly to this thread's signals.
    job->announce(*this);
    start(QThread::NormalPriority);
    return true;
}

bool OperationThread::cancel_requested() const {
    return cancelFlag.load() || abortRequested.load();
}

void OperationThread::canceled() {
    cancelFlag = true;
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
    cancelFlag = false;
    const OperationResult result = job->run(*this);
    // The last emission of every run; the job has given the dumper back before it.
    emit error(static_cast<int>(result));
}
