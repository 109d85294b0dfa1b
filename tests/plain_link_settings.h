// A link-settings port that only keeps the values, for tests that have no link.
#pragma once
#include <cstdint>

#include "ide_settings.h"

namespace vl {

class PlainLinkSettings final : public LinkSettingsPort {
public:
    void SetPacketLogging(bool on) override { logging_ = on; }
    bool PacketLogging() const override { return logging_; }
    void SetPilotBiosAddress(uint32_t address) override { address_ = address; }
    uint32_t GetPilotBiosAddress() const override { return address_; }

private:
    bool logging_ = false;
    uint32_t address_ = 0;
};

}  // namespace vl
