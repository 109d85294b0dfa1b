// The listing file and the output rollback. Every byte the compiler places in
// target memory leaves through EmitImageBytes: onto the board through the
// target link, or as record lines into the listing "<main>.rom", from which
// the image files are made after the compilation. While writing the listing
// it marks the flash blocks the program occupies. Because a statement that
// overflows its region is compiled again, the listing and the marks can be
// taken back to a checkpoint made before the statement.
//
// The listing is written in binary with explicit CR LF, so file positions
// are exact and a rollback can cut the file where the checkpoint was. It is
// written to a temporary beside "<main>.rom" and takes that name when it is
// closed whole; a compile that fails or is given up drops the temporary, and
// the listing of the last compile that got through stays.
//
// Besides the file, the listing keeps its records in memory, cut back with
// the file, so that the image files can be made from them without reading
// the file back (see ListingRecords).
#pragma once
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cc_addr24.h"
#include "cc_config.h"
#include "cc_emitseams.h"
#include "cc_flashmap.h"
#include "cc_outfile.h"
#include "message_ids.h"

class CompileStatus;
class EmissionContext;
namespace vl {
class ProgressText;
}

// Bits of OutputFileFlags that the listing reads.
enum : uint16_t {
    kOutputFlashLayout = 0x01,
    kOutputDownloadPackage = 0x02,
    kOutputListing = 0x10,
    kOutputToBoard = 0x20,
};

// The phases of a watch-expression compile, as the listing sees them.
enum : int {
    kWatchNone = 0,
    kWatchFirstPhase = 1,
    kWatchSecondPhase = 2,
};

// Writes bytes into the board's memory (the target link fills it).
class TargetWriter {
public:
    virtual ~TargetWriter() = default;
    // The address carries the page in bits 16-23.
    virtual void WriteTargetMemory(ADDR24 address, uint16_t count, const uint8_t* bytes) = 0;
};

// What the listing reads that other parts own; the compile driver binds it.
class RomOutputContext {
public:
    virtual ~RomOutputContext() = default;
    virtual uint16_t OutputFileFlags() const = 0;
    virtual int WatchMode() const = 0;
    // The output is to carry the BIOS's bytes.
    virtual bool IncludeBiosFlag() const = 0;
    // The first root code address after the BIOS.
    virtual uint16_t BiosRootCodeEnd() const = 0;
    // The memory map's interrupt vector base.
    virtual uint16_t InterruptVectorBase() const = 0;
    // Closes the environment's BIOS image file when one is open.
    virtual void CloseBiosImageFile() = 0;
};

// The context as plain values (tests, and until the driver binds its own).
class RomOutputValues final : public RomOutputContext {
public:
    uint16_t OutputFileFlags() const override { return outputFileFlags; }
    int WatchMode() const override { return watchMode; }
    bool IncludeBiosFlag() const override { return includeBios; }
    uint16_t BiosRootCodeEnd() const override { return biosRootCodeEnd; }
    uint16_t InterruptVectorBase() const override { return interruptVectorBase; }
    void CloseBiosImageFile() override { ++biosImageFileCloses; }

    uint16_t outputFileFlags = 0;
    int watchMode = kWatchNone;
    bool includeBios = true;
    uint16_t biosRootCodeEnd = 0;
    uint16_t interruptVectorBase = 0;
    int biosImageFileCloses = 0;
};

// The collaborators of the listing writer.
struct RomListingLinks {
    RomOutputContext& context;
    const CompilerSettings& settings;  // rome, romc
    const EmissionContext& emission;   // the address window and the root regions
    FlashBlockMap& flashBlocks;
    // The BIOS's root code by physical address, as its own compile to files
    // kept it (the image writer's): a flash image compiled to files begins
    // with it.
    const std::vector<uint8_t>& biosRootCode;
    TargetWriter& writer;
    vl::ProgressText& progress;  // polled once per chunk
    CompileStatus& status;
};

// The records of a listing file as they were written: where each one goes
// (the physical address its header names) and where its bytes start in
// `bytes`. A closed listing also names the file it was written to, so that
// a reader can tell that the file on disk is still that one.
struct ListingRecords {
    struct Record {
        uint32_t physical;
        uint16_t count;
        std::size_t firstByte;
    };
    std::vector<Record> records;
    std::vector<uint8_t> bytes;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;

    void Clear();
    void Add(uint32_t physical, uint16_t count, const uint8_t* data);
    // True when `file` is the listing these records were kept from, of the
    // size it had when it was closed.
    bool DescribeFile(std::FILE* file) const;
};

class RomListing final : public ImageSink {
public:
    // Largest chunk of one record line.
    static constexpr uint16_t kChunkSize = 400;
    // The text of the largest record: "pp:oooo[ccc] -> ", three characters a
    // byte, and a line break with 16 blanks of indent after every 16 bytes.
    static constexpr std::size_t kLongestRecordText = 16 + 3 * kChunkSize + 18 * (kChunkSize / 16 + 1);

    explicit RomListing(const RomListingLinks& links) : links_(links) {}
    RomListing(const RomListing&) = delete;
    RomListing& operator=(const RomListing&) = delete;

    // Begins "<main>.rom" (an existing one is found without regard to case)
    // as a temporary beside it, dropping a listing still open; for a flash
    // image compiled to files, lists the BIOS's root code first when the BIOS
    // is to be included. 0, or 1 (after the 617 box) when it cannot be
    // created. Nothing unless the output flags ask for a listing or the
    // board. A failure while the BIOS is listed (Cancel) drops the listing.
    int OpenRomListing(std::string_view mainSourcePath);
    void EmitImageBytes(uint16_t count, ADDR24 address, const uint8_t* bytes) override;
    // Marks every 128-byte block the range touches, keeping each block's
    // byte as it was on the undo stack (also when already marked).
    void MarkFlashBlocks(uint32_t physicalAddress, uint32_t count);
    // Writes the trailer and puts the listing in the place of "<main>.rom";
    // closes the BIOS image file. False when the listing could not be written
    // whole: the earlier "<main>.rom" then stays.
    bool CloseRomListing();
    // After a failed or given-up compile: drops the listing being written,
    // so that the earlier "<main>.rom" stays; closes the BIOS image file.
    void AbandonRomListing();
    // Before a statement: the listing's position becomes the checkpoint and
    // the undo stack empties.
    void CheckpointRomOutput();
    // The listing is cut back to the checkpoint and the marks made since are
    // undone, newest first.
    void RollbackRomOutput();

    bool IsOpen() const { return listing_.get() != nullptr; }
    // The listing's name and why it could not be put in place, after a
    // CloseRomListing that answered false for its file.
    const std::string& ListingPath() const { return listing_.FinalPath(); }
    const std::string& ListingProblem() const { return listing_.Problem(); }
    // The records of the listing closed last, or nullptr when there are none
    // to trust: no listing was closed since the last open, or a write, the
    // cut of a rollback or the close failed (the file then holds something
    // else than the records and has to be read).
    const ListingRecords* ClosedListingRecords() const;

private:
    friend class RomListingProbe;

    struct fbfpair {
        uint32_t byteIndex;
        uint8_t value;
    };

    bool AnyOutput() const;
    void CopyBiosRootCode();
    void WriteRecordLine(ADDR24 address, uint16_t count, const uint8_t* bytes);
    // Hands the gathered record text to the file.
    void WritePendingText();
    uint32_t ListingPhysicalAddress(ADDR24 address) const;
    void NoteClosedFile(std::FILE* file);

    RomListingLinks links_;
    vl::PendingOutputFile listing_;
    std::vector<fbfpair> RomUndoStack;
    long RomCheckpointPosition = 0;
    long listingSize_ = 0;  // bytes of listing text made since it was opened, gathered ones too
    ListingRecords kept_;
    std::size_t checkpointRecords_ = 0;
    std::size_t checkpointBytes_ = 0;
    bool keptTrusted_ = false;  // kept_ holds what the file holds
    bool keptClosed_ = false;   // kept_ belongs to a closed listing
    // Record text is gathered here and handed to the file a block at a time
    // (a write per record cost more than making its text); a rollback that
    // goes back no further than the gathered text cuts it here.
    static constexpr std::size_t kPendingBlock = 64 * 1024;
    std::unique_ptr<char[]> pending_ = std::make_unique_for_overwrite<char[]>(kPendingBlock + kLongestRecordText);
    std::size_t pendingUsed_ = 0;
    bool rollbackFailed_ = false;
};
