/*
 * Records every log, progress and error signal an OperationThread emits while a FirmwareUpdate job
 * runs on it, and returns them as texts. The constructor connects the recording lambdas directly,
 * so each record is made on the worker thread. run() then clears the record, launches the job,
 * drops the launch announcement, waits for the job to return and keeps its result.
 */
#include "update_run_recorder.h"

#include <memory>

UpdateRunRecorder::UpdateRunRecorder(bool real_waits)
    : UpdateRunRecorder(real_waits ? nullptr : FirmwareUpdate::Wait([](int) {})) {}

UpdateRunRecorder::UpdateRunRecorder(FirmwareUpdate::Wait wait) : wait_(wait) {
    // Direct connections: the records are made on the worker and read once it has returned.
    auto record = [this](std::string text) {
        emissions_.push_back({std::move(text), std::chrono::steady_clock::now()});
    };
    QObject::connect(
        &thread_, &OperationThread::log, &thread_,
        [record](const QString &line) { record("log " + line.toStdString()); },
        Qt::DirectConnection);
    QObject::connect(
        &thread_, &OperationThread::set_progress, &thread_,
        [record](int ile, int max) {
            record("progress " + std::to_string(ile) + "/" + std::to_string(max));
        },
        Qt::DirectConnection);
    QObject::connect(
        &thread_, &OperationThread::error, &thread_,
        [record](int err) { record("error " + std::to_string(err)); }, Qt::DirectConnection);
}

std::vector<std::string> UpdateRunRecorder::run() {
    emissions_.clear();
    auto job = std::make_unique<FirmwareUpdate>(wait_);
    // The reference outlives the move into the thread, which owns the job from here on.
    const FirmwareUpdate &update = *job;
    if (thread_.launch(std::move(job))) {
        // Only a successful launch loses its first emission. A refused launch keeps every line,
        // and result_ keeps the previous run's value.
        emissions_.erase(emissions_.begin());
        thread_.wait();
        // The result is read only after wait(), once the worker no longer touches the job.
        result_ = update.result();
    }
    std::vector<std::string> texts;
    for (const RecordedEmission &emission : emissions_)
        texts.push_back(emission.text);
    return texts;
}
