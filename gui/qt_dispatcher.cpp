/*
 * Runs a plain event queue from Qt's loop. The queue's wake hook posts a single Drain to the
 * object's own thread, and Drain dispatches what is ready and then sets one timer for the next due
 * time. WaitNext takes events itself while pumping Qt, and waitDepth_ makes Drain stand aside
 * meanwhile.
 */
#include "qt_dispatcher.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <algorithm>

#include "linkclock.h"

namespace vl {

QtDispatcher::QtDispatcher(LinkClock& clock) : clock_(clock), queue_(clock) {
    dueTimer_.setSingleShot(true);
    connect(&dueTimer_, &QTimer::timeout, this, &QtDispatcher::Drain);
    queue_.SetWakeHook([this] { RequestDrain(); });
}

// The hook captures this and uses drainRequested_, which is destroyed before queue_, so it is
// removed first.
QtDispatcher::~QtDispatcher() { queue_.SetWakeHook({}); }

void QtDispatcher::RequestDrain() {
    // One queued call is enough however many events arrive before it runs.
    if (drainRequested_.exchange(true)) return;
    QMetaObject::invokeMethod(this, "Drain", Qt::QueuedConnection);
}

void QtDispatcher::ArmTimer(QTimer& timer) {
    const int64_t due = queue_.NextTimerDue();
    if (due < 0) {
        timer.stop();
        return;
    }
    // Due at 1500 with the clock at 1200 waits 300; an overdue event waits 0. A longer wait is cut
    // to 60000, which fits an int, and the timer is then set again.
    const int64_t wait = std::clamp<int64_t>(due - clock_.Now(), 0, 60000);
    timer.start(static_cast<int>(wait));
}

void QtDispatcher::Drain() {
    // Cleared before the queue is read, so an event arriving during the loop can request another
    // Drain; clearing it afterwards could lose that request.
    drainRequested_ = false;
    if (waitDepth_ > 0) return;  // the waiter takes the events itself
    DispatchEvent event;
    while (queue_.TakeReady(event)) {
        Dispatch(event);
        if (waitDepth_ > 0) return;
    }
    ArmTimer(dueTimer_);
}

HandOverResult QtDispatcher::SendSync(std::function<void()> work, const std::atomic<bool>& abandon) {
    return queue_.SendSync(std::move(work), abandon);
}

void QtDispatcher::ReleaseSender() { queue_.ReleaseSender(); }
void QtDispatcher::WakeSenders() { queue_.WakeSenders(); }
void QtDispatcher::Post(std::function<void()> task) { queue_.Post(std::move(task)); }

void QtDispatcher::SetTimer(int id, int64_t periodMs, std::function<void()> handler) {
    queue_.SetTimer(id, periodMs, std::move(handler));
}

void QtDispatcher::KillTimer(int id) { queue_.KillTimer(id); }
void QtDispatcher::PostQuit() { queue_.PostQuit(); }
void QtDispatcher::PostEndSession() { queue_.PostEndSession(); }
void QtDispatcher::Wake() { queue_.Wake(); }

DispatchEvent QtDispatcher::WaitNext() {
    // A count rather than a flag, because a Qt event pumped below may itself enter WaitNext.
    ++waitDepth_;
    DispatchEvent event;
    QTimer waitTimer;
    waitTimer.setSingleShot(true);
    QEventLoop loop;
    // Both only end a wait for Qt events; the queue is looked at after each.
    connect(&waitTimer, &QTimer::timeout, &loop, [] {});
    while (!queue_.TakeReady(event)) {
        // Set anew each round, as the next due time may have changed. A queued Drain also ends the
        // wait, although it takes nothing itself.
        ArmTimer(waitTimer);
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    --waitDepth_;
    // What the waiter leaves behind is run from the loop.
    if (waitDepth_ == 0) RequestDrain();
    return event;
}

void QtDispatcher::Dispatch(DispatchEvent& event) { queue_.Dispatch(event); }
void QtDispatcher::RunPending() { queue_.RunPending(); }

std::function<void()> QtDispatcher::SetSessionEndHandler(std::function<void()> handler) {
    return queue_.SetSessionEndHandler(std::move(handler));
}

}  // namespace vl
