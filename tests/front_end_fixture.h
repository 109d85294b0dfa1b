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
#include "cc_lib.h"
#include "cc_reader.h"
#include "cc_report.h"
#include "cc_scan.h"
#include "cc_settings.h"
#include "cc_status.h"
#include "progress.h"
#include "recording_message_boxes.h"

namespace fake {

// The text of a library module: its header and body lines.
struct ModuleText {
    std::vector<std::string> header;
    std::vector<std::string> body;
};
using ModuleTexts = std::map<const MModEntry*, ModuleText>;

// The modules of a library in their order.
inline std::vector<MModEntry*> ModulesOf(MLibEntry& library) {
    std::vector<MModEntry*> modules;
    library.modules.ForEachElement([&](MModEntry* module) { modules.push_back(module); });
    return modules;
}

class LibraryHostStub : public LibraryHost {
public:
    bool EditorTextModified(const char*) override { return false; }
    bool CompilingBios() override { return false; }
    bool CompileBiosFirst() override { return false; }
    std::string LibraryDirectoryFile() override { return {}; }
    void ReportFatalErrorAt(int, int, const char*) override {}
};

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
    bool EditorTextModified(const char*) override { return false; }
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
    HeaderSource(LineSources& sources, const ModuleTexts& texts) : sources_(sources), texts_(texts) {}
    void SetLibrary(MLibEntry* library) override {
        modules_ = ModulesOf(*library);
        path_ = library->path.Text();
        Rewind();
    }
    void Rewind() override {
        module_ = 0;
        line_ = 0;
        lineCounter = 0;
        column = 0;
        sources_.SetCurrentSourceFile(path_, 0);
    }
    bool HasMoreLines() override { return module_ < modules_.size(); }
    int16_t GetLine(char* buffer, int size) override {
        while (module_ < modules_.size() && line_ >= texts_.at(modules_[module_]).header.size()) {
            ++module_;
            line_ = 0;
        }
        if (module_ >= modules_.size()) return 0;
        std::snprintf(buffer, static_cast<std::size_t>(size), "%s",
                      texts_.at(modules_[module_]).header[line_++].c_str());
        ++lineCounter;
        return 1;
    }

private:
    LineSources& sources_;
    const ModuleTexts& texts_;
    std::vector<MModEntry*> modules_;
    std::string path_;
    std::size_t module_ = 0;
    std::size_t line_ = 0;
};

// The bodies of the needed modules.
class LinkSource : public LibraryLinkThread {
public:
    LinkSource(ModuleLinkServices& services, Diagnostics& diagnostics, MessageReporter& reporter,
               CompileStatus& status, const ModuleTexts& texts)
        : LibraryLinkThread(services, diagnostics, reporter, status), texts_(texts) {}
    void Rewind() override {
        if (index) Open(NextNeededModule());
    }
    bool HasMoreLines() override { return index && module_; }
    int16_t GetLine(char* buffer, int size) override {
        while (module_ && line_ >= texts_.at(module_).body.size()) Open(NextNeededModule());
        if (!module_) return 0;
        std::snprintf(buffer, static_cast<std::size_t>(size), "%s", texts_.at(module_).body[line_++].c_str());
        ++lineCounter;
        return 1;
    }

private:
    void Open(MModEntry* module) {
        module_ = module;
        line_ = 0;
        lineCounter = 100;  // bodies start somewhere inside their library file
    }
    const ModuleTexts& texts_;
    MModEntry* module_ = nullptr;
    std::size_t line_ = 0;
};

// The pending global names of the fixup table, and the module readers.
class Linking : public ModuleLinkServices, public ModuleSourceFactory {
public:
    Linking(Diagnostics& diagnostics, MessageReporter& reporter, CompileStatus& status, const ModuleTexts& texts)
        : diagnostics_(diagnostics), reporter_(reporter), status_(status), texts_(texts) {}
    void PruneResolvedGlobals() override { ++prunes; }
    bool PopPendingGlobal(std::string& name) override {
        if (pending.empty()) return false;
        name = pending.front();
        pending.erase(pending.begin());
        return true;
    }
    std::unique_ptr<LibraryHeaderThread> NewHeaderSource(LineSources& owner) override {
        return std::make_unique<HeaderSource>(owner, texts_);
    }
    std::unique_ptr<LibraryLinkThread> NewLinkSource(LineSources&) override {
        auto source = std::make_unique<LinkSource>(*this, diagnostics_, reporter_, status_, texts_);
        linkSource = source.get();
        return source;
    }

    std::vector<std::string> pending;
    int prunes = 0;
    LinkSource* linkSource = nullptr;  // the one the line sources own

private:
    Diagnostics& diagnostics_;
    MessageReporter& reporter_;
    CompileStatus& status_;
    const ModuleTexts& texts_;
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

// Line sources read on their own: nothing above them.
class NoReadingLayer : public ActiveLineReader {
public:
    void ReadActiveLine() override {}
    void ProcessDirectives() override {}
};

// The layers above the line reader are built on it, so the reader and the
// line sources read through this relay: to the plain layer at first, or to
// the layer and position macros a test builds later.
class ReadingLayerRelay : public ActiveLineReader, public PositionMacros {
public:
    void ReadActiveLine() override { layer->ReadActiveLine(); }
    void ProcessDirectives() override { layer->ProcessDirectives(); }
    void UpdatePositionMacros(int lineOnly, int line, int fileFlag) override {
        if (positionMacros) positionMacros->UpdatePositionMacros(lineOnly, line, fileFlag);
    }

    ActiveLineReader* layer = nullptr;
    PositionMacros* positionMacros = nullptr;
};

}  // namespace fake

// Every module of the front end's reading side, wired together over fakes.
struct FrontEnd {
    explicit FrontEnd(AsmTokenizer* asmTokenizer = nullptr)
        : reader{sources, scan, blocks, reporter, relay, &relay, asmTokenizer} {
        diagnostics.ClearDiagnostics();
        libraryIndexes.CreateLibraryIndexes();
        relay.layer = &layer;
    }

    // A library of the module index, as the directory reader makes it.
    MLibEntry& AddLibrary(const std::string& path) {
        auto* library = new MLibEntry(path, libraryLinks);
        libraryIndexes.ModuleIndex->libraries.Put(library);
        return *library;
    }
    MModEntry& AddModule(MLibEntry& library, const std::vector<std::string>& names,
                         std::vector<std::string> header, std::vector<std::string> body) {
        auto* module = new MModEntry(&library);
        module->flags = 0;
        for (const std::string& name : names) module->names.Put(new MVString(std::string_view(name)));
        library.modules.Put(module);
        moduleTexts[module] = {std::move(header), std::move(body)};
        return *module;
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
    vl::RecordingMessageBoxes boxes;
    CompileStatus status{boxes, &recorder};
    ScanState scan;
    MessageReporter reporter{diagnostics, scan};
    BlockBalance blocks{diagnostics, reporter};
    fake::Services services{recorder};
    fake::LibraryHostStub libraryHost;
    LibraryLinks libraryLinks{.status = status, .diagnostics = diagnostics, .host = libraryHost,
                              .classes = scan.CharClassTable};
    LibraryIndexes libraryIndexes{libraryLinks};
    fake::ModuleTexts moduleTexts;
    fake::Linking linking{diagnostics, reporter, status, moduleTexts};
    fake::ReadingLayerRelay relay;
    LineSources sources{diagnostics, status, settings, reporter, blocks, scan, services, libraryIndexes, linking,
                        relay};
    fake::LinkSource& linkSource = *linking.linkSource;
    LineReader reader;
    fake::PlainReadingLayer layer{reader, scan};
};
