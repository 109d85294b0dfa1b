// A link over memory, for tests: what the link writes goes to a peer
// function (a scripted board), and the board side pushes bytes that the
// receive thread then reads. Either framing. Quiet() tells a fake clock when
// nothing is in flight: the receive thread waits for input and none is queued.
#pragma once
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "link_framing.h"
#include "tconnection_probe.h"

// One mutex guards the queue, the record of writes, the peer and the open, parked and hang-up
// states, which the user-interface thread and the receive thread share. The receive thread
// alternates between WaitForInput and ReadInput; changed_ wakes it for new input, a hang-up or a
// stop. The mutex is not recursive, so it is released before any call that may come back into this
// class.
template <class Framing>
class MemoryConnection final : public Framing {
public:
    using Bytes = std::vector<uint8_t>;
    // Runs on the thread that writes (the user-interface thread).
    using Peer = std::function<void(const Bytes& frame)>;

    MemoryConnection(LinkContext& context, const CommSettings& settings) : Framing(context) {
        this->SetSettings(settings);
    }
    // Closing here stops the receive thread while the mutex, condition and queue it uses still
    // exist.
    ~MemoryConnection() override { Close(); }

    void Open(int mode) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            open_ = true;
            // A hang-up code left from an earlier session would end the new receive thread at its
            // first read with no input queued. Queued input and the record of writes are kept.
            hangUpCode_ = -1;
        }
        SetLinkMode(mode);
    }

    void SetPeer(Peer peer) {
        std::lock_guard<std::mutex> guard(mutex_);
        peer_ = std::move(peer);
    }

    // From any thread: bytes the board sends.
    void PushInput(const Bytes& bytes) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            input_.insert(input_.end(), bytes.begin(), bytes.end());
        }
        changed_.notify_all();
    }

    // The board side goes away: the receive thread ends with the code at its
    // next read.
    void HangUp(int code) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            // The code must be 0 or more, as -1 stands for no hang-up. Input already queued is
            // delivered first: with 3 bytes waiting, the next ReadInput returns them and the one
            // after ends the thread.
            hangUpCode_ = code;
        }
        changed_.notify_all();
    }

    bool Quiet() const {
        std::lock_guard<std::mutex> guard(mutex_);
        // parked_ alone is not enough: after PushInput it stays true until the thread has woken,
        // and the filled queue covers that gap.
        return !TConnectionProbe::ReceiveThreadRunning(*this) || (parked_ && input_.empty());
    }

    std::vector<Bytes> Written() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return written_;
    }

    size_t WrittenCount() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return written_.size();
    }

    void SetLinkMode(int mode) override {
        if (mode == this->LinkModeValue()) return;
        if (mode == kModePackets) {
            this->StartReceiveThread();
            return;
        }
        // The thread is stopped before the mode changes, so ReadRaw never competes with it for the
        // queue.
        this->StopReceiveThread();
        this->SetLinkModeValue(mode);
    }

    void WriteRaw(const uint8_t* data, uint32_t length) override {
        if (this->LinkModeValue() != kModeRaw) throw xConnectionErr{kLinkNotRaw};
        WriteBytes(data, length);
    }

    void ReadRaw(uint8_t* buffer, uint32_t length) override {
        if (this->LinkModeValue() != kModeRaw) throw xConnectionErr{kLinkNotRaw};
        std::lock_guard<std::mutex> guard(mutex_);
        // Raw reads do not wait. With 3 bytes queued and 4 asked for, this throws and leaves the 3
        // in place.
        if (input_.size() < length) throw xConnectionErr{kLinkPortReadFailed};
        std::copy_n(input_.begin(), length, buffer);
        input_.erase(input_.begin(), input_.begin() + length);
    }

    bool IsOpen() const override {
        std::lock_guard<std::mutex> guard(mutex_);
        return open_;
    }

    void Close() override {
        this->Context().SetClosed();
        // Must run without the mutex, which the receive thread needs to leave its wait.
        this->StopReceiveThread();
        std::lock_guard<std::mutex> guard(mutex_);
        open_ = false;
    }

protected:
    void WriteBytes(const uint8_t* frame, uint32_t length) override {
        Bytes bytes(frame, frame + length);
        Peer peer;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            written_.push_back(bytes);
            // The peer is copied and then called unlocked, because a scripted board answers
            // through PushInput, which takes the same mutex.
            peer = peer_;
        }
        if (peer) peer(bytes);
    }

    void WaitForInput() override {
        std::unique_lock<std::mutex> lock(mutex_);
        parked_ = true;
        changed_.wait(lock, [&] { return !input_.empty() || hangUpCode_ >= 0 || this->StopRequested(); });
        parked_ = false;
        if (this->StopRequested()) {
            // Both thread functions unlock before ending the thread, and ReadInput counts on
            // EndReceiveThread not returning: its later lines use the queue under the lock.
            lock.unlock();
            this->EndReceiveThread(kLinkStopped);
        }
    }

    uint32_t ReadInput() override {
        std::unique_lock<std::mutex> lock(mutex_);
        if (this->StopRequested()) {
            lock.unlock();
            this->EndReceiveThread(kLinkStopped);
        }
        if (input_.empty() && hangUpCode_ >= 0) {
            int code = hangUpCode_;
            lock.unlock();
            this->EndReceiveThread(code);
        }
        // Input beyond the buffer size stays queued for the next read.
        uint32_t count = static_cast<uint32_t>(std::min<size_t>(input_.size(), TConnection::kInputBufferSize));
        std::copy_n(input_.begin(), count, this->InputBuffer());
        input_.erase(input_.begin(), input_.begin() + count);
        this->SetInput(count);
        return count;
    }

    void WakeReceiveThread() override {
        // Taking the mutex keeps the notification from falling between the waiting thread's test
        // of its condition and its going to sleep, where it would be lost.
        std::lock_guard<std::mutex> guard(mutex_);
        changed_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<uint8_t> input_;
    std::vector<Bytes> written_;
    Peer peer_;
    bool open_ = false;
    bool parked_ = false;
    int hangUpCode_ = -1;
};

using SerialMemoryConnection = MemoryConnection<TSerialFraming>;
using TcpMemoryConnection = MemoryConnection<TTcpFraming>;
