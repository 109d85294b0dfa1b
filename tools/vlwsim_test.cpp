// Starts vlwsim in both modes and talks to it through the real links. The
// board runs in another process, so the links run on the machine's clock,
// with reply time-outs that leave a loaded machine time; every wait is for
// the event itself (an event for the user-interface thread, a datagram).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <md5.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board_rig.h"
#include "dispatcher.h"
#include "link_context.h"
#include "linkclock.h"
#include "serial_connection.h"
#include "target_comm.h"
#include "board_events.h"
#include "target_requests.h"
#include "tcp_connection.h"
#include "temp_folder.h"
#include "plain_progress_box.h"
#include "recording_message_boxes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Works bit by bit, high bit first, with polynomial 0x1021 and no final inversion. The result can
// be passed back in as crc to go on over a second range, which IdBlockValid uses to leave a byte
// out.
uint16_t Crc16(const uint8_t* bytes, size_t count, uint16_t crc = 0) {
    for (size_t i = 0; i < count; ++i) {
        crc ^= static_cast<uint16_t>(bytes[i] << 8);
        for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// Needs a block of at least 132 bytes. It is taken by value because the check clears the stored
// CRC inside it, and the caller's copy must stay as it was.
bool IdBlockValid(Bytes block) {
    // The pair 55 AA must stand three times, at 126, 128 and 130, so the block's last six bytes
    // are the marker.
    for (size_t at = 126; at < 132; at += 2)
        if (block[at] != 0x55 || block[at + 1] != 0xAA) return false;
    uint16_t stored = static_cast<uint16_t>(block[124] | block[125] << 8);
    // The CRC lies inside the range it covers, low byte first at 124, so both bytes count as zero
    // while it is computed.
    block[124] = block[125] = 0;
    // The first run covers bytes 0 to 114 and the second 116 to 131. Byte 115 is in neither, so a
    // change there does not make the block invalid.
    uint16_t crc = Crc16(block.data(), 115);
    return Crc16(block.data() + 116, 16, crc) == stored;
}

// vlwsim as a child process; its first output line is kept.
struct Simulator {
    // Positive while a child is there to be stopped and collected; Wait sets it back to -1.
    pid_t pid = -1;
    // The pty's path or the port number, without the newline. It stays empty when the child ends
    // without printing, as after a usage error.
    std::string firstLine;

    // Returns only once the child has printed a line or closed its output. vlwsim blocks SIGTERM
    // before it prints, so from then on the signal ends its waiting loop and gives exit status 0
    // instead of killing it.
    explicit Simulator(const std::vector<std::string>& args) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) std::abort();
        pid = fork();
        if (pid == 0) {
            dup2(pipeFds[1], STDOUT_FILENO);
            close(pipeFds[0]);
            close(pipeFds[1]);
            std::vector<char*> argv = {const_cast<char*>(VLWSIM_PATH)};
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(VLWSIM_PATH, argv.data());
            // Reached only when execv fails. _exit leaves out the exit handlers and stdio buffers
            // copied from the test process, which would otherwise run or be written twice.
            _exit(127);
        }
        // The parent must give up its own write end: while it is open, the read below would never
        // see the end of the output of a child that prints nothing.
        close(pipeFds[1]);
        char c;
        while (read(pipeFds[0], &c, 1) == 1 && c != '\n') firstLine += c;
        close(pipeFds[0]);
    }
    // Call it only while pid is positive, since kill with -1 addresses every process the caller
    // may signal. The destructor checks this first.
    int Terminate() {
        kill(pid, SIGTERM);
        return Wait();
    }
    int Wait() {
        int status = 0;
        waitpid(pid, &status, 0);
        // The child has been collected and its number may be used again by the system, so the
        // destructor must not signal it.
        pid = -1;
        // A child ended by a signal gives -1, which no expected exit status equals.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~Simulator() {
        if (pid > 0) Terminate();
    }
};

using Loop = LoopRig<vl::SteadyLinkClock>;

// Port 9 goes together with the variable VLW_COM9, which OpenLink and Session set to the pty's
// path. The TCP port is filled in by the callers, as it is known only after the simulator has
// printed it.
CommSettings Settings() {
    CommSettings settings;
    settings.SerialResponseTimeout = 10000;
    settings.SerialRetryCount = 3;
    settings.EthernetResponseTimeout = 10000;
    settings.Port = 9;
    settings.CurrentBaudRate = 115200;
    std::snprintf(settings.NetworkAddress, sizeof settings.NetworkAddress, "127.0.0.1");
    return settings;
}

// Takes the simulator's first line, a device path for a pty and a decimal port for TCP, and
// returns a link ready for requests. Handlers for further message types are left to the caller.
std::unique_ptr<TConnection> OpenLink(LinkContext& context, bool pty, const std::string& line) {
    CommSettings settings = Settings();
    if (pty) {
        setenv("VLW_COM9", line.c_str(), 1);
        auto link = std::make_unique<TSerialConnection>(context);
        link->SetSettings(settings);
        link->OpenPort(kModePackets);
        return link;
    }
    settings.TcpPort = static_cast<uint16_t>(std::stoi(line));
    auto link = std::make_unique<TEthernetConnection>(context);
    // The board's login challenge comes unasked, as the link facade's open
    // waits for it; one that needs no pass phrase is answered with 16 zero
    // bytes, as the facade answers it: the board answers nothing before.
    link->RegisterHandler(1, 63, [](const uint8_t*, uint16_t, uintptr_t) {}, 0, true, false);
    link->RegisterHandler(1, 62, nullptr, 0, false, false);
    link->SetSettings(settings);
    link->Connect(kModePackets);
    link->SendAndWait(1, 63, nullptr, 0, true);
    uint8_t answer[16] = {};
    link->Request(1, 62, answer, sizeof answer, sizeof answer);
    return link;
}

// The buffer carries the 7-byte request out and the reply back. The reply has 6 bytes before the
// data, so count must be at least 1 for the buffer to hold the request. Five bytes at 0x15000 go
// out as 0, 05 00, 00 50 01, 0 and need 11 bytes for the reply.
Bytes ReadMemory(TConnection& link, uint32_t address, uint16_t count) {
    Bytes data = {0, static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(address),
                  static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address >> 16), 0};
    data.resize(6 + count);
    link.Request(0, 2, data.data(), 7, static_cast<uint32_t>(data.size()));
    return Bytes(data.begin() + 6, data.end());
}

TEST(Vlwsim, ServesBoardInfoAndMemoryOverPtyAndTcp) {
    const char* check = "123456789";
    // Tries the test's own CRC on the usual check string first, so that a later mismatch points to
    // the board's block and not to this function.
    ASSERT_EQ(Crc16(reinterpret_cast<const uint8_t*>(check), 9), 0x31C3);
    for (bool pty : {true, false}) {
        SCOPED_TRACE(pty ? "pty" : "tcp");
        Simulator sim(pty ? std::vector<std::string>{"--pty"} : std::vector<std::string>{"--tcp", "0"});
        ASSERT_FALSE(sim.firstLine.empty());
        Loop loop;
        const Bytes bytes = {0x10, 0x7E, 0x7D, 0x02, 0xFF};
        // Only the first round writes. The second opens a new link and must still read the same
        // bytes, so the board's memory has to outlast a connection.
        for (int round = 0; round < 2; ++round) {
            auto link = OpenLink(loop.context, pty, sim.firstLine);
            for (uint8_t subtype : {2, 3, 4}) link->RegisterHandler(0, subtype, nullptr, 0, true, true);
            if (round == 0) {
                Bytes info(140);
                EXPECT_EQ(link->Request(0, 4, info.data(), 0, 140), 140u);
                // The 140-byte reply is 8 bytes of board data followed by the 132-byte
                // identification block.
                EXPECT_TRUE(IdBlockValid(Bytes(info.begin() + 8, info.end())));
                Bytes write = {0, 5, 0, 0x00, 0x50, 0x01, 0};
                write.insert(write.end(), bytes.begin(), bytes.end());
                const auto size = static_cast<uint32_t>(write.size());
                link->Request(0, 3, write.data(), size, size);
            }
            EXPECT_EQ(ReadMemory(*link, 0x15000, 5), bytes);
            link->Close();
        }
        EXPECT_EQ(sim.Terminate(), 0);
    }
}

// A program in the shape the Z180 board loads: a reset jump to code that
// sets the MMU, loads the BIOS's program word and jumps there, and start-up
// code behind a vector table that begins as the compiler's does, then one
// statement restart and the exit port.
Bytes ResetCode() { return {0xC3, 0x10, 0x00}; }
// Must be written at 0x0010, where the reset jump C3 10 00 leads. Its nine bytes end at 0x0018,
// clear of the word at 0x0030 that it reads.
Bytes BiosReset() {
    return {0x3E, 0xF0, 0xED, 0x39, 0x3A,  // ld a, 0xF0; out0 (0x3A), a: CBAR as at reset
            0x2A, 0x30, 0x00, 0xE9};       // ld hl, (0x0030); jp (hl)
}
// The addresses hold only when it is written at 0x0200. The eight bytes up to the push put the
// restart EF at 0x0208; it pushes the address after it, 0x0209, which is the statement's address.
// The nop is there, and the output instruction follows at 0x020A.
Bytes StartupCode() {
    return {0x3E, 0x01, 0xED, 0x47, 0x21, 0x00, 0x00, 0xE5,  // ld a, 1; ld i, a; ld hl, 0; push hl
            0xEF,                                            // the statement at 0x0209
            0x00,                                            // nop
            0xD3, 0xFF};                                     // the exit routine at 0x020A
}

// The length's high byte is fixed at zero, so one call writes at most 255 bytes. Only the low 24
// bits of the address are sent.
void Write(TConnection& link, uint32_t address, const Bytes& bytes) {
    Bytes write = {0, static_cast<uint8_t>(bytes.size()), 0, static_cast<uint8_t>(address),
                   static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address >> 16), 0};
    write.insert(write.end(), bytes.begin(), bytes.end());
    const auto size = static_cast<uint32_t>(write.size());
    link.Request(0, 3, write.data(), size, size);
}

// The program counter is the last two of the 27 register bytes, low byte first.
uint16_t ProgramCounter(TConnection& link) {
    Bytes registers(27);
    EXPECT_EQ(link.Request(1, 17, registers.data(), 0, 27), 27u);
    return static_cast<uint16_t>(registers[25] | registers[26] << 8);
}

TEST(Vlwsim, RunRunsWhatIsWrittenOverPtyAndTcp) {
    for (bool pty : {true, false}) {
        SCOPED_TRACE(pty ? "pty" : "tcp");
        Simulator sim(pty ? std::vector<std::string>{"--pty", "--run"} : std::vector<std::string>{"--tcp", "0", "--run"});
        ASSERT_FALSE(sim.firstLine.empty());
        Loop loop;
        auto link = OpenLink(loop.context, pty, sim.firstLine);
        for (uint8_t subtype : {2, 3}) link->RegisterHandler(0, subtype, nullptr, 0, true, true);
        for (uint8_t subtype : {6, 7, 17}) link->RegisterHandler(1, subtype, nullptr, 0, true, true);
        int stops = 0;
        // Stop notices come unasked, so the handler must be in place before the program runs. The
        // counter's address travels as the handler's integer argument, which lets a lambda without
        // captures reach it.
        link->RegisterHandler(1, 5, [](const uint8_t*, uint16_t, uintptr_t count) { ++*reinterpret_cast<int*>(count); },
                              reinterpret_cast<uintptr_t>(&stops), false, false);
        Write(*link, 0x0000, ResetCode());
        Write(*link, 0x0010, BiosReset());
        Write(*link, 0x0200, StartupCode());
        // The start runs to the statement; the run ends in the exit routine.
        Bytes none(1);
        link->Request(1, 6, none.data(), 0, 1);
        // The start has run through the reset jump, the BIOS code and the start-up code up to the
        // restart at 0x0208, and reports the address after it.
        EXPECT_EQ(ProgramCounter(*link), 0x0209);
        link->Request(1, 7, none.data(), 0, 0);
        ASSERT_TRUE(loop.PumpUntil([&] { return stops == 1; }));
        ASSERT_EQ(stops, 1);
        EXPECT_EQ(ProgramCounter(*link), 0x020A);
        link->Close();
        EXPECT_EQ(sim.Terminate(), 0);
    }
}

TEST(Vlwsim, BadOptionsGiveUsage) {
    TempFolder folder;
    const std::string badScript = folder.AddFile("bad.txt", "path 4000\nregs 1\n");
    // The first entry spells out its type, and the bare lists convert to it. The two cases with
    // only a script pass the option checks and fail in LoadScript, before a pty is opened; the
    // others are refused while the options are checked.
    for (auto args : {std::vector<std::string>{}, {"--pty", "--tcp", "0"}, {"--tcp", "x"}, {"--pty", "--drop"},
                      {"--pty", "--loader", "x"}, {"--tcp", "0", "--serial-loader"}, {"--tcp", "0", "--raw-commands"},
                      {"--pty", "--script", folder.Path() + "none.txt"}, {"--pty", "--script", badScript},
                      {"--pty", "--run", "--script", badScript}}) {
        Simulator sim(args);
        // The child has to end by itself here, so it is waited for without a signal.
        EXPECT_EQ(sim.Wait(), 2);
    }
}

// Gives the key of one pass phrase.
class PhraseProvider final : public PassPhraseProvider {
public:
    // The key is the MD5 digest of the phrase's characters, without a terminating zero. MD5Final
    // writes 16 bytes, so key_ must hold at least that many.
    explicit PhraseProvider(const std::string& phrase) {
        MD5_CTX md5;
        MD5Init(&md5);
        MD5Update(&md5, reinterpret_cast<const uint8_t*>(phrase.data()), phrase.size());
        MD5Final(key_, &md5);
    }
    bool ProvidePassPhraseDigest(uint8_t key[kKeySize]) override {
        std::copy(key_, key_ + kKeySize, key);
        return true;
    }

private:
    uint8_t key_[kKeySize];
};

// Opens a TCP link to the network loader with the phrase (none: no
// provider) and tells whether a system poll then goes through: a loader that
// refused the login has hung up.
bool LoginAndPoll(const std::string& port, const char* phrase) {
    Loop loop;
    DefaultLinkFactory factory;
    vl::RecordingMessageBoxes boxes;
    vl::PlainProgressBox progress;
    TargetComm comm(loop.context, factory, boxes, progress);
    CommSettings settings = Settings();
    settings.UseTcp = 1;
    // A refused login's poll goes unanswered: it costs one time-out.
    settings.EthernetResponseTimeout = 2000;
    settings.TcpPort = static_cast<uint16_t>(std::stoi(port));
    // Only a raw pointer is handed to the connection. The provider is destroyed before comm, so
    // the connection is closed explicitly below, while the provider still exists.
    std::unique_ptr<PhraseProvider> provider;
    if (phrase) provider = std::make_unique<PhraseProvider>(phrase);
    comm.OpenTargetConnection(nullptr, settings, kModePackets, provider.get());
    comm.CurrentLink()->RegisterHandler(0, 1, nullptr, 0, true, true);
    bool polled = true;
    try {
        // The outcome shows only here: a connection error from the poll means a refused login. An
        // error thrown by the opening itself is not caught and fails the test.
        comm.CurrentLink()->Request(0, 1, nullptr, 0, 0);
    } catch (const xConnectionErr&) {
        polled = false;
    }
    comm.CloseTargetConnection();
    return polled;
}

TEST(Vlwsim, NetworkLoaderAsksForTheLogin) {
    {
        Simulator sim({"--tcp", "0", "--loader", "secret"});
        EXPECT_TRUE(LoginAndPoll(sim.firstLine, "secret"));
        // The same simulator takes a second connection, so a refusal here comes from the phrase
        // and not from a fresh board.
        EXPECT_FALSE(LoginAndPoll(sim.firstLine, "guess"));
    }
    // With challenge kind 0 the login must succeed without a provider, although the loader was
    // given a phrase.
    Simulator open({"--tcp", "0", "--loader", "secret", "--challenge-kind", "0"});
    EXPECT_TRUE(LoginAndPoll(open.firstLine, nullptr));
}

// The raw side of the serial loader, spoken by the test itself.
struct RawLine {
    int fd = -1;
    explicit RawLine(const std::string& path) {
        // O_NOCTTY keeps the pty from becoming the test's controlling terminal.
        fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios tio{};
        tcgetattr(fd, &tio);
        // Raw mode turns off echo, line buffering and character translation, any of which would
        // change or hold back the binary bytes.
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
    ~RawLine() { close(fd); }
    // A short write counts as a failure. The assertion leaves only this function, so the test goes
    // on to its next step.
    void Write(const Bytes& bytes) { ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    // Waits up to five seconds for each byte and returns what came. A silent or closed line gives
    // a short result, which fails the comparison instead of hanging the test.
    Bytes Read(size_t count) {
        Bytes got;
        pollfd in = {fd, POLLIN, 0};
        uint8_t byte;
        while (got.size() < count && poll(&in, 1, 5000) == 1 && read(fd, &byte, 1) == 1) got.push_back(byte);
        return got;
    }
};

TEST(Vlwsim, SerialLoaderAnswersThePilotBios) {
    for (bool wrong : {false, true}) {
        Simulator sim(wrong ? std::vector<std::string>{"--pty", "--serial-loader", "--wrong-check"}
                            : std::vector<std::string>{"--pty", "--serial-loader"});
        RawLine line(sim.firstLine);
        line.Write({0x80, 0x50, 0x40, 0x80, 0x0E, 0x20, 0x11, 0x22, 0x33, 0x80, 0x0E, 0x30, 0x80, 0x24, 0x80});
        // The last byte is the sum of the six before it: 45 + 23 + 01 + 00 + 03 + 00 = 6C. The
        // board must send that sum back before the three data bytes follow.
        line.Write({0x45, 0x23, 0x01, 0x00, 0x03, 0x00, 0x6C});
        EXPECT_EQ(line.Read(1), Bytes{0x6C});
        line.Write({0xCC, 0x01, 0x02});
        // The second byte is the plain sum, CC + 01 + 02 = CF. The first adds up the running
        // totals 204, 205 and 207 to 616, which modulo 255 is 106, or 6A. With --wrong-check both
        // come back with their lowest bit flipped.
        EXPECT_EQ(line.Read(2), wrong ? (Bytes{0x6B, 0xCE}) : (Bytes{0x6A, 0xCF}));
    }
}

// The stops of a debug session, as the link's handlers pass them on.
class StopCounter final : public TargetDebugger {
public:
    void HandleTargetStop(uint16_t statusWord) override {
        ++stops;
        lastStatusWord = statusWord;
    }
    void OnStdioInputRequest() override {}
    void RefreshWatchWindow() override {}
    void StoreStopContext(const uint8_t*, uint16_t) override {}
    void OnStackWords(const uint8_t*, uint16_t) override {}
    // Output may arrive in several pieces, so each is appended by its length.
    void OnStdioText(const char* text, uint16_t length) override { output.append(text, length); }
    int stops = 0;
    uint16_t lastStatusWord = 0;
    std::string output;
};

// The members' order matters: each is built from those above it, and destruction runs the other
// way. The destructor closes the connection first, while the handlers' targets all still exist.
struct Session {
    Loop loop;
    DefaultLinkFactory factory;
    vl::RecordingMessageBoxes boxes;
    vl::PlainProgressBox progress;
    TargetComm comm{loop.context, factory, boxes, progress};
    StopCounter debugger;
    TargetRequests requests{comm};
    BoardEvents events{comm, requests, debugger};

    Session(const std::string& line, int mode) {
        setenv("VLW_COM9", line.c_str(), 1);
        comm.OpenTargetConnection(nullptr, Settings(), mode);
        if (mode == kModePackets) requests.RegisterTargetHandlers();
    }
    ~Session() { comm.CloseTargetConnection(); }
    bool PumpUntil(const std::function<bool()>& done) { return loop.PumpUntil(done); }
};

TEST(Vlwsim, ScriptedStartRunAndStop) {
    TempFolder folder;
    // The path lists the addresses the simulated program passes through, and 0e:e123 is 0x0EE123.
    // The doubled backslash puts a written \n into the script, which the board sends as a real
    // newline.
    const std::string script = folder.AddFile("run.txt",
                                              "path 4000 4010 0e:e123\n"
                                              "regs 2 0 0 0 4242 d000 0 0 0 0 0 0 05\n"
                                              "stdout 2 hi\\n\n");
    Simulator sim({"--pty", "--script", script});
    // Declared after the simulator, so that when an assertion returns early the link is closed
    // before the board is stopped.
    Session session(sim.firstLine, kModePackets);
    session.requests.StartTargetProgram();
    ASSERT_TRUE(session.PumpUntil([&] { return session.debugger.stops == 1; }));
    EXPECT_EQ(session.requests.Registers().PC, 0x4000u);
    // The breakpoint is set one byte below the path's address. The stop is reported at 0x0EE123,
    // the byte after it, just as a restart at 0x0208 reports 0x0209.
    session.requests.ToggleTargetBreakpoint(0x0EE122, 2, 0);
    session.requests.RunTargetProgram();
    ASSERT_TRUE(session.PumpUntil([&] { return session.debugger.stops == 2; }));
    EXPECT_EQ(session.requests.Registers().PC, 0x0EE123u);
    EXPECT_EQ(session.requests.Registers().HL, 0x4242);
    EXPECT_EQ(session.debugger.lastStatusWord, 0x05);
    EXPECT_EQ(session.debugger.output, "hi\n");
    EXPECT_EQ(sim.Terminate(), 0);
}

TEST(Vlwsim, AnswersDiscovery) {
    // With neither --pty nor --tcp the simulator only answers discovery, so its first line is the
    // discovery port.
    Simulator sim({"--discovery", "0"});
    Loop loop;
    TEthernetConnection link(loop.context);
    const uint16_t port = static_cast<uint16_t>(std::stoi(sim.firstLine));
    link.StartLoaderDiscovery(port, "127.0.0.1");
    DiscoveredLoader loader;
    // The reply comes to the port above the one asked. Waiting for the datagram first makes sure
    // the read below finds it.
    ASSERT_TRUE(DatagramWaiting(static_cast<uint16_t>(port + 1)));
    ASSERT_TRUE(link.ReadLoaderDiscoveryReply(loader));
    EXPECT_EQ(loader.name, "vlwsim");
    EXPECT_EQ(loader.address, "127.0.0.1");
    EXPECT_EQ(loader.status, "Running");
}

// The IDE's discovery dialog broadcasts its request to 255.255.255.255; the
// board on the same machine hears it and is listed.
TEST(Vlwsim, AnswersTheIdesBroadcast) {
    Simulator sim({"--discovery", "0"});
    Loop loop;
    TEthernetConnection link(loop.context);
    const uint16_t port = static_cast<uint16_t>(std::stoi(sim.firstLine));
    try {
        link.StartLoaderDiscovery(port, TargetComm::kDefaultDiscoveryAddress);
    } catch (const xConnectionErr& error) {
        // Only a failed send skips the test, as it depends on the machine's network; any other
        // link error is thrown on and fails it.
        if (error.code == kLinkDiscoverySend) GTEST_SKIP() << "this machine has no route for a broadcast";
        throw;
    }
    DiscoveredLoader loader;
    ASSERT_TRUE(DatagramWaiting(static_cast<uint16_t>(port + 1)));
    ASSERT_TRUE(link.ReadLoaderDiscoveryReply(loader));
    EXPECT_EQ(loader.name, "vlwsim");
    EXPECT_EQ(loader.address, "127.0.0.1");
}

}  // namespace
