// The records and codes of the packet layer of the target link.
#pragma once
#include <atomic>
#include <cstdint>

// Codes carried by xConnectionErr or left as the receive thread's exit code.
enum LinkCode : int {
    kLinkStopped = 0,              // the stop flag ended the receive thread
    kLinkPortWaitFailed = 42,      // waiting for port input failed
    kLinkPortOpenFailed = 2000,
    kLinkPortSettingsFailed = 2001,
    kLinkPortReadFailed = 2002,    // also: raw read saw no input in time
    kLinkSocketFailed = 3002,
    kLinkConnectFailed = 3004,
    kLinkPeerClosed = 3007,
    kLinkDiscoveryBind = 3009,     // the discovery reply socket could not be bound
    kLinkDiscoverySend = 3010,     // a discovery request could not be sent
    kLinkDiscoveryRead = 3011,     // receiving a discovery reply failed
    kLinkNoWindowProcedure = 4096,
    kLinkThreadFailed = 4097,
    kLinkNotRaw = 4098,
    kLinkUnregistered = 4099,      // request not registered, or unexpected message received
    kLinkDataTooLong = 4100,
    kLinkWriteFailed = 4102,
    kLinkWriteWaitFailed = 4104,
    kLinkTimedOut = 4105,          // also: an exception ended the receive thread
    kLinkNegativeReply = 4122,
    kLinkBadFrame = 4123,
    kLinkCancelled = 4124,
    kLinkQuit = 4125,
    kLinkClosed = 4126,            // the link is closed or not in packet mode
    kLinkReplyLength = 4127,       // a reply does not fit the request's buffer, or is too short
    kLinkTransferFile = 4003,      // the file of a TCP loader transfer cannot be read
    kColdLoaderNoDsr = 5000,       // the board's DSR did not change during the cold loader
    kColdLoaderFile = 5001,        // the cold loader file cannot be opened
    kRawIdBlockMissing = 6000,     // raw read: no identification block (markers or size)
    kRawIdBlockCrc = 6001,         // raw read: the identification block's CRC is wrong
    kRawWriteUnanswered = 6002,    // raw write: the data were refused three times
    kRawHeadRefused = 6003,        // raw write or read: the head was not acknowledged
    kRawReadCheck = 6004,          // raw read: three wrong data checks
    kRawWordReply = 6005,          // raw word read: three bad replies
    kRawByteReply = 6006,          // raw byte read: three bad replies
    kPilotBiosFile = 6007,         // the pilot BIOS file cannot be opened or holds no 0xCC
    kPilotBiosCheck = 6008,        // the board's check of the pilot BIOS failed
};

// The exception of the link layer: one code, copied by value.
struct xConnectionErr {
    int code;
};

enum : uint8_t {
    kFrameFlag = 0x7E,
    kFrameEscape = 0x7D,
    kEscapeMask = 0x20,
    kHeaderStart = 0x02,
    kSubtypeEntryMask = 0x3F,
    kSubtypeNegative = 0x40,
    kSubtypeAcknowledge = 0x80,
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
