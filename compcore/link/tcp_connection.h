// The TCP link to a network loader. The connect runs without blocking while
// the user-interface thread pumps its dispatcher (so it can be cancelled and
// times out after 60 s on the link clock); a watcher thread reports the
// outcome as a posted task. Then the socket blocks, and the receive thread
// reads it in either mode.
#pragma once
#include "link_framing.h"

class TEthernetConnection final : public TTcpFraming {
public:
    static constexpr int64_t kConnectTimeoutMs = 60000;
    static constexpr int kConnectTimerId = 1000;
    static constexpr int64_t kStallLimitMs = 5000;

    explicit TEthernetConnection(LinkContext& context);
    ~TEthernetConnection() override;

    void Connect(int mode);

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

    std::atomic<int> fd_{-1};
};
