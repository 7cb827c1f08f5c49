// Runs a dump on a worker thread to its end and keeps what it reported, in order.
#pragma once

#include "dump_operation.h"
#include "operation_thread.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

// Lets the test framework show console lines as text.
inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

struct DumpRecord {
    // The lines of the run, after the announcement of the launch.
    std::vector<QString> lines;
    std::vector<std::pair<int, int>> progress;
    std::vector<int> results;
    // What the dump found out.
    DumpResult result;
};

// What a dump reported before its report on the saved image, with which every successful dump
// ends (see DumpReport).
inline std::vector<QString> lines_before_report(const std::vector<QString> &lines) {
    const auto report = std::find_if(lines.begin(), lines.end(), [](const QString &line) {
        return line == QLatin1String("--Dump report--") || line == QLatin1String("--Save report--");
    });
    return std::vector<QString>(lines.begin(), report);
}

// Launches the dump of `request` on `thread` and waits for its end. `on_progress` runs on the
// worker thread at every progress report, before it is recorded.
inline DumpRecord run_dump(OperationThread &thread, const DumpRequest &request,
                           const std::function<void(int, int)> &on_progress = {}) {
    DumpRecord record;
    QObject receiver;
    QObject::connect(
        &thread, &OperationThread::log, &receiver,
        [&record](const QString &text) { record.lines.push_back(text); }, Qt::DirectConnection);
    QObject::connect(
        &thread, &OperationThread::set_progress, &receiver,
        [&record, &on_progress](int ile, int max) {
            if (on_progress)
                on_progress(ile, max);
            record.progress.emplace_back(ile, max);
        },
        Qt::DirectConnection);
    QObject::connect(
        &thread, &OperationThread::error, &receiver,
        [&record](int err) { record.results.push_back(err); }, Qt::DirectConnection);
    auto job = std::make_unique<DumpOperation>(request);
    const DumpOperation &dump = *job;
    if (thread.launch(std::move(job))) {
        record.lines.erase(record.lines.begin());
        thread.wait();
        record.result = dump.result();
    }
    return record;
}

inline QString write_text_file(const QTemporaryDir &dir, const QString &name,
                               const QByteArray &text) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return QString();
    return path;
}

inline QByteArray read_file(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QString mapper_script(const char *name) {
    return QStringLiteral(MAPPER_SOURCE_DIR "/") + name;
}
