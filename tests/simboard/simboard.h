// A simulated board for tests and for vlwsim: its own frame code (kept apart
// from the link's, so each checks the other), a board that answers the
// message catalogue from 1 MB of memory, and a server that runs the board on
// a pseudo-terminal master or on TCP connections, with faults on request.
// The board can also play the loaders: a network loader that asks for a
// login, a serial loader that takes the raw cold loader and pilot BIOS, and
// a UDP responder to the loader discovery.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "event_signal.h"

namespace simboard {

using Bytes = std::vector<uint8_t>;

class BoardExecution;
struct ExecutionLog;

// The processors an executing board runs downloads on.
enum class Processor { Z180, Tarvex };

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

// MD5 (RFC 1321) of the bytes.
Bytes Md5(const Bytes& bytes);

// Where a board in serial loader mode is in the raw transfers.
enum class SerialLoaderStage {
    Off,          // frames, not raw bytes
    ColdLoader,   // triplets until 0x80 0x24 0x80
    PilotHeader,  // 7 bytes, answered with their sum
    PilotImage,   // the image from its 0xCC, answered with its 2-byte check
    Done,         // bytes are only logged
    RawCommands,  // the pilot BIOS's raw commands: memory heads 0xA1/0xA2, values 0xA3/0xA4
};

// One place the program stops at on the board's path. A stop in the
// program's exit routine carries the HL and HL' the routine was given.
struct ScriptStop {
    uint32_t address = 0;  // page << 16 | logical
    bool exitRoutine = false;
    uint16_t hl = 0;
    uint16_t altHl = 0;
};

// What the simulated program does: the places it stops at in order, and,
// keyed by the index in the path, the registers, status byte and watch
// values it has from that place on and the output text and input request it
// makes on the way there. A stop takes over everything keyed at or before
// its place that it has not taken yet (places run through included).
struct BoardScript {
    std::vector<ScriptStop> path;
    std::map<size_t, Bytes> registers;             // 27 bytes as in (1,17)
    std::map<size_t, uint8_t> status;
    std::map<size_t, std::map<size_t, Bytes>> watchValues;  // stop -> watch index -> 10 bytes
    std::map<size_t, std::string> output;
    std::map<size_t, bool> inputRequest;
};

// Reads a script: one statement a line, '#' starts a comment, numbers hex.
//   options OPTIONS MAXWATCHES MAXBREAKPOINTS
//   path PLACE...          PLACE: [PP:]LLLL, or __xexit__=[PP:]LLLL,HL,HL'
//   regs STOP AF BC DE HL SP IX IY AF' BC' DE' HL' [STATUS]
//   watch STOP INDEX BYTE...
//   stdout STOP TEXT       (the rest of the line; \n is a line end)
//   input STOP
// Returns false with a message naming the line when a line is wrong.
struct ScriptOptions {
    bool given = false;
    uint8_t options = 0x07, maxWatches = 8, maxBreakpoints = 10;
};
bool ParseBoardScript(const std::string& text, BoardScript& script, ScriptOptions& options, std::string& error);

// Faults of the raw commands, each for the next N occasions.
struct RawFaults {
    int refuseHeads = 0;      // a memory head answered with NAK
    int refuseData = 0;       // written data answered with NAK
    int badDataChecks = 0;    // read data sent with a wrong check byte
    int badValueReplies = 0;  // a value reply with a wrong check
};

// Turns a byte stream into frames; frames that fail a check are counted.
class Decoder {
public:
    explicit Decoder(bool serial) : serial_(serial) {}
    void Feed(const uint8_t* bytes, size_t count, std::vector<Frame>& frames);
    void Reset();
    int BadFrames() const { return badFrames_; }
    // A frame has begun and is not complete yet.
    bool InFrame() const { return inFrame_; }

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

// A scripted board answers the debug kernel's messages from a script; an
// executing board runs what was downloaded on a processor's model
// (board_execution.h): it is a Z180 or a Tarvex board to begin with and
// becomes the processor the download was built for.
enum class BoardKind { Scripted, Z180, Tarvex };

// How much an executing board's program may do for one request or one turn, in
// model steps (a prefix byte is a step of its own) and in time, whichever
// ends first. Tests make them small.
struct ExecutionLimits {
    // The program's share of the processor at each turn of the line.
    long sliceSteps = 2'000'000;
    std::chrono::milliseconds sliceTime{3};
    // The run from a start to the program's first statement (the link waits
    // 500 ms for the start report).
    long startSteps = 50'000'000;
    std::chrono::milliseconds startTime{300};
    // A stop request that meets no statement restart (code without
    // debugging, a loop in the BIOS, a chain of prefixes) stops the program
    // where it is after this much.
    long stopFallbackSteps = 2'000'000;
    std::chrono::milliseconds stopFallbackTime{200};
    // One watch's code, and all the watches of one report together.
    long watchSteps = 200'000;
    std::chrono::milliseconds watchesTime{300};
};

class SimBoard {
public:
    static constexpr uint32_t kMemorySize = 1 << 20;
    static constexpr size_t kIdBlockSize = 132;
    static constexpr size_t kRegisterSize = 27;
    // The most bytes one memory read answers: its reply holds 6 bytes more
    // and a frame at most 32768.
    static constexpr uint16_t kMaxReadCount = 32768 - 6;

    explicit SimBoard(BoardKind kind = BoardKind::Scripted, const ExecutionLimits& limits = {});
    ~SimBoard();

    // The replies to one received frame, in order (often one, maybe none).
    std::vector<Frame> Handle(const Frame& in);

    void SetMemory(uint32_t address, const Bytes& bytes);
    Bytes Memory(uint32_t address, size_t count) const;
    // A block with markers and a valid CRC for the product ID; sizeField is
    // the u32 at 116 (the size and distance the raw block read uses).
    static Bytes MakeIdBlock(uint16_t productId, uint32_t sizeField = 0);
    // Writes the block into memory just below the top of the 1 MB space.
    void PlaceIdBlockAtTop(const Bytes& block);
    void SetIdBlock(const Bytes& block);
    void SetRegisters(const Bytes& registers);
    // The next replies to (type, subtype) are replaced by the frame, or
    // refused (no reply) when it is empty; count < 0: for ever.
    void OverrideReply(uint8_t type, uint8_t subtype, std::optional<Frame> reply, int count = 1);
    std::vector<Frame> Arrivals() const;

    // ---- the executing board ----
    bool Executing() const { return exec_ != nullptr; }
    // Runs the program for a slice of time (an executing board whose
    // program runs); the frames the board sends meanwhile.
    std::vector<Frame> Advance();
    // The program runs and wants the processor again soon.
    bool Busy() const;
    // A start runs and its report is still to come.
    bool Starting() const;
    // The client that asked for a start still running has gone.
    void AbandonStart();
    // What the program sent to the board's test ports.
    ExecutionLog ExecutionResults() const;
    // The processor that runs the download (an executing board).
    std::optional<Processor> RunningProcessor() const;

    // ---- the debug kernel ----
    void SetScript(const BoardScript& script);
    void SetDebugOptions(uint8_t options, uint8_t maxWatches, uint8_t maxBreakpoints);
    uint8_t SendFlags() const;
    uint8_t LastStep() const;
    std::vector<uint32_t> Breakpoints() const;
    // Registered watches: code address (page << 16 | logical) and size.
    std::vector<std::pair<uint32_t, uint8_t>> Watches() const;
    bool Running() const;
    // The stop sequence at the current place, ending in a stop report, as a
    // halt of a running program sends it (the test sends the frames).
    std::vector<Frame> Halt();
    int StdoutAcks() const;

    // Network loader mode: each new connection gets the challenge (1,63)
    // with the kind and the 16 bytes; a kind-1 answer (1,62) must be MD5 of
    // the challenge and MD5(phrase), else the board sends (1,57) and hangs up.
    // Until the right answer has come, the board answers nothing else.
    void SetNetworkLoader(const std::string& phrase, uint8_t kind, const Bytes& challenge);
    // A new connection: the challenge for a network loader, which from now
    // on awaits the connection's login; nothing for a board without one.
    std::optional<Frame> Greet();
    // True once after an answer that ends the connection.
    bool TakeHangUp();
    // True once after a login answer the loader accepted.
    bool TakeLogin();

    // Serial loader mode: raw bytes instead of frames, from the stage given.
    // wrongEcho and wrongCheck make the board answer the pilot header and
    // image with a wrong value.
    void SetSerialLoader(SerialLoaderStage stage, bool wrongEcho = false, bool wrongCheck = false);
    // The bootstrap bytes after a reset (80 50 40) reached the board outside
    // a frame: it takes the cold loader from here on, and once the pilot
    // image has arrived it answers frames again, as the pilot BIOS would.
    void EnterLoaderByReset();
    // A board in its loader past the cold loader goes back to it, as reset
    // by the modem lines; it keeps how it was set to answer.
    void RestartLoader();
    bool LoaderPastColdLoader() const;
    // The flash ID of the board information (0 for a board whose program
    // runs in RAM).
    void SetFlashId(uint8_t flashId);
    bool SerialLoaderMode() const;
    SerialLoaderStage LoaderStage() const;
    // Takes raw bytes and returns the board's raw answer (often none).
    Bytes TakeRaw(const uint8_t* bytes, size_t count);
    Bytes RawArrivals() const;
    void SetRawFaults(const RawFaults& faults);
    // The values the raw byte (0xA3) and word (0xA4) commands answer.
    void SetRawValues(uint8_t byte, uint16_t word);

private:
    void TakeRawByte(uint8_t byte, Bytes& answer);
    void TakeRawCommandByte(Bytes& answer);
    void AnswerRawHead(Bytes& answer);
    static bool Take(int& fault);
    Frame CheckLoginAnswer(const Frame& in);

    std::vector<Frame> Answer(const Frame& in);
    std::vector<Frame> AnswerDebug(const Frame& in, bool& handled);
    void StopAt(size_t place, uint8_t reportSubtype, std::vector<Frame>& out);
    Bytes RegistersAt(size_t place) const;
    // False when a new breakpoint would pass the board's limit.
    bool ToggleBreakpoint(const Bytes& data);
    void AddWatch(const Bytes& data);
    void DeleteWatch(const Bytes& data);
    Frame WatchResults() const;
    Frame Read(const Frame& in) const;
    Frame Write(const Frame& in);
    static uint32_t Address(const Bytes& head);
    // Where byte offset of a memory message lies; an executing board reads
    // and writes logical addresses through its MMU as the program sees them.
    uint32_t AddressAt(const Bytes& head, uint32_t offset) const;
    std::vector<Frame> AnswerExecuting(const Frame& in, bool& handled);
    void StageWrite(uint32_t physical, size_t count);
    void PlaceStaged();

    mutable std::mutex mutex_;
    // The board's memory: its own, or on an executing board the memory of
    // the processor that runs the download (which a start may change).
    class MemoryAccess {
    public:
        MemoryAccess(Bytes& own, BoardExecution* exec) : own_(own), exec_(exec) {}
        uint8_t& operator[](size_t at) const;

    private:
        Bytes& own_;
        BoardExecution* exec_;
    };

    std::unique_ptr<BoardExecution> exec_;
    Bytes ownMemory_;
    MemoryAccess memory_;
    Bytes idBlock_;
    Bytes registers_;
    uint16_t tag_ = 0;
    struct Override {
        std::optional<Frame> reply;
        int count;
    };
    std::map<int, Override> overrides_;
    // Its own lock: a test counting what has arrived must not wait behind a
    // request the board works on (a watch run holds mutex_ for its whole
    // time, and the serving thread takes mutex_ again at once for the next).
    mutable std::mutex arrivalsMutex_;
    std::vector<Frame> arrivals_;

    bool networkLoader_ = false;
    Bytes phraseDigest_;
    uint8_t challengeKind_ = 0;
    Bytes challenge_;
    bool hangUp_ = false;
    bool loggedIn_ = false;
    bool loginAwaited_ = false;  // the connection was asked for its login and has not given it
    // Writes into the upper half of memory that a start moves into place.
    std::vector<std::pair<uint32_t, size_t>> staged_;

    SerialLoaderStage stage_ = SerialLoaderStage::Off;
    bool wrongEcho_ = false;
    bool wrongCheck_ = false;
    bool framesAfterPilot_ = false;
    uint8_t flashId_ = 0x01;
    Bytes raw_;       // every raw byte received
    Bytes pending_;   // the bytes of the current triplet, header or image
    size_t imageLength_ = 0;
    RawFaults rawFaults_;
    uint8_t rawByte_ = 0;
    uint16_t rawWord_ = 0;
    Bytes rawHead_;  // a write's head while its data arrive

    BoardScript script_;
    uint8_t debugOptions_[3] = {0x07, 8, 10};
    uint8_t sendFlags_ = 0;
    uint8_t lastStep_ = 0;
    std::vector<uint32_t> breakpoints_;
    std::vector<std::pair<uint32_t, uint8_t>> watches_;
    std::map<size_t, Bytes> watchNow_;  // watch index -> its value now
    size_t place_ = 0;  // index in the path of the current (or last) stop
    bool running_ = false;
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

// The clock of a TCP line's time-outs (milliseconds); tests move their own.
class ServerClock {
public:
    virtual ~ServerClock() = default;
    virtual int64_t NowMs() const = 0;
    // The steady clock, for every server that is given none.
    static const ServerClock& Steady();
};

// A clock that moves only when told.
class ManualClock final : public ServerClock {
public:
    int64_t NowMs() const override { return now_.load(); }
    void Advance(int64_t milliseconds) { now_ += milliseconds; }

private:
    std::atomic<int64_t> now_{0};
};

// A TCP connection to a board that asks no login that has sent no whole
// frame and sends nothing for the idle limit, or any connection that leaves
// a frame unfinished for the frame limit, is closed so that the next client
// is served. A connection the board has asked for the login stays however
// long it is silent, before the answer (a person types the pass phrase) and
// after it (the debugger sends nothing while a program is stopped).
struct ServerLimits {
    int idleMs = 10000;
    int frameMs = 2000;
};

// Runs a board on one descriptor at a time, reading and writing
// independently. A pseudo-terminal master is watched until its slave is
// opened again after a hang-up; a TCP listener accepts the next connection.
// Half frames and queued replies die with a connection, and so do the
// requests a departed TCP client left unanswered; memory stays. What a
// departed pty client wrote before it closed the line still reaches the
// board, as on a real line, but its replies go nowhere and only its first
// few requests are handled, so that a burst it left does not hold the next
// client up.
class BoardServer {
public:
    BoardServer(SimBoard& board, bool serialFraming, const ServerLimits& limits = {},
                const ServerClock& clock = ServerClock::Steady());
    ~BoardServer();

    void ServePty(int masterFd);        // takes the descriptor
    void ServeTcp(int listenFd);        // takes the descriptor
    void Stop();
    bool Finished() const { return finished_.load(); }  // closed after --close-after on a pty

    void SetFaults(const Faults& faults);
    // TCP connections closed for one of the limits.
    int IdleDrops() const { return idleDrops_.load(); }
    // Unread output one client may leave queued; beyond it a TCP connection
    // is closed and a pty line's queue is emptied (counted by QueueDrops).
    static constexpr size_t kMaxQueuedBytes = 1 << 20;
    // The requests of a departed pty client that are still handled.
    static constexpr int kDepartedRequests = 4;
    int QueueDrops() const { return queueDrops_.load(); }
    void SendUnprompted(const Frame& frame);
    void SetReading(bool reading);
    int HangUps() const { return hangUps_.load(); }
    int Received() const { return received_.load(); }
    // Faults made so far: received frames ignored, sent frames corrupted.
    int Dropped() const { return dropped_.load(); }
    int Corrupted() const { return corrupted_.load(); }
    // The board has nothing to do until its client sends, reads or its
    // clock moves: nothing the client wrote waits unread (on a
    // pseudo-terminal a look takes in what the kernel still carries), no
    // connection waits to be taken or dropped, nothing is being handled and
    // every answer is written, but for held-back replies not yet due and
    // output the line has no room for. Input a board that does not read
    // leaves waiting counts as nothing to do. A test clock moves only then.
    bool Quiet();
    // When the earliest held-back reply falls due on the server's clock.
    std::optional<int64_t> NextReplyDue() const;
    // Tells the board that its clock has moved (held-back replies may be due).
    void ClockMoved() { Wake(); }
    // Runs until done() holds, looking again after each of the board's turns
    // and each change it makes (a hang-up noted, a client taken or dropped),
    // and at least every `between`; false when it still does not after
    // kPatience.
    bool WaitUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds between = std::chrono::milliseconds(100)) const {
        return changed_.WaitUntil(done, between);
    }
    // Waits for the board's next `turns` turns or changes (at most kPatience).
    void WaitForTurns(int turns) const {
        const uint64_t until = changed_.Count() + static_cast<uint64_t>(turns);
        changed_.WaitUntil([&] { return changed_.Count() >= until; });
    }
    // The threads the server runs on (their kernel thread ids).
    std::vector<int> ThreadIds() const;

private:
    struct Pending {
        Bytes bytes;
        int64_t due;
    };

    void Run();
    void RunProgram();
    bool WaitForPeer();
    void ServeConnection();
    void DropConnection(bool countHangUp);
    // Ends the turn of a client that has gone; on a pty what it left on the
    // line is handled first. With workMutex_ held.
    void EndTurn();
    // Handles the rest of the input as a departed client's from here on.
    void Depart();
    void ReleaseQueue();   // empties the output queues and gives their memory back
    bool TakeOverflow();   // true once after the queue limit was passed
    bool IdleTooLong(int64_t now, int64_t lastInput, int64_t frameStart, int64_t workEnd) const;
    // The client has closed its end (what it sent is still unread).
    bool PeerGone() const;
    // The pty's client hung up since this connection began (another may
    // hold the line again already).
    bool LineChangedHands() const;
    // Counts the pseudo-terminal line's hang-ups as they happen and takes
    // what the departed client left unread off the line, so that a client
    // that opens the line at once after another is not served the other's
    // requests and the other's last message is not lost.
    void WatchHangUps();
    // With lineMutex_ held: the first sight of a hang-up since the client
    // was taken; true when it was noted now.
    bool NoteHangUp();
    void TakeInput(const uint8_t* bytes, size_t count);
    // With workMutex_ held: handles the requests waiting, at most `most`
    // (0: all), and a reset that follows them.
    void HandleBacklog(size_t most);
    bool WorkPending() const;
    void DropBacklog();
    // True when a new client's first bytes are the reset bytes and reset a
    // board left in its loader; holds them until three are known.
    void StartClient();
    bool TakeClientStart(const uint8_t*& bytes, size_t& count);
    void TakeRawInput(const uint8_t* bytes, size_t count);
    void Queue(const Frame& frame, bool isReply);
    void FlushDue();
    bool Chance(double percent);
    void Wake();
    int64_t NowMs() const;

    SimBoard& board_;
    bool serial_;
    const ServerLimits limits_;
    const ServerClock& clock_;
    Decoder decoder_;
    // Requests read and not handled yet, and the reset bytes' loader input
    // that waits behind them (guarded by workMutex_).
    std::deque<Frame> backlog_;
    bool resetPending_ = false;
    Bytes resetInput_;
    Bytes outsideFrames_;  // the last bytes seen outside a frame (the reset bytes)
    int listenFd_ = -1;
    int masterFd_ = -1;
    std::atomic<int> connFd_{-1};
    std::mutex workMutex_;  // held while input is read and handled, and output written
    bool closeAfterFlush_ = false;
    bool loginAsked_ = false;  // the board greeted this connection with a challenge
    bool inSession_ = false;   // logged in, or a first frame to a board without login
    int wakeFd_ = -1;
    std::thread thread_;
    std::thread hangUpWatch_;
    int watchFd_ = -1;  // the watcher's own descriptor of the pty master
    // A hang-up is noted, or a client taken, at a time; guards the fields
    // up to lineHangUps_ and the reads of the pty master.
    std::mutex lineMutex_;
    bool lineNoted_ = false;  // the line's hang-up since the client was taken is noted
    Bytes departedInput_;     // what the departed client left on the line
    // Bytes taken off the line while a new client opened it: whose they
    // are cannot be told, so they are the new client's input.
    Bytes carriedInput_;
    std::atomic<int> lineHangUps_{0};
    int hangUpsAtConnect_ = 0;
    // What the client just taken is served first: the departed input of
    // clients that came and went before it, then the bytes carried to it.
    Bytes leftBefore_;
    Bytes firstInput_;
    bool departing_ = false;   // the input in hand is a departed client's
    // The first bytes of the client in hand, while they may still be the
    // reset bytes.
    bool watchClientStart_ = false;
    Bytes clientStart_;
    int departedRequests_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> reading_{true};
    std::atomic<int> hangUps_{0};
    std::atomic<int> received_{0};
    std::atomic<int> dropped_{0};
    std::atomic<int> corrupted_{0};
    mutable std::mutex mutex_;  // faults, the output queue, the generator
    Faults faults_;
    std::mt19937 random_{1};
    std::vector<Pending> delayed_;
    Bytes output_;
    int receivedThisLine_ = 0;
    std::atomic<int> idleDrops_{0};
    std::atomic<int> queueDrops_{0};
    bool overflowed_ = false;  // guarded by mutex_
    EventSignal changed_;
    std::atomic<int> serveTid_{0};
    std::atomic<int> watchTid_{0};
};

// One discovery reply as the responder sends it; length cuts or pads the
// 86-byte datagram (tests send short ones).
struct DiscoveryReply {
    static constexpr size_t kSize = 86;
    uint16_t status = 0;
    Bytes name;  // up to 40 bytes, zero-padded
    uint8_t ip[4] = {127, 0, 0, 1};
    uint8_t mac[6] = {};
    uint16_t port = 0;
    size_t length = kSize;
};
Bytes EncodeDiscoveryReply(const DiscoveryReply& reply);

// Answers each discovery request that arrives on port P from this machine
// (sent to one of its addresses or broadcast, as the IDE does) with one
// reply to the sender's address at port P + 1.
class DiscoveryResponder {
public:
    DiscoveryResponder();
    ~DiscoveryResponder();
    DiscoveryResponder(const DiscoveryResponder&) = delete;
    DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;

    // Binds port P (0: a free port whose next port is free too) and serves.
    // Returns P, or 0 when no port could be bound.
    uint16_t Start(uint16_t port);
    void Stop();
    void SetReply(const DiscoveryReply& reply);
    void SetAnswering(bool answering);
    // The latest requests, at most kKeptRequests of them (oldest first):
    // a responder that serves for days keeps no more.
    static constexpr size_t kKeptRequests = 16;
    std::vector<Bytes> Requests() const;
    // Every request that has arrived.
    size_t RequestCount() const;
    // Waits until at least count requests have arrived (at most kPatience).
    bool WaitForRequests(size_t count) const;

private:
    void Run();

    int fd_ = -1;
    int wakeFd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    DiscoveryReply reply_;
    bool answering_ = true;
    std::deque<Bytes> requests_;
    size_t requestCount_ = 0;
    EventSignal requested_;
};

}  // namespace simboard
