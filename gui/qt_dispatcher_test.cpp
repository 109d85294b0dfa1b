/*
 * Exercises the dispatcher with real threads and a real Qt loop, but with a clock the tests move
 * by hand. The test thread plays the user-interface thread: it either takes events through
 * WaitNext and dispatches them itself, or pumps Qt until the posted work has run. Worker threads
 * are joined before the results they write are read.
 */
#include "qt_dispatcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "fake_link_clock.h"

namespace {

using vl::DispatchKind;

// Runs Qt's loop until the condition holds; the bound only ends a failing case.
template <typename Condition>
bool PumpUntil(Condition condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, so a condition met in the last round counts even if the time has run out.
    return condition();
}

// The dispatcher's timers fall due when the test moves the clock.
struct QtLoop {
    // Declared before the dispatcher, which keeps a reference to it, so the clock is built first
    // and destroyed last.
    vl::FakeLinkClock clock;
    vl::QtDispatcher dispatcher{clock};
};

TEST(QtDispatcher, AReceiveThreadsHandOverRunsOnTheUiThreadWhileItWaits) {
    QtLoop loop;
    std::atomic<bool> never{false};
    std::thread::id ranOn;
    vl::HandOverResult result{};
    std::thread receiver([&] {
        result = loop.dispatcher.SendSync([&] { ranOn = std::this_thread::get_id(); }, never);
    });
    vl::DispatchEvent event = loop.dispatcher.WaitNext();
    ASSERT_EQ(event.kind, DispatchKind::HandOver);
    // The sender is blocked until its work has run, so joining the thread before this dispatch
    // would hang.
    loop.dispatcher.Dispatch(event);
    receiver.join();
    EXPECT_EQ(result, vl::HandOverResult::Completed);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(QtDispatcher, TasksPostedFromEightThreadsAllRunFromQtsLoop) {
    QtLoop loop;
    std::atomic<int> ran{0};
    std::thread::id uiThread = std::this_thread::get_id();
    std::atomic<bool> elsewhere{false};
    std::vector<std::thread> posters;
    for (int t = 0; t < 8; ++t)
        posters.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                loop.dispatcher.Post([&] {
                    if (std::this_thread::get_id() != uiThread) elsewhere = true;
                    ++ran;
                });
        });
    // Posting does not wait for the tasks to run, so the threads can finish before the loop is
    // pumped. Together they leave 8 * 50 = 400 tasks.
    for (auto& poster : posters) poster.join();
    EXPECT_TRUE(PumpUntil([&] { return ran.load() == 400; }));
    EXPECT_FALSE(elsewhere);
}

TEST(QtDispatcher, AnAbandonedSenderReturns) {
    QtLoop loop;
    std::atomic<bool> abandon{false};
    std::atomic<bool> ran{false};
    std::atomic<bool> done{false};
    vl::HandOverResult result{};
    std::thread receiver([&] {
        result = loop.dispatcher.SendSync([&] { ran = true; }, abandon);
        done = true;
    });
    // The user-interface thread has taken the hand-over but not run it: the
    // sender waits until it is told to give up, and the work, dispatched
    // afterwards, is dropped unrun.
    vl::DispatchEvent event = loop.dispatcher.WaitNext();
    ASSERT_EQ(event.kind, DispatchKind::HandOver);
    // The flag is set before the wake; a sender woken earlier could still read false and go on
    // waiting.
    abandon = true;
    loop.dispatcher.WakeSenders();
    receiver.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(result, vl::HandOverResult::Abandoned);
    loop.dispatcher.Dispatch(event);
    // Lets the Drain that WaitNext requested on its way out run as well, so that work run late
    // would show in the check below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

TEST(QtDispatcher, TimersAndSessionEndRunFromQtsLoop) {
    QtLoop loop;
    int ticks = 0;
    bool ended = false;
    loop.dispatcher.SetTimer(4, 10, [&] { ++ticks; });
    loop.dispatcher.SetSessionEndHandler([&] { ended = true; });
    for (int period = 1; period <= 3; ++period) {
        // One period per round, so the count has to reach 1, 2 and 3 in turn.
        loop.clock.Advance(10);
        EXPECT_TRUE(PumpUntil([&] { return ticks == period; }));
    }
    loop.dispatcher.KillTimer(4);
    loop.dispatcher.PostEndSession();
    EXPECT_TRUE(PumpUntil([&] { return ended; }));
}

// A Qt event runs while WaitNext waits; it moves the clock to the timer.
TEST(QtDispatcher, WaitNextKeepsQtEventsFlowing) {
    QtLoop loop;
    bool qtTimerFired = false;
    // A zero timer fires only when Qt events are processed. If WaitNext did not pump them, the
    // clock would stay put and the timer of 40 would not fall due.
    QTimer::singleShot(0, [&] {
        qtTimerFired = true;
        loop.clock.Advance(40);
    });
    loop.dispatcher.SetTimer(9, 40);
    vl::DispatchEvent event = loop.dispatcher.WaitNext();
    EXPECT_EQ(event.kind, DispatchKind::Timer);
    EXPECT_EQ(event.timerId, 9);
    EXPECT_TRUE(qtTimerFired);
    loop.dispatcher.KillTimer(9);
}

}  // namespace
