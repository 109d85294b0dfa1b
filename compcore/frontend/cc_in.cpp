#include "cc_in.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <typeinfo>

#include "cc_crypt.h"
#include "cc_file.h"
#include "cc_textview.h"
#include "resources.h"

namespace {

std::string BaseNameOf(const std::string& path) { return UpperCased(SplitPath(path).name); }

std::size_t CopyCut(char* buffer, int size, std::string_view text, bool& cut) {
    std::size_t length = text.size();
    std::size_t room = static_cast<std::size_t>(size - 1);
    cut = length > room;
    length = std::min(length, room);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = 0;
    return length;
}

// The characters a stream buffer holds ready, read in place. The get area is
// protected in std::streambuf; pointers to its members taken through a derived
// class reach it on any stream buffer.
struct StreamBlock : std::streambuf {
    static const char* Start(std::streambuf& chars) { return (chars.*&StreamBlock::eback)(); }
    static const char* Next(std::streambuf& chars) { return (chars.*&StreamBlock::gptr)(); }
    static std::string_view Available(std::streambuf& chars) {
        const char* next = (chars.*&StreamBlock::gptr)();
        return {next, static_cast<std::size_t>((chars.*&StreamBlock::egptr)() - next)};
    }
    static void Consume(std::streambuf& chars, std::size_t count) {
        constexpr std::size_t kStep = 1u << 30;  // gbump takes an int
        for (; count > kStep; count -= kStep) (chars.*&StreamBlock::gbump)(static_cast<int>(kStep));
        (chars.*&StreamBlock::gbump)(static_cast<int>(count));
    }
};

}  // namespace

// ---- choosing the needed modules ----

MModEntry* LibraryLinkThread::NextNeededModule() {
    if (diagnostics_.list.entryCount != diagnostics_.list.warningCount) return nullptr;
    services_.PruneResolvedGlobals();
    if (!index) return nullptr;
    std::string name;
    MModEntry* module = nullptr;
    while (!module) {
        if (!services_.PopPendingGlobal(name)) return nullptr;
        module = index->Find(ModName(MVString(std::string_view(name))));
    }
    const char* path = module->library->path.Text();
    const std::string& diskPath = module->library->diskPath;
    if (module->flags & MModEntry::kLinked) {
        reporter_.ReportError("%s", FormatNumbered(kMsgModuleLinkedAgain, name.c_str(), path).c_str());
        return module;
    }
    module->flags |= MModEntry::kLinked;
    const char* shownName = isEncryptedFile(diskPath.c_str()) ? "" : name.c_str();
    status_.ShowCompileStatus(0, "%s", FormatNumbered(kMsgLinkingModule, shownName, path).c_str());
    return module;
}

// ---- the program source ----

EditorLines* ProgThread::WatchEditor() { return owner_.services_.GetEditor(nullptr, 2); }

void ProgThread::Rewind() {
    lineCounter = 0;
    column = 0;
    owner_.RestartProgram();
}

bool ProgThread::HasMoreLines() {
    if (owner_.LineSourceState != kReadingProgram) return false;
    if (owner_.reporter_.WatchCompileMode) {
        EditorLines* editor = WatchEditor();
        return editor && lineCounter < editor->LineCount();
    }
    std::istream* in = owner_.services_.ProgramStream();
    if (!in) return false;
    // As peek() would answer, without its sentry on every line.
    if (!in->good() || in->tie()) return in->peek() != std::char_traits<char>::eof();
    if (in->rdbuf()->sgetc() != std::char_traits<char>::eof()) return true;
    in->setstate(std::ios::eofbit);
    return false;
}

std::size_t ProgThread::CopyEditorLine(char* buffer, int size) {
    EditorLines* editor = WatchEditor();
    const char* text = editor->LockLine(lineCounter);
    bool cut = false;
    const std::size_t length = CopyCut(buffer, size, text ? text : "", cut);
    editor->UnlockLine(lineCounter);
    if (cut) owner_.ReportLongLine(static_cast<uint16_t>(lineCounter + 1));
    return length;
}

std::size_t ProgThread::ReadStreamLine(char* buffer, int size) {
    std::istream& in = *owner_.services_.ProgramStream();
    // tellg() without its sentry: HasMoreLines has just found the stream good.
    owner_.NoteProgramLineOffset(static_cast<int32_t>(NextCharOffset(*in.rdbuf())));
    bool cut = false;
    const std::size_t length = owner_.ReadCutLine(in, buffer, size, cut);
    if (cut) owner_.ReportLongLine(static_cast<uint16_t>(lineCounter + 1));
    return length;
}

// A string buffer or a text view reading its text answers the distance of the
// next character from the start of the text, which its pointers tell without
// the virtual call (about a tenth of a short line's reading). That is checked
// once for each buffer and text by asking; any other kind of buffer is always
// asked. The buffer's type is then known by its type_info object alone (the
// same object is the same type; comparing type names costs more).
namespace {

bool HoldsWholeText(const std::streambuf& chars) {
    return typeid(chars) == typeid(TextViewBuffer) || typeid(chars) == typeid(std::stringbuf);
}

}  // namespace

std::streamoff ProgThread::NextCharOffset(std::streambuf& chars) {
    const char* start = StreamBlock::Start(chars);
    if (&chars == countedBuffer_ && start == countedStart_ && &typeid(chars) == countedType_)
        return StreamBlock::Next(chars) - start;
    const std::streamoff asked = chars.pubseekoff(0, std::ios::cur, std::ios::in);
    const bool counted = HoldsWholeText(chars) && start && asked == StreamBlock::Next(chars) - start;
    countedBuffer_ = counted ? &chars : nullptr;
    countedStart_ = counted ? start : nullptr;
    countedType_ = counted ? &typeid(chars) : nullptr;
    return asked;
}

int16_t ProgThread::GetLine(char* buffer, int size) {
    if (!HasMoreLines()) return 1;
    TakeLine(buffer, size);
    return 0;
}

std::size_t ProgThread::TakeLine(char* buffer, int size) {
    const std::size_t length =
        owner_.reporter_.WatchCompileMode ? CopyEditorLine(buffer, size) : ReadStreamLine(buffer, size);
    ++lineCounter;
    column = 0;
    return length;
}

// ---- the state machine ----

LineSources::LineSources(Diagnostics& diagnostics, CompileStatus& status, const FrontEndSettings& settings,
                         MessageReporter& reporter, BlockBalance& blocks, ScanState& scan,
                         LineSourceServices& services, LibraryIndexes& libraries,
                         ModuleSourceFactory& moduleSources, ActiveLineReader& readingLayer)
    : diagnostics_(diagnostics), status_(status), settings_(settings), reporter_(reporter), blocks_(blocks),
      scan_(scan), services_(services), libraries_(libraries), moduleSources_(moduleSources),
      reader_(readingLayer), linkSource_(moduleSources.NewLinkSource(*this)) {}

void LineSources::Reset() {
    LinesRead = 0;
    SourceLineCounter = 0;
}

LineSources::~LineSources() {
    // Unwind the stack one entry at a time rather than recursively.
    while (UseStackTop) UseStackTop = std::move(UseStackTop->below);
}

namespace {

// The offset of the first line feed or NUL byte of the text, or its size when
// it holds neither: one pass, eight bytes at a time, instead of a search for
// each of the two.
std::size_t LineEndOrNul(const char* text, std::size_t size) {
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t kOnes = 0x0101010101010101u;
        constexpr uint64_t kHighBits = 0x8080808080808080u;
        constexpr uint64_t kFeeds = kOnes * '\n';
        for (; i + 8 <= size; i += 8) {
            uint64_t word;
            std::memcpy(&word, text + i, 8);
            const uint64_t feeds = word ^ kFeeds;
            // A byte's high bit is set at a zero byte (or a line feed); bits
            // above the first such byte may be set by the borrow, bits below never.
            const uint64_t found = (((word - kOnes) & ~word) | ((feeds - kOnes) & ~feeds)) & kHighBits;
            if (found) return i + static_cast<std::size_t>(std::countr_zero(found) / 8);
        }
    }
    while (i < size && text[i] != '\n' && text[i] != 0) ++i;
    return i;
}

}  // namespace

// Only what the buffer can take (and a CR after it) is kept: the rest of an
// overlong line is skipped up to its end, so that a file without line ends
// (a device, say) cannot fill memory. The characters are taken from the
// stream's buffer a block at a time (a character at a time cost more than the
// rest of the line's reading); the stream's state ends as get() would leave it.
std::size_t LineSources::ReadCutLine(std::istream& in, char* buffer, int size, bool& cut) {
    const std::size_t room = static_cast<std::size_t>(size - 1);
    std::size_t length = 0;  // of the whole line
    char last = 0;
    bool ended = false;
    if (std::streambuf* chars = in.good() ? in.rdbuf() : nullptr) {
        while (!ended) {
            const std::string_view block = StreamBlock::Available(*chars);
            if (block.empty()) {
                if (chars->sgetc() == std::char_traits<char>::eof()) break;
                continue;
            }
            const std::size_t stop = LineEndOrNul(block.data(), block.size());
            const bool nul = stop < block.size() && block[stop] == 0;
            // A NUL is kept as a blank and the line goes on after it.
            const std::size_t taken = nul ? stop + 1 : stop;
            if (length < room) std::memcpy(buffer + length, block.data(), std::min(taken, room - length));
            if (nul && length + stop < room) {
                buffer[length + stop] = ' ';
                NulColumns.push_back(static_cast<uint16_t>(length + stop + 1));
            }
            if (taken) last = nul ? ' ' : block[taken - 1];
            length += taken;
            ended = !nul && stop < block.size();
            StreamBlock::Consume(*chars, taken + (ended ? 1 : 0));
        }
    }
    if (!ended) in.setstate(in.good() ? std::ios::eofbit | std::ios::failbit : std::ios::failbit);
    // A CR before the line end goes, unless the line was too long to keep it.
    if (length && length <= room + 1 && last == '\r') --length;
    cut = length > room;
    length = std::min(length, room);
    buffer[length] = 0;
    return length;
}

void LineSources::BlankNulBytes(char* text, std::size_t length) {
    char* const end = text + length;
    for (char* nul = text; (nul = static_cast<char*>(std::memchr(nul, 0, static_cast<std::size_t>(end - nul))));) {
        *nul = ' ';
        NulColumns.push_back(static_cast<uint16_t>(nul - text + 1));
    }
}

int16_t LineSources::TakeLineNumber() {
    if (static_cast<uint16_t>(SourceLineCounter) >= kLastCountableLine)
        reporter_.ReportFatalErrorAt(
            kLastCountableLine, 0, "%s",
            FormatNumbered(kMsgTooManySourceLines, kLastCountableLine + 1, kLastCountableLine).c_str());
    return ++SourceLineCounter;
}

void LineSources::ReportLongLine(uint16_t line) {
    reporter_.ReportErrorAt(line, kLineBufferSize, "%s", GetResourceString(kMsgLineTooLong));
}

void LineSources::BeginSourceInput(int line, int column) {
    services_.ClearFunctionStepAttribute();
    programEnded_ = false;
    if (diagnostics_.WatchExpressionMode) {
        // Reading begins at the execution point, possibly mid-line; there is
        // no prologue and the program is not rewound.
        std::string file = services_.ExecutionFile();
        EditorLines* editor = services_.GetEditor(file.c_str(), 2);
        LineSourceState = kReadingProgram;
        InputPosition.line = static_cast<uint16_t>(line - 1);
        InputPosition.column = static_cast<uint8_t>(column - 1);
        services_.LineTableBeginSource(editor ? editor->GetFileName() : file, InputPosition.line,
                                       InputPosition.column, services_.CurrentCodeAddress());
        SaveInputPosition(ProgramSource);
        PrologueStep = 0;
        return;
    }
    LineSourceState = kReadingPrologue;
    InputPosition = {};
    PrologueStep = 5;
    PopAllUses();
    UsedLibraries.clear();
}

void LineSources::ForgetUsesSince(std::size_t count) {
    if (UsedLibraries.size() <= count) return;
    const std::vector<MLibEntry*> since(UsedLibraries.begin() + static_cast<std::ptrdiff_t>(count),
                                        UsedLibraries.end());
    // Entries pushed later lie above those of the snapshot.
    while (UseStackTop && std::find(since.begin(), since.end(), UseStackTop->library) != since.end())
        UseStackTop.reset(UseStackTop->below.release());
    if (libraries_.ModuleIndex)
        for (MLibEntry* library : since) library->Unregister(*libraries_.ModuleIndex);
    UsedLibraries.resize(count);
}

const char* LineSources::NextPrologueLine() {
    int16_t step = PrologueStep;
    if (step < 2 || step > 5) return nullptr;
    --PrologueStep;
    unsigned version = GetCompilerVersion();
    LineBuffer[0] = 0;
    if (services_.CompilingBios()) {
        switch (step) {
            case 5:
                std::snprintf(LineBuffer, sizeof LineBuffer, "#define ROM %d",
                              (services_.OutputFileFlags() & kOutputToTarget) ? 0 : 1);
                break;
            case 4: std::snprintf(LineBuffer, sizeof LineBuffer, "#define CC_VER 0x%x", version); break;
            case 2: std::snprintf(LineBuffer, sizeof LineBuffer, "#define __Velmora__ 0x%x", version); break;
            default: break;
        }
    } else if (step == 3) {
        std::snprintf(LineBuffer, sizeof LineBuffer, "#use %s", settings_.DefaultH.c_str());
    }
    return LineBuffer;
}

// The program is read from its first line: its blocks, counters, file and
// line-table span start afresh.
void LineSources::RestartProgram() {
    blocks_.ReportUnclosedBlocks();
    services_.SelectDebugModeOn();
    SourceLineCounter = 0;
    InputPosition = {};
    ProgressCountdown = 0;
    ProgressReporting = 1;
    std::string mainFile = services_.MainFileName();
    SetCurrentSourceFile(mainFile, 1);
    services_.LineTableBeginSource(mainFile, 0, 0, services_.CurrentCodeAddress());
}

void LineSources::StartProgram() {
    ProgramSource.Rewind();
    LineSourceState = kReadingProgram;
    InputPosition.column = 0;
}

const char* LineSources::TextFromColumn(const char* text) const {
    if (InputPosition.column == 0) return text;
    std::size_t length = std::strlen(text);
    return text + std::min<std::size_t>(InputPosition.column, length);
}

const char* LineSources::NextProgramLine() {
    if (!ProgramSource.HasMoreLines()) {
        StartLibraryBodiesAfterProgram();
        return nullptr;
    }
    RestoreInputPosition(ProgramSource);
    // HasMoreLines has just said there is one.
    const std::size_t length = ProgramSource.TakeLine(LineBuffer, kLineBufferSize);
    const std::size_t skipped = std::min<std::size_t>(InputPosition.column, length);
    const char* result = LineBuffer + skipped;
    LastLineLength = length - skipped;
    InputPosition.column = 0;
    SourceLineCounter = static_cast<int16_t>(InputPosition.line);
    return result;
}

void LineSources::StartLibraryBodiesAfterProgram() {
    services_.LineTableEndSource(scan_.CurrentLine(), scan_.CurrentColumn(), services_.CurrentCodeAddress());
    ProgressReporting = 0;
    LineSourceState = kReadingLibraryBodies;
    programEnded_ = true;
}

// The modules are chosen only now, so that the names the program's last
// item defined are no longer pending, and a program with errors links none.
bool LineSources::ContinueAfterProgram() {
    if (!programEnded_) return false;
    programEnded_ = false;
    blocks_.ReportUnclosedBlocks();
    BeginLinking();
    scan_.SetEndOfInput(false);
    return true;
}

void LineSources::BeginLinking() { linkSource_->BeginLinking(libraries_.ModuleIndex.get()); }

const char* LineSources::NextLibraryBodyLine() {
    RestoreInputPosition(*linkSource_);
    if (linkSource_->GetLine(LineBuffer, kLineBufferSize)) {
        SourceLineCounter = static_cast<int16_t>(InputPosition.line);
        return LineBuffer;
    }
    CloseLineSource(*linkSource_);
    return nullptr;
}

// False when the top library's headers are used up and the stack was popped.
bool LineSources::NextHeaderLine(const char*& result) {
    InThread* headers = UseStackTop ? UseStackTop->headerSource.get() : nullptr;
    if (headers && headers->HasMoreLines() && headers->GetLine(LineBuffer, kLineBufferSize)) {
        RestoreInputPosition(*headers);
        SourceLineCounter = static_cast<int16_t>(InputPosition.line);
        result = LineBuffer;
        return true;
    }
    blocks_.ReportUnclosedBlocks();
    PopUseStack();
    return false;
}

const char* LineSources::NextMemoryLine() {
    if (InputPosition.line >= MemoryLines.size()) {
        InputPosition.column = 0;
        return nullptr;
    }
    const char* result = TextFromColumn(MemoryLines[InputPosition.line].c_str());
    ++InputPosition.line;
    InputPosition.column = 0;
    return result;
}

void LineSources::ShowProgress() {
    if (!ProgressReporting || LineSourceState != kReadingProgram) return;
    if (ProgressCountdown == 0) {
        ProgressCountdown = 9;
        if (!status_.ShowsProgress()) return;
        status_.ShowCompileStatus(0, "%s",
                                  FormatNumbered(kMsgCompilingLine, static_cast<int>(InputPosition.line)).c_str());
    } else {
        --ProgressCountdown;
    }
}

const char* LineSources::GetNextLine() {
    NulColumns.clear();
    LastLineLength = kUnknownLength;
    for (;;) {
        ++LinesRead;
        if (LineSourceState == kReadingPrologue) {
            if (const char* line = NextPrologueLine()) return line;
            StartProgram();
        }
        const char* result = nullptr;
        switch (LineSourceState) {
            case kReadingProgram: result = NextProgramLine(); break;
            case kReadingLibraryBodies:
                if (!programEnded_) result = NextLibraryBodyLine();
                break;
            case kLinkingEarly: result = NextLibraryBodyLine(); break;
            case kReadingUseHeaders:
                if (!NextHeaderLine(result)) continue;  // the restored state decides
                break;
            case kReadingMemoryLines: result = NextMemoryLine(); break;
            default: break;
        }
        ShowProgress();
        return result;
    }
}

void LineSources::EndSourceInput() {
    PopAllUses();
    CloseLineSource(*linkSource_);
    moduleSources_.SourceInputEnded();
}

void LineSources::SelectMemoryLines() {
    InputPosition = {};
    LineSourceState = kReadingMemoryLines;
}

// The first library of the module index whose file has the base name.
MLibEntry* LineSources::FindLibrary(const std::string& baseName) const {
    MLibEntry* found = nullptr;
    if (MLibMaster* index = libraries_.ModuleIndex.get()) {
        index->libraries.ForEachElement([&](MLibEntry* library) {
            if (!found && BaseNameOf(library->path.Text()) == baseName) found = library;
        });
    }
    return found;
}

void LineSources::UseLibrary(char* name) {
    for (char* p = name; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    PathParts parts = SplitPath(name);
    // A drive-letter path names nothing here, so it is reported like any unknown name.
    MLibEntry* library = parts.drive.empty() ? FindLibrary(UpperCased(parts.name)) : nullptr;
    if (!library) {
        reporter_.ReportError("%s", FormatNumbered(kMsgUnknownLibrary, name).c_str());
        return;
    }
    services_.LibraryUsed(library->path.Text());
    if (library->flags & (MLibEntry::kUsed | MLibEntry::kRegistered)) return;  // read once per compilation

    auto entry = std::make_unique<_glineStkItem>();
    entry->savedState = LineSourceState;
    entry->savedPosition = InputPosition;
    entry->savedFile = CurrentSourceFile;
    diagnostics_.AddCompiledFileName(library->diskPath.c_str());
    library->Register(*libraries_.ModuleIndex, false);
    library->flags |= MLibEntry::kUsed;
    UsedLibraries.push_back(library);
    entry->library = library;
    entry->headerSource = moduleSources_.NewHeaderSource(*this);
    entry->headerSource->SetLibrary(library);
    entry->below = std::move(UseStackTop);
    UseStackTop = std::move(entry);
    LineSourceState = kReadingUseHeaders;
}

LibraryHeaderThread& LineSources::PushRestoredUse(int16_t savedState, const InputPositionRecord& savedPosition,
                                                  const SourceFileRecord& savedFile) {
    auto entry = std::make_unique<_glineStkItem>();
    entry->savedState = savedState;
    entry->savedPosition = savedPosition;
    entry->savedFile = savedFile;
    entry->headerSource = moduleSources_.NewHeaderSource(*this);
    entry->below = std::move(UseStackTop);
    UseStackTop = std::move(entry);
    return *UseStackTop->headerSource;
}

void LineSources::PopUseStack() {
    if (!UseStackTop) return;
    _glineStkItem& top = *UseStackTop;
    // Closing the headers also ends their line-table span, before the span of
    // the source that was read before the #use begins again.
    if (top.headerSource)
        CloseLineSource(*top.headerSource);
    else
        services_.LineTableEndSource(scan_.CurrentLine(), scan_.CurrentColumn(), services_.CurrentCodeAddress());
    LineSourceState = top.savedState;
    InputPosition = top.savedPosition;
    services_.LineTableBeginSource(top.savedFile.name, InputPosition.line, InputPosition.column,
                                   services_.CurrentCodeAddress());
    SetCurrentSourceFile(top.savedFile.name, top.savedFile.mainProgram);
    UseStackTop = std::move(top.below);
}

void LineSources::PopAllUses() {
    while (UseStackTop) PopUseStack();
}

void LineSources::ReadNextActiveLine() {
    reader_.ReadActiveLine();
    if (!scan_.EndOfInput) reader_.ProcessDirectives();
}

void LineSources::LinkPendingLibraries(bool force) {
    if (LineSourceState == kReadingProgram && force) {
        savedCodeAttributes_ = services_.SaveCodeAttributes();
        services_.ClearCodeStepAttribute();  // library bodies compile without step code
        SaveInputPosition(ProgramSource);
        ProgressReporting = 0;
        LineSourceState = kLinkingEarly;
        BeginLinking();
        ReadNextActiveLine();
    }
    if (LineSourceState == kLinkingEarly && !linkSource_->HasMoreLines())
        FinishEarlyLinking();
}

bool LineSources::RewindToLastProgramLine() {
    std::istream* in = services_.ProgramStream();
    if (LineSourceState != kReadingProgram || reporter_.WatchCompileMode || !in) return false;
    in->clear();
    // The line keeps its number: the input position still holds the line
    // just read, which the early link saves for the program's resumption.
    in->seekg(ProgramLineOffset);
    return true;
}

bool LineSources::LinkLibrariesAgain() {
    if (LineSourceState != kReadingLibraryBodies || programEnded_) return false;
    BeginLinking();
    if (!linkSource_->HasMoreLines()) return false;
    scan_.SetEndOfInput(false);
    ReadNextActiveLine();
    return true;
}

void LineSources::FinishEarlyLinking() {
    CloseLineSource(*linkSource_);
    RestoreInputPosition(ProgramSource);
    std::string mainFile = services_.MainFileName();
    services_.LineTableBeginSource(mainFile, InputPosition.line, InputPosition.column,
                                   services_.CurrentCodeAddress());
    SetCurrentSourceFile(mainFile, 1);
    LineSourceState = kReadingProgram;
    SourceLineCounter = static_cast<int16_t>(InputPosition.line);
    services_.RestoreCodeAttributes(savedCodeAttributes_);
    ProgressReporting = 1;
    scan_.SetEndOfInput(false);
    ReadNextActiveLine();
}

void LineSources::SetCurrentSourceFile(const std::string& name, int16_t mainProgram) {
    CurrentSourceFile.name = name.substr(0, kSourceFileNameLimit);
    CurrentSourceFile.mainProgram = mainProgram;
    diagnostics_.SetDiagnosticFileName(name.c_str(), static_cast<uint8_t>(mainProgram));
}

void LineSources::SaveInputPosition(InThread& source) {
    source.lineCounter = static_cast<int16_t>(InputPosition.line);
    source.column = InputPosition.column;
}

void LineSources::RestoreInputPosition(InThread& source) {
    InputPosition.line = static_cast<uint16_t>(source.lineCounter);
    InputPosition.column = source.column;
}

void LineSources::CloseLineSource(InThread& source) {
    source.stream.reset();
    blocks_.ReportUnclosedBlocks();
    // A module source has already counted the line past its span; the scan
    // may stand on no line at all (0) or on a line of another source by then.
    const int lastRead = std::max<int>(scan_.CurrentLine(), source.lineCounter - 1);
    services_.LineTableEndSource(lastRead, scan_.CurrentColumn(), services_.CurrentCodeAddress());
}
