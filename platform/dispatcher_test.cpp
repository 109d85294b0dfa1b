/*
 * Drives the queue dispatcher with the test's own thread as the pump, helper threads as senders
 * and posters, and a fake clock in place of real time. When nothing is queued, a wait moves that
 * clock to the timer's due time, so the cases can assert exact times. What a helper thread stores
 * is read after the thread is joined or through an atomic.
 */
#include "dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "linkclock.h"
#include "fake_link_clock.h"

namespace {

// The dispatcher keeps a reference to the clock, so the clock is declared first: it is then built
// before the dispatcher and destroyed after it.
struct Loop {
    vl::FakeLinkClock clock;
    vl::QueueDispatcher dispatcher{clock};
};

TEST(Dispatcher, TaskFromAnotherThreadRunsOnThePumpingThread) {
    Loop loop;
    std::thread::id ranOn;
    std::thread poster([&] { loop.dispatcher.Post([&] { ranOn = std::this_thread::get_id(); }); });
    // The poster may not have run yet; WaitNext blocks until its task arrives.
    vl::DispatchEvent event = loop.dispatcher.WaitNext();
    poster.join();
    ASSERT_EQ(event.kind, vl::DispatchKind::Task);
    loop.dispatcher.Dispatch(event);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(Dispatcher, TimersRepeatUntilKilledAndTheClockJumpsToThem) {
    Loop loop;
    int handled = 0;
    loop.dispatcher.SetTimer(7, 40, [&] { ++handled; });
    // With an empty queue each wait ends at the timer: first at 40, then at 40 + 40 = 80.
    for (int64_t due : {40, 80}) {
        vl::DispatchEvent event = loop.dispatcher.WaitNext();
        EXPECT_EQ(event.kind, vl::DispatchKind::Timer);
        EXPECT_EQ(event.timerId, 7);
        EXPECT_EQ(loop.clock.Now(), due);
        loop.dispatcher.Dispatch(event);
    }
    EXPECT_EQ(handled, 2);
    loop.dispatcher.KillTimer(7);
    loop.dispatcher.Post([] {});
    EXPECT_EQ(loop.dispatcher.WaitNext().kind, vl::DispatchKind::Task);
    // A queued task is taken without waiting, so the clock stays where the last timer left it.
    EXPECT_EQ(loop.clock.Now(), 80);
}

TEST(Dispatcher, QueuedEventsComeBeforeDueTimers) {
    Loop loop;
    loop.dispatcher.SetTimer(1, 10);
    // The timer has been due since 10 when the task is posted at 50, yet the task is taken first.
    loop.clock.Advance(50);
    loop.dispatcher.Post([] {});
    EXPECT_EQ(loop.dispatcher.WaitNext().kind, vl::DispatchKind::Task);
    EXPECT_EQ(loop.dispatcher.WaitNext().kind, vl::DispatchKind::Timer);
}

TEST(Dispatcher, SendSyncWaitsForTheWorkOrItsRelease) {
    Loop loop;
    std::atomic<bool> never{false};
    for (bool release : {false, true}) {
        // The sender sets 2 once SendSync has returned. In the release round the work spins until
        // it sees that value, so the round can end only if the sender really goes on before the
        // work does.
        std::atomic<int> stage{0};
        vl::HandOverResult result{};
        std::thread sender([&] {
            result = loop.dispatcher.SendSync(
                [&] {
                    stage = 1;
                    if (release) {
                        loop.dispatcher.ReleaseSender();
                        while (stage != 2) std::this_thread::yield();  // the sender goes on meanwhile
                    }
                },
                never);
            stage = 2;
        });
        vl::DispatchEvent event = loop.dispatcher.WaitNext();
        ASSERT_EQ(event.kind, vl::DispatchKind::HandOver);
        loop.dispatcher.Dispatch(event);
        sender.join();
        // In the release round the work cannot finish before the sender has returned, so the
        // result cannot be Completed.
        EXPECT_EQ(result, release ? vl::HandOverResult::Released : vl::HandOverResult::Completed);
    }
}

TEST(Dispatcher, AbandonedHandOverIsDroppedUnrun) {
    Loop loop;
    std::atomic<bool> abandon{false};
    bool ran = false;
    vl::HandOverResult result{};
    std::thread sender([&] { result = loop.dispatcher.SendSync([&] { ran = true; }, abandon); });
    while (true) {  // wait until it is queued
        // An empty task in each round keeps WaitNext from blocking while the sender has not queued
        // its work yet.
        loop.dispatcher.Post([] {});
        vl::DispatchEvent event = loop.dispatcher.WaitNext();
        if (event.kind == vl::DispatchKind::HandOver) {
            // Put it back unrun by abandoning, then dispatch the stale event.
            abandon = true;
            // The flag is set before this call because a woken sender reads it again. The join
            // then makes sure the hand-over is marked as dropped before the stale event is
            // dispatched.
            loop.dispatcher.WakeSenders();
            sender.join();
            loop.dispatcher.Dispatch(event);
            break;
        }
    }
    EXPECT_EQ(result, vl::HandOverResult::Abandoned);
    EXPECT_FALSE(ran);
    std::atomic<bool> set{true};
    // A flag that is already set returns before anything is queued, so no pump is needed here.
    EXPECT_EQ(loop.dispatcher.SendSync([] {}, set), vl::HandOverResult::Abandoned);
}

TEST(Dispatcher, SessionEndHandlerRunsForQuitAndEndSession) {
    Loop loop;
    int ends = 0;
    loop.dispatcher.SetSessionEndHandler([&] { ++ends; });
    loop.dispatcher.PostEndSession();
    loop.dispatcher.PostQuit();
    for (int i = 0; i < 2; ++i) {
        vl::DispatchEvent event = loop.dispatcher.WaitNext();
        loop.dispatcher.Dispatch(event);
    }
    EXPECT_EQ(ends, 2);
}

TEST(Dispatcher, RunPendingRunsTasksKeepsQuitAndSwallowsExceptions) {
    Loop loop;
    int ran = 0;
    // The order matters: the throwing task and the quit both stand before the counting task, so
    // its run shows that neither ends the pass.
    loop.dispatcher.Post([] { throw std::runtime_error("x"); });
    loop.dispatcher.PostQuit();
    loop.dispatcher.Post([&] { ++ran; });
    loop.dispatcher.RunPending();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(loop.dispatcher.WaitNext().kind, vl::DispatchKind::Quit);
}

TEST(Dispatcher, TheWakeHookHearsOfEveryQueuedEventAndReadyOnesAreTakenWithoutWaiting) {
    Loop loop;
    std::atomic<int> wakes{0};
    loop.dispatcher.SetWakeHook([&] { ++wakes; });
    vl::DispatchEvent event;
    EXPECT_FALSE(loop.dispatcher.TakeReady(event));
    EXPECT_LT(loop.dispatcher.NextTimerDue(), 0);

    std::atomic<bool> never{false};
    std::atomic<bool> ran{false};
    std::thread sender([&] { loop.dispatcher.SendSync([&] { ran = true; }, never); });
    std::thread poster([&] { loop.dispatcher.Post([] {}); });
    // Post does not wait, so this thread can be joined at once; the sender stays blocked until its
    // work has been dispatched below.
    poster.join();
    loop.dispatcher.SetTimer(3, 25);
    EXPECT_EQ(loop.dispatcher.NextTimerDue(), 25);

    int taken = 0;
    // The hand-over and the posted task come in either order, as their threads race.
    while (taken < 2) {
        if (!loop.dispatcher.TakeReady(event)) continue;  // the sender may not have queued yet
        ++taken;
        loop.dispatcher.Dispatch(event);
    }
    sender.join();
    EXPECT_TRUE(ran);
    // One wake each for the hand-over, the task and the timer. The count is read after the joins
    // because SendSync calls the hook after unlocking, when the work may already have been taken.
    EXPECT_EQ(wakes.load(), 3);
    EXPECT_FALSE(loop.dispatcher.TakeReady(event));  // the timer is not due yet
    loop.clock.Advance(25);
    ASSERT_TRUE(loop.dispatcher.TakeReady(event));
    EXPECT_EQ(event.kind, vl::DispatchKind::Timer);
}

TEST(FakeLinkClock, WaitsForTheIdleProbeBeforeJumping) {
    vl::FakeLinkClock clock;
    std::atomic<bool> idle{false};
    clock.SetIdleProbe([&] { return idle.load(); });
    std::mutex mutex;
    std::condition_variable cv;
    std::unique_lock<std::mutex> lock(mutex);
    // While the probe says busy, the wait returns with the clock unmoved instead of jumping to
    // 500.
    clock.WaitOn(cv, lock, 500);
    EXPECT_EQ(clock.Now(), 0);
    idle = true;
    clock.WaitOn(cv, lock, 500);
    EXPECT_EQ(clock.Now(), 500);
    // A time already past does not turn the clock back.
    clock.SleepUntil(300);
    EXPECT_EQ(clock.Now(), 500);
}

}  // namespace
