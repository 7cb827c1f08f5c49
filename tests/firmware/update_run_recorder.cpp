#include "update_run_recorder.h"

UpdateRunRecorder::UpdateRunRecorder(bool real_waits)
    : UpdateRunRecorder(real_waits ? nullptr : FirmwareUpdate::Wait([](int) {})) {}

UpdateRunRecorder::UpdateRunRecorder(FirmwareUpdate::Wait wait) {
    if (wait)
        thread_.set_wait(wait);
    // Direct connections: the records are made on the worker and read once it has returned.
    auto record = [this](std::string text) {
        emissions_.push_back({std::move(text), std::chrono::steady_clock::now()});
    };
    QObject::connect(
        &thread_, &UpdateThread::log, &thread_,
        [record](const QString &line) { record("log " + line.toStdString()); },
        Qt::DirectConnection);
    QObject::connect(
        &thread_, &UpdateThread::set_progress, &thread_,
        [record](int ile, int max) {
            record("progress " + std::to_string(ile) + "/" + std::to_string(max));
        },
        Qt::DirectConnection);
    QObject::connect(
        &thread_, &UpdateThread::error, &thread_,
        [record](int err) { record("error " + std::to_string(err)); }, Qt::DirectConnection);
}

std::vector<std::string> UpdateRunRecorder::run() {
    emissions_.clear();
    thread_.start();
    thread_.wait();
    std::vector<std::string> texts;
    for (const RecordedEmission &emission : emissions_)
        texts.push_back(emission.text);
    return texts;
}
