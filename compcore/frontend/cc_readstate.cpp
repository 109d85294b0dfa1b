#include "cc_readstate.h"

#include <algorithm>
#include <cstring>

#include "cc_modsrc.h"

namespace {

std::vector<uint16_t> CopyMap(const PositionMap& map) {
    return std::vector<uint16_t>(map.Data(), map.Data() + map.Length());
}

void FillMap(PositionMap& map, const std::vector<uint16_t>& entries) {
    map.Clear();
    for (uint16_t entry : entries) map.Append(entry);
}

// A file-backed source's own counters: for a library module its own read
// offset (an encrypted file has no stream position of its own).
ReadingState::SourceCounters CountersOf(InThread* source) {
    ReadingState::SourceCounters counters;
    if (!source) return counters;
    counters.column = source->column;
    counters.lineCounter = source->lineCounter;
    if (auto* module = dynamic_cast<ModThread*>(source); module && module->stream)
        counters.readOffset = module->ReadOffset();
    return counters;
}

void RestoreCounters(InThread* source, const ReadingState::SourceCounters& counters) {
    if (!source) return;
    source->column = counters.column;
    source->lineCounter = counters.lineCounter;
    auto* module = dynamic_cast<ModThread*>(source);
    if (!module || counters.readOffset < 0) return;
    module->SetReadOffset(static_cast<int32_t>(counters.readOffset));
    if (module->stream) {
        module->stream->clear();
        module->stream->seekg(counters.readOffset);
    }
}

std::vector<InThread*> UseHeaderSources(LineSources& sources) {
    std::vector<InThread*> headers;
    for (LineSources::_glineStkItem* item = sources.UseStackTop.get(); item; item = item->below.get())
        headers.push_back(item->headerSource.get());
    return headers;
}

}  // namespace

ReadingState ReadingState::Capture(const ReadingParts& parts) {
    ReadingState state;
    const ScanState& scan = parts.scan;
    const char* base = scan.PositionBase ? scan.PositionBase : scan.LineStart;
    if (base) {
        state.text = base;
        const auto within = [&](const char* p) -> std::ptrdiff_t {
            if (!p || p < base || p > base + state.text.size()) return 0;
            return p - base;
        };
        state.cursorOffset = within(scan.ScanCursor);
        state.lineStartOffset = within(scan.LineStart);
    }
    state.hasLineMap = scan.ActiveLineMap != nullptr;
    state.hasColumnMap = scan.ActiveColumnMap != nullptr;
    if (state.hasLineMap) state.lineMap = CopyMap(*scan.ActiveLineMap);
    if (state.hasColumnMap) state.columnMap = CopyMap(*scan.ActiveColumnMap);
    state.scanColumn = scan.ScanColumn;
    state.endOfInput = scan.EndOfInput;

    const LineReader& reader = parts.reader;
    state.linePrepared = reader.LogicalLine.linePrepared;
    if (state.linePrepared) {
        state.preparedText.assign(reader.LogicalLine.Data(), reader.LogicalLine.Length());
        state.preparedLineMap = CopyMap(reader.LineMap);
        state.preparedColumnMap = CopyMap(reader.ColumnMap);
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
    if (std::istream* in = parts.services.ProgramStream(); in && *in) state.program.readOffset = in->tellg();
    state.libraryBodies = CountersOf(sources.LibraryLinkSource());
    for (InThread* header : UseHeaderSources(sources)) state.useHeaders.push_back(CountersOf(header));

    const ConditionalCompilation& conditions = parts.conditions;
    state.condDepth = conditions.CondDepth;
    state.condStates.assign(conditions.CondState + 1, conditions.CondState + 1 + std::max<int>(conditions.CondDepth, 0));
    state.blockStack = parts.blocks.blockStack;
    return state;
}

void ReadingState::Restore(const ReadingParts& parts, RestoredLine& line) const {
    ScanState& scan = parts.scan;
    line.text = text;
    FillMap(line.lines, lineMap);
    FillMap(line.columns, columnMap);
    scan.SetScanLine(line.text.data());
    scan.ScanCursor = line.text.data() + cursorOffset;
    scan.LineStart = line.text.data() + lineStartOffset;
    scan.ActiveLineMap = hasLineMap ? &line.lines : nullptr;
    scan.ActiveColumnMap = hasColumnMap ? &line.columns : nullptr;
    scan.ScanColumn = scanColumn;
    scan.EndOfInput = endOfInput;

    LineReader& reader = parts.reader;
    reader.LogicalLine.linePrepared = false;
    if (linePrepared) {
        reader.LogicalLine.Clear();
        for (char c : preparedText) reader.LogicalLine.Append(c);
        FillMap(reader.LineMap, preparedLineMap);
        FillMap(reader.ColumnMap, preparedColumnMap);
        reader.LogicalLine.SetCursor(preparedCursor);
        reader.LineMap.SetCursor(0);
        reader.ColumnMap.SetCursor(0);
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
        in->clear();
        in->seekg(program.readOffset);
    }
    RestoreCounters(sources.LibraryLinkSource(), libraryBodies);
    const std::vector<InThread*> headers = UseHeaderSources(sources);
    for (std::size_t i = 0; i < headers.size() && i < useHeaders.size(); ++i) RestoreCounters(headers[i], useHeaders[i]);

    ConditionalCompilation& conditions = parts.conditions;
    conditions.CondDepth = condDepth;
    std::copy(condStates.begin(), condStates.end(), conditions.CondState + 1);
    parts.blocks.blockStack = blockStack;
}
