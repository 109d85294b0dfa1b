// The pilot BIOS's raw command protocol on a serial link in raw mode: memory
// writes and reads behind a 6-byte head, two raw value reads, the board's
// identification block read through them, plain raw writes and reads, the
// link-mode change and the BIOS file as one message.
//
// Each operation has a driver routine that returns 0 or the link code and a
// public one that raises through the facade (RaiseTargetError).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "target_comm.h"

class TSerialConnection;

class RawLoaderCommands {
public:
    static constexpr uint8_t kWriteMemory = 0xA1;
    static constexpr uint8_t kReadMemory = 0xA2;
    static constexpr uint8_t kReadByte = 0xA3;
    static constexpr uint8_t kReadWord = 0xA4;
    static constexpr uint8_t kAck = 0x06;
    static constexpr int kAttempts = 3;
    static constexpr int kRetryPauseMs = 100;

    explicit RawLoaderCommands(TargetComm& comm) : comm_(comm) {}

    // On a TCP link (stored settings) the write does nothing.
    void RawTargetWrite(uint8_t count, uint8_t page, uint16_t logical, const uint8_t* data);
    void RawTargetRead(uint8_t count, uint8_t page, uint16_t logical, uint8_t* buffer);
    uint16_t RawTargetReadWord();
    uint8_t RawTargetReadByte();
    // True when the block was read and its CRC holds. A missing block and a
    // failed check each show a box and answer false; other failures raise.
    bool ReadIdBlockRaw(uint8_t (&block)[132]);
    // Code 4098 (not a raw link) shows a box; other failures raise.
    void WriteRawBytes(const uint8_t* data, uint32_t length);
    void ReadRawBytes(uint8_t* buffer, uint32_t length);
    void SetTargetLinkMode(int mode);
    // Sends the first count bytes of the file (its extension replaced) as
    // message (1,58). A missing file, or one shorter than count: 4003.
    void SendBiosFile(const std::string& path, const std::string& newExtension, uint16_t count);

    // ---- driver routines (0 or the link code) ----
    int DriveRawWrite(uint8_t count, uint8_t page, uint16_t logical, const uint8_t* data);
    int DriveRawRead(uint8_t count, uint8_t page, uint16_t logical, uint8_t* buffer);
    int DriveReadWord(uint16_t& value);
    int DriveReadByte(uint8_t& value);
    int DriveReadIdBlock(uint8_t (&block)[132]);
    int DriveSendBiosFile(const std::string& path, const std::string& newExtension, uint16_t count);

private:
    TSerialConnection* RawLink(int& code) const;
    int ReadValue(uint8_t command, uint8_t* reply, size_t size, int exhausted);
    void Raise(int code);
    void OnRawLink(const char* notRawText, const std::function<void(TConnection&)>& transfer);

    TargetComm& comm_;
};
