// The image files made from the listing after a compilation: a binary image
// of the program's memory ("BIN" flat from physical 0, or "BPF"/"BDL" from
// the first kilobyte the program uses) and its Intel HEX copy. With the
// Include BIOS option the image also carries the BIOS, whose bytes were kept
// when the BIOS itself was compiled to files, and a CRC-16 of the whole in
// the start-up code's CRC field. On the way the written ranges go into the
// segment list of the download package. The same object cuts the flat image
// into pieces at the regions marked for splitting.
//
// One writer lives for the process (the compile driver owns it): it keeps
// the last scan's results and the BIOS images between compilations.
#pragma once
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cc_addr24.h"
#include "cc_outfile.h"
#include "cc_rom.h"
#include "cc_romread.h"
#include "message_ids.h"

class CompileStatus;
class DLSegList;
class OriginRegions;

// What the image writer reads besides the listing context of cc_rom.h.
class ImageOutputContext {
public:
    virtual ~ImageOutputContext() = default;
    // The environment setting "Zero Pad Bin File": a flat image starts at
    // physical 0 rather than at the lowest written address.
    virtual bool ZeroPadBinFile() const = 0;
    // The board's flash needs the image from physical 0 (the board value of
    // the top-level compiler).
    virtual bool FlashKindFlag() const = 0;
    virtual bool CompilingBios() const = 0;
    // The target link goes over TCP.
    virtual bool UseTcp() const = 0;
    // The environment setting "Include Time Stamp".
    virtual bool IncludeTimeStamp() const = 0;
    // Where the start-up code holds its CRC field (two bytes) and its time
    // stamp (four bytes), as root addresses.
    virtual uint16_t CrcFieldAddress() const = 0;
    virtual uint16_t TimeStampAddress() const = 0;
    // 0x100 with pointer checking, else 0: how far above the xmem code
    // region's start the BIOS's xmem code begins.
    virtual uint16_t BiosXmemOffset() const = 0;
    // Start of the region the xmem code cache and the root code cache are bound to.
    virtual ADDR24 XmemCodeRegionStart() const = 0;
    virtual ADDR24 RootCodeRegionStart() const = 0;
    virtual const Addr24Window& Window() const = 0;
};

// The context as plain values (tests and the command-line tool).
class ImageOutputValues final : public ImageOutputContext {
public:
    bool ZeroPadBinFile() const override { return zeroPadBinFile; }
    bool FlashKindFlag() const override { return flashKindFlag; }
    bool CompilingBios() const override { return compilingBios; }
    bool UseTcp() const override { return useTcp; }
    bool IncludeTimeStamp() const override { return includeTimeStamp; }
    uint16_t CrcFieldAddress() const override { return crcFieldAddress; }
    uint16_t TimeStampAddress() const override { return timeStampAddress; }
    uint16_t BiosXmemOffset() const override { return biosXmemOffset; }
    ADDR24 XmemCodeRegionStart() const override { return xmemCodeRegionStart; }
    ADDR24 RootCodeRegionStart() const override { return rootCodeRegionStart; }
    const Addr24Window& Window() const override { return window; }

    bool zeroPadBinFile = true;
    bool flashKindFlag = false;
    bool compilingBios = false;
    bool useTcp = false;
    bool includeTimeStamp = true;
    uint16_t crcFieldAddress = 0;
    uint16_t timeStampAddress = 0;
    uint16_t biosXmemOffset = 0;
    ADDR24 xmemCodeRegionStart = 0;
    ADDR24 rootCodeRegionStart = 0;
    Addr24Window window;
};

struct RomImageLinks {
    RomOutputContext& context;  // IncludeBiosFlag, BiosRootCodeEnd
    const ImageOutputContext& inputs;
    FlashBlockMap& flashBlocks;
    CompileStatus& status;
};

// One origin region as the split writer sees it.
struct SplitRegion {
    ADDR24 start = 0;  // as written: page and logical address
    int32_t size = 0;
    bool upward = true;
    int follower = -1;  // index of the region that follows this one, or -1
    bool splitbin = false;

    // Physical addresses of the lowest and the highest byte.
    uint32_t LowByte() const;
    uint32_t HighByte() const;
};

// The regions of a compilation in declaration order.
std::vector<SplitRegion> SplitRegionsOf(const OriginRegions& regions);

class RomImageWriter {
public:
    // WriteRomOutputFiles's answer when the BIOS kept from its compile is
    // missing or too short; the writer has said so itself (2080).
    static constexpr int kBiosImageMissing = 3;

    explicit RomImageWriter(const RomImageLinks& links) : links_(links) {}
    RomImageWriter(const RomImageWriter&) = delete;
    RomImageWriter& operator=(const RomImageWriter&) = delete;

    // Makes the image and its HEX copy from the listing "<source>.<listing
    // extension>" and begins both in `staged`: they take their places when
    // the set is committed, with the compile's other images. 0 on success;
    // else the step that failed: 1 a file could not be opened or begun (the
    // set names it), 2 a malformed listing or a program wider than 1 MB, 3
    // the BIOS could not be laid into the image, 4 a record outside the image
    // or the image not written, 5 the CRC could not be written, 6 the HEX
    // copy failed. On failure the set is to be discarded, and the listing is
    // kept; unless keepListing, the set deletes the listing once it has put
    // the images in place. `segments`, when given, is emptied and receives the
    // written ranges. The HEX copy is always written; `hexFlag` is accepted
    // and not read. `written`, the records the listing kept as it wrote the
    // file, spares reading the file back when the file opened is still the
    // one they describe; otherwise the file is read.
    int WriteRomOutputFiles(std::string_view sourcePath, bool hexFlag, bool keepListing,
                            std::string_view listingExtension, std::string_view hexExtension,
                            std::string_view imageExtension, DLSegList* segments, uint16_t& lowKb,
                            vl::PendingFileSet& staged, const ListingRecords* written = nullptr);

    // Cuts the flat image `image` ("<source>.bin", held from ImageBase()
    // or physical 0 as ZeroPadBinFile says) into "<source>k.bin" pieces,
    // each with its HEX copy, after every region that a region marked
    // splitbin follows, and begins them in `staged`. Answers 1 after the
    // pieces (also when there is nothing to split), 0 when the image is
    // empty or a piece or its HEX copy cannot be begun (the set names it).
    int WriteSplitImages(std::string_view sourcePath, std::span<const uint8_t> image,
                         const std::vector<SplitRegion>& regions, int splitCount, vl::PendingFileSet& staged);

    // The last scan: the high end in KB, the lowest written physical
    // address, the span in KB.
    uint16_t HighKb() const { return highKb_; }
    uint32_t LowestAddress() const { return lowestAddress_; }
    int32_t Span() const { return span_; }
    // Physical address of the image file's first byte.
    uint32_t ImageBase() const;

    // The BIOS's bytes kept from its last compilation to files: the root
    // code by physical address, the xmem code from BiosXmemBase().
    const std::vector<uint8_t>& BiosRootImage() const { return BiosRootImage_; }
    const std::vector<uint8_t>& BiosXmemImage() const { return BiosXmemImage_; }
    uint32_t BiosXmemBase() const { return biosXmemBase_; }

    // The image the last run made (empty after a failed one): what its
    // image file holds once the set is committed.
    const std::vector<uint8_t>& LastImage() const { return imageBytes_; }

private:
    // The image as it is built: records land anywhere in it in the order
    // the listing holds them, and the file is written once at the end.
    struct ImageBytes {
        std::vector<uint8_t> bytes;
        // False for an offset before the image or past any image's size.
        bool WriteAt(int64_t offset, const uint8_t* data, std::size_t count);
    };

    // The listing, image and HEX paths of one run.
    struct OutputNames {
        std::string listing, image, hex;
    };

    static OutputNames MakeOutputNames(std::string_view sourcePath, std::string_view listingExtension,
                                       std::string_view imageExtension, std::string_view hexExtension);
    int WriteImage(std::FILE* listing, const OutputNames& names, std::string_view imageExtension,
                   DLSegList* segments, const ListingRecords* written, vl::PendingFileSet& staged);
    void ScanListing(std::FILE* listing, DLSegList* segments, const ListingRecords* written);
    ListingRead ReadListingFile(std::FILE* listing);
    void NoteRecordExtent(uint32_t first, uint32_t count);
    bool WriteBiosIntoImage(ImageBytes& image, int32_t kbCount, uint16_t lowKb);
    bool CopyListingToImage(ImageBytes& image);
    bool WriteRecordToImage(ImageBytes& image, uint32_t physical, const uint8_t* bytes, uint16_t count);
    void CaptureBiosBytes(uint32_t physical, const uint8_t* bytes, uint16_t count);
    bool PatchImageCrc(ImageBytes& image, uint16_t lowKb);
    void ClearBiosImages();
    // Zero bytes from `offset` for `count` bytes, never past physical 1 MB.
    bool FillZeros(ImageBytes& image, int64_t offset, int64_t count, uint16_t lowKb);

    RomImageLinks links_;

    // The last scan.
    uint16_t highKb_ = 0;
    uint16_t lowKb_ = 0;
    uint32_t lowestAddress_ = 0;
    int32_t span_ = 0;
    bool flatImage_ = false;
    bool errorFlag_ = false;
    // The listing's records as the scan read them from the file, so that
    // the file is read once, and the records the image is made from (these
    // or the ones the listing kept as it wrote them).
    ListingRecords fileRecords_;
    const ListingRecords* records_ = &fileRecords_;

    std::vector<uint8_t> BiosRootImage_;
    std::vector<uint8_t> BiosXmemImage_;
    uint32_t biosXmemBase_ = 0;
    std::vector<uint8_t> imageBytes_;
};
