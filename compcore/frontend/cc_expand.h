// Macro calls and the expansion of a line. ExpandMacros replaces every macro
// call in a text and rescans what it produced, all in one pass. For a logical
// line (depth 1) the result is ExpandedLine, which the parser reads, together
// with a line map and a column map: a character copied from the line keeps its
// own source position, and every character a call produced takes the position
// of that call's macro name. Neighbouring string literals are joined last. For
// a single argument (depth 2 or deeper) the result is that argument expanded,
// still carrying the marks of the macros expanded within it.
//
// Two expansion marks, each naming a slot of ActiveMacroSlots, enclose every
// replacement. A reader inside such a pair counts the slot's macro as busy and
// leaves it unexpanded; nothing else prevents endless recursion. When an
// argument is gathered across the edge of an expansion, the half of a mark it
// lacks is supplied, so its contents stay protected and no busy count survives
// the argument. Only this module writes marks: the line reader removes the
// escape byte from logical lines and AddMacro removes mark-like bytes from
// macro bodies.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cc_buf.h"
#include "cc_macro.h"
#include "cc_ppline.h"
#include "message_ids.h"

inline constexpr int kMaxMacroArguments = 32;
// Expansion depth at which arguments are no longer expanded (a line of
// invocations nested in each other's arguments would otherwise recurse once
// per level).
inline constexpr int kMaxExpansionDepth = 200;

class MacroExpander : public MacroSlotCounters {
public:
    using TextBuffer = ExpandableBuffer<char>;
    using MapBuffer = ExpandableBuffer<unsigned short>;

    // Plugs itself into the pools' services as the owner of the slots.
    MacroExpander(MacroDefinitions& macros, PreprocessorScan& scan, BufferPools& pools,
                  PreprocessorReports& reports);
    MacroExpander(const MacroExpander&) = delete;
    MacroExpander& operator=(const MacroExpander&) = delete;

    // Expands the reader's text into ExpansionOutput; on the logical line
    // (depth 1) that is ExpandedLine, and the scan cursor is left at its start.
    void ExpandMacros(TextBuffer& reader);
    // One invocation: collects the arguments (reader positioned after the
    // name), leaves the replacement in ExpansionResult, answers true.
    bool ExpandMacroCall(TextBuffer& reader, macroinfo& macro);
    // Empties the slots (every in-use count back to 0) and the depth; at the
    // start of every compilation.
    void ResetMacroExpansion();

    // A mark read by a reader: adds delta to the in-use count of the slot's
    // macro. Slots outside those filled in this line are ignored.
    void AdjustInUse(int slot, int delta) override;

    int16_t ExpansionDepth = 0;
    std::unique_ptr<TextBuffer> ExpandedLine;
    std::unique_ptr<MapBuffer> ExpandedLineMap;
    std::unique_ptr<MapBuffer> ExpandedColumnMap;
    TextBuffer* ExpansionOutput = nullptr;
    std::array<macroinfo*, kHighestMacroSlot + 1> ActiveMacroSlots{};  // slot 0 stays empty
    int16_t HighestMacroSlot = 0;
    std::unique_ptr<TextBuffer> ExpansionResult;
    int16_t MapPairToggle = 0;
    bool LastLineEndsInString = false;  // the previous logical line ended with a double quote

private:
    struct SourcePoint {
        unsigned short line = 0;
        unsigned short column = 0;
    };
    // One running ExpandMacros.
    struct Rescan {
        TextBuffer* reader = nullptr;        // the text being read
        std::unique_ptr<TextBuffer> owned;   // the reader when it came from the pool
        TextBuffer* output = nullptr;
        bool topLevel = false;               // depth 1: positions are kept
        const MapBuffer* lines = nullptr;    // the reader's maps (depth 1)
        const MapBuffer* columns = nullptr;
        uint16_t synced = 0;                 // output characters that have map entries
        int literals = 0;                    // double-quoted literals met (depth 1)
    };

    bool Has(char c, uint32_t mask) const { return (classes_[static_cast<unsigned char>(c)] & mask) != 0; }
    void Wire(TextBuffer& reader, TextBuffer& output, bool copyMarks);
    static void Unwire(TextBuffer& reader);

    void ExpandLine(TextBuffer& reader);
    bool NothingToExpand(const TextBuffer& reader, uint16_t start, int& literals);
    bool PassUnexpanded(TextBuffer& reader, MapBuffer& lineMap, MapBuffer& columnMap);
    void CopyUnexpanded(TextBuffer& reader, uint16_t start);
    static std::optional<SourcePoint> PointOfRest(const MapBuffer& lines, const MapBuffer& columns, uint16_t start);
    void ScanExpandedLine(std::optional<SourcePoint> restStart);
    void ExpandText(TextBuffer& reader);
    void ReleaseReader(Rescan& rescan);
    void EndRescan(Rescan& rescan, TextBuffer& callers);
    uint16_t StartOffset(TextBuffer& reader);
    bool StartsWithAsmWord(const char* text) const;
    void AbandonLine(TextBuffer& reader);
    void EmptySlots();

    void Scan(Rescan& rescan);
    void PassNumber(TextBuffer& reader);
    void PassConstant(Rescan& rescan, char quote);
    bool Identifier(Rescan& rescan, char first);
    void ReadName(TextBuffer& reader, char first);
    char ReadNonBlankAcrossLines(Rescan& rescan, bool& refilled);
    bool NoteRefill(Rescan& rescan);
    void EndAtPreparedLine(Rescan& rescan, SourcePoint named);
    void Invoke(Rescan& rescan, macroinfo& macro, uint16_t nameStart, SourcePoint named);
    void RescanFrom(Rescan& rescan, uint16_t rescanned, SourcePoint named, int restStart);

    SourcePoint PointAt(const Rescan& rescan, int position) const;
    void SyncOutputMaps(Rescan& rescan);
    void FillOutputMaps(Rescan& rescan, SourcePoint point);
    void MergeStringLiterals();

    using ArgumentList = std::vector<std::unique_ptr<TextBuffer>>;
    void CollectArguments(TextBuffer& reader, ArgumentList& arguments);
    void ReadArgument(TextBuffer& reader, TextBuffer& argument, int& depth);
    char NextArgumentChar(TextBuffer& reader, TextBuffer& argument, char& previous);
    void CopyArgumentConstant(TextBuffer& reader, TextBuffer& argument, char quote);
    int ClaimSlot(macroinfo& macro);
    void CopyBody(const std::string& body, ArgumentList& arguments, TextBuffer& out);
    static std::size_t CopyPlainBodyRun(const std::string& body, std::size_t at, TextBuffer& out);
    void InsertExpanded(TextBuffer& argument, TextBuffer& out);
    bool ExpandsToItself(const TextBuffer& argument) const;
    static void InsertRaw(TextBuffer& argument, TextBuffer& out);
    static void InsertStringized(const TextBuffer& argument, TextBuffer& out);
    void GiveBack(ArgumentList& arguments);

    MacroDefinitions& macros_;
    PreprocessorScan& scan_;
    BufferPools& pools_;
    PreprocessorReports& reports_;
    CharClassMasks classes_;
    // Two pairs of maps, used by turns, for the depth-1 text under rescan.
    std::array<std::unique_ptr<MapBuffer>, 2> spareLines_;
    std::array<std::unique_ptr<MapBuffer>, 2> spareColumns_;
    std::string IdentifierBuffer;
    bool lineIsAsmStatement_ = false;  // the line being expanded begins with the word asm
};

// Writes an expansion mark for the slot byte (minus the slot at the start of
// a replacement, plus the slot at its end).
void AppendExpansionMark(ExpandableBuffer<char>& out, int slotByte);
// Whether an expansion mark starts at text[0] (the text is zero-terminated).
bool IsExpansionMarkAt(const char* text);
