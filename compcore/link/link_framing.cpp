/*
 * Turns packets into line bytes and back for the two links. On sending, BuildFrame writes header,
 * data and check into the frame buffer and returns the byte count. On receiving, NextByte,
 * BeginFrame and UnstuffByte work through the receive state and a write position that their caller
 * holds. The serial versions escape two byte values, so a bare flag can restart reception at any
 * point; the TCP versions copy bytes unchanged.
 */
#include "link_framing.h"

#include <cstring>

namespace {

constexpr int kHunting = 0;
constexpr int kHeader = 1;
constexpr int kBadHeader = 5;

// Writes from index at and returns the next free index, so calls chain. Output can reach twice
// count: 0x7E becomes 0x7D 0x5E, and 0x7D becomes 0x7D 0x5D.
uint32_t PutEscaped(uint8_t* out, uint32_t at, const uint8_t* bytes, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t byte = bytes[i];
        if (byte == kFrameFlag || byte == kFrameEscape) {
            out[at++] = kFrameEscape;
            out[at++] = byte ^ kEscapeMask;
        } else {
            out[at++] = byte;
        }
    }
    return at;
}

// Low byte first: 0x1234 is stored as 0x34, 0x12.
void CheckBytes(uint16_t check, uint8_t* out) {
    out[0] = static_cast<uint8_t>(check);
    out[1] = static_cast<uint8_t>(check >> 8);
}

}  // namespace

uint8_t TSerialFraming::NextByte() {
    uint8_t byte = TakeInputByte();
    if (byte == kFrameFlag) SetReceiveState(kHunting);
    return byte;
}

void TSerialFraming::UnstuffByte(uint8_t* buffer, uint32_t& position, uint8_t byte) {
    if (EscapePending()) {
        buffer[position++] = byte ^ kEscapeMask;
        SetEscapePending(false);
    } else if (byte == kFrameEscape) {
        SetEscapePending(true);
    } else {
        buffer[position++] = byte;
    }
}

void TSerialFraming::BeginFrame(uint8_t byte, uint32_t& position) {
    if (byte != kFrameFlag) return;
    ReceivedHeader()[0] = byte;
    position = 1;
    // An escape left pending by a broken frame would otherwise alter the first header byte.
    SetEscapePending(false);
    SetReceiveState(kHeader);
}

uint32_t TSerialFraming::BuildFrame() {
    uint8_t* out = FrameBuffer();
    out[0] = kFrameFlag;
    uint32_t at = PutEscaped(out, 1, OutgoingHeader() + 1, PacketHeader::kSize);
    at = PutEscaped(out, at, OutgoingData(), OutgoingDataLength());
    uint8_t check[2];
    CheckBytes(OutgoingCheck(), check);
    return PutEscaped(out, at, check, 2);
}

uint8_t TTcpFraming::NextByte() {
    uint8_t byte = TakeInputByte();
    if (byte == kHeaderStart && ReceiveState() == kBadHeader) SetReceiveState(kHunting);
    return byte;
}

void TTcpFraming::UnstuffByte(uint8_t* buffer, uint32_t& position, uint8_t byte) {
    buffer[position++] = byte;
}

void TTcpFraming::BeginFrame(uint8_t byte, uint32_t& position) {
    uint8_t* header = ReceivedHeader();
    // The flag is not sent over TCP; storing it keeps the packet header at index 1, as in the
    // serial layout.
    header[0] = kFrameFlag;
    header[1] = byte;
    position = 2;
    SetReceiveState(kHeader);
}

uint32_t TTcpFraming::BuildFrame() {
    uint8_t* out = FrameBuffer();
    uint32_t length = OutgoingDataLength();
    std::memcpy(out, OutgoingHeader() + 1, PacketHeader::kSize);
    std::memcpy(out + PacketHeader::kSize, OutgoingData(), length);
    CheckBytes(OutgoingCheck(), out + PacketHeader::kSize + length);
    return length + PacketHeader::kSize + 2;
}
