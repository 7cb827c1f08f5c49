// The worker thread's lifecycle: a launch takes the dumper and starts one run, a held dumper
// starts nothing, a launch right after a result waits for the run's return, and the destructor
// stops a running operation and waits for it.
#include "operation_thread.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Runs until it is asked to stop, or at once when `endless` is false.
class ProbeThread final : public OperationThread {
  public:
    ProbeThread() {
        // Direct: recorded as emitted, on whichever thread emits.
        connect(
            this, &OperationThread::log, this, [this](const QString &line) { events << line; },
            Qt::DirectConnection);
        connect(
            this, &OperationThread::error, this,
            [this](int err) { events << QStringLiteral("error %1").arg(err); },
            Qt::DirectConnection);
    }
    ~ProbeThread() override { stop_and_wait(); }

    bool endless = false;
    std::atomic<bool> running{false};
    std::atomic<bool> claimHeldInRun{false};
    QStringList events;

  protected:
    DeviceClaim claim_dumper() override {
        DeviceClaim claim(DeviceUser::dump);
        if (!claim.held())
            report_line(QStringLiteral("busy"));
        return claim;
    }
    void announce() override { report_line(QStringLiteral("started")); }
    OperationResult perform(DeviceClaim claim) override {
        claimHeldInRun = claim.held();
        running = true;
        while (endless && !cancel_requested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return cancel_requested() ? OperationResult::failure : OperationResult::success;
    }
};

bool dumper_is_free() {
    DeviceClaim probe(DeviceUser::dump);
    return probe.held();
}

TEST(OperationThread, LaunchTakesTheDumperForTheRunAndGivesItBackBeforeTheResult) {
    ProbeThread thread;
    ASSERT_TRUE(thread.launch());
    thread.wait();
    EXPECT_TRUE(thread.claimHeldInRun);
    EXPECT_EQ(thread.events, (QStringList{"started", "error 1"}));
    EXPECT_TRUE(dumper_is_free());
}

TEST(OperationThread, HeldDumperStartsNothing) {
    DeviceClaim update(DeviceUser::update);
    ASSERT_TRUE(update.held());
    ProbeThread thread;
    EXPECT_FALSE(thread.launch());
    EXPECT_FALSE(thread.isRunning());
    EXPECT_FALSE(thread.running);
    EXPECT_EQ(thread.events, QStringList{"busy"});
}

TEST(OperationThread, LaunchAfterAResultWaitsForTheRunToReturn) {
    ProbeThread thread;
    for (int run = 0; run < 20; ++run)
        ASSERT_TRUE(thread.launch()) << "run " << run;
    thread.wait();
    EXPECT_EQ(thread.events.count(QStringLiteral("error 1")), 20);
}

TEST(OperationThread, DestructorStopsARunningOperationAndWaits) {
    auto thread = std::make_unique<ProbeThread>();
    thread->endless = true;
    ASSERT_TRUE(thread->launch());
    while (!thread->running)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    thread.reset();
    EXPECT_TRUE(dumper_is_free());
}

TEST(OperationThread, CancelFlagEndsTheRunAndIsClearedForTheNext) {
    ProbeThread thread;
    thread.endless = true;
    ASSERT_TRUE(thread.launch());
    while (!thread.running)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    thread.cancelFlag = 1;
    thread.wait();
    EXPECT_EQ(thread.events.back(), QStringLiteral("error 0"));

    thread.endless = false;
    ASSERT_TRUE(thread.launch());
    thread.wait();
    EXPECT_EQ(thread.events.back(), QStringLiteral("error 1"));
}

} // namespace
