/*
 * Carries the packet link over a TCP socket and finds boards by UDP discovery. Connect opens the
 * socket without blocking, keeps the UI pumping while a watcher thread waits for the result, then
 * switches to blocking mode and starts the receive thread, which sits in ReadInput. WriteBytes
 * sends from the caller's thread with a limit on stalls. Both threads share the descriptor through
 * fd_, so Close shuts down, joins and closes in that order. Discovery has a socket and state of
 * its own and advances only when ReadLoaderDiscoveryReply is called.
 */
#include "tcp_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

namespace {

// What the watcher thread learned about a connect in progress.
struct ConnectOutcome {
    std::atomic<bool> done{false};
    std::atomic<int> error{0};
};

int SocketError(int fd) {
    int error = 0;
    socklen_t size = sizeof error;
    // SO_ERROR holds the result of a connect that finished in the background; 0 means connected.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
}

}  // namespace

TEthernetConnection::TEthernetConnection(LinkContext& context) : TTcpFraming(context) {}

TEthernetConnection::~TEthernetConnection() {
    // Done here and not left to the base destructor, because the receive thread calls this class's
    // virtual methods and must be joined while they still exist.
    Close();
    EndLoaderDiscovery();
}

// Expects a closed link: an open one would have its descriptor overwritten and its running thread
// replaced. Until fd_ is set, each failure closes the local descriptor itself.
void TEthernetConnection::Connect(int mode) {
    SetLinkModeValue(mode);
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) throw xConnectionErr{kLinkSocketFailed};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(Settings().TcpPort);
    // One byte longer than the settings field, so the text ends in a zero even when the address
    // fills the field.
    char text[sizeof Settings().NetworkAddress + 1] = {};
    std::copy_n(Settings().NetworkAddress, sizeof Settings().NetworkAddress, text);
    if (inet_pton(AF_INET, text, &address.sin_addr) != 1) {
        ::close(fd);
        throw xConnectionErr{kLinkConnectFailed};
    }
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        throw xConnectionErr{kLinkConnectFailed};
    }
    int code = WaitForConnect(fd);
    if (code != 0) {
        ::close(fd);
        throw xConnectionErr{code};
    }
    // The receive thread relies on recv blocking until data comes, so the non-blocking flag needed
    // for the connect is taken off again.
    int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    linger off{0, 0};
    if (setsockopt(fd, SOL_SOCKET, SO_LINGER, &off, sizeof off) != 0) {
        int error = errno;
        ::close(fd);
        throw xConnectionErr{error};
    }
    // Stored before the thread starts, since ReadInput takes the descriptor from here. If the
    // start fails, Close still finds and closes it.
    fd_ = fd;
    StartReceiveThread();
    // StartReceiveThread has set packet mode, so the requested mode is put back.
    SetLinkModeValue(mode);
}

// Pumps the dispatcher until the watcher reports, the link is cancelled, the
// connect timer fires or a quit arrives. Returns 0 or the failure code.
int TEthernetConnection::WaitForConnect(int fd) {
    vl::Dispatcher& dispatcher = Context().Dispatcher();
    // Shared with the posted job, which may still be queued when a cancel or time-out ends this
    // function and its locals.
    auto outcome = std::make_shared<ConnectOutcome>();
    int stopFd = eventfd(0, EFD_CLOEXEC);
    std::thread watcher([fd, stopFd, outcome, &dispatcher] {
        pollfd fds[2] = {{fd, POLLOUT, 0}, {stopFd, POLLIN, 0}};
        while (poll(fds, 2, -1) < 0 && errno == EINTR) {
        }
        // The stop request is looked at first, so a watcher told to stop posts nothing. A refused
        // connect also ends the poll, as errors are reported whether asked for or not, and
        // SocketError then tells the two apart.
        if (fds[1].revents & POLLIN) return;
        int error = SocketError(fd);
        // The result goes through the dispatcher, which also wakes WaitNext; the loop below looks
        // at it after each dispatched event.
        dispatcher.Post([outcome, error] {
            outcome->error = error;
            outcome->done = true;
        });
    });
    auto stopWatcher = [&] {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t written = write(stopFd, &one, sizeof one);
        watcher.join();
        ::close(stopFd);
    };

    dispatcher.SetTimer(kConnectTimerId, kConnectTimeoutMs);
    int code = 0;
    for (;;) {
        if (Cancelled()) {
            // The cancel is used up here, so it does not also end the first request on a later
            // connection.
            ClearCancel();
            code = kLinkCancelled;
            break;
        }
        vl::DispatchEvent event = dispatcher.WaitNext();
        if (event.kind == vl::DispatchKind::Timer && event.timerId == kConnectTimerId) {
            code = kLinkTimedOut;
            break;
        }
        if (event.kind == vl::DispatchKind::Quit) {
            dispatcher.PostQuit();
            code = kLinkQuit;
            break;
        }
        dispatcher.Dispatch(event);
        if (outcome->done) {
            code = outcome->error != 0 ? kLinkConnectFailed : 0;
            break;
        }
    }
    dispatcher.KillTimer(kConnectTimerId);
    // The watcher must be joined before the return, because the caller may close the descriptor it
    // is polling.
    stopWatcher();
    return code;
}

void TEthernetConnection::WakeReceiveThread() {
    int fd = fd_.load();
    // Shutdown makes a blocked recv return while the descriptor number stays taken, so no other
    // socket can get it before the join.
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
}

void TEthernetConnection::CloseSocket() {
    // The exchange hands the descriptor to one caller only; a second Close finds -1 and closes
    // nothing.
    int fd = fd_.exchange(-1);
    if (fd >= 0) ::close(fd);
}

void TEthernetConnection::Close() {
    // Lets a request waiting in SendAndWait leave its loop with kLinkClosed.
    Context().SetClosed();
    // Shut down first (which wakes a blocked receive), join, and only then
    // close: the descriptor number could be reused at once.
    StopReceiveThread();
    CloseSocket();
}

void TEthernetConnection::WriteBytes(const uint8_t* frame, uint32_t length) {
    vl::LinkClock& clock = Context().Clock();
    int64_t lastProgress = clock.Now();
    uint32_t done = 0;
    auto fail = [this](int error) {
        // Part of the frame may already be out, so the stream cannot be continued; the stop flag
        // makes the receive thread end as well.
        RequestStop();
        throw xConnectionErr{error};
    };
    while (done < length) {
        int fd = fd_.load();
        if (fd < 0) fail(EBADF);
        // The socket itself blocks, so each send asks not to. A send may take only part: if 600 of
        // 1000 bytes go out, the next one starts at byte 600. MSG_NOSIGNAL turns a broken
        // connection into an error code instead of a SIGPIPE.
        ssize_t put = send(fd, frame + done, length - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (put > 0) {
            done += static_cast<uint32_t>(put);
            // Progress restarts the clock, so the limit applies to a stall and not to the whole
            // frame.
            lastProgress = clock.Now();
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) fail(errno);
        // The peer is not reading: wait for room, but not for ever.
        if (clock.Now() - lastProgress >= kStallLimitMs) fail(ETIMEDOUT);
        pollfd out = {fd, POLLOUT, 0};
        if (poll(&out, 1, 1) == 0) clock.SleepUntil(clock.Now() + 10);
    }
}

// Never returns 0: it gives data or ends the thread, so the inner loop of ReceiveLoop runs until
// an exception leaves it. After a shutdown by Close, EndReceiveThread turns the peer-closed code
// into kLinkStopped.
uint32_t TEthernetConnection::ReadInput() {
    if (StopRequested()) EndReceiveThread(kLinkStopped);
    for (;;) {
        ssize_t got = recv(fd_.load(), InputBuffer(), kInputBufferSize, 0);
        if (got > 0) {
            SetInput(static_cast<uint32_t>(got));
            return static_cast<uint32_t>(got);
        }
        // A reset is the board going away as much as an orderly close is
        // (a board that closes with our request unread sends one).
        if (got == 0 || errno == ECONNRESET) EndReceiveThread(kLinkPeerClosed);
        if (errno == EINTR) continue;
        EndReceiveThread(errno);
    }
}

void TEthernetConnection::WriteRaw(const uint8_t*, uint32_t) {
    if (LinkModeValue() == kModePackets) throw xConnectionErr{kLinkNotRaw};
}

void TEthernetConnection::ReadRaw(uint8_t*, uint32_t) {
    if (LinkModeValue() == kModePackets) throw xConnectionErr{kLinkNotRaw};
}

// ---- loader discovery ----

void TEthernetConnection::StartLoaderDiscovery(uint16_t port, const std::string& destination) {
    EndLoaderDiscovery();
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) throw xConnectionErr{kLinkSocketFailed};
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // Replies are awaited one port above the one requests go to: requests to 5000, replies on
    // 5001.
    local.sin_port = htons(static_cast<uint16_t>(port + 1));
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        throw xConnectionErr{kLinkDiscoveryBind};
    }
    // Kept before the first request goes out, so if that throws, EndLoaderDiscovery can still
    // close the socket.
    discoveryFd_ = fd;
    discoveryPort_ = port;
    discoveryDestination_ = destination;
    SendDiscoveryRequest();
    resendsLeft_ = kDiscoveryResends;
    nextResend_ = Context().Clock().Now() + kDiscoveryResendMs;
}

// Each request goes out from a socket of its own, closed at once.
void TEthernetConnection::SendDiscoveryRequest() {
    uint8_t request[kDiscoveryRequestSize] = {0x01, 0x00, 0x00, 0x01};
    static constexpr char kName[] = "myname";
    // The name is copied without its closing zero; the rest of the fixed-size request is zero from
    // the initialiser.
    std::memcpy(request + 4, kName, sizeof kName - 1);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(discoveryPort_);
    if (inet_pton(AF_INET, discoveryDestination_.c_str(), &to.sin_addr) != 1)
        throw xConnectionErr{kLinkDiscoverySend};
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw xConnectionErr{kLinkSocketFailed};
    int on = 1;
    // Sending to a broadcast address is refused unless this option is set. The result is kept so
    // that the socket is closed before any throw.
    bool sent = setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0 &&
                sendto(fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
                    static_cast<ssize_t>(sizeof request);
    ::close(fd);
    if (!sent) throw xConnectionErr{kLinkDiscoverySend};
}

// Meant to be polled: it never blocks, takes at most one datagram per call, and returns false with
// the loader unchanged while there is no full reply.
bool TEthernetConnection::ReadLoaderDiscoveryReply(DiscoveredLoader& loader) {
    if (discoveryFd_ < 0) return false;
    vl::LinkClock& clock = Context().Clock();
    if (resendsLeft_ > 0 && clock.Now() >= nextResend_) {
        --resendsLeft_;
        // Counted from now and not from the missed time, so a late poll sends one request and not
        // a burst to catch up.
        nextResend_ = clock.Now() + kDiscoveryResendMs;
        SendDiscoveryRequest();
    }
    // A reply is one datagram: a shorter one is dropped, never joined with
    // the next.
    uint8_t reply[kDiscoveryReplySize];
    ssize_t got;
    do {
        got = recv(discoveryFd_, reply, sizeof reply, MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
        throw xConnectionErr{kLinkDiscoveryRead};
    }
    if (static_cast<size_t>(got) < sizeof reply) return false;
    loader = DecodeDiscoveryReply(reply);
    return true;
}

void TEthernetConnection::EndLoaderDiscovery() {
    if (discoveryFd_ >= 0) ::close(discoveryFd_);
    discoveryFd_ = -1;
    resendsLeft_ = 0;
}

DiscoveredLoader DecodeDiscoveryReply(const uint8_t* reply) {
    // Low byte first: 0x02 0x00 at offset 2 gives 2, "Waiting", and 0x39 0x30 at offset 54 gives
    // port 12345. The decoder checks no length; the reply must reach at least to byte 55.
    auto u16 = [reply](size_t at) { return static_cast<unsigned>(reply[at] | reply[at + 1] << 8); };
    DiscoveredLoader loader;
    switch (u16(2)) {
    case 0: loader.status = "Running"; break;
    case 1: loader.status = "Programmed"; break;
    case 2: loader.status = "Waiting"; break;
    case 255: loader.status = "Error"; break;
    default: loader.status = "unknown status"; break;
    }
    // The name field need not hold a zero: it is read to its end at most.
    const char* name = reinterpret_cast<const char*>(reply + 4);
    loader.name.assign(name, strnlen(name, TEthernetConnection::kDiscoveryNameSize));
    char text[32];
    // The longest texts, 15 characters for an address and 17 for the hardware address, fit the
    // buffer with their closing zero.
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", reply[44], reply[45], reply[46], reply[47]);
    loader.address = text;
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", reply[48], reply[49], reply[50], reply[51],
                  reply[52], reply[53]);
    loader.mac = text;
    loader.port = std::to_string(u16(54));
    return loader;
}
