// The worker thread of an operation: runs one operation per start on its own thread and reports
// through three signals, which reach a receiver on another thread as queued calls in the order
// emitted. The thread owns its lifecycle: launch() starts a run once the previous one has
// returned, and the destructor asks a running operation to stop and waits for it. Whoever starts
// it only connects to its signals.
#pragma once

#include "device_claim.h"
#include "operation_reporter.h"

#include <QThread>

#include <atomic>

class OperationThread : public QThread, public OperationReporter {
    Q_OBJECT

  public:
    ~OperationThread() override;

    // Takes the dumper for the next run, announces it through `log` and starts the run at normal
    // priority. Returns false, and starts nothing, when another operation holds the dumper;
    // the reason has gone out through `log` then. Either way the lines arrive before this
    // returns when the receiver lives on the calling thread.
    bool launch();

    // Raised by a cancel while a run goes on; set back to 0 when the next run begins.
    std::atomic<int> cancelFlag{0};

    bool cancel_requested() const override;

  signals:
    void log(QString text);
    void set_progress(int ile, int max);
    void error(int err);

  protected:
    OperationThread();

    // Takes the dumper for one run of the operation, reporting why not when it is held.
    virtual DeviceClaim claim_dumper() = 0;
    // The line that tells that a run has started.
    virtual void announce() = 0;
    // One run on the worker thread, with the claim that launch() took (none when the thread was
    // started otherwise; the operation then takes it itself).
    virtual OperationResult perform(DeviceClaim claim) = 0;

    // Asks a running operation to stop and waits until its run has returned. The destructor of
    // every concrete worker calls it first, while the members its run uses still exist.
    void stop_and_wait();

    void report_line(const QString &text) override;
    void report_rule() override;
    void report_progress(int ile, int max) override;

  private:
    void run() final;

    DeviceClaim launchClaim;
    std::atomic<bool> abortRequested{false};
};
