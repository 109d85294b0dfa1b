// The TCP link to a network loader. The connect runs without blocking while
// the user-interface thread pumps its dispatcher (so it can be cancelled and
// times out after 60 s on the link clock); a watcher thread reports the
// outcome as a posted task. Then the socket blocks, and the receive thread
// reads it in either mode.
//
// The same object finds network loaders: a UDP request goes to the
// discovery address at port P, resent twice a second apart on the link
// clock, and the loaders answer on port P + 1.
#pragma once
#include <string>

#include "link_framing.h"

// What a discovery reply says of one loader, as shown to the user.
struct DiscoveredLoader {
    std::string name;
    std::string address;
    std::string port;
    std::string status;
    std::string mac;
};

class TEthernetConnection final : public TTcpFraming {
public:
    static constexpr int64_t kConnectTimeoutMs = 60000;
    static constexpr int kConnectTimerId = 1000;
    static constexpr int64_t kStallLimitMs = 5000;

    explicit TEthernetConnection(LinkContext& context);
    ~TEthernetConnection() override;

    void Connect(int mode);

    static constexpr size_t kDiscoveryRequestSize = 84;
    static constexpr size_t kDiscoveryReplySize = 86;
    static constexpr size_t kDiscoveryNameSize = 40;
    static constexpr int kDiscoveryResends = 2;
    static constexpr int64_t kDiscoveryResendMs = 1000;
    // Raise xConnectionErr with the discovery codes.
    void StartLoaderDiscovery(uint16_t port, const std::string& destination);
    // False, leaving the loader as it was, when no complete reply waits.
    bool ReadLoaderDiscoveryReply(DiscoveredLoader& loader);
    void EndLoaderDiscovery();

    void SetLinkMode(int mode) override { SetLinkModeValue(mode); }
    void WriteRaw(const uint8_t* data, uint32_t length) override;
    void ReadRaw(uint8_t* buffer, uint32_t length) override;
    bool IsOpen() const override { return fd_.load() >= 0; }
    void Close() override;

protected:
    void WriteBytes(const uint8_t* frame, uint32_t length) override;
    void WaitForInput() override {}
    uint32_t ReadInput() override;
    void WakeReceiveThread() override;

private:
    int WaitForConnect(int fd);
    void CloseSocket();
    void SendDiscoveryRequest();

    std::atomic<int> fd_{-1};
    // The discovery, on the user-interface thread only.
    int discoveryFd_ = -1;
    int64_t nextResend_ = 0;
    int resendsLeft_ = 0;
    uint16_t discoveryPort_ = 0;
    std::string discoveryDestination_;
};

// The texts of one 86-byte reply.
DiscoveredLoader DecodeDiscoveryReply(const uint8_t* reply);
