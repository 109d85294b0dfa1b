// The packet log: every frame sent and received, as hex lines with the time
// of day (UTC), written by both threads of the link under one mutex. Errors
// of the file are ignored: the log never stops the link.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include "link_context.h"

struct LogTime {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int milliseconds = 0;
};

class PacketLog {
public:
    static constexpr const char* kDefaultFileName = "tcout.txt";

    // clock is optional: empty reads the system time (UTC).
    explicit PacketLog(std::function<LogTime()> clock = {});
    ~PacketLog();
    PacketLog(const PacketLog&) = delete;
    PacketLog& operator=(const PacketLog&) = delete;

    // Creates the file (replacing an old one) unless the log is open.
    void Open(const std::string& path = kDefaultFileName);
    void Close();

    void WriteSent(const uint8_t* frame, size_t length);
    void WriteReceived(const uint8_t* header, const uint8_t* data, size_t length, const uint8_t* check);

    // Makes the context's trace hooks write here.
    void InstallOn(LinkContext& context);

private:
    void WriteTime();
    void WriteBytes(const uint8_t* bytes, size_t count, size_t maskFrom = 0);

    std::function<LogTime()> clock_;
    mutable std::mutex mutex_;
    std::FILE* file_ = nullptr;
};
