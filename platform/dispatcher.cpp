/*
 * Runs an event loop on a queue and a map of timers guarded by one mutex: any thread may push
 * events, and the pump takes them with WaitNext or TakeReady and passes them to Dispatch. A
 * synchronous hand-over shares one state between its sender and the pump, and the flags in it
 * decide how the sender's wait ends. The pump sleeps on eventArrived_, blocked senders on
 * senderWoken_. Handlers, handed-over work and the wake hook run with the mutex released, so they
 * may call back into the dispatcher.
 */
#include "dispatcher.h"

#include "linkclock.h"

namespace vl {

// Shared ownership keeps the state alive when a sender leaves early while the queued event or the
// running work still needs it. The flags change only under the dispatcher's mutex.
struct HandOverState {
    std::function<void()> work;
    bool started = false;
    bool finished = false;
    bool released = false;
    bool dropped = false;
};

void QueueDispatcher::Push(DispatchEvent event) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        queue_.push_back(std::move(event));
    }
    eventArrived_.notify_all();
    CallWakeHook();
}

HandOverResult QueueDispatcher::SendSync(std::function<void()> work,
                                         const std::atomic<bool>& abandon) {
    auto state = std::make_shared<HandOverState>();
    state->work = std::move(work);
    std::unique_lock<std::mutex> lock(mutex_);
    if (abandon.load()) return HandOverResult::Abandoned;
    DispatchEvent event;
    event.kind = DispatchKind::HandOver;
    event.handOver = state;
    queue_.push_back(std::move(event));
    eventArrived_.notify_all();
    // The hook may take events on this thread, which locks the mutex again. If the pump finishes
    // the work in this gap, no wake-up is lost, because the loop tests the flags before it first
    // waits.
    lock.unlock();
    CallWakeHook();
    lock.lock();
    for (;;) {
        // Tested first, so work that has ended counts as Completed even if it also released the
        // sender.
        if (state->finished) return HandOverResult::Completed;
        if (state->released) return HandOverResult::Released;
        if (abandon.load()) {
            // Makes the pump skip the event; work that is already running goes on.
            state->dropped = true;
            return HandOverResult::Abandoned;
        }
        senderWoken_.wait(lock);
    }
}

void QueueDispatcher::ReleaseSender() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (running_.empty()) return;
    // Work that pumps events itself can have another hand-over running inside it; the innermost
    // one is meant.
    running_.back()->released = true;
    senderWoken_.notify_all();
}

void QueueDispatcher::WakeSenders() {
    // A sender holds the mutex from testing its flag until it waits, so with the lock taken here
    // the notification cannot fall between the two.
    std::lock_guard<std::mutex> guard(mutex_);
    senderWoken_.notify_all();
}

void QueueDispatcher::Post(std::function<void()> task) {
    DispatchEvent event;
    event.kind = DispatchKind::Task;
    event.task = std::move(task);
    Push(std::move(event));
}

void QueueDispatcher::SetTimer(int id, int64_t periodMs, std::function<void()> handler) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        timers_[id] = Timer{periodMs, clock_.Now() + periodMs, std::move(handler)};
    }
    // A pump sleeping towards a later due time has to work out its wait again.
    eventArrived_.notify_all();
    CallWakeHook();
}

void QueueDispatcher::KillTimer(int id) {
    std::lock_guard<std::mutex> guard(mutex_);
    timers_.erase(id);
}

void QueueDispatcher::PostQuit() { Push(DispatchEvent{DispatchKind::Quit, 0, {}, {}}); }

void QueueDispatcher::PostEndSession() { Push(DispatchEvent{DispatchKind::EndSession, 0, {}, {}}); }

void QueueDispatcher::Wake() { Push(DispatchEvent{DispatchKind::Wake, 0, {}, {}}); }

bool QueueDispatcher::TakeQueued(DispatchEvent& event) {
    while (!queue_.empty()) {
        event = std::move(queue_.front());
        queue_.pop_front();
        if (event.kind != DispatchKind::HandOver || !event.handOver->dropped) return true;
    }
    return false;
}

bool QueueDispatcher::TakeDueTimer(DispatchEvent& event) {
    int64_t now = clock_.Now();
    auto due = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it)
        if (it->second.due <= now && (due == timers_.end() || it->second.due < due->second.due)) due = it;
    if (due == timers_.end()) return false;
    // Counted from now, so missed periods give one event: with period 10 and due 10, a take at 50
    // sets the next due time to 60.
    due->second.due = now + due->second.period;
    event = DispatchEvent{DispatchKind::Timer, due->first, {}, {}};
    return true;
}

int64_t QueueDispatcher::EarliestDue() const {
    int64_t earliest = -1;
    for (const auto& [id, timer] : timers_)
        if (earliest < 0 || timer.due < earliest) earliest = timer.due;
    return earliest;
}

DispatchEvent QueueDispatcher::WaitNext() {
    std::unique_lock<std::mutex> lock(mutex_);
    DispatchEvent event;
    for (;;) {
        if (TakeQueued(event) || TakeDueTimer(event)) return event;
        clock_.WaitOn(eventArrived_, lock, EarliestDue());
    }
}

bool QueueDispatcher::TakeReady(DispatchEvent& event) {
    std::lock_guard<std::mutex> guard(mutex_);
    return TakeQueued(event) || TakeDueTimer(event);
}

int64_t QueueDispatcher::NextTimerDue() {
    std::lock_guard<std::mutex> guard(mutex_);
    return EarliestDue();
}

void QueueDispatcher::RunHandOver(const std::shared_ptr<HandOverState>& state) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // The sender may have given up after the event was taken from the queue.
        if (state->dropped) return;
        state->started = true;
        running_.push_back(state);
    }
    // An exception must not skip the steps below, or the sender would wait on; it sees Completed.
    try {
        state->work();
    } catch (...) {
    }
    std::lock_guard<std::mutex> guard(mutex_);
    running_.pop_back();
    state->finished = true;
    senderWoken_.notify_all();
}

void QueueDispatcher::Dispatch(DispatchEvent& event) {
    std::function<void()> run;
    switch (event.kind) {
    case DispatchKind::HandOver:
        RunHandOver(event.handOver);
        return;
    case DispatchKind::Task:
        run = event.task;
        break;
    case DispatchKind::Timer: {
        std::lock_guard<std::mutex> guard(mutex_);
        // Looked up only now, so a timer killed after its event was taken runs nothing. The
        // handler is copied, so it may kill its own timer.
        auto it = timers_.find(event.timerId);
        if (it != timers_.end()) run = it->second.handler;
        break;
    }
    case DispatchKind::Quit:
    case DispatchKind::EndSession: {
        std::lock_guard<std::mutex> guard(mutex_);
        run = sessionEnd_;
        break;
    }
    case DispatchKind::None:
    case DispatchKind::Wake:
        return;
    }
    if (!run) return;
    try {
        run();
    } catch (...) {
    }
}

void QueueDispatcher::RunPending() {
    std::deque<DispatchEvent> pending;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Events queued by the tasks run below wait for a later call.
        pending.swap(queue_);
    }
    std::vector<DispatchEvent> quits;
    for (auto& event : pending) {
        if (event.kind == DispatchKind::Quit)
            quits.push_back(std::move(event));
        else
            Dispatch(event);
    }
    std::lock_guard<std::mutex> guard(mutex_);
    // Pushing to the front in reverse keeps the quits in order, ahead of newer events.
    for (auto it = quits.rbegin(); it != quits.rend(); ++it) queue_.push_front(std::move(*it));
}

std::function<void()> QueueDispatcher::SetSessionEndHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> guard(mutex_);
    std::swap(sessionEnd_, handler);
    return handler;
}

}  // namespace vl
