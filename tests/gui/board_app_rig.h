// The simulated board for the cases that run the assembled application
// against it: served behind a pseudo-terminal or on a TCP port of this
// machine, and named by the default project of the program directory.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "board_rig.h"
#include "simboard.h"
#include "temp_folder.h"

// Serves the board behind the pseudo-terminal (serial framing) or on a new
// TCP port, whose number goes to tcpPort; the TCP line's time-outs follow
// the clock.
inline std::unique_ptr<simboard::BoardServer> ServeBoard(
    simboard::SimBoard& board, PtyPair& pty, bool tcp, uint16_t& tcpPort,
    const simboard::ServerClock& clock = simboard::ServerClock::Steady()) {
    auto server = std::make_unique<simboard::BoardServer>(board, !tcp, simboard::ServerLimits{}, clock);
    if (tcp) {
        server->ServeTcp(Listen(tcpPort));
    } else {
        server->ServePty(pty.Release());
    }
    return server;
}

// The default project's link to the board: no DSR check, replies given two
// seconds on a loaded machine unless the case says.
inline std::string BoardProject(bool tcp, uint16_t tcpPort, int replyTimeout = 2000) {
    const std::string timeout = std::to_string(replyTimeout);
    return "[COMM]\n"
           "port=" + std::to_string(PtyPair::kPort) + "\n"
           "use TCP=" + std::to_string(tcp ? 1 : 0) + "\n"
           "TCP Port=" + std::to_string(tcpPort) + "\n"
           "Net Address=127.0.0.1\n"
           "Serial Response Timeout=" + timeout + "\n"
           "Serial Retry Count=3\n"
           "Ethernet Response Timeout=" + timeout + "\n"
           "Verify DSR=0\n";
}

// The cold loader and the pilot BIOS that a start-up over a serial link
// sends, as the files of the program directory's BIOS folder.
inline void WriteLoaderFiles(const std::string& programDirectory, const simboard::Bytes& coldLoader,
                             const simboard::Bytes& pilotBios) {
    WriteWholeFile(programDirectory + "bios/coldload.bin", std::string(coldLoader.begin(), coldLoader.end()));
    WriteWholeFile(programDirectory + "bios/pilot.bin", std::string(pilotBios.begin(), pilotBios.end()));
}
