// What the environment and a board say to each other: every message by its
// (type, subtype), the subtype's flag bits, and every code a link operation
// ends with. The link and the simulated board both name them from here, so
// the two sides cannot drift apart.
#pragma once
#include <cstdint>

struct BoardMessage {
    uint8_t type;
    uint8_t subtype;
};

// Bits of a subtype on the wire; the low six bits select the handler entry.
enum : uint8_t {
    kSubtypeEntryMask = 0x3F,
    kSubtypeNegative = 0x40,
    kSubtypeAcknowledge = 0x80,
};

namespace board {

// System messages (type 0).
inline constexpr BoardMessage kSystemNak{0, 0};         // the board: reason, type, subtype
inline constexpr BoardMessage kSystemPoll{0, 1};        // the serial poll
inline constexpr BoardMessage kReadMemory{0, 2};
inline constexpr BoardMessage kWriteMemory{0, 3};       // also each block of a download
inline constexpr BoardMessage kBoardInfo{0, 4};
inline constexpr BoardMessage kStartBios{0, 5};         // sent without waiting
inline constexpr BoardMessage kSetBaudRate{0, 6};
inline constexpr BoardMessage kEraseFlash{0, 9};
inline constexpr BoardMessage kErrorText{0, 63};        // the board: a text that ends the request

// Debug kernel messages (type 1).
inline constexpr BoardMessage kSingleStep{1, 1};
inline constexpr BoardMessage kToggleBreakpoint{1, 2};
inline constexpr BoardMessage kRemoveBreakpoints{1, 3};
inline constexpr BoardMessage kStopReport{1, 5};        // the board: the program stopped
inline constexpr BoardMessage kStartProgram{1, 6};      // also the board's start report
inline constexpr BoardMessage kRunProgram{1, 7};
inline constexpr BoardMessage kStopProgram{1, 8};
inline constexpr BoardMessage kAddWatch{1, 9};
inline constexpr BoardMessage kDeleteWatch{1, 10};
inline constexpr BoardMessage kDeleteWatches{1, 11};
inline constexpr BoardMessage kReservedDebug{1, 12};    // registered; no operation sends it
inline constexpr BoardMessage kRunWatches{1, 13};
inline constexpr BoardMessage kStdioInput{1, 14};       // the board asks; the environment sends a character
inline constexpr BoardMessage kReset{1, 15};
inline constexpr BoardMessage kSetSendFlags{1, 16};
inline constexpr BoardMessage kRegisters{1, 17};        // the request and the board's register message
inline constexpr BoardMessage kWatchResults{1, 18};     // the board
inline constexpr BoardMessage kStopContext{1, 19};      // the board: code bytes at the program counter
inline constexpr BoardMessage kStackWords{1, 20};       // the board
inline constexpr BoardMessage kStdioText{1, 21};        // the board: standard-output text
inline constexpr BoardMessage kWriteRegisters{1, 22};
inline constexpr BoardMessage kStdioCharCount{1, 23};
inline constexpr BoardMessage kDebugPoll{1, 24};        // the poll of TCP links
inline constexpr BoardMessage kDebugOptions{1, 25};
inline constexpr BoardMessage kSetDebugTag{1, 26};
inline constexpr BoardMessage kGetDebugTag{1, 27};
// The standard-output text taken: sent without waiting.
inline constexpr BoardMessage kStdioTextTaken{1, 21 | kSubtypeAcknowledge};

// Loader messages (type 1).
inline constexpr BoardMessage kLoaderBaudRate{1, 53};
inline constexpr BoardMessage kPilotHeader{1, 54};
inline constexpr BoardMessage kLoaderReset{1, 55};
inline constexpr BoardMessage kLoginSession{1, 56};
inline constexpr BoardMessage kLoaderDropped{1, 57};    // the board: the network loader hung up
inline constexpr BoardMessage kBiosFile{1, 58};
inline constexpr BoardMessage kReservedLoader{1, 59};   // registered; no operation sends it
inline constexpr BoardMessage kPilotImage{1, 60};
inline constexpr BoardMessage kColdLoader{1, 61};       // sent without waiting
inline constexpr BoardMessage kLoginAnswer{1, 62};      // sent without waiting
inline constexpr BoardMessage kLoginChallenge{1, 63};   // the board

}  // namespace board

// Codes carried by xConnectionErr, left as the receive thread's exit code,
// or returned by a driver routine; RaiseTargetError turns them into texts.
enum LinkCode : int {
    kLinkStopped = 0,              // the stop flag ended the receive thread
    kLinkPortWaitFailed = 42,      // waiting for port input failed
    kBoardWatchesOff = 253,        // the board has watch expressions disabled
    kBoardSteppingOff = 254,       // the board has instruction stepping disabled
    kBoardBreakpointsOff = 255,    // the board has breakpoints disabled
    kLinkPortOpenFailed = 2000,
    kLinkPortSettingsFailed = 2001,
    kLinkPortReadFailed = 2002,    // also: raw read saw no input in time
    kLinkSocketFailed = 3002,
    kLinkConnectFailed = 3004,
    kLinkPeerClosed = 3007,
    kLinkDiscoveryBind = 3009,     // the discovery reply socket could not be bound
    kLinkDiscoverySend = 3010,     // a discovery request could not be sent
    kLinkDiscoveryRead = 3011,     // receiving a discovery reply failed
    kLinkResetWithoutLink = 4000,  // a reset was asked for with no link open
    kLinkFileMissing = 4003,       // a file to send (download, BIOS, loader transfer) cannot be read
    kLinkClosedInRequest = 4004,   // the link was closed while a request was in progress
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
