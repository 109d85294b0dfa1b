// The dispatcher of the user-interface thread on Qt's event loop. The queue,
// the hand-over to this thread and the timers are the plain queue's
// (platform/dispatcher.h); this class wakes Qt's loop when something is
// queued and runs the due work from it, and its WaitNext keeps the windows
// alive (pumps Qt events) until an event of the queue is due.
#pragma once
#include <QObject>
#include <QTimer>

#include "dispatcher.h"

namespace vl {

class QtDispatcher final : public QObject, public Dispatcher {
    Q_OBJECT
public:
    // Lives on the thread that makes it (the user-interface thread).
    explicit QtDispatcher(LinkClock& clock);
    ~QtDispatcher() override;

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

private:
    // From any thread: asks the user-interface thread to run what is due.
    void RequestDrain();
    // On the user-interface thread: runs every ready event (unless a
    // WaitNext is taking them itself) and arms the timer for the next one.
    Q_INVOKABLE void Drain();
    void ArmTimer(QTimer& timer);

    LinkClock& clock_;
    QueueDispatcher queue_;
    QTimer dueTimer_;
    std::atomic<bool> drainRequested_{false};
    int waitDepth_ = 0;
};

}  // namespace vl
