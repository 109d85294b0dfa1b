// A simulated board for tests and for vlwsim: its own frame code (kept apart
// from the link's, so each checks the other), a board that answers the
// message catalogue from 1 MB of memory, and a server that runs the board on
// a pseudo-terminal master or on TCP connections, with faults on request.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace simboard {

using Bytes = std::vector<uint8_t>;

struct Frame {
    uint8_t type = 0;
    uint8_t subtype = 0;
    Bytes data;
    bool operator==(const Frame&) const = default;
};

uint16_t Check(const uint8_t* bytes, size_t count, uint16_t start = 0);
// The identification block's CRC-16 (0x1021, from 0, high bit first).
uint16_t Crc16(const uint8_t* bytes, size_t count, uint16_t crc = 0);
// corruptCheck flips one bit of the data check before escaping.
Bytes Encode(bool serial, const Frame& frame, bool corruptCheck = false);

// Turns a byte stream into frames; frames that fail a check are counted.
class Decoder {
public:
    explicit Decoder(bool serial) : serial_(serial) {}
    void Feed(const uint8_t* bytes, size_t count, std::vector<Frame>& frames);
    void Reset();
    int BadFrames() const { return badFrames_; }

private:
    void Take(uint8_t byte, std::vector<Frame>& frames);
    void Finish(std::vector<Frame>& frames);

    bool serial_;
    bool inFrame_ = false;
    bool escape_ = false;
    Bytes body_;
    size_t expected_ = 0;
    int badFrames_ = 0;
};

class SimBoard {
public:
    static constexpr uint32_t kMemorySize = 1 << 20;
    static constexpr size_t kIdBlockSize = 132;
    static constexpr size_t kRegisterSize = 27;

    SimBoard();

    // The replies to one received frame, in order (often one, maybe none).
    std::vector<Frame> Handle(const Frame& in);

    void SetMemory(uint32_t address, const Bytes& bytes);
    Bytes Memory(uint32_t address, size_t count) const;
    // A block with markers and a valid CRC for the product ID.
    static Bytes MakeIdBlock(uint16_t productId);
    void SetIdBlock(const Bytes& block);
    void SetRegisters(const Bytes& registers);
    // The next replies to (type, subtype) are replaced by the frame, or
    // refused (no reply) when it is empty; count < 0: for ever.
    void OverrideReply(uint8_t type, uint8_t subtype, std::optional<Frame> reply, int count = 1);
    std::vector<Frame> Arrivals() const;

private:
    std::vector<Frame> Answer(const Frame& in);
    Frame Read(const Frame& in) const;
    Frame Write(const Frame& in);
    static uint32_t Address(const Bytes& head);

    mutable std::mutex mutex_;
    Bytes memory_;
    Bytes idBlock_;
    Bytes registers_;
    uint16_t tag_ = 0;
    struct Override {
        std::optional<Frame> reply;
        int count;
    };
    std::map<int, Override> overrides_;
    std::vector<Frame> arrivals_;
};

struct Faults {
    // Percentages draw from a generator seeded with seed.
    double dropPercent = 0;       // received frames ignored
    double corruptPercent = 0;    // sent frames with a bad data check
    double duplicatePercent = 0;  // replies sent twice
    int delayMs = 0;              // replies held back
    int closeAfter = 0;           // received frames, then the line closes (0: never)
    uint32_t seed = 1;
    int baud = 0;                 // paces both directions at 10 bits a byte (0: no pacing)
    // The next N frames, whatever the percentages.
    int dropNext = 0;
    int corruptNext = 0;
    int duplicateNext = 0;
};

// Runs a board on one descriptor at a time, reading and writing
// independently. A pseudo-terminal master is watched until its slave is
// opened again after a hang-up; a TCP listener accepts the next connection.
// Half frames and queued replies die with a connection; memory stays.
class BoardServer {
public:
    BoardServer(SimBoard& board, bool serialFraming);
    ~BoardServer();

    void ServePty(int masterFd);        // takes the descriptor
    void ServeTcp(int listenFd);        // takes the descriptor
    void Stop();
    bool Finished() const { return finished_.load(); }  // closed after --close-after on a pty

    void SetFaults(const Faults& faults);
    void SendUnprompted(const Frame& frame);
    void SetReading(bool reading);
    int HangUps() const { return hangUps_.load(); }
    int Received() const { return received_.load(); }

private:
    struct Pending {
        Bytes bytes;
        int64_t due;
    };

    void Run();
    bool WaitForPeer();
    void ServeConnection();
    void DropConnection(bool countHangUp);
    void TakeInput(const uint8_t* bytes, size_t count);
    void Queue(const Frame& frame, bool isReply);
    void FlushDue();
    bool Chance(double percent);
    void Wake();
    int64_t NowMs() const;

    SimBoard& board_;
    bool serial_;
    Decoder decoder_;
    int listenFd_ = -1;
    int masterFd_ = -1;
    int connFd_ = -1;
    int wakeFd_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> reading_{true};
    std::atomic<int> hangUps_{0};
    std::atomic<int> received_{0};
    std::mutex mutex_;  // faults, the output queue, the generator
    Faults faults_;
    std::mt19937 random_{1};
    std::vector<Pending> delayed_;
    Bytes output_;
    int receivedThisLine_ = 0;
};

}  // namespace simboard
