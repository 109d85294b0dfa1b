// Sends random bytes to a board with DownloadFileToTarget and prints how long
// it took and how many bytes a second went over the line: the frames as
// written (header, data, check and escapes) and the payload alone, each also
// as a share of a 115200-baud line (10 bits a byte: 11,520 bytes a second).
//
//   link_bench (--serial DEVICE | --tcp PORT) [--kbytes N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

#include "dispatcher.h"
#include "link_context.h"
#include "linkclock.h"
#include "msgbox.h"
#include "progress.h"
#include "board_events.h"
#include "target_requests.h"
#include "xerr.h"
#include "plain_progress_box.h"

namespace {

constexpr double kLineBytesPerSecond = 11520.0;
constexpr int kBenchPort = 9;

// BoardEvents needs a debugger to report to; a download measurement has no use for stops, watches
// or stdio, so each call is dropped.
class NoDebugger final : public TargetDebugger {
public:
    void HandleTargetStop(uint16_t) override {}
    void OnStdioInputRequest() override {}
    void RefreshWatchWindow() override {}
    void StoreStopContext(const uint8_t*, uint16_t) override {}
    void OnStackWords(const uint8_t*, uint16_t) override {}
    void OnStdioText(const char*, uint16_t) override {}
};

int Usage() {
    std::fprintf(stderr, "usage: link_bench (--serial DEVICE | --tcp PORT) [--kbytes N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string device;
    int tcpPort = -1;
    long kbytes = 256;
    // Options come as name and value pairs, hence the step of two and the test that a value
    // follows.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--serial")
            device = argv[i + 1];
        else if (option == "--tcp")
            tcpPort = std::atoi(argv[i + 1]);
        else if (option == "--kbytes")
            kbytes = std::atol(argv[i + 1]);
        else
            return Usage();
    }
    // Exactly one of the two links must be chosen. With neither, both sides are true; with both,
    // both are false; either way they are equal and the usage text is shown.
    if (device.empty() == (tcpPort < 0) || kbytes <= 0) return Usage();

    char folder[] = "/tmp/link-bench-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string source = std::string(folder) + "/image.c";
    const std::string image = std::string(folder) + "/image.bdl";
    // The default of 256 KB gives 262,144 bytes.
    const uint32_t size = static_cast<uint32_t>(kbytes * 1024);
    {
        // A fixed seed makes the payload the same in each run, so results can be compared. The
        // inner block closes the stream, which writes out its buffer before the download reads the
        // file.
        std::mt19937 random(1);
        std::ofstream out(image, std::ios::binary);
        for (uint32_t i = 0; i < size; ++i) out.put(static_cast<char>(random()));
    }

    vl::SteadyLinkClock clock;
    vl::QueueDispatcher dispatcher{clock};
    LinkContext context{dispatcher, clock};
    uint64_t frameBytes = 0;
    // The trace gets the length of each piece sent; only the sum is kept, for the frame rate
    // printed at the end.
    context.SetSendTrace([&](const uint8_t*, size_t length) { frameBytes += length; });
    DefaultLinkFactory factory;
    vl::ConsoleMessageBoxes boxes;
    vl::PlainProgressBox progress;
    TargetComm comm{context, factory, boxes, progress};
    NoDebugger debugger;
    TargetRequests requests{comm};
    BoardEvents events{comm, requests, debugger};

    CommSettings settings;
    settings.SerialResponseTimeout = 1000;
    settings.SerialRetryCount = 3;
    settings.EthernetResponseTimeout = 8000;
    settings.CurrentBaudRate = 115200;
    settings.DtrControl = settings.RtsControl = 1;
    // TCP goes to the given port on the local host; otherwise the serial device is used.
    if (tcpPort >= 0) {
        settings.UseTcp = 1;
        std::snprintf(settings.NetworkAddress, sizeof settings.NetworkAddress, "127.0.0.1");
        settings.TcpPort = static_cast<uint16_t>(tcpPort);
    } else {
        // The device path travels in an environment variable whose name ends in the port number,
        // VLW_COM9 for port 9. The name and settings.Port both come from kBenchPort so that they
        // agree, and the variable is set before the connection opens.
        setenv(("VLW_COM" + std::to_string(kBenchPort)).c_str(), device.c_str(), 1);
        settings.Port = kBenchPort;
    }

    int status = 0;
    double seconds = 0;
    try {
        comm.OpenTargetConnection(nullptr, settings, kModePackets);
        // Comes after the connection is open and before the download starts.
        requests.RegisterTargetHandlers();
        // The clock covers the download alone; opening and closing the connection stay outside it.
        auto start = std::chrono::steady_clock::now();
        // The source name is only a base here: image.c is never written, and the file on disk is
        // image.bdl, matching the "bdl" argument.
        requests.DownloadFileToTarget(source, "bdl", 0, 0x10000, size, {}, 128, 0);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        comm.CloseTargetConnection();
    } catch (const xTCErr& e) {
        std::fprintf(stderr, "link_bench: %s\n", e.FormatMessage().c_str());
        status = 1;
    }
    // Reached after a failed transfer too, because an xTCErr is caught above. The file goes first,
    // since rmdir removes only an empty folder.
    std::remove(image.c_str());
    rmdir(folder);
    // Leaving here on failure also keeps the divisions below from running with seconds still at 0.
    if (status != 0) return status;

    const double framesPerSecond = static_cast<double>(frameBytes) / seconds;
    // For example, 262,144 bytes in 25 s are 10,486 bytes a second, or 91.0 % of the line.
    const double payloadPerSecond = size / seconds;
    std::printf("%s: %u payload bytes in %.2f s\n", tcpPort >= 0 ? "tcp" : "serial", size, seconds);
    std::printf("  frame bytes/s   %10.0f  (%5.1f %% of 11,520)\n", framesPerSecond,
                100 * framesPerSecond / kLineBytesPerSecond);
    std::printf("  payload bytes/s %10.0f  (%5.1f %% of 11,520)\n", payloadPerSecond,
                100 * payloadPerSecond / kLineBytesPerSecond);
    return 0;
}
