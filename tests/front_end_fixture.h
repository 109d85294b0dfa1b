// A front end of line sources, line reader, block balance and message
// wrappers over fakes of its neighbours: a program held in a string, libraries
// whose module headers and bodies are lists of lines, and a pending-name list
// in place of the fixup table.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cc_block.h"
#include "cc_er.h"
#include "cc_in.h"
#include "cc_reader.h"
#include "cc_report.h"
#include "cc_scan.h"
#include "cc_settings.h"
#include "cc_status.h"
#include "progress.h"

namespace fake {

struct Module {
    std::vector<std::string> header;
    std::vector<std::string> body;
    std::vector<std::string> names;
    bool linked = false;
    std::string library;  // path
};

struct Library {
    std::string path;  // upper case, as the directory keeps it
    std::vector<Module*> modules;
    bool used = false;
};

inline MLibEntry* AsEntry(Library* library) { return reinterpret_cast<MLibEntry*>(library); }
inline Library* FromEntry(MLibEntry* entry) { return reinterpret_cast<Library*>(entry); }
inline const Library* FromEntry(const MLibEntry* entry) { return reinterpret_cast<const Library*>(entry); }
inline MModEntry* AsEntry(Module* module) { return reinterpret_cast<MModEntry*>(module); }
inline Module* FromEntry(MModEntry* entry) { return reinterpret_cast<Module*>(entry); }
inline const Module* FromEntry(const MModEntry* entry) { return reinterpret_cast<const Module*>(entry); }

// The records of the line table and the progress box.
struct Recorder : vl::ProgressText {
    std::vector<std::string> events;
    std::vector<std::string> progress;
    void SetText(const std::string& text) override { progress.push_back(text); }
};

class Editor : public EditorLines {
public:
    std::vector<std::string> lines;
    std::string fileName = "/SRC/WATCHED.C";
    int LineCount() override { return static_cast<int>(lines.size()); }
    const char* LockLine(int line) override { return lines.at(static_cast<std::size_t>(line)).c_str(); }
    void UnlockLine(int) override {}
    std::string GetFileName() override { return fileName; }
};

class Services : public LineSourceServices {
public:
    explicit Services(Recorder& recorder) : recorder_(recorder) {}
    bool CompilingBios() override { return compilingBios; }
    uint8_t OutputFileFlags() override { return outputFlags; }
    std::string MainFileName() override { return mainFile; }
    std::istream* ProgramStream() override { return &program; }
    uint32_t SaveCodeAttributes() override { return codeAttributes; }
    void RestoreCodeAttributes(uint32_t saved) override { codeAttributes = saved; }
    void ClearCodeStepAttribute() override { codeAttributes &= ~0x10u; }
    void ClearFunctionStepAttribute() override { functionStepCleared = true; }
    void SelectDebugModeOn() override { codeAttributes |= 0x30u; }
    void LineTableBeginSource(const std::string& file, int line, int column, uint32_t) override {
        recorder_.events.push_back("begin " + file + " " + std::to_string(line) + ":" + std::to_string(column));
    }
    void LineTableEndSource(int line, int column, uint32_t) override {
        recorder_.events.push_back("end " + std::to_string(line) + ":" + std::to_string(column));
    }
    uint32_t CurrentCodeAddress() override { return 0; }
    EditorLines* GetEditor(const char*, int) override { return &editor; }
    std::string ExecutionFile() override { return editor.fileName; }

    void SetProgram(const std::string& text) {
        program.clear();
        program.str(text);
    }

    bool compilingBios = false;
    uint8_t outputFlags = 0;
    std::string mainFile = "/SRC/MAIN.C";
    std::istringstream program;
    uint32_t codeAttributes = 0;
    bool functionStepCleared = false;
    Editor editor;

private:
    Recorder& recorder_;
};

// Reads the module headers of one library, module after module.
class HeaderSource : public LibraryHeaderThread {
public:
    explicit HeaderSource(LineSources*& sources) : sources_(sources) {}
    void SetLibrary(MLibEntry* library) override {
        library_ = FromEntry(library);
        Rewind();
    }
    void Rewind() override {
        module_ = 0;
        line_ = 0;
        lineCounter = 0;
        column = 0;
        sources_->SetCurrentSourceFile(library_->path, 0);
    }
    bool HasMoreLines() override { return library_ && module_ < library_->modules.size(); }
    int16_t GetLine(char* buffer, int size) override {
        while (module_ < library_->modules.size() && line_ >= library_->modules[module_]->header.size()) {
            ++module_;
            line_ = 0;
        }
        if (module_ >= library_->modules.size()) return 0;
        std::snprintf(buffer, static_cast<std::size_t>(size), "%s", library_->modules[module_]->header[line_++].c_str());
        ++lineCounter;
        return 1;
    }

private:
    LineSources*& sources_;
    Library* library_ = nullptr;
    std::size_t module_ = 0;
    std::size_t line_ = 0;
};

// The bodies of the needed modules.
class LinkSource : public LibraryLinkThread {
public:
    LinkSource(ModuleLinkServices& services, Diagnostics& diagnostics, MessageReporter& reporter,
               CompileStatus& status)
        : LibraryLinkThread(services, diagnostics, reporter, status) {}
    void Rewind() override {
        if (index) Open(NextNeededModule());
    }
    bool HasMoreLines() override { return index && module_; }
    int16_t GetLine(char* buffer, int size) override {
        while (module_ && line_ >= module_->body.size()) Open(NextNeededModule());
        if (!module_) return 0;
        std::snprintf(buffer, static_cast<std::size_t>(size), "%s", module_->body[line_++].c_str());
        ++lineCounter;
        return 1;
    }

private:
    void Open(MModEntry* module) {
        module_ = module ? FromEntry(module) : nullptr;
        line_ = 0;
        lineCounter = 100;  // bodies start somewhere inside their library file
    }
    Module* module_ = nullptr;
    std::size_t line_ = 0;
};

class LibrarySet : public LibraryCatalog, public ModuleLinkServices {
public:
    explicit LibrarySet(LineSources*& sources) : sources_(sources) {}

    Library& AddLibrary(const std::string& path) {
        libraries_.push_back(std::make_unique<Library>(Library{path, {}, false}));
        return *libraries_.back();
    }
    Module& AddModule(Library& library, std::vector<std::string> names, std::vector<std::string> header,
                      std::vector<std::string> body) {
        modules_.push_back(std::make_unique<Module>(Module{header, body, names, false, library.path}));
        library.modules.push_back(modules_.back().get());
        return *modules_.back();
    }

    // LibraryCatalog
    MLibMaster* ModuleIndex() override { return reinterpret_cast<MLibMaster*>(this); }
    std::vector<MLibEntry*> Libraries() override {
        std::vector<MLibEntry*> out;
        for (auto& library : libraries_) out.push_back(AsEntry(library.get()));
        return out;
    }
    std::string LibraryPath(const MLibEntry& library) override { return FromEntry(&library)->path; }
    bool IsLibraryInUse(const MLibEntry& library) override { return FromEntry(&library)->used; }
    void RegisterUsedLibrary(MLibEntry& library) override {
        Library* lib = FromEntry(&library);
        lib->used = true;
        for (Module* module : lib->modules)
            for (const std::string& name : module->names) registered[name] = module;
    }
    std::unique_ptr<LibraryHeaderThread> NewHeaderSource() override {
        return std::make_unique<HeaderSource>(sources_);
    }

    // ModuleLinkServices
    void PruneResolvedGlobals() override { ++prunes; }
    bool PopPendingGlobal(std::string& name) override {
        if (pending.empty()) return false;
        name = pending.front();
        pending.erase(pending.begin());
        return true;
    }
    MModEntry* FindModule(MLibMaster&, const std::string& name) override {
        auto found = registered.find(name);
        return found == registered.end() ? nullptr : AsEntry(found->second);
    }
    bool IsLinked(const MModEntry& module) override { return FromEntry(&module)->linked; }
    void MarkLinked(MModEntry& module) override { FromEntry(&module)->linked = true; }
    std::string ModuleLibraryPath(const MModEntry& module) override { return FromEntry(&module)->library; }
    bool IsEncryptedFile(const std::string& path) override { return path == encryptedPath; }

    std::vector<std::string> pending;
    std::map<std::string, Module*> registered;
    std::string encryptedPath;
    int prunes = 0;

private:
    LineSources*& sources_;
    std::vector<std::unique_ptr<Library>> libraries_;
    std::vector<std::unique_ptr<Module>> modules_;
};

// Conditional compilation and directives are not there yet: every logical
// line is active and none is a directive.
class PlainReadingLayer : public ActiveLineReader {
public:
    PlainReadingLayer(LineReader& reader, ScanState& scan) : reader_(reader), scan_(scan) {}
    void ReadActiveLine() override {
        reader_.ReadLogicalLine();
        scan_.SetScanLine(const_cast<char*>(reader_.LogicalLine.Data()));
    }
    void ProcessDirectives() override {}

private:
    LineReader& reader_;
    ScanState& scan_;
};

}  // namespace fake

// Every module of the front end's reading side, wired together over fakes.
struct FrontEnd {
    FrontEnd() {
        diagnostics.ResetDiagnostics();
        sourcesView = &sources;
        sources.AttachLibraryLinkSource(&linkSource);
        sources.AttachReadingLayer(&layer);
        reader.AttachReadingLayer(&layer);
    }

    // The lines GetNextLine delivers until it gives none.
    std::vector<std::string> AllLines(std::size_t limit = 100) {
        std::vector<std::string> out;
        while (out.size() < limit) {
            const char* line = sources.GetNextLine();
            if (!line) break;
            out.push_back(line);
        }
        return out;
    }

    // The listed diagnostics as "line:column message" in list order.
    std::vector<std::string> Listed() const {
        std::vector<std::string> out;
        for (const sError* e = diagnostics.list.head.get(); e; e = e->next.get())
            out.push_back(std::to_string(e->line) + ":" + std::to_string(e->column) + " " + e->message);
        return out;
    }

    FrontEndSettings settings;
    Diagnostics diagnostics{settings};
    fake::Recorder recorder;
    CompileStatus status{&recorder};
    ScanState scan;
    MessageReporter reporter{diagnostics, scan};
    BlockBalance blocks{diagnostics, reporter};
    fake::Services services{recorder};
    LineSources* sourcesView = nullptr;
    fake::LibrarySet libraries{sourcesView};
    LineSources sources{diagnostics, status, settings, reporter, blocks, scan, services, libraries};
    fake::LinkSource linkSource{libraries, diagnostics, reporter, status};
    LineReader reader{sources, scan, blocks, reporter};
    fake::PlainReadingLayer layer{reader, scan};
};
