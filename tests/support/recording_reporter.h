// Test support: an operation reporter that keeps everything it is told, in order, one text per
// report: the line itself, "<rule>", or "progress <ile>/<max>".
#pragma once

#include "operation_reporter.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class RecordingReporter : public OperationReporter {
  public:
    void report_line(const QString &text) override { reports << text; }
    void report_rule() override { reports << QStringLiteral("<rule>"); }
    void report_progress(int ile, int max) override {
        if (on_progress)
            on_progress(ile, max);
        reports << QStringLiteral("progress %1/%2").arg(ile).arg(max);
    }
    bool cancel_requested() const override { return cancel; }

    QStringList reports;
    std::atomic<bool> cancel{false};
    // Runs at every progress report, before it is recorded.
    std::function<void(int, int)> on_progress;
};
