/*
 * Copies the position of reading out of the front end's parts into a plain value and later writes
 * it back, so that the same text can be read again. CaptureFrom empties the state and then gathers
 * the current line, a line read ahead, the counters of the line sources, the #use stack, the
 * condition levels and the open blocks; Restore puts them back in the same order. Pointers into
 * the line are kept as offsets and rebuilt against the caller's RestoredLine. Library and module
 * pointers are stored as they are, so what they point at must outlive the state.
 */
#include "cc_readstate.h"

#include <algorithm>
#include <cstring>

#include "cc_modsrc.h"

namespace {

// assign reuses the vector's memory when it is large enough, which keeps repeated captures cheap.
void CopyMap(const PositionMap& map, std::vector<uint16_t>& copy) {
    copy.assign(map.Data(), map.Data() + map.Length());
}

void FillMap(PositionMap& map, const std::vector<uint16_t>& entries) {
    map.Clear();
    for (uint16_t entry : entries) map.Append(entry);
}

// A file-backed source's own counters: for a library module its own read
// offset (an encrypted file has no stream position of its own).
ReadingState::SourceCounters CountersOf(InThread* source) {
    ReadingState::SourceCounters counters;
    // A missing source gives the default counters, with read offset -1, so callers need not test
    // for null.
    if (!source) return counters;
    counters.column = source->column;
    counters.lineCounter = source->lineCounter;
    if (auto* module = source->AsModuleSource()) {
        counters.module = module->module;
        // Without an open stream the offset stays -1, which RestoreCounters takes as nothing to
        // seek to.
        if (module->stream) counters.readOffset = module->ReadOffset();
    }
    if (auto* headers = source->AsLibraryModules()) counters.headerCursor = headers->Cursor();
    return counters;
}

// Puts a source back where CountersOf found it. A source still in the saved module just has its
// stream moved; one in another module, or whose stream was closed meanwhile, goes through
// Reposition.
void RestoreCounters(InThread* source, const ReadingState::SourceCounters& counters) {
    if (!source) return;
    source->column = counters.column;
    source->lineCounter = counters.lineCounter;
    if (auto* headers = source->AsLibraryModules()) headers->SetCursor(counters.headerCursor);
    auto* module = source->AsModuleSource();
    if (!module) return;
    if (module->module != counters.module) {
        // The statement read on into another module (whose body is needed
        // again once the saved one ends) or into the end of the span.
        if (module->module && dynamic_cast<LibraryLinkThread*>(source)) module->module->flags &= ~MModEntry::kLinked;
        // The saved module may be null here, when the source stood in none at the time of the
        // capture.
        module->Reposition(counters.module, static_cast<int32_t>(counters.readOffset));
        return;
    }
    // No file was open at the capture and the module is the same, so there is no offset to put
    // back.
    if (counters.readOffset < 0) return;
    module->SetReadOffset(static_cast<int32_t>(counters.readOffset));
    if (!module->stream) {
        module->Reposition(counters.module, static_cast<int32_t>(counters.readOffset));
        return;
    }
    // Reading to the end of the file leaves the stream's fail state set, and seekg does nothing on
    // a failed stream, so the state is cleared first.
    module->stream->clear();
    module->stream->seekg(counters.readOffset);
}

// Lists the stack from the top down. The pointers are borrowed: the stack owns its items, and a
// popped item's pointer must not be used again.
std::vector<LineSources::_glineStkItem*> UseStackItems(LineSources& sources) {
    std::vector<LineSources::_glineStkItem*> items;
    for (LineSources::_glineStkItem* item = sources.UseStackTop.get(); item; item = item->below.get())
        items.push_back(item);
    return items;
}

ReadingState::UseEntry CaptureUseEntry(const LineSources::_glineStkItem& item) {
    ReadingState::UseEntry entry;
    entry.savedState = item.savedState;
    entry.savedPosition = item.savedPosition;
    entry.savedFile = item.savedFile.name;
    entry.savedFileMain = item.savedFile.mainProgram;
    InThread* headers = item.headerSource.get();
    // An entry may have no header source, or one that is not a library module source; library then
    // stays null.
    if (OneLbThread* library = headers ? headers->AsLibraryModules() : nullptr) entry.library = library->library;
    entry.headers = CountersOf(headers);
    return entry;
}

// Entries the statement read past (popped meanwhile) are made again, the
// bottom-most first; the stack's other entries keep their sources.
void RestoreUseStack(LineSources& sources, const std::vector<ReadingState::UseEntry>& saved) {
    const std::vector<LineSources::_glineStkItem*> items = UseStackItems(sources);
    // With three entries saved and two still there, the two bottom ones match and just get their
    // counters back. The loop below then runs for k = 2 and remakes saved[0], the top entry.
    const std::size_t present = std::min(items.size(), saved.size());
    // Matched from the bottom: the top entries are the ones that may be gone.
    for (std::size_t k = 0; k < present; ++k)
        RestoreCounters(items[items.size() - 1 - k]->headerSource.get(), saved[saved.size() - 1 - k].headers);
    for (std::size_t k = present; k < saved.size(); ++k) {
        const ReadingState::UseEntry& entry = saved[saved.size() - 1 - k];
        LibraryHeaderThread& headers =
            sources.PushRestoredUse(entry.savedState, entry.savedPosition, {entry.savedFile, entry.savedFileMain});
        if (auto* library = headers.AsLibraryModules()) library->library = entry.library;
        // The library is recorded on the stack entry as well as on its header source, and
        // CaptureUseEntry reads it from the source.
        sources.UseStackTop->library = entry.library;
        // The pushed source is a new one, so its counters and its place in the module list are set
        // after the push.
        RestoreCounters(&headers, entry.headers);
    }
}

}  // namespace

ReadingState ReadingState::Capture(const ReadingParts& parts) {
    ReadingState state;
    state.CaptureFrom(parts);
    return state;
}

// States are compared member by member, so a value left from an earlier capture would make two
// equal positions look different. clear() empties the vectors but leaves their capacity.
void ReadingState::ClearKeepingMemory() {
    text.clear();
    lineMap.clear();
    columnMap.clear();
    hasLineMap = hasColumnMap = false;
    cursorOffset = lineStartOffset = 0;
    scanColumn = endOfInput = 0;
    linePrepared = false;
    preparedText.clear();
    preparedLineMap.clear();
    preparedColumnMap.clear();
    preparedCursor = 0;
    lastLineEndsInString = false;
    lineSourceState = 0;
    inputPosition = InputPositionRecord();
    sourceLineCounter = 0;
    programLineOffset = linesRead = 0;
    currentFile.clear();
    currentFileMain = 0;
    // Assigning fresh counters also puts the read offsets back to -1, not 0, which would be a real
    // position.
    program = libraryBodies = SourceCounters();
    useStack.clear();
    usedLibraries = 0;
    condDepth = 0;
    condStates.clear();
    blockStack.clear();
}

void ReadingState::CaptureFrom(const ReadingParts& parts) {
    ClearKeepingMemory();
    ReadingState& state = *this;
    const ScanState& scan = parts.scan;
    // The maps are indexed from PositionBase, so the text is taken from there when it is set and
    // from the line start otherwise. If both are null, the text stays empty and the offsets 0.
    const char* base = scan.PositionBase ? scan.PositionBase : scan.LineStart;
    if (base) {
        state.text = base;
        const auto within = [&](const char* p) -> std::ptrdiff_t {
            // A null pointer, or one outside the text, counts as offset 0. The terminating zero
            // still belongs to the text: in "ab;" a cursor on it gives 3.
            if (!p || p < base || p > base + state.text.size()) return 0;
            return p - base;
        };
        state.cursorOffset = within(scan.ScanCursor);
        state.lineStartOffset = within(scan.LineStart);
    }
    // The flags tell a missing map from an empty one, since both leave an empty vector.
    state.hasLineMap = scan.ActiveLineMap != nullptr;
    state.hasColumnMap = scan.ActiveColumnMap != nullptr;
    if (state.hasLineMap) CopyMap(*scan.ActiveLineMap, state.lineMap);
    if (state.hasColumnMap) CopyMap(*scan.ActiveColumnMap, state.columnMap);
    state.scanColumn = scan.ScanColumn;
    state.endOfInput = scan.EndOfInput;

    const LineReader& reader = parts.reader;
    state.linePrepared = reader.LogicalLine.linePrepared;
    // The sources already stand behind a line read ahead, so seeking back to the saved offsets
    // would not bring it again; its text and maps have to be saved too.
    if (state.linePrepared) {
        state.preparedText.assign(reader.LogicalLine.Data(), reader.LogicalLine.Length());
        CopyMap(reader.LineMap, state.preparedLineMap);
        CopyMap(reader.ColumnMap, state.preparedColumnMap);
        state.preparedCursor = reader.LogicalLine.Cursor();
    }
    state.lastLineEndsInString = parts.expander.LastLineEndsInString;

    LineSources& sources = parts.sources;
    state.lineSourceState = sources.LineSourceState;
    state.inputPosition = sources.InputPosition;
    state.sourceLineCounter = sources.SourceLineCounter;
    state.programLineOffset = sources.ProgramLineOffset;
    state.linesRead = sources.LinesRead;
    state.currentFile = sources.CurrentSourceFile.name;
    state.currentFileMain = sources.CurrentSourceFile.mainProgram;
    state.program = CountersOf(&sources.ProgramSource);
    // tellg is asked only of a stream that exists and has not failed; otherwise the offset keeps
    // the value CountersOf gave.
    if (std::istream* in = parts.services.ProgramStream(); in && *in) state.program.readOffset = in->tellg();
    state.libraryBodies = CountersOf(sources.LibraryLinkSource());
    for (const LineSources::_glineStkItem* item : UseStackItems(sources))
        state.useStack.push_back(CaptureUseEntry(*item));
    state.usedLibraries = sources.UsedLibraries.size();

    const ConditionalCompilation& conditions = parts.conditions;
    state.condDepth = conditions.CondDepth;
    // Level 0 is left out: at depth 2 the elements 1 and 2 are copied. max turns a negative depth
    // into an empty range.
    state.condStates.assign(conditions.CondState + 1, conditions.CondState + 1 + std::max<int>(conditions.CondDepth, 0));
    state.blockStack = parts.blocks.blockStack;
}

// The state itself is not changed, so it can be restored repeatedly. The line passed in must stay
// alive and in place while the scan state points into it.
void ReadingState::Restore(const ReadingParts& parts, RestoredLine& line) const {
    ScanState& scan = parts.scan;
    line.text = text;
    FillMap(line.lines, lineMap);
    FillMap(line.columns, columnMap);
    // The cursor, the line start and the maps are set after SetScanLine, so the saved values are
    // the ones that stand. The pointers are taken after the text is copied, because the copy may
    // move its buffer.
    scan.SetScanLine(line.text.data());
    scan.ScanCursor = line.text.data() + cursorOffset;
    scan.LineStart = line.text.data() + lineStartOffset;
    scan.ActiveLineMap = hasLineMap ? &line.lines : nullptr;
    scan.ActiveColumnMap = hasColumnMap ? &line.columns : nullptr;
    scan.ScanColumn = scanColumn;
    scan.EndOfInput = endOfInput;

    LineReader& reader = parts.reader;
    // Cleared first, so that a line read ahead after the capture is not handed out as the next
    // one.
    reader.LogicalLine.linePrepared = false;
    if (linePrepared) {
        reader.LogicalLine.Clear();
        for (char c : preparedText) reader.LogicalLine.Append(c);
        FillMap(reader.LineMap, preparedLineMap);
        FillMap(reader.ColumnMap, preparedColumnMap);
        reader.LogicalLine.SetCursor(preparedCursor);
        reader.LineMap.SetCursor(0);
        reader.ColumnMap.SetCursor(0);
        // Set once text, maps and cursors are complete; the next ReadLogicalLine then keeps this
        // line instead of reading a new one.
        reader.LogicalLine.linePrepared = true;
    }
    parts.expander.LastLineEndsInString = lastLineEndsInString;

    LineSources& sources = parts.sources;
    sources.LineSourceState = lineSourceState;
    sources.InputPosition = inputPosition;
    sources.SourceLineCounter = sourceLineCounter;
    sources.ProgramLineOffset = programLineOffset;
    sources.LinesRead = linesRead;
    sources.CurrentSourceFile.name = currentFile;
    sources.CurrentSourceFile.mainProgram = currentFileMain;
    sources.ProgramSource.column = program.column;
    sources.ProgramSource.lineCounter = program.lineCounter;
    if (std::istream* in = parts.services.ProgramStream(); in && program.readOffset >= 0) {
        // The program may have been read to its end since the capture, and a failed stream would
        // ignore the seek.
        in->clear();
        in->seekg(program.readOffset);
    }
    RestoreCounters(sources.LibraryLinkSource(), libraryBodies);
    // The size UsedLibraries had at the capture marks where the later uses begin.
    sources.ForgetUsesSince(usedLibraries);
    RestoreUseStack(sources, useStack);

    ConditionalCompilation& conditions = parts.conditions;
    conditions.CondDepth = condDepth;
    // Just the saved levels are written back, again from element 1; elements above the restored
    // depth keep what they hold.
    std::copy(condStates.begin(), condStates.end(), conditions.CondState + 1);
    parts.blocks.blockStack = blockStack;
}
