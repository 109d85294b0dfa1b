// vlwsim: the simulated board as a process, for trying the link by hand and
// for tests. --pty makes a pseudo-terminal pair and prints the slave's path;
// --tcp PORT listens on 127.0.0.1 (0: a port the system chooses) and prints
// the port. It serves until SIGTERM (exit 0), or on a pty until
// --close-after closes the line.
//
// A TCP board asks each connection for the network login, as the link's open
// expects: without --loader with a challenge that needs no pass phrase.
// Loader modes: --loader PHRASE makes the TCP board a network loader that
// asks for the phrase (challenge kind from --challenge-kind, default 1); --serial-loader makes the pty board take the raw cold loader
// and pilot BIOS (--wrong-echo, --wrong-check answer them wrongly);
// --discovery P answers the discovery requests that programs on this
// machine send to port P, the IDE's broadcast included (0: chosen, printed on
// a line of its own); --raw-commands makes the pty board answer
// the pilot BIOS's raw memory and value commands (its identification block
// at the top of memory). A pty board that receives the bootstrap bytes after
// a reset (80 50 40) outside a frame takes the loaders and then answers
// frames again, as after the modem lines' reset. --ram-board makes the
// board information tell of a board without flash (code in RAM).
//
// --script FILE gives the simulated program's stops, registers, watch
// values, output and input requests (format in tests/simboard/simboard.h).
// --run makes the board run what is downloaded on the model of the
// processor the download was built for, a Tarvex or a Z180
// (tests/simboard/board_execution.h): the program stops at its statements
// for breakpoints, steps and stop requests, its watches run on the model,
// and its standard output and input go through the link.
//
// Exit status: 0; 1 when the pty, the port or the discovery port cannot be
// had; 2 for a wrong command or script; 3 when the path or port could not be
// written to standard output.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "fileaccess.h"
#include "simboard.h"
#include "tool_output.h"

namespace {

constexpr uint8_t kChallengeWithoutPhrase = 0;

int Usage() {
    std::fprintf(stderr,
                 "usage: vlwsim (--pty | --tcp PORT) [--drop P] [--corrupt P] [--duplicate P]\n"
                 "              [--delay MS] [--close-after N] [--seed S] [--baud N]\n"
                 "              [--loader PHRASE] [--challenge-kind K] [--discovery P]\n"
                 "              [--serial-loader] [--wrong-echo] [--wrong-check]\n"
                 "              [--raw-commands] [--ram-board] [--script FILE | --run]\n");
    return 2;
}

bool Number(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && value >= 0;
}

int OpenPty(std::string& slavePath) {
    int master = -1, slave = -1;
    char name[128] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return -1;
    termios tio{};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    close(slave);
    slavePath = name;
    return master;
}

int ListenTcp(uint16_t& port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    return fd;
}

bool LoadScript(const char* path, simboard::SimBoard& board) {
    std::ifstream file(path);
    if (!file) {
        std::fprintf(stderr, "vlwsim: cannot read the script %s\n", path);
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    simboard::BoardScript script;
    simboard::ScriptOptions options;
    std::string error;
    if (!simboard::ParseBoardScript(text.str(), script, options, error)) {
        std::fprintf(stderr, "vlwsim: %s: %s\n", path, error.c_str());
        return false;
    }
    board.SetScript(script);
    if (options.given) board.SetDebugOptions(options.options, options.maxWatches, options.maxBreakpoints);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    vl::LetWritesPastTheSizeLimitFail();
    bool pty = false, tcp = false, discovery = false;
    bool serialLoader = false, wrongEcho = false, wrongCheck = false, rawCommands = false, ramBoard = false;
    bool run = false;
    const char* phrase = nullptr;
    const char* scriptPath = nullptr;
    int challengeKind = 1;
    double tcpPort = 0, discoveryPort = 0;
    simboard::Faults faults;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        bool* flag = option == "--pty"             ? &pty
                     : option == "--serial-loader" ? &serialLoader
                     : option == "--wrong-echo"    ? &wrongEcho
                     : option == "--wrong-check"   ? &wrongCheck
                     : option == "--raw-commands"  ? &rawCommands
                     : option == "--ram-board"     ? &ramBoard
                     : option == "--run"           ? &run
                                                   : nullptr;
        if (flag) {
            *flag = true;
            continue;
        }
        if (option == "--loader" && i + 1 < argc) {
            phrase = argv[++i];
            continue;
        }
        if (option == "--script" && i + 1 < argc) {
            scriptPath = argv[++i];
            continue;
        }
        double value = 0;
        if (i + 1 >= argc || !Number(argv[i + 1], value)) return Usage();
        ++i;
        if (option == "--tcp" && value <= 65535) {
            tcp = true;
            tcpPort = value;
        } else if (option == "--drop" && value <= 100) {
            faults.dropPercent = value;
        } else if (option == "--corrupt" && value <= 100) {
            faults.corruptPercent = value;
        } else if (option == "--duplicate" && value <= 100) {
            faults.duplicatePercent = value;
        } else if (option == "--delay") {
            faults.delayMs = static_cast<int>(value);
        } else if (option == "--close-after") {
            faults.closeAfter = static_cast<int>(value);
        } else if (option == "--seed") {
            faults.seed = static_cast<uint32_t>(value);
        } else if (option == "--baud") {
            faults.baud = static_cast<int>(value);
        } else if (option == "--challenge-kind" && value <= 255) {
            challengeKind = static_cast<int>(value);
        } else if (option == "--discovery" && value < 65535) {
            discovery = true;
            discoveryPort = value;
        } else {
            return Usage();
        }
    }
    if ((pty && tcp) || (!pty && !tcp && !discovery)) return Usage();
    if ((phrase && !tcp) || (serialLoader && !pty) || (rawCommands && (!pty || serialLoader))) return Usage();
    if (run && scriptPath) return Usage();

    // The serving thread must not take the signals: the main thread waits for them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    simboard::SimBoard board(run ? simboard::BoardKind::Tarvex : simboard::BoardKind::Scripted);
    if (tcp) {
        std::random_device random;
        simboard::Bytes challenge(16);
        for (uint8_t& byte : challenge) byte = static_cast<uint8_t>(random());
        if (phrase)
            board.SetNetworkLoader(phrase, static_cast<uint8_t>(challengeKind), challenge);
        else
            board.SetNetworkLoader("", kChallengeWithoutPhrase, challenge);
    }
    if (serialLoader) board.SetSerialLoader(simboard::SerialLoaderStage::ColdLoader, wrongEcho, wrongCheck);
    if (rawCommands) {
        board.SetSerialLoader(simboard::SerialLoaderStage::RawCommands);
        board.PlaceIdBlockAtTop(simboard::SimBoard::MakeIdBlock(0x1234, simboard::SimBoard::kIdBlockSize));
    }
    if (ramBoard) board.SetFlashId(0);
    if (scriptPath && !LoadScript(scriptPath, board)) return 2;
    simboard::BoardServer server(board, pty);
    server.SetFaults(faults);
    uint16_t port = static_cast<uint16_t>(tcpPort);
    if (pty) {
        std::string path;
        int master = OpenPty(path);
        if (master < 0) {
            std::perror("vlwsim: openpty");
            return 1;
        }
        std::printf("%s\n", path.c_str());
        server.ServePty(master);
    } else if (tcp) {
        int listener = ListenTcp(port);
        if (listener < 0) {
            std::perror("vlwsim: listen");
            return 1;
        }
        std::printf("%u\n", port);
        server.ServeTcp(listener);
    }
    simboard::DiscoveryResponder responder;
    if (discovery) {
        simboard::DiscoveryReply reply;
        const char name[] = "vlwsim";
        reply.name.assign(name, name + sizeof name - 1);
        reply.mac[0] = 0x02;
        reply.mac[5] = 0x01;
        reply.port = tcp ? port : 0;
        responder.SetReply(reply);
        uint16_t bound = responder.Start(static_cast<uint16_t>(discoveryPort));
        if (bound == 0) {
            std::fprintf(stderr, "vlwsim: the discovery port cannot be bound\n");
            return 1;
        }
        std::printf("%u\n", bound);
    }
    // Without the lines printed nobody can reach the board.
    if (!tool::FinishStandardOutput("vlwsim")) {
        server.Stop();
        return 3;
    }

    timespec tick = {0, 100 * 1000 * 1000};
    while (!server.Finished()) {
        if (sigtimedwait(&signals, nullptr, &tick) > 0) break;
    }
    server.Stop();
    return 0;
}
