/*
 * Wires the front end's parts together over one scan cursor and drives them line by line.
 * BeginCompilation resets the tables and opens the sources, NextParserLine then reads a line and
 * runs the directives until the input ends, and EndCompilation closes the sources. The methods at
 * the end stand in for the rest of the compiler in a run that only preprocesses; there AttachScan
 * has to come before the first constant expression is evaluated.
 */
#include "cc_frontend.h"

#include <cstdlib>

#include "resources.h"

// ---- the scan cursor for ReadIdentifier ----

unsigned char ScanCursorIdentifiers::Peek(std::size_t ahead) const {
    // Steps one character at a time so that a look-ahead beyond the end of the line gives 0 and
    // does not read past the terminator.
    const char* cursor = scan_.ScanCursor;
    for (std::size_t i = 0; i < ahead; ++i)
        if (!cursor[i]) return 0;
    return static_cast<unsigned char>(cursor[ahead]);
}

void ScanCursorIdentifiers::Consume() {
    // The bracket is recorded before the cursor moves, while line and column still belong to it.
    blocks_.TrackBracket(*scan_.ScanCursor, scan_.CurrentLine(), scan_.CurrentColumn());
    ++scan_.ScanColumn;
    ++scan_.ScanCursor;
}

void UnexpandedLines::ExpandLine() {
    char* from = scan_.ScanCursor;
    // Blanks are skipped only when the cursor is already inside the line; at the line's start the
    // indentation is kept.
    if (from > scan_.LineStart)
        while (*from && scan_.IsBlank(*from)) ++from;
    scan_.ScanCursor = from;
}

// ---- the front end ----

CompilerFrontEnd::CompilerFrontEnd(const FrontEndSettings& settings, const FrontEndNeighbours& neighbours,
                                   vl::ProgressText* progress)
    : settings(settings),
      diagnostics(settings),
      status(progress),
      reporter(diagnostics, scan),
      blocks(diagnostics, reporter),
      libraryLinks{status, diagnostics, *this, scan.CharClassTable},
      libraryIndexes(libraryLinks),
      moduleSources(settings, neighbours.services),
      sources(diagnostics, status, settings, reporter, blocks, scan, neighbours.services, libraryIndexes,
              moduleSources),
      reader(sources, scan, blocks, reporter),
      identifiers(scan, reader, blocks),
      macros(scan),
      dispatch({scan, reporter, diagnostics, reader, sources, identifiers, macros, neighbours.parser, neighbours.target,
                neighbours.driver}),
      neighbours_(neighbours) {
    // sources takes moduleSources as a constructor argument, so the link back can be made only now
    // that both exist. The indexes are created last, when the parts are connected.
    moduleSources.Attach(sources, neighbours.pendingNames, diagnostics, reporter, status);
    sources.AttachReadingLayer(this);
    reader.AttachReadingLayer(this);
    libraryIndexes.CreateLibraryIndexes();
}

void CompilerFrontEnd::ReportFatalErrorAt(int line, int column, const char* text) {
    // The text is passed as an argument to "%s", so a percent sign in it is not taken for a
    // format.
    reporter.ReportFatalErrorAt(static_cast<uint16_t>(line), static_cast<uint16_t>(column), "%s", text);
}

uint16_t CompilerFrontEnd::ReadLibraryDirectory(const std::string& programDirectory) {
    // Stored before the read, so that LibraryDirectoryFile() already gives this name if the
    // indexes ask for it.
    libraryDirectoryFile_ = DefaultLibraryDirectoryFile(programDirectory, settings);
    return libraryIndexes.ReadLibraryDirectory(programDirectory);
}

// The tables of the front end as every compilation starts them.
void CompilerFrontEnd::BeginCompilation(bool withPrologue) {
    diagnostics.ClearDiagnostics();
    diagnostics.CompileErrorCount = 0;
    diagnostics.FatalStop = 0;
    sources.LinesRead = 0;
    sources.SourceLineCounter = 0;
    scan.EndOfInput = 0;
    scan.SourceMode = kSourceC;
    reporter.ReportingEnabled = 1;
    dispatch.Reset();
    libraryIndexes.ResetLibraryUseFlags();
    sources.BeginSourceInput(1, 1);
    if (!withPrologue) sources.PrologueStep = 1;  // the program starts at the first line read
}

void CompilerFrontEnd::DefineMacro(const char*, const char*) {}

void CompilerFrontEnd::ReadActiveLine() {
    reader.ReadLogicalLine();
    scan.SetScanLine(const_cast<char*>(reader.LogicalLine.Data()));
}

bool CompilerFrontEnd::NextParserLine() {
    if (scan.EndOfInput) return false;
    ReadActiveLine();
    // The end can be reached while the last line is read. If that line has text it is still
    // handled, and the next call returns false at the first test.
    if (scan.EndOfInput && !*scan.LineStart) return false;
    ProcessDirectives();
    return true;
}

void CompilerFrontEnd::EndCompilation() { sources.EndSourceInput(); }

// ---- a run that only preprocesses ----

PreprocessOnlyNeighbours::PreprocessOnlyNeighbours(const FrontEndSettings& settings)
    : tarvex(settings.AssumeTarvexCpu) {}

bool PreprocessOnlyNeighbours::OpenProgram(const std::string& path) {
    program_.open(path, std::ios::binary);
    mainFile_ = path;
    return program_.is_open();
}

// Undoes the packing of SaveCodeAttributes, the first byte low and the second above it: 0x0201
// gives first 1 and second 2.
void PreprocessOnlyNeighbours::RestoreCodeAttributes(uint32_t saved) {
    codeAttributes.first = static_cast<uint8_t>(saved);
    codeAttributes.second = static_cast<uint8_t>(saved >> 8);
}

int32_t PreprocessOnlyNeighbours::EvaluateConstantExpression() {
    char* end = nullptr;
    // Base 0 lets the prefix choose: "0x10" gives 16, "010" gives 8. Without a number the value is
    // 0 and the cursor stays where it was.
    long value = std::strtol(scan_->ScanCursor, &end, 0);
    scan_->ScanCursor = end;
    return static_cast<int32_t>(value);
}

bool PreprocessOnlyNeighbours::PopPendingGlobal(std::string& name) {
    if (pending_.empty()) return false;
    name = pending_.front();
    pending_.erase(pending_.begin());
    return true;
}
