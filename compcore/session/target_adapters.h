// The compile's view of the board, filled by the link room: the target link
// the compile driver downloads through and the board identity the BIOS
// compile reads; and the last compile as the disassembler sees it.
//
//   LinkTarget link(requests, comm, [&] { ReconnectAfterBios(); });
//   LinkBoardInfo board(requests);
//   CompileSession session({..., .board = &board, .link = &link});
//   Disassembler disassembler(&session.Symbols(), &session.DisassemblerSymbolHost());
#pragma once
#include <functional>

#include "cc_dis.h"
#include "cc_parseglue.h"
#include "cc_targetlink.h"
#include "target_comm.h"
#include "target_requests.h"

class Compiler;

class LinkTarget final : public TargetLink {
public:
    // `reconnect` runs once the BIOS is in the board: it lets the BIOS run
    // and opens the link again at the BIOS's speed.
    LinkTarget(TargetRequests& requests, TargetComm& comm, std::function<void()> reconnect)
        : requests_(requests), comm_(comm), reconnect_(std::move(reconnect)) {}

    void ReadTargetMemory(ADDR24 address, uint16_t count, uint8_t* buffer) override {
        requests_.ReadTargetMemory(address, count, buffer);
    }
    void WriteTargetMemory(ADDR24 address, uint16_t count, const uint8_t* bytes) override {
        requests_.WriteTargetMemory(address, count, bytes);
    }
    void WriteTargetPhysicalMemory(uint32_t physical, uint16_t count, const uint8_t* data) override {
        requests_.WriteTargetPhysicalMemory(physical, count, data);
    }
    int EraseTargetFlash(uint32_t physical) override { return requests_.EraseTargetFlash(physical) ? 1 : 0; }
    void DownloadFileToTarget(std::string_view path, std::string_view newExtension, uint32_t addressOffset,
                              uint32_t baseAddress, uint32_t size, const PacketFilter& filter,
                              uint16_t filterArgument, uint32_t fileOffset) override;
    int GetLinkRetryCount() const override { return comm_.GetLinkRetryCount(); }
    void SetLinkRetryCount(int count) override { comm_.SetLinkRetryCount(count); }
    int GetLinkTimeout() const override { return comm_.GetLinkTimeout(); }
    void SetLinkTimeout(int milliseconds) override { comm_.SetLinkTimeout(milliseconds); }
    void ReconnectAtBiosBaudRate() override {
        if (reconnect_) reconnect_();
    }

private:
    TargetRequests& requests_;
    TargetComm& comm_;
    std::function<void()> reconnect_;
};

// The board's identity as the BIOS compile asks for it.
class LinkBoardInfo final : public BoardInfoSource {
public:
    explicit LinkBoardInfo(TargetRequests& requests) : requests_(requests) {}
    BoardIdentity ReadBoardInfo() override;
    bool CheckIdBlock(const IdBlock& block) override;

private:
    TargetRequests& requests_;
};

// The last compile as the disassembler sees it: the window start of its
// memory configuration, the root entry stub of an xmem function, the page
// of its root variables. With the compiler's symbol table the disassembly
// names the program's functions and global labels. The session keeps one
// (CompileSession::DisassemblerSymbolHost).
class SessionDisassemblerHost final : public DisassemblerHost {
public:
    explicit SessionDisassemblerHost(Compiler& compiler) : compiler_(compiler) {}
    uint16_t XmemWindowStart() override;
    uint32_t ReverseRemapAddress(uint32_t address) override;
    uint32_t RootAddressToAddr24(uint16_t logical) override;

private:
    Compiler& compiler_;
};
