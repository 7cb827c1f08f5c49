// Runs the cartridge worker to its end and keeps what it reported, in order.
#pragma once

#include "famicom_thread.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <ostream>
#include <utility>
#include <vector>

// Lets the test framework show console lines as text.
inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

struct DumpRecord {
    std::vector<QString> lines;
    std::vector<std::pair<int, int>> progress;
    std::vector<int> results;
};

// `on_progress` runs on the worker thread at every progress report, before it is recorded.
inline DumpRecord run_dump(FamicomThread &thread,
                           const std::function<void(int, int)> &on_progress = {}) {
    DumpRecord record;
    QObject receiver;
    QObject::connect(
        &thread, &FamicomThread::log, &receiver,
        [&record](const QString &text) { record.lines.push_back(text); }, Qt::DirectConnection);
    QObject::connect(
        &thread, &FamicomThread::set_progress, &receiver,
        [&record, &on_progress](int ile, int max) {
            if (on_progress)
                on_progress(ile, max);
            record.progress.emplace_back(ile, max);
        },
        Qt::DirectConnection);
    QObject::connect(
        &thread, &FamicomThread::error, &receiver,
        [&record](int err) { record.results.push_back(err); }, Qt::DirectConnection);
    thread.start();
    thread.wait();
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
