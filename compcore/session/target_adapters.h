// The compile's view of the board, filled by the link room: the target link
// the compile driver downloads through and the board identity the BIOS
// compile reads; and the last compile as the disassembler sees it.
//
//   LinkTarget link(requests, comm, [&] { ReconnectAfterBios(); });
//   LinkBoardInfo board(requests);
//   CompileSession session({..., .board = board.Source(), .progress = progress, .link = link.Link()});
//   Disassembler disassembler(&session.Symbols(), &session.DisassemblerSymbolHost());
//
// The driver's seams the two adapters fill stay behind this header (the
// session's callers do not see the driver's headers): a caller hands the
// session the seam each adapter gives.
#pragma once
#include <functional>
#include <memory>

#include "cc_dis.h"
#include "target_comm.h"
#include "target_requests.h"

class BoardInfoSource;
class Compiler;
class TargetLink;

class LinkTarget {
public:
    // `reconnect` runs once the BIOS is in the board: it lets the BIOS run
    // and opens the link again at the BIOS's speed.
    LinkTarget(TargetRequests& requests, TargetComm& comm, std::function<void()> reconnect);
    ~LinkTarget();
    LinkTarget(const LinkTarget&) = delete;
    LinkTarget& operator=(const LinkTarget&) = delete;

    // The compile driver's target link over the requests and the link.
    TargetLink& Link();

private:
    std::unique_ptr<TargetLink> link_;
};

// The board's identity as the BIOS compile asks for it.
class LinkBoardInfo {
public:
    explicit LinkBoardInfo(TargetRequests& requests);
    ~LinkBoardInfo();
    LinkBoardInfo(const LinkBoardInfo&) = delete;
    LinkBoardInfo& operator=(const LinkBoardInfo&) = delete;

    BoardInfoSource& Source();

private:
    std::unique_ptr<BoardInfoSource> source_;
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
