// The worker thread's lifecycle: a launch lets the job take the dumper and starts one run, a
// held dumper starts nothing, a launch right after a result waits for the run's return, the
// destructor stops a running job and waits for it, and the job stays readable after its run.
#include "operation_thread.h"

#include "device_claim.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// What a probe job saw; it outlives the job, which the thread owns.
struct ProbeLog {
    std::atomic<bool> running{false};
    std::atomic<bool> claimHeldInRun{false};
    std::atomic<int> runs{0};
};

// Runs until it is asked to stop, or at once when `endless` is false.
class ProbeJob final : public OperationJob {
  public:
    ProbeJob(ProbeLog &log, bool endless) : log(log), endless(endless) {}

    bool take_dumper(OperationReporter &out) override {
        claim = DeviceClaim(DeviceUser::dump);
        if (!claim.held())
            out.report_line(QStringLiteral("busy"));
        return claim.held();
    }
    void announce(OperationReporter &out) override { out.report_line(QStringLiteral("started")); }
    OperationResult run(OperationReporter &out) override {
        log.claimHeldInRun = claim.held();
        log.running = true;
        ++log.runs;
        while (endless && !out.cancel_requested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        claim.release();
        return out.cancel_requested() ? OperationResult::failure : OperationResult::success;
    }

    ProbeLog &log;
    const bool endless;
    DeviceClaim claim;
};

// A worker whose signals are recorded as emitted, on whichever thread emits.
class RecordedThread {
  public:
    RecordedThread() : thread(std::make_unique<OperationThread>()) {
        QObject::connect(
            thread.get(), &OperationThread::log, thread.get(),
            [this](const QString &line) { events << line; }, Qt::DirectConnection);
        QObject::connect(
            thread.get(), &OperationThread::error, thread.get(),
            [this](int err) { events << QStringLiteral("error %1").arg(err); },
            Qt::DirectConnection);
    }

    bool launch(bool endless = false) {
        return thread->launch(std::make_unique<ProbeJob>(log, endless));
    }
    void wait_until_running() {
        while (!log.running)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    ProbeLog log;
    QStringList events;
    std::unique_ptr<OperationThread> thread;
};

bool dumper_is_free() {
    DeviceClaim probe(DeviceUser::dump);
    return probe.held();
}

TEST(OperationThread, LaunchTakesTheDumperForTheRunAndGivesItBackBeforeTheResult) {
    RecordedThread worker;
    ASSERT_TRUE(worker.launch());
    worker.thread->wait();
    EXPECT_TRUE(worker.log.claimHeldInRun);
    EXPECT_EQ(worker.events, (QStringList{"started", "error 1"}));
    EXPECT_TRUE(dumper_is_free());
}

TEST(OperationThread, HeldDumperStartsNothing) {
    DeviceClaim update(DeviceUser::update);
    ASSERT_TRUE(update.held());
    RecordedThread worker;
    EXPECT_FALSE(worker.launch());
    EXPECT_FALSE(worker.thread->isRunning());
    EXPECT_FALSE(worker.log.running);
    EXPECT_EQ(worker.events, QStringList{"busy"});
}

TEST(OperationThread, LaunchAfterAResultWaitsForTheRunToReturn) {
    RecordedThread worker;
    for (int run = 0; run < 20; ++run)
        ASSERT_TRUE(worker.launch()) << "run " << run;
    worker.thread->wait();
    EXPECT_EQ(worker.events.count(QStringLiteral("error 1")), 20);
    EXPECT_EQ(worker.log.runs, 20);
}

TEST(OperationThread, DestructorStopsARunningJobAndWaits) {
    RecordedThread worker;
    ASSERT_TRUE(worker.launch(true));
    worker.wait_until_running();
    worker.thread.reset();
    EXPECT_TRUE(dumper_is_free());
}

TEST(OperationThread, CancelEndsTheRunAndIsClearedForTheNext) {
    RecordedThread worker;
    ASSERT_TRUE(worker.launch(true));
    worker.wait_until_running();
    worker.thread->canceled();
    worker.thread->wait();
    EXPECT_EQ(worker.events.back(), QStringLiteral("error 0"));

    ASSERT_TRUE(worker.launch());
    worker.thread->wait();
    EXPECT_EQ(worker.events.back(), QStringLiteral("error 1"));
}

} // namespace
