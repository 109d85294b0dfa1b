// Fakes of the windows around the debugger: a text window that keeps its
// rows, caret and colours; an editor that records what the debugger asks of
// it; a host that owns both; a standard-output sink with scripted input.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "debug_seams.h"

// Stands in for the debugger's text windows, editors, host and standard output, so that a test can
// read back what was asked of them. FakeHost owns the windows and editors and hands them out by
// kind or by file name, while its debugEditor, active and stdio pointers are set from outside and
// own nothing. Calls act on plain public fields and nothing is drawn: a test sets some beforehand,
// such as carets, scripted input or keepCaret, and inspects others afterwards.
class FakeTextWindow final : public DebugTextWindow {
public:
    void AppendLine(const std::string& text) override { rows.push_back(text); }
    void SetLine(int row, const std::string& text) override {
        // Grows the window when the row lies past its end, leaving the rows between empty:
        // SetLine(3, "x") on a cleared window gives four rows, the first three blank.
        if (rows.size() <= static_cast<size_t>(row)) rows.resize(static_cast<size_t>(row) + 1);
        rows[static_cast<size_t>(row)] = text;
    }
    void Clear() override {
        rows.clear();
        ++clears;
    }
    // Only recorded; rows still change while painting is off, so a test sees every update.
    void SetPainting(bool on) override { painting = on; }
    void GetCaret(int& line, int& column) override {
        line = caretLine;
        column = caretColumn;
    }
    void SetCaret(int line, int column) override {
        caretLine = line;
        caretColumn = column;
    }
    void RestoreStoredCaret() override { ++restores; }
    void ClearHighlights() override { highlighted.clear(); }
    void HighlightRow(int row) override { highlighted.push_back(row); }
    void ClearCycleList() override { cycles.clear(); }
    void AddCycleCount(int count) override { cycles.push_back(count); }

    std::vector<std::string> rows;
    std::vector<int> highlighted;
    std::vector<int> cycles;
    int caretLine = 0, caretColumn = 0;
    int clears = 0, restores = 0;
    bool painting = true;
};

class FakeEditor final : public DebugEditor {
public:
    explicit FakeEditor(std::string file, std::vector<std::string> text = {}) : file_(std::move(file)), text_(std::move(text)) {}
    bool HasWindow() override { return true; }
    void GetCaret(int& line, int& index) override {
        line = caretLine;
        index = caretIndex;
    }
    std::string GetFileName() override { return file_; }
    // Marks are stored under their start position alone, so a later mark at the same place
    // replaces the earlier one.
    void ColourBreakpointCharacter(int line, int column) override {
        ranges[{line, column}] = "breakpoint";
    }
    // Erases whatever starts at this position, breakpoint or execution mark alike; a position
    // without a mark is ignored.
    void RemoveRangeAt(int line, int column) override { ranges.erase({line, column}); }
    void SetCaret(int line, int index) override {
        caretLine = line;
        caretIndex = index;
    }
    // Steps one character without looking at the text, so it never moves on to the next line.
    void NextCharPosition(int&, int& index) override { ++index; }
    // Tabs to multiples of eight.
    int BufferToDisplay(int line, int index, int startColumn) override {
        // A line outside the text counts as an empty row, and an index past the row's end adds one
        // column per character.
        const std::string row = static_cast<size_t>(line) < text_.size() ? text_[static_cast<size_t>(line)] : "";
        int column = startColumn;
        for (int i = 0; i < index; ++i)
            column = i < static_cast<int>(row.size()) && row[static_cast<size_t>(i)] == '\t'
                         ? ((column - startColumn) / 8 + 1) * 8 + startColumn
                         : column + 1;
        // Tab stops are counted from startColumn, not from zero. For "a\tb" with startColumn 1 and
        // index 2, the letter moves column to 2 and the tab to (1 / 8 + 1) * 8 + 1 = 9, where the
        // b stands.
        return column;
    }
    void AddExecutionHighlight(int line, int index, int endLine, int endIndex) override {
        // The end position goes into the text, so a highlight from (8, 3) to (8, 12) is stored
        // under {8, 3} as "execution 8:12".
        ranges[{line, index}] = "execution " + std::to_string(endLine) + ":" + std::to_string(endIndex);
    }
    void ClearAllRanges() override {
        ranges.clear();
        ++clearedAll;
    }
    void HighlightBreakpoints() override { ++breakpointsPainted; }

    int caretLine = 0, caretIndex = 0;
    std::map<std::pair<int, int>, std::string> ranges;
    int clearedAll = 0, breakpointsPainted = 0;

private:
    std::string file_;
    std::vector<std::string> text_;
};

class FakeStdio final : public StdioSink {
public:
    void ResetStdioState() override { ++resets; }
    // Takes length bytes as they are, so the text needs no terminator and zero bytes are kept.
    void WriteStdioOutput(const char* text, uint16_t length) override { output.append(text, length); }
    bool ReadStdioInput(uint8_t& character) override {
        // With the script used up, character is left untouched and the false result alone tells
        // the caller so.
        if (input.empty()) return false;
        character = static_cast<uint8_t>(input.front());
        input.erase(0, 1);
        return true;
    }
    int resets = 0;
    std::string output;
    std::string input;
};

class FakeHost final : public DebuggerHost {
public:
    DebugEditor* GetEditor(const std::string& file, int flags) override {
        auto it = editors.find(file);
        // With flags 1 a closed editor is opened and stays open for later calls; with other flags
        // only an open one is found. A file never added gives null either way.
        if (it != editors.end() && (it->second.open || flags == 1)) {
            it->second.open = true;
            return it->second.editor.get();
        }
        return nullptr;
    }
    DebugEditor* GetDebugEditor() override { return debugEditor; }
    DebugEditor* ActiveEditor() override { return active; }
    void RaiseEditFrame(const std::string& file) override { raised.push_back(file); }
    void SetRunState(int state) override { runStates.push_back(state); }
    void RefreshRunState() override { ++refreshes; }
    void ShowInterruptPriority(uint16_t value) override { priority = value; }
    uint16_t InterruptPriorityShown() override { return priority; }
    bool KeepCaret() override { return keepCaret; }
    DebugTextWindow* Window(DebugWindowKind kind) override {
        // Looks without creating, unlike ShowWindow: using windows[kind] here would add an empty
        // entry for each kind asked about.
        auto it = windows.find(kind);
        return it == windows.end() ? nullptr : it->second.get();
    }
    DebugTextWindow* ShowWindow(DebugWindowKind kind) override {
        auto& slot = windows[kind];
        // Created on first use and kept, so showing a kind again returns the same window with its
        // rows and counts intact.
        if (!slot) slot = std::make_unique<FakeTextWindow>();
        return slot.get();
    }
    StdioSink* Stdio() override { return stdio; }

    // A file an editor can show; open: it shows it already.
    FakeEditor& AddEditor(const std::string& file, bool open, std::vector<std::string> text = {}) {
        auto& entry = editors[file];
        // Adding a file name again destroys its previous editor, so pointers kept to that one,
        // such as active or debugEditor, must be set anew.
        entry.editor = std::make_unique<FakeEditor>(file, std::move(text));
        entry.open = open;
        return *entry.editor;
    }
    FakeTextWindow& Open(DebugWindowKind kind) { return static_cast<FakeTextWindow&>(*ShowWindow(kind)); }
    // Null when that kind was never shown; the cast is valid because windows holds FakeTextWindow
    // objects only.
    FakeTextWindow* Get(DebugWindowKind kind) { return static_cast<FakeTextWindow*>(Window(kind)); }

    struct EditorEntry {
        std::unique_ptr<FakeEditor> editor;
        bool open = false;
    };
    std::map<std::string, EditorEntry> editors;
    std::map<DebugWindowKind, std::unique_ptr<FakeTextWindow>> windows;
    DebugEditor* debugEditor = nullptr;
    DebugEditor* active = nullptr;
    StdioSink* stdio = nullptr;
    std::vector<std::string> raised;
    std::vector<int> runStates;
    int refreshes = 0;
    uint16_t priority = 0;
    bool keepCaret = false;
};
