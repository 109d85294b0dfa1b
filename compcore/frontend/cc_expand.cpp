#include "cc_expand.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "cc_define.h"

namespace {

bool IsPlainBlank(char c) { return c == ' ' || c == '\t' || c == '\f'; }

// Characters the reader has delivered, marks excluded. The end of the text
// taken back is no character: reading it did not move the reader.
int Delivered(const ExpandableBuffer<char>& reader) {
    return reader.Position() + (reader.pushedBack && reader.lastChar == 0 ? 1 : 0);
}

// The entries of `map` for `count` characters from `start`; past its end the
// last entry stands (0 for an empty map), as the positions of a text whose
// map is shorter are read.
void CopyMapEntries(const ExpandableBuffer<unsigned short>& map, unsigned start, unsigned count,
                    ExpandableBuffer<unsigned short>& out) {
    const unsigned length = map.Length();
    const unsigned inside = start < length ? std::min(count, length - start) : 0;
    out.AppendRange(map.Data() + start, inside);
    if (inside < count) out.AppendRepeated(length == 0 ? 0 : map[static_cast<uint16_t>(length - 1)], count - inside);
}

// The entries of `map` at `count` positions from `first`, each position
// taken into the map as PointAt takes it (the first entry before the map,
// the last after it, 0 for an empty map).
void AppendEntriesAt(const ExpandableBuffer<unsigned short>& map, int first, int count,
                     ExpandableBuffer<unsigned short>& out) {
    unsigned short* to = out.Extend(static_cast<unsigned>(count));
    const int length = map.Length();
    if (length == 0) {
        std::fill_n(to, count, 0);
        return;
    }
    int k = 0;
    for (; k < count && first + k < 0; ++k) to[k] = map[0];
    if (const int inside = std::min(count - k, length - (first + k)); inside > 0) {
        std::copy_n(map.Data() + first + k, inside, to + k);
        k += inside;
    }
    for (; k < count; ++k) to[k] = map[static_cast<uint16_t>(length - 1)];
}

int8_t SlotByteOfMark(const char* mark) { return static_cast<int8_t>(mark[3]); }

// An argument that holds nothing but expansion marks is empty.
bool HoldsOnlyMarks(const ExpandableBuffer<char>& text) {
    for (uint16_t i = 0; i < text.Length(); i = static_cast<uint16_t>(i + kMarkLength))
        if (!IsExpansionMarkAt(text.Data() + i)) return false;
    return true;
}

// An argument read across the border of an expansion holds a begin mark
// without its end, or an end without its begin. Read on its own (when the
// argument is expanded, and again wherever the parameter is used) such a
// mark would leave its macro counted in use for the rest of the line, or
// free it too early. The missing halves are added at the edges of the
// argument: what lay inside the expansion stays guarded, and the marks of
// the argument add up to nothing.
void BalanceMarks(ExpandableBuffer<char>& argument) {
    std::vector<int8_t> open;      // begin marks still waiting for their end
    std::vector<int8_t> unopened;  // end marks whose begin lay before the argument
    for (uint16_t i = 0; i < argument.Length();) {
        if (!IsExpansionMarkAt(argument.Data() + i)) {
            ++i;
            continue;
        }
        const int8_t slotByte = SlotByteOfMark(argument.Data() + i);
        const auto begin = std::find(open.rbegin(), open.rend(), static_cast<int8_t>(-slotByte));
        if (slotByte < 0)
            open.push_back(slotByte);
        else if (begin != open.rend())
            open.erase(std::next(begin).base());
        else
            unopened.push_back(slotByte);
        i = static_cast<uint16_t>(i + kMarkLength);
    }
    if (open.empty() && unopened.empty()) return;
    const std::string text(argument.Data(), argument.Length());
    argument.Clear();
    for (int8_t slotByte : unopened) AppendExpansionMark(argument, -slotByte);
    for (char c : text) argument.Append(c);
    for (auto it = open.rbegin(); it != open.rend(); ++it) AppendExpansionMark(argument, -*it);
}

// Cuts the output back to `length`. The expansion marks in the text cut off
// (read between a macro name and its '(') stay, but for the last `pending`
// ones: the reader took them back with its last character and delivers them
// again.
void CutBackKeepingMarks(ExpandableBuffer<char>& output, uint16_t length, int pending) {
    std::vector<int8_t> marks;
    for (uint16_t i = length; i < output.Length(); ++i) {
        if (!IsExpansionMarkAt(output.Data() + i)) continue;
        marks.push_back(SlotByteOfMark(output.Data() + i));
        i = static_cast<uint16_t>(i + kMarkLength - 1);
    }
    marks.resize(marks.size() - std::min<std::size_t>(marks.size(), pending));
    output.Truncate(length);
    for (int8_t slotByte : marks) AppendExpansionMark(output, slotByte);
}

}  // namespace

void AppendExpansionMark(ExpandableBuffer<char>& out, int slotByte) {
    const char mark[kMarkLength] = {kMarkBytes[0], kMarkBytes[1], kMarkBytes[2], static_cast<char>(slotByte)};
    out.AppendEach(mark, kMarkLength);
}

bool IsExpansionMarkAt(const char* text) {
    return text[0] == kMarkBytes[0] && text[1] == kMarkBytes[1] && text[2] == kMarkBytes[2] && text[3] != 0;
}

MacroExpander::MacroExpander(MacroDefinitions& macros, PreprocessorScan& scan, BufferPools& pools,
                             PreprocessorReports& reports)
    : macros_(macros), scan_(scan), pools_(pools), reports_(reports), classes_(scan.CharClasses()) {
    pools_.services.slots = this;
    ExpandedLine = pools_.CharBufferPool.Take();
    ExpandedLineMap = pools_.MapBufferPool.Take();
    ExpandedColumnMap = pools_.MapBufferPool.Take();
    for (int i = 0; i < 2; ++i) {
        spareLines_[i] = pools_.MapBufferPool.Take();
        spareColumns_[i] = pools_.MapBufferPool.Take();
    }
}

// ---- slots ----

void MacroExpander::AdjustInUse(int slot, int delta) {
    if (slot < 1 || slot > HighestMacroSlot || !ActiveMacroSlots[slot]) return;
    ActiveMacroSlots[slot]->inUse = static_cast<int16_t>(ActiveMacroSlots[slot]->inUse + delta);
}

void MacroExpander::EmptySlots() {
    for (int slot = HighestMacroSlot; slot >= 1; --slot) {
        if (!ActiveMacroSlots[slot]) continue;
        ActiveMacroSlots[slot]->inUse = 0;
        ActiveMacroSlots[slot] = nullptr;
    }
    HighestMacroSlot = 0;
}

void MacroExpander::ResetMacroExpansion() {
    MapPairToggle = 0;
    ExpansionDepth = 0;
    EmptySlots();
}

// The first slot that is empty or already holds the macro; 0 (after error
// 539) when every slot holds another macro.
int MacroExpander::ClaimSlot(macroinfo& macro) {
    int slot = 1;
    while (slot <= kHighestMacroSlot && ActiveMacroSlots[slot] && ActiveMacroSlots[slot] != &macro) ++slot;
    if (slot > kHighestMacroSlot) {
        ReportMacroError(reports_, kMsgTooManyMacrosInLine, kHighestMacroSlot);
        return 0;
    }
    HighestMacroSlot = static_cast<int16_t>(std::max<int>(HighestMacroSlot, slot));
    ActiveMacroSlots[slot] = &macro;
    return slot;
}

// ---- readers ----

void MacroExpander::Wire(TextBuffer& reader, TextBuffer& output, bool copyMarks) {
    reader.echo = &output;
    reader.applyMarks = true;
    reader.copyMarks = copyMarks;
    reader.markSink = copyMarks ? &output : nullptr;
    reader.refillAllowed = false;
}

void MacroExpander::Unwire(TextBuffer& reader) {
    reader.echo = nullptr;
    reader.markSink = nullptr;
    reader.applyMarks = reader.copyMarks = reader.refillAllowed = false;
}

// ---- ExpandMacros ----

void MacroExpander::ExpandMacros(TextBuffer& reader) {
    ++ExpansionDepth;
    try {
        if (ExpansionDepth == 1)
            ExpandLine(reader);
        else
            ExpandText(reader);
    } catch (...) {
        if (ExpansionDepth == 1) AbandonLine(reader);
        --ExpansionDepth;
        throw;
    }
    --ExpansionDepth;
}

// A failure inside the expansion of a line leaves no slot filled and no
// reader wired to buffers that are gone.
void MacroExpander::AbandonLine(TextBuffer& reader) {
    Unwire(reader);
    EmptySlots();
}

// Where the expansion of the logical line starts: after the directive
// keyword (and the blanks after it) when the scan cursor has moved on.
uint16_t MacroExpander::StartOffset(TextBuffer& reader) {
    const char* text = reader.Data();
    const char* cursor = scan_.ScanCursor();
    if (!cursor || cursor <= scan_.LineStart() || cursor < text || cursor > text + reader.Length()) return 0;
    while (Has(*cursor, kClassBlank)) ++cursor;
    return static_cast<uint16_t>(cursor - text);
}

bool MacroExpander::StartsWithAsmWord(const char* text) const {
    return std::strncmp(text, "asm", 3) == 0 && !Has(text[3], kIdentifierChar);
}

void MacroExpander::ExpandLine(TextBuffer& reader) {
    MapBuffer& lineMap = scan_.LineMap();
    MapBuffer& columnMap = scan_.ColumnMap();
    if (reader.Data()[0] == '"' && LastLineEndsInString) {
        reader.Clear();
        reader.Append(';');
        lineMap.Truncate(1);
        columnMap.Truncate(1);
        ReportMacroError(reports_, kMsgStringContinued);
    }
    reader.TrimTrailingBlanks();
    LastLineEndsInString = reader.Length() > 0 && reader[static_cast<uint16_t>(reader.Length() - 1)] == '"';

    ExpansionOutput = ExpandedLine.get();
    ExpandedLine->Clear();
    ExpandedLineMap->Clear();
    ExpandedColumnMap->Clear();
    scan_.SetActiveMaps(&lineMap, &columnMap);

    const uint16_t start = StartOffset(reader);
    const std::optional<SourcePoint> restStart = PointOfRest(lineMap, columnMap, start);
    reader.Rewind();
    reader.SetCursor(start);
    lineIsAsmStatement_ = StartsWithAsmWord(reader.Data() + start);
    if (int literals = 0; NothingToExpand(reader, start, literals)) {
        if (start == 0 && literals < 2 && reader.Length() > 0 && PassUnexpanded(reader, lineMap, columnMap))
            return;
        CopyUnexpanded(reader, start);
        EmptySlots();
        if (literals >= 2) MergeStringLiterals();
        ScanExpandedLine(restStart);
        return;
    }
    Wire(reader, *ExpandedLine, false);

    Rescan rescan;
    rescan.reader = &reader;
    rescan.output = ExpandedLine.get();
    rescan.topLevel = true;
    rescan.lines = &lineMap;
    rescan.columns = &columnMap;
    Scan(rescan);

    SyncOutputMaps(rescan);
    EndRescan(rescan, reader);
    EmptySlots();
    if (rescan.literals >= 2) MergeStringLiterals();
    ScanExpandedLine(restStart);
}

// Where the text from `start` begins in the source; past the end of the
// line, just after its last character; none for a line without positions.
std::optional<MacroExpander::SourcePoint> MacroExpander::PointOfRest(const MapBuffer& lines,
                                                                     const MapBuffer& columns, uint16_t start) {
    const unsigned length = std::min(lines.Length(), columns.Length());
    if (length == 0) return std::nullopt;
    if (start < length) return SourcePoint{lines[start], columns[start]};
    const auto last = static_cast<uint16_t>(length - 1);
    return SourcePoint{lines[last], static_cast<unsigned short>(columns[last] + 1)};
}

// The scan goes on in ExpandedLine. When nothing is left there (a directive
// with nothing after its word, or macros that expand to nothing) its maps
// keep one entry, where the expanded text began: a message about what is
// missing then names that line and column instead of none at all.
void MacroExpander::ScanExpandedLine(std::optional<SourcePoint> restStart) {
    if (restStart && ExpandedLine->Length() == 0 && ExpandedLineMap->Length() == 0) {
        ExpandedLineMap->Append(restStart->line);
        ExpandedColumnMap->Append(restStart->column);
    }
    scan_.SetActiveMaps(ExpandedLineMap.get(), ExpandedColumnMap.get());
    scan_.SetScanLine(const_cast<char*>(ExpandedLine->Data()));
}

// Most lines call no macro. Whether this one does is found by the walk Scan
// would make over the text (numbers, names, character and string constants
// passed over alike), without echoing, marks or position maps; a line with
// marks, a NUL inside, a name of a macro that would be expanded, or a
// constant left open (which draws an error) takes the full way. `literals`
// counts the double-quoted constants as Scan does.
bool MacroExpander::NothingToExpand(const TextBuffer& reader, uint16_t start, int& literals) {
    const char* text = reader.Data();
    const uint16_t length = reader.Length();
    if (std::memchr(text, kMarkBytes[0], length)) return false;
    uint16_t i = start;
    char previous = ' ';
    for (char c; (c = text[i]) != 0; previous = c) {
        ++i;
        if (c == '0') {
            char next = text[i];
            if (!next) continue;
            ++i;
            const uint32_t digits = next == 'x' || next == 'X' ? kIdentifierChar : kClassDigit;
            while ((next = text[i]) != 0 && Has(next, digits)) ++i;
        } else if (Has(c, kIdentifierStart)) {
            const uint16_t nameStart = static_cast<uint16_t>(i - 1);
            while (text[i] && Has(text[i], kIdentifierChar)) ++i;
            const std::string_view name(text + nameStart, std::min<std::size_t>(i - nameStart, kMaxNameLength));
            if (!macros_.MacroTable.MayHold(name)) continue;
            IdentifierBuffer.assign(name);
            const macroinfo* macro = macros_.LookupMacro(IdentifierBuffer.c_str());
            if (macro && macro->inUse < 1) return false;
        } else if ((c == '"' || c == '\'') && previous != '\\') {
            if (c == '"') ++literals;
            for (;;) {
                char d = text[i];
                if (!d) return false;
                ++i;
                if (d == '\\') {
                    if (!text[i]) return false;
                    ++i;
                } else if (d == c) {
                    break;
                }
            }
        }
    }
    return i == length;
}

// The whole logical line becomes ExpandedLine as it stands: the reader's
// text and maps trade their storage with the (empty) expanded ones instead of
// being copied, and the maps are cut to the text's length as a copy would be.
// False (nothing changed) when a map is shorter than the text.
bool MacroExpander::PassUnexpanded(TextBuffer& reader, MapBuffer& lineMap, MapBuffer& columnMap) {
    const uint16_t length = reader.Length();
    if (lineMap.Length() < length || columnMap.Length() < length) return false;
    ExpandedLine->SwapStorage(reader);
    ExpandedLineMap->SwapStorage(lineMap);
    ExpandedColumnMap->SwapStorage(columnMap);
    ExpandedLine->SetCursor(length);
    ExpandedLineMap->Truncate(length);
    ExpandedColumnMap->Truncate(length);
    Unwire(reader);
    reader.ReadToEnd();
    EmptySlots();
    scan_.SetActiveMaps(ExpandedLineMap.get(), ExpandedColumnMap.get());
    scan_.SetScanLine(const_cast<char*>(ExpandedLine->Data()));
    return true;
}

// The text from `start` goes to ExpandedLine unchanged, each character with
// its own position, and the reader is left as reading it through would leave
// it.
void MacroExpander::CopyUnexpanded(TextBuffer& reader, uint16_t start) {
    const unsigned count = reader.Length() - start;
    ExpandedLine->Append(reader);
    CopyMapEntries(scan_.LineMap(), start, count, *ExpandedLineMap);
    CopyMapEntries(scan_.ColumnMap(), start, count, *ExpandedColumnMap);
    Unwire(reader);
    reader.ReadChar();  // the end of the text: no character, the last one read
}

void MacroExpander::ExpandText(TextBuffer& reader) {
    Rescan rescan;
    rescan.reader = &reader;
    rescan.output = ExpansionOutput;
    Wire(reader, *ExpansionOutput, true);
    Scan(rescan);
    EndRescan(rescan, reader);
}

// The reader being read is let go; one taken from the pool goes back.
void MacroExpander::ReleaseReader(Rescan& rescan) {
    Unwire(*rescan.reader);
    if (rescan.owned) pools_.CharBufferPool.GiveBack(std::move(rescan.owned));
}

void MacroExpander::EndRescan(Rescan& rescan, TextBuffer& callers) {
    ReleaseReader(rescan);
    Unwire(callers);
}

// Reads the text through; every character reaches the output by the echo of
// the reader, and invocations replace the reader by their replacement
// followed by the rest of the text.
void MacroExpander::Scan(Rescan& rescan) {
    char previous = ' ';
    // Characters that start nothing are passed in runs.
    auto passedOver = [this](char c) { return c != '0' && c != '"' && c != '\'' && !Has(c, kIdentifierStart); };
    for (;;) {
        if (rescan.reader->ReadRunAcrossMarks(passedOver)) previous = rescan.reader->lastChar;
        const char c = rescan.reader->ReadChar();
        if (!c) break;
        if (c == '0') {
            PassNumber(*rescan.reader);
        } else if (Has(c, kIdentifierStart)) {
            if (!Identifier(rescan, c)) break;
        } else if ((c == '"' || c == '\'') && previous != '\\') {
            PassConstant(rescan, c);
        }
        previous = c;
    }
}

// After a 0: a hexadecimal number is read whole; otherwise the next
// character is passed over and digits are read on.
void MacroExpander::PassNumber(TextBuffer& reader) {
    char c = reader.ReadChar();
    const bool hexadecimal = c == 'x' || c == 'X';
    if (c) {
        do c = reader.ReadChar();
        while (Has(c, hexadecimal ? kIdentifierChar : kClassDigit));
    }
    reader.UnreadChar();
}

void MacroExpander::PassConstant(Rescan& rescan, char quote) {
    if (quote == '"') ++rescan.literals;
    TextBuffer& reader = *rescan.reader;
    for (;;) {
        char c = reader.ReadChar();
        if (c == '\\') c = reader.ReadChar() ? '\\' : 0;
        if (c == quote) return;
        if (!c) break;
    }
    if (scan_.SourceMode() != 0 && !lineIsAsmStatement_) {
        // The closing quote is what was expected.
        const char expected[] = {quote, '\0'};
        ReportMacroError(reports_, kMsgTextExpected, expected);
    }
}

// An identifier whose first character was just read. False when the line
// ends here: the search for the '(' of a function-like macro read the next
// logical line, which stays for the line reader.
bool MacroExpander::Identifier(Rescan& rescan, char first) {
    TextBuffer& reader = *rescan.reader;
    const uint16_t nameStart = static_cast<uint16_t>(rescan.output->Length() - 1);
    const SourcePoint named = rescan.topLevel ? PointAt(rescan, Delivered(reader) - 1) : SourcePoint{};

    ReadName(reader, first);

    macroinfo* macro = macros_.LookupMacro(IdentifierBuffer.c_str());
    if (!macro || macro->inUse >= 1) return true;
    if (macro->functionLike) {
        bool refilled = false;
        if (ReadNonBlankAcrossLines(rescan, refilled) != '(') {
            reader.UnreadChar();
            if (!refilled) return true;
            EndAtPreparedLine(rescan, named);
            return false;
        }
    }
    Invoke(rescan, *macro, nameStart, named);
    return true;
}

// The name whose first character was just read, into IdentifierBuffer. The
// reader stops before the character after it: a run of name characters that
// ends at an ordinary character needs no reading of that character, anything
// else (a mark, the end of the text) is read and taken back.
void MacroExpander::ReadName(TextBuffer& reader, char first) {
    const uint16_t run = reader.ReadRun([this](char c) { return Has(c, kIdentifierChar); });
    IdentifierBuffer.assign(1, first);
    IdentifierBuffer.append(reader.Data() + reader.Cursor() - run, run);
    if (!reader.AtPlainChar()) {
        for (char c; Has(c = reader.ReadChar(), kIdentifierChar);) IdentifierBuffer.push_back(c);
        reader.UnreadChar();
    }
    if (IdentifierBuffer.size() > kMaxNameLength) IdentifierBuffer.resize(kMaxNameLength);
}

// The next character other than a blank. At depth 1 the search goes on into
// the following logical lines; the output's positions are taken first, while
// the maps still describe the line they came from.
char MacroExpander::ReadNonBlankAcrossLines(Rescan& rescan, bool& refilled) {
    TextBuffer& reader = *rescan.reader;
    char c = reader.ReadNonBlank(true);
    if (c || !rescan.topLevel || scan_.EndOfInput()) return c;
    SyncOutputMaps(rescan);
    reader.refilled = false;
    reader.refillAllowed = true;
    c = reader.ReadNonBlank(true);
    reader.refillAllowed = false;
    refilled = NoteRefill(rescan);
    return c;
}

// After a refill the reader holds the new logical line, which the line
// reader's maps describe.
bool MacroExpander::NoteRefill(Rescan& rescan) {
    if (!rescan.reader->refilled) return false;
    rescan.reader->refilled = false;
    rescan.lines = &scan_.LineMap();
    rescan.columns = &scan_.ColumnMap();
    return true;
}

// A function-like name at the end of the line with no '(' at the start of the
// next: the name stays plain text, and the line read ahead becomes the next
// logical line.
void MacroExpander::EndAtPreparedLine(Rescan& rescan, SourcePoint named) {
    FillOutputMaps(rescan, named);
    if (rescan.reader->lastChar != 0 && Delivered(*rescan.reader) == 0) scan_.LogicalLine().linePrepared = true;
}

void MacroExpander::Invoke(Rescan& rescan, macroinfo& macro, uint16_t nameStart, SourcePoint named) {
    SyncOutputMaps(rescan);
    TextBuffer& reader = *rescan.reader;
    reader.refilled = false;
    ExpandMacroCall(reader, macro);
    if (rescan.topLevel) NoteRefill(rescan);

    // The name and its argument list leave the output; the replacement is
    // rescanned together with the rest of the text.
    CutBackKeepingMarks(*rescan.output, nameStart, reader.pushedBack ? reader.RecordedMarkCount() : 0);
    const uint16_t rescanned =
        rescan.topLevel ? static_cast<uint16_t>(ExpansionResult->CountRemainingChars()) : uint16_t{0};
    const int restStart = Delivered(reader);
    ExpansionResult->Append(reader);
    ExpansionResult->Rewind();
    ReleaseReader(rescan);
    rescan.owned = std::move(ExpansionResult);
    rescan.reader = rescan.owned.get();
    Wire(*rescan.reader, *rescan.output, !rescan.topLevel);
    if (rescan.topLevel) RescanFrom(rescan, rescanned, named, restStart);
}

// The maps of the new reader: the replacement's characters all at the macro
// name, then the entries of the rest of the old reader.
void MacroExpander::RescanFrom(Rescan& rescan, uint16_t rescanned, SourcePoint named, int restStart) {
    ExpandedLineMap->Truncate(rescan.output->Length());
    ExpandedColumnMap->Truncate(rescan.output->Length());
    rescan.synced = rescan.output->Length();

    MapBuffer& lines = *spareLines_[MapPairToggle];
    MapBuffer& columns = *spareColumns_[MapPairToggle];
    MapPairToggle = static_cast<int16_t>(1 - MapPairToggle);
    lines.Clear();
    columns.Clear();
    lines.AppendRepeated(named.line, rescanned);
    columns.AppendRepeated(named.column, rescanned);
    const int restFrom = std::max(restStart, 0);
    if (const int rest = rescan.lines->Length() - restFrom; rest > 0) {
        std::copy_n(rescan.lines->Data() + restFrom, rest, lines.Extend(static_cast<unsigned>(rest)));
        std::copy_n(rescan.columns->Data() + restFrom, rest, columns.Extend(static_cast<unsigned>(rest)));
    }
    rescan.lines = &lines;
    rescan.columns = &columns;
}

// ---- positions at depth 1 ----

MacroExpander::SourcePoint MacroExpander::PointAt(const Rescan& rescan, int position) const {
    auto entry = [position](const MapBuffer& map) -> unsigned short {
        if (map.Length() == 0) return 0;
        const int index = std::clamp(position, 0, map.Length() - 1);
        return map[static_cast<uint16_t>(index)];
    };
    return {entry(*rescan.lines), entry(*rescan.columns)};
}

// Gives the output characters echoed since the last sync the positions of
// the reader's characters they came from (the reader delivered them last).
void MacroExpander::SyncOutputMaps(Rescan& rescan) {
    if (!rescan.topLevel) return;
    const uint16_t produced = rescan.output->Length();
    if (rescan.synced >= produced) return;
    const int count = produced - rescan.synced;
    const int first = Delivered(*rescan.reader) - count;
    AppendEntriesAt(*rescan.lines, first, count, *ExpandedLineMap);
    AppendEntriesAt(*rescan.columns, first, count, *ExpandedColumnMap);
    rescan.synced = produced;
}

void MacroExpander::FillOutputMaps(Rescan& rescan, SourcePoint point) {
    const uint16_t produced = rescan.output->Length();
    if (rescan.synced >= produced) return;
    ExpandedLineMap->AppendRepeated(point.line, produced - rescan.synced);
    ExpandedColumnMap->AppendRepeated(point.column, produced - rescan.synced);
    rescan.synced = produced;
}

// ---- string literals ----

// Adjacent string literals (only blanks between them) become one.
void MacroExpander::MergeStringLiterals() {
    std::unique_ptr<TextBuffer> text = pools_.CharBufferPool.Take();
    std::unique_ptr<MapBuffer> lines = pools_.MapBufferPool.Take();
    std::unique_ptr<MapBuffer> columns = pools_.MapBufferPool.Take();
    const TextBuffer& in = *ExpandedLine;
    const uint16_t length = in.Length();
    auto keep = [&](uint16_t i) {
        text->Append(in[i]);
        lines->Append(i < ExpandedLineMap->Length() ? (*ExpandedLineMap)[i] : 0);
        columns->Append(i < ExpandedColumnMap->Length() ? (*ExpandedColumnMap)[i] : 0);
    };
    uint16_t i = 0;
    while (i < length) {
        if (in[i] != '"' || (i > 0 && in[static_cast<uint16_t>(i - 1)] == '\\')) {
            keep(i++);
            continue;
        }
        keep(i++);  // the opening quote
        for (;;) {
            while (i < length && in[i] != '"') {
                if (in[i] == '\\' && i + 1 < length) keep(i++);
                keep(i++);
            }
            if (i >= length) break;  // never closed
            const uint16_t closing = i;
            uint16_t next = static_cast<uint16_t>(i + 1);
            while (next < length && IsPlainBlank(in[next])) ++next;
            if (next < length && in[next] == '"') {
                i = static_cast<uint16_t>(next + 1);  // the next literal goes on in this one
                continue;
            }
            keep(closing);
            i = static_cast<uint16_t>(closing + 1);
            break;
        }
    }
    pools_.CharBufferPool.GiveBack(std::move(ExpandedLine));
    pools_.MapBufferPool.GiveBack(std::move(ExpandedLineMap));
    pools_.MapBufferPool.GiveBack(std::move(ExpandedColumnMap));
    ExpandedLine = std::move(text);
    ExpandedLineMap = std::move(lines);
    ExpandedColumnMap = std::move(columns);
    ExpansionOutput = ExpandedLine.get();
}

// ---- ExpandMacroCall ----

bool MacroExpander::ExpandMacroCall(TextBuffer& reader, macroinfo& macro) {
    ArgumentList arguments;
    if (macro.functionLike) CollectArguments(reader, arguments);
    const auto count = static_cast<int>(arguments.size());
    const bool valid = !macro.functionLike || count == macro.parameterCount ||
                       (macro.parameterCount == 0 && count == 1 && HoldsOnlyMarks(*arguments[0]));
    if (!valid) ReportMacroError(reports_, kMsgWrongArgumentCount);

    std::unique_ptr<TextBuffer> result = pools_.CharBufferPool.Take();
    if (const int slot = valid ? ClaimSlot(macro) : 0) {
        // The body is copied first: expanding an argument may change tables.
        const std::string body = macro.text;
        AppendExpansionMark(*result, -slot);
        CopyBody(body, arguments, *result);
        AppendExpansionMark(*result, slot);
    }
    GiveBack(arguments);
    ExpansionResult = std::move(result);
    return true;
}

void MacroExpander::GiveBack(ArgumentList& arguments) {
    for (auto& argument : arguments) pools_.CharBufferPool.GiveBack(std::move(argument));
    arguments.clear();
}

// Reads the argument list after the '(' into one buffer per argument, with
// the marks passed on the way. At depth 1 the list may go on in the
// following logical lines.
void MacroExpander::CollectArguments(TextBuffer& reader, ArgumentList& arguments) {
    const bool savedCopy = reader.copyMarks;
    TextBuffer* const savedSink = reader.markSink;
    reader.copyMarks = true;
    reader.refillAllowed = ExpansionDepth == 1;
    int depth = 1;
    while (depth > 0) {
        if (arguments.size() == kMaxMacroArguments) {
            ReportMacroError(reports_, kMsgTooManyMacroArguments);
            reader.copyMarks = false;
            for (char c = reader.ReadChar(); c && c != ')';) c = reader.ReadChar();
            pools_.CharBufferPool.GiveBack(std::move(arguments.back()));
            arguments.pop_back();
            break;
        }
        arguments.push_back(pools_.CharBufferPool.Take());
        TextBuffer& argument = *arguments.back();
        reader.markSink = &argument;
        ReadArgument(reader, argument, depth);
        argument.TrimTrailingBlanks();
        BalanceMarks(argument);
        argument.Rewind();
    }
    reader.refillAllowed = false;
    reader.copyMarks = savedCopy;
    reader.markSink = savedSink;
}

// One argument, up to the ',' that ends it or the ')' that ends the list.
void MacroExpander::ReadArgument(TextBuffer& reader, TextBuffer& argument, int& depth) {
    char previous = 0;
    for (char c = reader.ReadNonBlank(true);; c = NextArgumentChar(reader, argument, previous)) {
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) return;
        } else if (c == ',' && depth == 1) {
            return;
        } else if ((c == '"' || c == '\'') && previous != '\\') {
            CopyArgumentConstant(reader, argument, c);
            previous = c;
            continue;
        } else if (!c || Has(c, kClassBlank)) {
            c = ' ';
        }
        argument.Append(c);
        previous = c;
    }
}

// The next character of an argument. The characters before it that ReadArgument
// would append as they are go into the argument in runs, with the marks
// between them.
char MacroExpander::NextArgumentChar(TextBuffer& reader, TextBuffer& argument, char& previous) {
    auto copied = [this](char c) {
        return c == ' ' || (c != '(' && c != ')' && c != ',' && c != '"' && c != '\'' && !Has(c, kClassBlank));
    };
    if (reader.ReadRunAcrossMarks(copied, &argument)) previous = reader.lastChar;
    return reader.ReadChar();
}

// Marks met inside a constant are not copied into the argument.
void MacroExpander::CopyArgumentConstant(TextBuffer& reader, TextBuffer& argument, char quote) {
    const bool savedCopy = reader.copyMarks;
    reader.copyMarks = false;
    argument.Append(quote);
    for (char c; (c = reader.ReadChar());) {
        argument.Append(c);
        if (c == '\\') {
            if (!(c = reader.ReadChar())) break;
            argument.Append(c);
        } else if (c == quote) {
            break;
        }
    }
    reader.copyMarks = savedCopy;
}

// Copies the body into the replacement: parameters expanded, raw around a
// paste, or stringized; blanks outside pastes are kept.
void MacroExpander::CopyBody(const std::string& body, ArgumentList& arguments, TextBuffer& out) {
    const bool hasArguments = !arguments.empty();
    const auto count = static_cast<int>(arguments.size());
    auto parameterAt = [&](std::size_t at, int& n, std::size_t& end) {
        return hasArguments && ReadParameterMark(body, at, n, end) && n < count;
    };
    auto skipBlanks = [&](std::size_t at) {
        while (at < body.size() && IsPlainBlank(body[at])) ++at;
        return at;
    };
    auto isPaste = [&](std::size_t at) { return body.compare(at, 2, "##") == 0; };

    bool pasteRight = false;
    std::size_t p = 0;
    while (p < body.size()) {
        const std::size_t blanksStart = p;
        p = skipBlanks(p);
        if (p >= body.size()) break;
        const std::string_view blanks(body.data() + blanksStart, p - blanksStart);
        int n;
        std::size_t end;
        if (parameterAt(p, n, end)) {
            p = end;
            const std::size_t after = skipBlanks(p);
            if (isPaste(after)) {
                p = skipBlanks(after + 2);
                for (char c : blanks) out.Append(c);
                InsertRaw(*arguments[n], out);
                pasteRight = true;
            } else if (pasteRight) {
                InsertRaw(*arguments[n], out);
                pasteRight = false;
            } else {
                for (char c : blanks) out.Append(c);
                InsertExpanded(*arguments[n], out);
            }
        } else if (body[p] == '#' && parameterAt(skipBlanks(p + 1), n, end)) {
            InsertStringized(*arguments[n], out);
            p = end;
            pasteRight = false;
        } else if (isPaste(p)) {
            p = skipBlanks(p + 2);
            pasteRight = true;
        } else {
            if (!blanks.empty()) {
                out.Append(blanks[0]);
                p = blanksStart + 1;
            } else {
                p = CopyPlainBodyRun(body, p, out);
            }
            pasteRight = false;
        }
    }
}

// The body's characters from `at` up to a blank, a parameter, a '#' or the
// end, which the loop of CopyBody would copy one by one; answers where they end.
std::size_t MacroExpander::CopyPlainBodyRun(const std::string& body, std::size_t at, TextBuffer& out) {
    std::size_t end = at + 1;
    while (end < body.size() && body[end] != '#' && body[end] != kParameterMarkByte && !IsPlainBlank(body[end]))
        ++end;
    out.AppendEach(body.data() + at, static_cast<unsigned>(end - at));
    return end;
}

void MacroExpander::InsertRaw(TextBuffer& argument, TextBuffer& out) {
    argument.Rewind();
    out.Append(argument);
}

// The argument expanded on its own, one level deeper. Invocations nested in
// the arguments of invocations recurse here; beyond the limit the argument
// is inserted as it stands.
void MacroExpander::InsertExpanded(TextBuffer& argument, TextBuffer& out) {
    if (ExpansionDepth >= kMaxExpansionDepth) {
        ReportMacroError(reports_, kMsgArgumentsNestedTooDeeply);
        InsertRaw(argument, out);
        return;
    }
    if (ExpandsToItself(argument)) {
        InsertRaw(argument, out);
        return;
    }
    std::unique_ptr<TextBuffer> expanded = pools_.CharBufferPool.Take();
    TextBuffer* const savedOutput = ExpansionOutput;
    ExpansionOutput = expanded.get();
    argument.Rewind();
    ExpandMacros(argument);
    ExpansionOutput = savedOutput;
    expanded->Rewind();
    out.Append(*expanded);
    pools_.CharBufferPool.GiveBack(std::move(expanded));
}

// An argument without a name or a constant in it expands to itself: the
// scan would pass every character and copy every mark, and the marks, which
// add up to nothing in an argument, would leave no macro busy.
bool MacroExpander::ExpandsToItself(const TextBuffer& argument) const {
    const char* text = argument.Data();
    for (uint16_t i = 0; i < argument.Length(); ++i) {
        if (IsExpansionMarkAt(text + i)) {
            i = static_cast<uint16_t>(i + kMarkLength - 1);
            continue;
        }
        if (text[i] == '"' || text[i] == '\'' || Has(text[i], kIdentifierStart)) return false;
    }
    return true;
}

// The argument as a string literal; expansion marks in it pass unchanged.
// Every double quote gets a backslash, and so does every backslash inside a
// string or character constant; an escaped quote does not end its constant.
void MacroExpander::InsertStringized(const TextBuffer& argument, TextBuffer& out) {
    const char* text = argument.Data();
    char quote = 0;       // the quote of the constant being passed; 0 outside constants
    bool escaped = false; // the character before was a backslash inside a constant
    out.Append('"');
    for (uint16_t i = 0; i < argument.Length(); ++i) {
        if (IsExpansionMarkAt(text + i)) {
            for (uint16_t k = 0; k < kMarkLength; ++k) out.Append(text[i + k]);
            i = static_cast<uint16_t>(i + kMarkLength - 1);
            continue;
        }
        const char c = text[i];
        if (c == '"' || (c == '\\' && quote)) out.Append('\\');
        if (escaped)
            escaped = false;
        else if (quote && c == '\\')
            escaped = true;
        else if (quote && c == quote)
            quote = 0;
        else if (!quote && (c == '"' || c == '\''))
            quote = c;
        out.Append(c);
    }
    out.Append('"');
}
