#include "boardless_compile.h"

#include "cc_parseglue.h"
#include "cc_targetlink.h"
#include "progress.h"
#include "xerr.h"

struct BoardlessCompile::Absent {
    class NoBoard final : public BoardInfoSource {
    public:
        BoardIdentity ReadBoardInfo() override { THROW_AT(xInternal); }
        bool CheckIdBlock(const IdBlock&) override { THROW_AT(xInternal); }
    };

    class NoLink final : public TargetLink {
    public:
        void ReadTargetMemory(ADDR24, uint16_t, uint8_t*) override { THROW_AT(xInternal); }
        void WriteTargetMemory(ADDR24, uint16_t, const uint8_t*) override { THROW_AT(xInternal); }
        void WriteTargetPhysicalMemory(uint32_t, uint16_t, const uint8_t*) override { THROW_AT(xInternal); }
        int EraseTargetFlash(uint32_t) override { THROW_AT(xInternal); }
        void DownloadFileToTarget(std::string_view, std::string_view, uint32_t, uint32_t, uint32_t,
                                  const PacketFilter&, uint16_t, uint32_t) override {
            THROW_AT(xInternal);
        }
        int GetLinkRetryCount() const override { THROW_AT(xInternal); }
        void SetLinkRetryCount(int) override { THROW_AT(xInternal); }
        int GetLinkTimeout() const override { THROW_AT(xInternal); }
        void SetLinkTimeout(int) override { THROW_AT(xInternal); }
        void ReconnectAtBiosBaudRate() override { THROW_AT(xInternal); }
    };

    class NoProgressBox final : public vl::ProgressText {
    public:
        void SetText(const std::string&) override {}
    };

    NoBoard board;
    NoLink link;
    NoProgressBox progress;
};

// absent_ is declared before session_, so it is built first and destroyed last; the session is
// given the objects inside it and must not outlive them. Swapping the two members would read
// absent_ before it is set.
BoardlessCompile::BoardlessCompile(const BoardlessCompileLinks& links)
    : absent_(std::make_unique<Absent>()),
      session_(std::make_unique<CompileSession>(CompileSessionLinks{.settings = links.settings,
                                                                    .config = links.config,
                                                                    .environment = links.environment,
                                                                    .boxes = links.boxes,
                                                                    .board = absent_->board,
                                                                    .progress = absent_->progress,
                                                                    .link = absent_->link,
                                                                    .programDirectory = links.programDirectory,
                                                                    .biosSourcePath = links.biosSourcePath,
                                                                    .outputFolder = links.outputFolder})) {}

// Defined here, where Absent is complete, because unique_ptr needs the full type to delete it.
BoardlessCompile::~BoardlessCompile() = default;
