// The worker thread of the pages: runs one job per launch on its own thread and reports through
// three signals, which reach a receiver on another thread as queued calls in the order emitted.
// The thread owns its lifecycle and its job: launch() starts a run once the previous one has
// returned, and the destructor asks a running job to stop and waits for it. Whoever starts it
// only connects to its signals.
#pragma once

#include "operation_job.h"
#include "operation_reporter.h"

#include <QThread>

#include <atomic>
#include <memory>

class OperationThread final : public QThread, public OperationReporter {
    Q_OBJECT

  public:
    OperationThread();
    ~OperationThread() override;

    // Lets `job` take the dumper, announces it through `log` and starts its run at normal
    // priority. Returns false, and starts nothing, when another operation holds the dumper;
    // the reason has gone out through `log` then. Either way the lines arrive before this
    // returns when the receiver lives on the calling thread. The job stays with the thread
    // until the next launch, so that its result can be read once `error` has arrived.
    bool launch(std::unique_ptr<OperationJob> job);

    bool cancel_requested() const override;

  public slots:
    // The user's cancel: a running dump stops at its script's next call into the dumper and
    // writes no file. Cleared when the next run begins.
    void canceled();

  signals:
    void log(QString text);
    void set_progress(int ile, int max);
    void error(int err);

  private:
    void run() override;
    void report_line(const QString &text) override;
    void report_rule() override;
    void report_progress(int ile, int max) override;

    std::unique_ptr<OperationJob> job;
    std::atomic<bool> cancelFlag{false};
    std::atomic<bool> abortRequested{false};
};
