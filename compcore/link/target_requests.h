// The message catalogue of the link: one routine per message the environment
// sends to the board, each in two layers (a driver routine that builds the
// data and makes one request, returning 0 or the link code; and the public
// operation that shows its status text and raises through the facade), and
// the registration of the request entries and of the replies' handlers. The
// messages the board starts by itself are BoardEvents'.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "target_comm.h"

// The path with its extension replaced (a leading dot of the new one is
// optional; an empty one keeps the path).
std::string WithExtension(const std::string& path, const std::string& extension);

// (offset of the block in the image, filter argument) -> send the block.
using DownloadFilter = std::function<bool(uint32_t offset, uint16_t argument)>;

struct BoardInfo {
    uint8_t idBlock[132] = {};
    uint16_t productId = 0;
    uint8_t ramSize = 0;
    uint16_t flashId = 0;
    uint8_t clockCode = 0;
};

struct DebugOptions {
    uint8_t options = 0;
    uint8_t maxWatches = 0;
    uint8_t maxBreakpoints = 0;
};

class TargetRequests final : private LinkRegistration {
public:
    static constexpr uint32_t kChunk = 128;
    static constexpr int kDownloadTimerId = 2000;
    static constexpr int kRepairAttempts = 5;

    // Joins the link's registration until it goes.
    explicit TargetRequests(TargetComm& comm);
    ~TargetRequests() override;
    TargetRequests(const TargetRequests&) = delete;
    TargetRequests& operator=(const TargetRequests&) = delete;

    // Every part's handlers (these requests' and the board's own messages')
    // on the current link.
    void RegisterTargetHandlers();

    // ---- public operations (raise xTCErr through the facade) ----
    void SendSystemPoll();
    void ReadTargetMemory(uint32_t address, uint32_t count, uint8_t* buffer);
    void ReadTargetPhysicalMemory(uint32_t physical, uint32_t count, uint8_t* buffer);
    void WriteTargetMemory(uint32_t address, uint32_t count, const uint8_t* data);
    void WriteTargetPhysicalMemory(uint32_t physical, uint32_t count, const uint8_t* data);
    BoardInfo ReadBoardInfo();
    void StartTargetBios(uint8_t mode);
    // False when the board refused the rate.
    bool SetTargetBaudRate(uint32_t baud);
    // True when it failed; never raises.
    bool EraseTargetFlash(uint32_t physical);
    void SingleStepTarget(int mode, int variant);
    // False when the board refused the request (its table is full).
    bool ToggleTargetBreakpoint(uint32_t address, uint8_t mode, uint16_t value);
    void RemoveAllTargetBreakpoints();
    void StartTargetProgram();
    void RunTargetProgram();
    void StopTargetProgram();
    void AddTargetWatch(uint8_t page, uint16_t logical, uint32_t codeSize);
    void DeleteTargetWatch(uint16_t index);
    void DeleteAllTargetWatches();
    void RunTargetWatches();
    void SendTargetStdioChar(uint8_t character);
    void ResetTarget();
    void SetTargetSendFlag(int bit, bool on);
    void ReadTargetRegisters();
    void WriteTargetRegisters(const TargetRegisterSet& registers);
    void SendTargetStdioCharCount(uint8_t count);
    void SendDebugPoll();
    DebugOptions GetTargetDebugOptions();
    void SetTargetDebugTag(uint16_t tag);
    // Failures are ignored: the tag stays as given.
    void GetTargetDebugTag(uint16_t& tag);
    void ResetTargetViaLoader();
    void SetBaudRateViaLoader(uint32_t baud);
    void SendTargetMessage(uint8_t type, uint8_t subtype, const uint8_t* data, uint32_t length);
    void DownloadFileToTarget(const std::string& path, const std::string& newExtension, uint32_t startOffset,
                              uint32_t baseAddress, uint32_t byteCount, const DownloadFilter& filter,
                              uint16_t filterArgument, uint32_t fileOffset);

    // ---- driver routines (0 or the link code) ----
    int DriveRequest(BoardMessage message, uint8_t* data, uint32_t length, uint32_t capacity,
                     uint32_t* replyLength = nullptr);
    int DriveReadMemory(uint32_t address, uint32_t count, uint8_t* buffer, bool physical);
    int DriveWriteMemory(uint32_t address, uint32_t count, const uint8_t* data, bool physical);
    int DriveDownload(const std::string& path, const std::string& newExtension, uint32_t startOffset,
                      uint32_t baseAddress, uint32_t byteCount, const DownloadFilter& filter,
                      uint16_t filterArgument, uint32_t fileOffset);

    // ---- tables the board filled ----
    void GetWatchResultValue(int index, uint8_t* destination) const;
    const TargetRegisterSet& Registers() const { return comm_.Board().TargetRegisters; }

private:
    struct DownloadBlock {
        uint32_t offset;
        std::vector<uint8_t> bytes;
    };
    struct DownloadPass;

    // Wraps a driver routine: status text, raise on a nonzero code, "" again.
    void Run(const char* status, const std::function<int()>& driver);
    int DrivePass(const std::string& fileName, uint32_t startOffset, uint32_t baseAddress, uint32_t byteCount,
                  const DownloadFilter& filter, uint16_t filterArgument, uint32_t fileOffset,
                  std::vector<DownloadBlock>& accepted);
    int WaitForAcknowledgements(DownloadPass& pass);
    int RepairBlocks(uint32_t baseAddress, const std::vector<DownloadBlock>& blocks);
    int RepairBlock(uint32_t address, const std::vector<uint8_t>& bytes);

    static void OnSystemNak(const uint8_t* data, uint16_t length, uintptr_t self);
    static void OnErrorText(const uint8_t* data, uint16_t length, uintptr_t self);
    static void OnRegisters(const uint8_t* data, uint16_t length, uintptr_t self);
    static void OnLoaderDropped(const uint8_t* data, uint16_t length, uintptr_t self);
    static void OnDownloadReply(const uint8_t* data, uint16_t length, uintptr_t pass);

    // LinkRegistration: the request entries and the replies' handlers.
    void RegisterHandlers(TConnection& link) override;

    TargetComm& comm_;
};
