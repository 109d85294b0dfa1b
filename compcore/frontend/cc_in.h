// Where the compiler's text comes from. The parser sees a single run of lines,
// yet they are drawn in turn from several producers: a few generated lines
// that open every compile, the program (its file, or the editor buffer when a
// watch expression is compiled), the header part of each library a #use
// names, the body part of library modules that define names the program still
// lacks, and lines a caller keeps in memory. LineSources is the state machine
// that picks the producer of each next line.
//
// Linking happens here rather than in a separate step: once the program is
// read, the module bodies its pending names need are read as if they followed
// it, and #precompile or #flushlib pull them in early, mid-program.
#pragma once
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "cc_block.h"
#include "cc_er.h"
#include "cc_lib.h"
#include "cc_report.h"
#include "cc_scan.h"
#include "cc_settings.h"
#include "cc_status.h"
#include "message_ids.h"


class ModThread;
class OneLbThread;

// A source of text lines.
class InThread {
public:
    virtual ~InThread() = default;
    virtual void Rewind() = 0;
    virtual bool HasMoreLines() = 0;
    // Each source defines its result: the program source answers 0 for a line
    // and 1 when none was read; the library sources 0 at the end.
    virtual int16_t GetLine(char* buffer, int size) = 0;
    // The library module source this is, or none. The statement retry asks
    // this of every source on every statement: a cast across the virtual
    // bases cost more than the statement's own reading.
    virtual ModThread* AsModuleSource() { return nullptr; }
    // The source reading one span of every module of a library, or none.
    virtual OneLbThread* AsLibraryModules() { return nullptr; }

    std::unique_ptr<std::istream> stream;  // the open file, or none
    uint8_t column = 0;        // where the text of the next delivered line starts
    int16_t lineCounter = 0;   // the 0-based number of the next line
};

// The module headers of one library named by #use.
class LibraryHeaderThread : public virtual InThread {
public:
    // Makes the library current and rewinds to its first module's header.
    virtual void SetLibrary(MLibEntry* library) = 0;
};

// What choosing the next needed module takes from the fixup table.
class ModuleLinkServices {
public:
    virtual ~ModuleLinkServices() = default;
    // Drops the pending global references whose names are now defined.
    virtual void PruneResolvedGlobals() = 0;
    // Takes the next pending global name; false when none is left.
    virtual bool PopPendingGlobal(std::string& name) = 0;
};

// The bodies of the modules that still-unresolved names need, one module
// after another; the library sources read the body spans.
class LibraryLinkThread : public virtual InThread {
public:
    LibraryLinkThread(ModuleLinkServices& services, Diagnostics& diagnostics, MessageReporter& reporter,
                      CompileStatus& status)
        : services_(services), diagnostics_(diagnostics), reporter_(reporter), status_(status) {}

    // Starts choosing modules from the index and rewinds to the first one needed.
    void BeginLinking(MLibMaster* moduleIndex) {
        UseIndex(moduleIndex);
        Rewind();
    }
    // Chooses modules from the index from now on, without rewinding.
    void UseIndex(MLibMaster* moduleIndex) { index = moduleIndex; }

    // The module whose body the next pending name needs, or none: none as
    // soon as the diagnostics list holds an error.
    MModEntry* NextNeededModule();

protected:
    MLibMaster* index = nullptr;  // none until linking starts

private:
    ModuleLinkServices& services_;
    Diagnostics& diagnostics_;
    MessageReporter& reporter_;
    CompileStatus& status_;
};

class LineSources;

// Makes the line sources that read library modules, each for the line sources
// that will own it: a header reader for every #use, and the one reader of the
// bodies that pending names need (made once, with the line sources).
class ModuleSourceFactory {
public:
    virtual ~ModuleSourceFactory() = default;
    virtual std::unique_ptr<LibraryHeaderThread> NewHeaderSource(LineSources& owner) = 0;
    virtual std::unique_ptr<LibraryLinkThread> NewLinkSource(LineSources& owner) = 0;
    // The reading of a compilation ended: what was kept of library files
    // for it is let go, so that the next compilation reads them anew.
    virtual void SourceInputEnded() {}
};

// An editor's text, line by line.
class EditorLines {
public:
    virtual ~EditorLines() = default;
    virtual int LineCount() = 0;
    // The text of a line, valid until UnlockLine.
    virtual const char* LockLine(int line) = 0;
    virtual void UnlockLine(int line) = 0;
    virtual std::string GetFileName() = 0;
};

// What the line sources need from the compile driver, the parser, the line
// table, the code caches and the editor windows.
class LineSourceServices {
public:
    virtual ~LineSourceServices() = default;
    // The compile driver: the BIOS is being compiled; the output flags (bit
    // 0x20: the image goes to the board); the main file; its open stream.
    virtual bool CompilingBios() = 0;
    virtual uint8_t OutputFileFlags() = 0;
    virtual std::string MainFileName() = 0;
    virtual std::istream* ProgramStream() = 0;
    // The parser's code attributes, saved and restored whole.
    virtual uint32_t SaveCodeAttributes() = 0;
    virtual void RestoreCodeAttributes(uint32_t saved) = 0;
    // Clears the step attribute of the code attributes or of the function's.
    virtual void ClearCodeStepAttribute() = 0;
    virtual void ClearFunctionStepAttribute() = 0;
    // Turns debug code on in the code attributes.
    virtual void SelectDebugModeOn() = 0;
    // The statement line table: a source starts or ends at a code address.
    // A start is given 0-based (line and column as InputPosition holds
    // them), an end 1-based (the scanner's position); the table counts from
    // 1, so the compile driver adds 1 to a start's line and column.
    virtual void LineTableBeginSource(const std::string& file, int line, int column, uint32_t address) = 0;
    virtual void LineTableEndSource(int line, int column, uint32_t address) = 0;
    // The current address of the current code cache, 0 when there is none.
    virtual uint32_t CurrentCodeAddress() = 0;
    // The editor showing the file (none: the program being debugged, else
    // the last active one); flag 2 opens and activates it when needed.
    virtual EditorLines* GetEditor(const char* fileName, int flags) = 0;
    // An editor shows the file with changes not yet saved (no editor is opened).
    virtual bool EditorTextModified(const char* fileName) = 0;
    // The source file of the execution point.
    virtual std::string ExecutionFile() = 0;
    // "#use" named a library that exists (the compile driver keeps the
    // libraries a BIOS uses).
    virtual void LibraryUsed(const std::string& /*libraryPath*/) {}
};

// The reading layers above the line sources: conditional compilation and the
// directive dispatch.
class ActiveLineReader {
public:
    virtual ~ActiveLineReader() = default;
    virtual void ReadActiveLine() = 0;
    virtual void ProcessDirectives() = 0;
};

enum LineSourceStateValue : int16_t {
    kReadingProgram = 0,
    kReadingMemoryLines = 1,
    kReadingPrologue = 2,
    kReadingLibraryBodies = 3,
    kLinkingEarly = 4,
    kReadingUseHeaders = 5,
};

struct InputPositionRecord {
    uint16_t line = 0;   // 0-based number of the line being delivered
    uint8_t column = 0;  // where its text starts
};

struct SourceFileRecord {
    std::string name;  // at most 259 characters
    int16_t mainProgram = 0;
};

// The main program, from the compile driver's stream or, while a watch
// expression is compiled, from the editor.
class ProgThread : public InThread {
public:
    explicit ProgThread(LineSources& owner) : owner_(owner) {}
    void Rewind() override;
    bool HasMoreLines() override;
    int16_t GetLine(char* buffer, int size) override;
    // GetLine once HasMoreLines has said there is a line; the length of the line.
    std::size_t TakeLine(char* buffer, int size);

private:
    EditorLines* WatchEditor();
    std::size_t CopyEditorLine(char* buffer, int size);
    std::size_t ReadStreamLine(char* buffer, int size);
    // The stream's offset of its next character, as pubseekoff(0, cur, in) answers.
    std::streamoff NextCharOffset(std::streambuf& chars);

    LineSources& owner_;
    // A string buffer whose offsets were found to be the distance from the
    // start of its get area, and that start: while both stay, the offset is
    // counted from the pointers instead of being asked for.
    const std::streambuf* countedBuffer_ = nullptr;
    const char* countedStart_ = nullptr;
    const std::type_info* countedType_ = nullptr;  // the counted buffer's type, as first asked
};

class LineSources {
public:
    static constexpr int kLineBufferSize = 250;
    static constexpr std::size_t kSourceFileNameLimit = 259;

    // The reading layer is what #precompile and #flushlib read the early
    // library bodies through; the factory makes the library module readers.
    LineSources(Diagnostics& diagnostics, CompileStatus& status, const FrontEndSettings& settings,
                MessageReporter& reporter, BlockBalance& blocks, ScanState& scan, LineSourceServices& services,
                LibraryIndexes& libraries, ModuleSourceFactory& moduleSources, ActiveLineReader& readingLayer);
    ~LineSources();
    LineSources(const LineSources&) = delete;
    LineSources& operator=(const LineSources&) = delete;

    // The counters of a compilation back at their start.
    void Reset();
    // Starts the input with the program's first line: no prologue.
    void SkipPrologue() { PrologueStep = 1; }
    // The number the next delivered line will have (0-based), as #linenum sets it.
    void SetNextLineNumber(int16_t line) { SourceLineCounter = line; }
    // The reader takes the next line: its 1-based number within its source.


    // Starts the sources for a compilation (line and column, 1-based, are
    // the execution point in watch mode).
    void BeginSourceInput(int line, int column);
    // The text of the next line, line end removed; null once everything is read.
    const char* GetNextLine();
    void EndSourceInput();
    void SelectMemoryLines();
    // #use: starts reading the module headers of a library; the name is
    // upper-cased in place.
    void UseLibrary(char* name);
    // Puts back, on top of the #use stack, an entry that a retried statement
    // had read past; its header source is new and not yet placed. Nothing is
    // reported or recorded.
    LibraryHeaderThread& PushRestoredUse(int16_t savedState, const InputPositionRecord& savedPosition,
                                         const SourceFileRecord& savedFile);
    void PopUseStack();
    void PopAllUses();
    // A retried statement reads its #use lines again: the libraries named
    // since the list held `count` entries count as not named, and the #use
    // stack entries they pushed are dropped.
    void ForgetUsesSince(std::size_t count);
    // Reads the library bodies that pending names need at once, mid-program.
    void LinkPendingLibraries(bool force);
    // The program's input goes back to the start of the line read last, so
    // that an early link resumes with it; false when no program line is
    // being read from the program's stream.
    bool RewindToLastProgramLine();
    // The program's text ends the input for whatever is being read at its
    // end: a declaration or statement left unfinished on its last line never
    // runs on into the library bodies compiled behind it. Once the program's
    // last item is done, this starts those bodies (the blocks the program
    // left open are reported first, in the program's file); false when the
    // program has not ended, or has already been continued.
    bool ContinueAfterProgram();
    // After the source and its library bodies have ended: starts reading the
    // bodies that names referenced since then need (the calls the function
    // chains make). False, with the source still ended, when none is needed.
    bool LinkLibrariesAgain();
    void SetCurrentSourceFile(const std::string& name, int16_t mainProgram);
    void SaveInputPosition(InThread& source);
    void RestoreInputPosition(InThread& source);
    // Ends reading from the source's file: reports the blocks left open and
    // closes the line table's span.
    void CloseLineSource(InThread& source);

    // Reads one line (up to a line feed) into the buffer, dropping a carriage
    // return before the line feed. A longer line is cut to size - 1
    // characters; the rest is dropped and `cut` is set.
    // A NUL byte in it becomes a blank (see BlankNulBytes). The length of
    // the text kept.
    std::size_t ReadCutLine(std::istream& in, char* buffer, int size, bool& cut);
    // A NUL byte would end the line at it and drop the rest unseen: each
    // becomes a blank, and its 1-based column is kept in NulColumns until the
    // next line is asked for, so that the reader reports it.
    void BlankNulBytes(char* text, std::size_t length);
    // The line number the reader takes for the next line; a line beyond the
    // count the 16-bit positions hold ends the compilation with one error.
    int16_t TakeLineNumber();
    // Reports a line cut to the buffer (1-based line number).
    void ReportLongLine(uint16_t line);

    int16_t LineSourceState = kReadingProgram;
    int16_t PrologueStep = 0;
    InputPositionRecord InputPosition;
    int16_t SourceLineCounter = 0;  // the reader adds 1 as it takes each line
    std::vector<uint16_t> NulColumns;  // of the line GetNextLine gave last
    // The length of the text GetNextLine gave last, when its source tells it
    // (a program line); else kUnknownLength.
    static constexpr std::size_t kUnknownLength = static_cast<std::size_t>(-1);
    std::size_t LastLineLength = kUnknownLength;
    SourceFileRecord CurrentSourceFile;
    ProgThread ProgramSource{*this};
    std::vector<std::string> MemoryLines;  // the lines of state 1; the end of the vector ends them
    char LineBuffer[kLineBufferSize] = {};
    int32_t ProgramLineOffset = 0;  // file position of the program line just read
    int16_t ProgressReporting = 0;
    int16_t ProgressCountdown = 0;
    int32_t LinesRead = 0;

    // One entry of the #use stack.
    struct _glineStkItem {
        int16_t savedState = 0;
        InputPositionRecord savedPosition;
        std::unique_ptr<LibraryHeaderThread> headerSource;
        MLibEntry* library = nullptr;  // whose headers it reads
        SourceFileRecord savedFile;
        std::unique_ptr<_glineStkItem> below;
    };
    std::unique_ptr<_glineStkItem> UseStackTop;
    // The libraries #use named in this compilation, in order.
    std::vector<MLibEntry*> UsedLibraries;

    // The source of library module bodies; the statement snapshot saves its counters.
    LibraryLinkThread* LibraryLinkSource() const { return linkSource_.get(); }

private:
    friend class ProgThread;

    const char* NextPrologueLine();
    void RestartProgram();
    void NoteProgramLineOffset(int32_t offset) { ProgramLineOffset = offset; }
    void StartProgram();
    const char* NextProgramLine();
    void StartLibraryBodiesAfterProgram();
    const char* NextLibraryBodyLine();
    bool NextHeaderLine(const char*& result);
    const char* NextMemoryLine();
    void ShowProgress();
    void FinishEarlyLinking();
    void ReadNextActiveLine();
    MLibEntry* FindLibrary(const std::string& baseName) const;
    const char* TextFromColumn(const char* text) const;
    void BeginLinking();

    Diagnostics& diagnostics_;
    CompileStatus& status_;
    const FrontEndSettings& settings_;
    MessageReporter& reporter_;
    BlockBalance& blocks_;
    ScanState& scan_;
    LineSourceServices& services_;
    LibraryIndexes& libraries_;
    ModuleSourceFactory& moduleSources_;
    ActiveLineReader& reader_;
    std::unique_ptr<LibraryLinkThread> linkSource_;
    uint32_t savedCodeAttributes_ = 0;
    // The program's text has ended and the library bodies wait for
    // ContinueAfterProgram: until then no line is delivered.
    bool programEnded_ = false;
};

// Bit of the output flags: the image goes to the board.
inline constexpr uint8_t kOutputToTarget = 0x20;
