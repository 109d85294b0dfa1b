// The records and codes of the packet layer of the target link.
#pragma once
#include <atomic>
#include <cstdint>

#include "board_protocol.h"

// The exception of the link layer: one code, copied by value.
struct xConnectionErr {
    int code;
};

enum : uint8_t {
    kFrameFlag = 0x7E,
    kFrameEscape = 0x7D,
    kEscapeMask = 0x20,
    kHeaderStart = 0x02,
};

// The 8 header bytes on the wire; 16-bit fields little-endian.
struct PacketHeader {
    static constexpr int kSize = 8;
    uint8_t start = kHeaderStart;
    uint8_t zero = 0;
    uint8_t type = 0;
    uint8_t subtype = 0;
    uint16_t length = 0;
    uint16_t check = 0;
};

// Called on the user-interface thread with the received data, its length and
// the entry's user value.
using PacketCallback = void (*)(const uint8_t* data, uint16_t length, uintptr_t userValue);

// What the link does with one (type, subtype & 0x3F).
struct PacketHandlerEntry {
    PacketCallback callback = nullptr;
    uintptr_t userValue = 0;
    uint8_t* replyBuffer = nullptr;  // set only while a request waits for the reply
    const uint8_t* receivedData = nullptr;
    uint16_t receivedLength = 0;
    std::atomic<bool>* arrived = nullptr;
    bool expectsReply = false;
    bool registered = false;
    bool sendAndWait = false;
    // Our additions for the bounded reply copy.
    uint32_t replyCapacity = 0;
    uint32_t replyLength = 0;
    bool replyTooLong = false;
};

enum LinkEventKind : int {
    kEventNegativeReply = 0,
    kEventUnhandled = 1,
    kEventBadFrame = 2,
    kEventLoaderDropped = 3,
};

struct LinkEvent {
    int kind = 0;
    int type = 0;
    int subtype = 0;
    bool present = false;
};

enum LinkMode : int { kModeRaw = 0, kModePackets = 1, kModeNone = 2 };
