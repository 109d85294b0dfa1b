// The user-interface thread's event loop as the target link sees it, in place
// of window messages: work handed over synchronously from another thread,
// tasks posted from any thread, timers by id, a quit event and an
// end-of-session event. The window layer may supply its own; QueueDispatcher
// is a plain queue for the console and the tests.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace vl {

class LinkClock;

enum class DispatchKind { None, Task, HandOver, Timer, Quit, EndSession, Wake };

struct HandOverState;

// One event taken from the loop. A pump either handles it itself (a waiter
// looks for its own timer or for quit) or passes it to Dispatch.
struct DispatchEvent {
    DispatchKind kind = DispatchKind::None;
    int timerId = 0;
    std::function<void()> task;
    std::shared_ptr<HandOverState> handOver;
};

enum class HandOverResult {
    Completed,  // the work ran to its end on the user-interface thread
    Released,   // the work let the sender go on early (ReleaseSender)
    Abandoned,  // the sender's abandon flag was set; the work may never run
};

class Dispatcher {
public:
    virtual ~Dispatcher() = default;

    // From a thread other than the user-interface thread: has the work run
    // there and blocks until it returns or releases the sender. Once the
    // abandon flag is set (followed by WakeSenders) the call returns at once,
    // and work not yet started is dropped unrun.
    virtual HandOverResult SendSync(std::function<void()> work,
                                    const std::atomic<bool>& abandon) = 0;
    // Inside handed-over work: lets its sender go on while the work continues.
    virtual void ReleaseSender() = 0;
    // Makes every blocked sender look at its abandon flag again.
    virtual void WakeSenders() = 0;

    virtual void Post(std::function<void()> task) = 0;
    // A timer fires every period until killed; setting an id again restarts it.
    // The handler (optional) runs when a pump dispatches the timer's event.
    virtual void SetTimer(int id, int64_t periodMs, std::function<void()> handler = {}) = 0;
    virtual void KillTimer(int id) = 0;
    virtual void PostQuit() = 0;
    virtual void PostEndSession() = 0;
    // Makes a blocked WaitNext return (with a Wake event).
    virtual void Wake() = 0;

    // Blocks until an event is queued or a timer is due; queued events first.
    virtual DispatchEvent WaitNext() = 0;
    virtual void Dispatch(DispatchEvent& event) = 0;
    // Dispatches the events queued now, without waiting; quit events stay.
    virtual void RunPending() = 0;

    // Runs when a quit or end-of-session event is dispatched; returns the
    // handler it replaces.
    virtual std::function<void()> SetSessionEndHandler(std::function<void()> handler) = 0;
};

class QueueDispatcher final : public Dispatcher {
public:
    explicit QueueDispatcher(LinkClock& clock) : clock_(clock) {}

    HandOverResult SendSync(std::function<void()> work, const std::atomic<bool>& abandon) override;
    void ReleaseSender() override;
    void WakeSenders() override;
    void Post(std::function<void()> task) override;
    void SetTimer(int id, int64_t periodMs, std::function<void()> handler = {}) override;
    void KillTimer(int id) override;
    void PostQuit() override;
    void PostEndSession() override;
    void Wake() override;
    DispatchEvent WaitNext() override;
    void Dispatch(DispatchEvent& event) override;
    void RunPending() override;
    std::function<void()> SetSessionEndHandler(std::function<void()> handler) override;

    // For a dispatcher that drives this queue from another event loop: the
    // hook runs (on the calling thread, outside the queue's lock) whenever an
    // event is queued or a timer is set, so that the loop can come and take
    // it. Set it before other threads use the queue.
    void SetWakeHook(std::function<void()> hook) { wakeHook_ = std::move(hook); }
    // Takes a queued event or a due timer without waiting; false when none.
    bool TakeReady(DispatchEvent& event);
    // When the earliest timer falls due on the link clock (negative: no timer).
    int64_t NextTimerDue();

private:
    struct Timer {
        int64_t period = 0;
        int64_t due = 0;
        std::function<void()> handler;
    };

    void Push(DispatchEvent event);
    bool TakeQueued(DispatchEvent& event);
    bool TakeDueTimer(DispatchEvent& event);
    int64_t EarliestDue() const;
    void RunHandOver(const std::shared_ptr<HandOverState>& state);
    void CallWakeHook() const {
        if (wakeHook_) wakeHook_();
    }

    LinkClock& clock_;
    std::mutex mutex_;
    std::condition_variable eventArrived_;
    std::condition_variable senderWoken_;
    std::deque<DispatchEvent> queue_;
    std::map<int, Timer> timers_;
    std::function<void()> sessionEnd_;
    // Hand-overs running now on the user-interface thread, innermost last.
    std::vector<std::shared_ptr<HandOverState>> running_;
    std::function<void()> wakeHook_;
};

}  // namespace vl
