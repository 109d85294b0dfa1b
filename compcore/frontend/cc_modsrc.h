// The line sources that read library modules. The library scanner records
// where each module's header and body lie in its library file; these sources
// seek there and deliver the lines of one span at a time:
//   ModThread       one span of one module (the header or the body span);
//   OneLbThread     that span for each module of a library, one after another;
//   OneLbHdrThread  the module headers of a library named by #use;
//   LbRegLnkThread  the bodies of the modules that still-unresolved names need.
// Plain and encrypted libraries read alike: the lines of an encrypted library
// come through one deciphering reader shared by all module sources (TMVE).
//
// LibraryModuleSources ties them to the line sources of the compiler: it
// makes the header sources that #use pushes and the library linking source.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>

#include "cc_crypt.h"
#include "cc_in.h"
#include "cc_lib.h"

// What tells one version of a file from the next.
struct LibraryTextStamp {
    bool found = false;
    dev_t device = 0;
    ino_t inode = 0;
    int64_t seconds = 0;  // the time of the last change
    int64_t nanoseconds = 0;
    int64_t size = 0;

    // The time and size alike (what the deciphering reader goes by).
    bool SameTimeAndSize(const LibraryTextStamp& other) const;
    bool operator==(const LibraryTextStamp& other) const = default;
};

// The deciphering reader of the library read last, shared by every module
// source: consecutive modules of one library use one reader. It also keeps
// the bytes of the library files read during a compilation, so that module
// sources opening one module after another read each file once rather than
// once a module.
class TMVE {
public:
    explicit TMVE(const FrontEndSettings& settings) : settings_(settings) {}
    // The reader for the library at path; a new one when the path differs.
    TMVEncrypt& ReaderFor(const std::string& path);
    // Drops the reader of the file at path when the file, as `now` found it,
    // was replaced since the reader was made (a plain library by its
    // encrypted copy, say), so that the next line reads anew.
    void DropIfReplaced(const std::string& path, const LibraryTextStamp& now);
    // A stream over the bytes of the file at path (its name as on disk, no
    // other case tried): the kept bytes while the file is unchanged, else
    // read anew. None when the file cannot be read. `found` is the file as
    // it was found.
    std::unique_ptr<std::istream> OpenLibraryText(const std::string& path, LibraryTextStamp& found);
    // The next OpenLibraryText of each file reads it anew (streams made
    // before keep the bytes they read).
    void ForgetLibraryTexts() { texts_.clear(); }

private:
    const FrontEndSettings& settings_;
    std::unique_ptr<TMVEncrypt> reader_;
    std::string path_;
    LibraryTextStamp fileStamp_;  // the file when the reader was made
    // The bytes of each library file read since the last ForgetLibraryTexts,
    // by its name as on disk, and the file when they were read.
    struct KeptText {
        LibraryTextStamp stamp;
        std::shared_ptr<const std::string> text;
    };
    std::map<std::string, KeptText, std::less<>> texts_;
};

// What every module source works with.
struct ModuleSourceContext {
    LineSources& lineSources;      // current file, closing, long-line reports
    LineSourceServices& services;  // line table, code address
    TMVE& readers;
};

// One span of one library module. GetLine answers 1 for a line and 0 at the
// end of the span.
class ModThread : public virtual InThread {
public:
    explicit ModThread(const ModuleSourceContext& context) : context_(context) {}

    // Closes the current span, makes the module current and rewinds to its span.
    void Open(MModEntry* next);
    void Rewind() override;
    bool HasMoreLines() override;
    int16_t GetLine(char* buffer, int size) override;
    ModThread* AsModuleSource() override { return this; }

    // The file offset of the next line (a retried statement reads again from it).
    int32_t ReadOffset() const { return position_; }
    void SetReadOffset(int32_t offset) { position_ = offset; }
    // Back to a module and read offset as a retried statement found them
    // (offset < 0: the span had ended). Opens no span and closes none: what
    // that would record was taken back with the statement.
    void Reposition(MModEntry* saved, int32_t offset);

    virtual int32_t StartOffset() const = 0;
    virtual int32_t EndOffset() const = 0;
    virtual int16_t FirstLine() const = 0;
    // The 0-based number of the line the last GetLine read.
    virtual int16_t LastLineRead() const = 0;

    MModEntry* module = nullptr;

protected:
    void CloseLineSource() { context_.lineSources.CloseLineSource(*this); }

    ModuleSourceContext context_;

private:
    bool ReadWholeLine(std::string& line);
    bool ReadDecipheredLine(TMVEncrypt& reader, std::string& line);
    void DeliverLine(const std::string& line, char* buffer, int size);

    int32_t position_ = 0;  // file offset where the next line starts
};

class ModHdrThread : public virtual ModThread {
public:
    explicit ModHdrThread(const ModuleSourceContext& context) : ModThread(context) {}
    int32_t StartOffset() const override;
    int32_t EndOffset() const override;
    int16_t FirstLine() const override;
    // The header's line numbers are taken after each read.
    int16_t LastLineRead() const override { return lineCounter; }
};

class ModBodyThread : public virtual ModThread {
public:
    explicit ModBodyThread(const ModuleSourceContext& context) : ModThread(context) {}
    int32_t StartOffset() const override;
    int32_t EndOffset() const override;
    int16_t FirstLine() const override;
    // The body's line numbers are taken before each read.
    int16_t LastLineRead() const override { return static_cast<int16_t>(lineCounter - 1); }
};

// The same span of every module of one library, module after module.
// GetLine returns 1 for a further line of the current module, 2 for the first
// line of the next module, and 0 when all modules are done.
class OneLbThread : public virtual ModThread {
public:
    explicit OneLbThread(const ModuleSourceContext& context) : ModThread(context) {}

    void SetLibrary(MLibEntry* next);
    void Rewind() override;
    bool HasMoreLines() override;
    int16_t GetLine(char* buffer, int size) override;
    OneLbThread* AsLibraryModules() override { return this; }

    MLibEntry* library = nullptr;
    // The module list entry being read; a retried statement puts it back.
    Ta1WayNode<MModEntry>* Cursor() const { return cursor_; }
    void SetCursor(Ta1WayNode<MModEntry>* cursor) { cursor_ = cursor; }

private:
    Ta1WayNode<MModEntry>* cursor_ = nullptr;
};

// The module headers of one library named by #use.
class OneLbHdrThread final : public OneLbThread, public ModHdrThread, public LibraryHeaderThread {
public:
    explicit OneLbHdrThread(const ModuleSourceContext& context)
        : ModThread(context), OneLbThread(context), ModHdrThread(context) {}
    void SetLibrary(MLibEntry* next) override { OneLbThread::SetLibrary(next); }
    void Rewind() override { OneLbThread::Rewind(); }
    bool HasMoreLines() override { return OneLbThread::HasMoreLines(); }
    int16_t GetLine(char* buffer, int size) override { return OneLbThread::GetLine(buffer, size); }
};

// The bodies of the modules that still-unresolved names need, chosen one at a
// time as the previous body ends. Answers as OneLbThread does.
class LbRegLnkThread final : public ModBodyThread, public LibraryLinkThread {
public:
    LbRegLnkThread(const ModuleSourceContext& context, ModuleLinkServices& links, Diagnostics& diagnostics,
                   MessageReporter& reporter, CompileStatus& status)
        : ModThread(context), ModBodyThread(context), LibraryLinkThread(links, diagnostics, reporter, status) {}
    void Rewind() override;
    bool HasMoreLines() override;
    int16_t GetLine(char* buffer, int size) override;
};

// The library side of the compiler's line sources: makes the header sources
// that #use pushes and the one library linking source, all reading through
// one shared deciphering reader.
class LibraryModuleSources final : public ModuleSourceFactory {
public:
    // The pending names come from the fixup table's list of global references.
    LibraryModuleSources(const FrontEndSettings& settings, LineSourceServices& services,
                         ModuleLinkServices& pendingNames, Diagnostics& diagnostics, MessageReporter& reporter,
                         CompileStatus& status)
        : readers(settings), services_(services), pendingNames_(pendingNames), diagnostics_(diagnostics),
          reporter_(reporter), status_(status) {}

    std::unique_ptr<LibraryHeaderThread> NewHeaderSource(LineSources& owner) override;
    std::unique_ptr<LibraryLinkThread> NewLinkSource(LineSources& owner) override;
    void SourceInputEnded() override { readers.ForgetLibraryTexts(); }

    TMVE readers;

private:
    ModuleSourceContext ContextFor(LineSources& owner) {
        return {.lineSources = owner, .services = services_, .readers = readers};
    }

    LineSourceServices& services_;
    ModuleLinkServices& pendingNames_;
    Diagnostics& diagnostics_;
    MessageReporter& reporter_;
    CompileStatus& status_;
};
