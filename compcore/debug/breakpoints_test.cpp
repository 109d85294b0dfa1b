#include "breakpoints.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "msgbox.h"
#include "target_comm_rig.h"
#include "resources.h"
#include "xerr.h"
#include "recording_message_boxes.h"

namespace {

using EditorEvents = std::vector<std::string>;

// Stands for an editor whose caret and window state a test sets directly. Colouring and removal
// are appended as text such as "a.c colour 7:2" to a vector owned by the fixture, so events of
// several editors stay in one sequence and their order can be checked.
class FakeBreakpointEditor : public BreakpointEditor {
public:
    FakeBreakpointEditor(std::string file, EditorEvents& events) : file_(std::move(file)), events_(events) {}
    bool HasWindow() override { return window; }
    void GetCaret(int& line, int& index) override {
        line = caretLine;
        index = caretIndex;
    }
    std::string GetFileName() override { return file_; }
    void ColourBreakpointCharacter(int line, int column) override { Record("colour", line, column); }
    void RemoveRangeAt(int line, int column) override { Record("remove", line, column); }

    bool window = true;
    int caretLine = 0;
    int caretIndex = 0;

private:
    void Record(const char* what, int line, int column) {
        events_.push_back(file_ + " " + what + " " + std::to_string(line) + ":" + std::to_string(column));
    }
    std::string file_;
    EditorEvents& events_;
};

// Finds editors by exact file name and gives null for a name not in the map. The expectation on
// flag 1 makes a test fail if the list looks for an editor without asking for one to be opened.
// The map does not own the editors.
class FakeBreakpointWindow : public BreakpointMainWindow {
public:
    BreakpointEditor* GetEditor(const char* file, int flags) override {
        EXPECT_EQ(flags, 1);
        auto found = editors.find(file);
        return found == editors.end() ? nullptr : found->second;
    }
    ExecutionPointView ExecutionPoint() override { return executionPoint; }

    std::map<std::string, BreakpointEditor*> editors;
    ExecutionPointView executionPoint;
};

// The flags choose the run state and debug options. A start is counted before startFails throws,
// so a failed start still shows in the count.
class FakeBreakpointRunControl : public BreakpointRunControl {
public:
    const TargetRegisterSet& TargetRegisters() override { return registers; }
    bool Starting() override { return starting; }
    bool StartProgram() override {
        ++starts;
        if (startFails) throw xTCErr(kMsgLinkFailedInCompile, __FILE__, __LINE__);
        return true;
    }
    bool BreakpointsEnabled() override { return enabled; }
    int MaxBreakpoints() override { return maximum; }

    TargetRegisterSet registers;
    bool starting = false;
    bool startFails = false;
    int starts = 0;
    bool enabled = true;
    int maximum = 10;
};

// The defaulted comparison covers all three fields, so a whole sequence of requests can be
// compared in one expectation.
struct BreakpointRequest {
    uint32_t address;
    uint8_t mode;
    uint16_t value;
    bool operator==(const BreakpointRequest&) const = default;
};

// Records each toggle request before it throws or refuses, so a test can see what was sent even
// when the request fails. Failing wins over refusing: the exception leaves before the result is
// formed. Removing all is only counted and always succeeds.
class RecordingBreakpointTarget : public BreakpointTarget {
public:
    bool ToggleTargetBreakpoint(uint32_t address, uint8_t mode, uint16_t value) override {
        requests.push_back({address, mode, value});
        if (failing) throw xTCErr(kMsgLinkFailedInCompile, __FILE__, __LINE__);
        return !refusing;
    }
    void RemoveAllTargetBreakpoints() override { ++removeAll; }

    std::vector<BreakpointRequest> requests;
    int removeAll = 0;
    bool failing = false;
    bool refusing = false;  // the board's table is full
};

// The empty function list is the default, so a test that needs a function lookup must fill starts
// itself, in ascending order of address.
class FakeCompiledProgram : public CompiledProgram {
public:
    uint16_t ProgramExitAddress() override { return exitAddress; }
    const std::vector<ADDR24>& FunctionStartList() override { return starts; }

    uint16_t exitAddress = 0x0123;
    std::vector<ADDR24> starts;
};

// Joins the list under test to its fakes. GoogleTest builds a new fixture for each test, so
// counts, events and flags start afresh. The constructor sets the window page before resetting the
// table, and both a.c and m.c have an editor from the start.
class BreakpointsTest : public ::testing::Test {
protected:
    BreakpointsTest() {
        window.SetWindowPage(0xE);
        table.LineTableReset();
        mainWindow.editors["a.c"] = &editorA;
        mainWindow.editors["m.c"] = &editorM;
    }

    // The statements of a.c: lines 1, 5 (twice), 8 at 0x4000, 0x4000, 0x4005, 0x4010.
    void CompileA() {
        table.LineTableBeginSource("a.c", 1, 1, 0x4000);
        table.LineTableAddStatement("a.c", 5, 3, 0x4000);
        table.LineTableAddStatement("a.c", 5, 9, 0x4005);
        table.LineTableAddStatement("a.c", 8, 3, 0x4010);
        table.LineTableEndSource(12, 1, 0x4020);
        table.LineTableSnapshot();
    }

    bool ToggleAt(FakeBreakpointEditor& editor, int line, int index, uint8_t kind = kBreakpointKindRst18) {
        editor.caretLine = line;
        editor.caretIndex = index;
        return breakpoints.ToggleBreakpointAtCaret(kind, &editor);
    }

    // Checks the caption of each box on the way, so tests need to compare only the texts.
    std::vector<std::string> Boxes() const {
        std::vector<std::string> texts;
        for (const auto& box : boxes.shown) {
            EXPECT_EQ(box.caption, GetResourceString(kMsgCompilerCaption));
            texts.push_back(box.text);
        }
        return texts;
    }

    // Members are constructed in the order of declaration. The list takes references to nearly
    // everything above it and must stay last; likewise the events must precede the editors, and
    // the boxes the status.
    Addr24Window window;
    LineTable table{window};
    EditorEvents events;
    FakeBreakpointEditor editorA{"a.c", events};
    FakeBreakpointEditor editorM{"m.c", events};
    FakeBreakpointWindow mainWindow;
    FakeBreakpointRunControl runControl;
    RecordingBreakpointTarget target;
    FakeCompiledProgram program;
    vl::RecordingMessageBoxes boxes;
    CompileStatus status{boxes};
    std::list<bp> entries;
    BreakpointList breakpoints{table, mainWindow, runControl, target, program, status, entries};
};

TEST_F(BreakpointsTest, TogglingAStatementSetsThenRemovesItsBreakpoint) {
    CompileA();
    EXPECT_TRUE(ToggleAt(editorA, 8, 0));  // line 9 lies in the span of line 8's statement
    // The board gets the byte before the statement, 0x4010 - 1 = 0x400F, while the list keeps
    // 0x4010 itself.
    EXPECT_EQ(target.requests, (std::vector<BreakpointRequest>{{0x400F, 2, 0}}));
    ASSERT_EQ(entries.size(), 1u);
    const bp& set = entries.front();
    EXPECT_EQ(set.address, 0x4010u);
    EXPECT_EQ(set.line, 8);
    EXPECT_EQ(set.column, 3);
    EXPECT_EQ(breakpoints.Count(), 1);
    EXPECT_TRUE(breakpoints.IsBreakpointAt(8, 3, MVString("a.c")));
    EXPECT_EQ(events, (EditorEvents{"a.c colour 7:2"}));

    // A different caret position that leads to the same statement finds the listed breakpoint, so
    // this toggle clears it with mode 4 at the same address as the set.
    EXPECT_TRUE(ToggleAt(editorA, 7, 2));
    EXPECT_EQ(target.requests.back(), (BreakpointRequest{0x400F, 4, 0}));
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(breakpoints.Count(), 0);
    EXPECT_FALSE(breakpoints.IsBreakpointAt(8, 3, MVString("a.c")));
    EXPECT_EQ(events.back(), "a.c remove 7:2");
}

// Through the link's own request routines the set and the clear reach the
// simulated board as breakpoint frames for the byte before the statement.
TEST_F(BreakpointsTest, RequestsReachTheBoardOverTheLink) {
    FacadeRig rig;
    rig.Open();
    TargetBreakpoints linkTarget{rig.requests};
    std::list<bp> overLinkEntries;
    // A second list with its own entries and target, sharing only the fixture's table and fakes.
    // The table is filled after the list is built, since the list reads it at each toggle.
    BreakpointList overLink{table, mainWindow, runControl, linkTarget, program, status, overLinkEntries};
    CompileA();
    editorA.caretLine = 8;
    editorA.caretIndex = 0;
    EXPECT_TRUE(overLink.ToggleBreakpointAtCaret(kBreakpointKindRst18, &editorA));
    EXPECT_EQ(overLink.Count(), 1);
    EXPECT_TRUE(overLink.ToggleBreakpointAtCaret(kBreakpointKindRst18, &editorA));
    EXPECT_EQ(overLink.Count(), 0);

    std::vector<simboard::Bytes> breakpointData;
    for (const simboard::Frame& frame : rig.received)
        if (frame.type == 1 && frame.subtype == 2) breakpointData.push_back(frame.data);
    // Seven data bytes: the address 0x0000400F with its low byte first, then the mode, 2 to set
    // and 4 to clear, then the 16-bit value 0.
    EXPECT_EQ(breakpointData, (std::vector<simboard::Bytes>{{0x0F, 0x40, 0x00, 0x00, 0x02, 0x00, 0x00},
                                                            {0x0F, 0x40, 0x00, 0x00, 0x04, 0x00, 0x00}}));

    // A board whose table holds one refuses the second, which is not listed.
    rig.board.SetDebugOptions(0x07, 8, 1);
    EXPECT_TRUE(overLink.ToggleBreakpointAtCaret(kBreakpointKindRst18, &editorA));
    editorA.caretLine = 0;
    EXPECT_FALSE(overLink.ToggleBreakpointAtCaret(kBreakpointKindRst18, &editorA));
    EXPECT_EQ(overLink.Count(), 1);
    ASSERT_EQ(overLinkEntries.size(), 1u);
    EXPECT_EQ(overLinkEntries.front().line, 8);
    EXPECT_EQ(rig.board.Breakpoints().size(), 1u);
}

TEST_F(BreakpointsTest, SetRequestCarriesTheModeOfTheKindAndThePageOfTheAddress) {
    table.LineTableBeginSource("m.c", 1, 1, MakeAddr24(0x12, 0xE000));
    table.LineTableAddStatement("m.c", 3, 1, MakeAddr24(0x12, 0xE005));
    table.LineTableAddStatement("m.c", 4, 1, MakeAddr24(0x12, 0xE009));
    table.LineTableSnapshot();
    EXPECT_TRUE(ToggleAt(editorM, 2, 0));
    EXPECT_TRUE(ToggleAt(editorA, 0, 0, kBreakpointKindRst20)) << "a.c has no statement: nothing happens";
    CompileA();
    EXPECT_TRUE(ToggleAt(editorA, 7, 0, kBreakpointKindRst20));
    // The page goes into bits 16 to 23: 12:E005 becomes 0x12E005, less one 0x12E004. Restart 0x18
    // is sent as mode 2 and restart 0x20 as mode 18. The toggle in a.c before its compile left no
    // request.
    EXPECT_EQ(target.requests, (std::vector<BreakpointRequest>{{0x12E004, 2, 0}, {0x400F, 18, 0}}));
}

TEST_F(BreakpointsTest, RefusedToggles) {
    CompileA();
    EXPECT_FALSE(breakpoints.ToggleBreakpointAtCaret(kBreakpointKindRst18, nullptr));
    editorA.window = false;
    EXPECT_FALSE(ToggleAt(editorA, 7, 0));
    editorA.window = true;
    // Having no statement at the caret is not a failure, unlike a missing editor, a closed window
    // or a full list.
    EXPECT_TRUE(ToggleAt(editorA, 20, 0)) << "no statement code at the caret";
    // With a maximum of 0 even the first breakpoint is one too many. The limit is checked before
    // the board is asked, so no request is recorded below.
    runControl.maximum = 0;
    EXPECT_FALSE(ToggleAt(editorA, 7, 0)) << "the list is full";
    EXPECT_TRUE(target.requests.empty());
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(events.empty());
}

// The board refuses a set when its own table is full: the toggle fails as
// for a full list, and the breakpoint is neither listed nor coloured.
TEST_F(BreakpointsTest, ASetTheBoardRefusesIsNotListed) {
    CompileA();
    target.refusing = true;
    EXPECT_FALSE(ToggleAt(editorA, 7, 0));
    EXPECT_EQ(target.requests, (std::vector<BreakpointRequest>{{0x400F, 2, 0}}));
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(breakpoints.Count(), 0);
    EXPECT_FALSE(breakpoints.IsBreakpointAt(8, 3, MVString("a.c")));
    EXPECT_TRUE(events.empty());
    // The refusal left nothing behind: the same toggle now sets the breakpoint rather than trying
    // to clear it.
    target.refusing = false;
    EXPECT_TRUE(ToggleAt(editorA, 7, 0));
    EXPECT_EQ(breakpoints.Count(), 1);
}

TEST_F(BreakpointsTest, ABreakpointOfAnXmemFunctionBeforeARootOneIsFoundAgain) {
    const ADDR24 xmem = MakeAddr24(0x05, 0xE010);
    table.LineTableBeginSource("m.c", 1, 1, MakeAddr24(0x05, 0xE000));
    table.LineTableAddStatement("m.c", 2, 1, xmem);
    table.LineTableAddStatement("m.c", 3, 1, MakeAddr24(0x05, 0xE020));
    table.LineTableAddStatement("m.c", 10, 1, 0x4000);
    table.LineTableAddStatement("m.c", 11, 1, 0x4010);
    table.LineTableEndSource(12, 1, 0x4020);
    table.LineTableSnapshot();

    EXPECT_TRUE(ToggleAt(editorM, 1, 0));   // line 2, in the xmem function
    EXPECT_TRUE(ToggleAt(editorM, 10, 0));  // line 11, in the root one
    ASSERT_EQ(entries.size(), 2u);
    // The root breakpoint was set second but comes first, because the list is ordered by physical
    // address and not by order of setting or by line.
    EXPECT_EQ(entries.front().address, 0x4010u) << "address order";

    // The search must find the xmem entry although it follows the root one in the list and
    // precedes it in the source.
    EXPECT_TRUE(ToggleAt(editorM, 1, 0));
    EXPECT_EQ(target.requests.back(), (BreakpointRequest{0x05E00F, 4, 0}));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.front().line, 11);
    EXPECT_EQ(breakpoints.Count(), 1);
}

TEST_F(BreakpointsTest, RemovingAllTellsTheBoardOnceAndOnlyWhenThereWereAny) {
    breakpoints.RemoveAllBreakpoints();
    EXPECT_EQ(target.removeAll, 0);

    CompileA();
    ToggleAt(editorA, 0, 0);
    ToggleAt(editorA, 7, 0);
    events.clear();
    breakpoints.RemoveAllBreakpoints();
    EXPECT_EQ(target.removeAll, 1);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(breakpoints.Count(), 0);
    EXPECT_EQ(events, (EditorEvents{"a.c remove 0:0", "a.c remove 7:2"}));
}

// Discarding empties the list and removes the colour but leaves the count at 1. Clearing the
// board's breakpoints does nothing while breakpoints are disabled; once they are enabled, it sends
// the request and brings the count to 0.
TEST_F(BreakpointsTest, DiscardingKeepsTheCountUntilTheBoardIsCleared) {
    CompileA();
    ToggleAt(editorA, 7, 0);
    breakpoints.DiscardBreakpoints();
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(breakpoints.Count(), 1);
    EXPECT_EQ(events.back(), "a.c remove 7:2");
    EXPECT_EQ(target.removeAll, 0);

    runControl.enabled = false;
    breakpoints.ClearTargetBreakpoints();
    EXPECT_EQ(breakpoints.Count(), 1);
    EXPECT_EQ(target.removeAll, 0);
    runControl.enabled = true;
    breakpoints.ClearTargetBreakpoints();
    EXPECT_EQ(breakpoints.Count(), 0);
    EXPECT_EQ(target.removeAll, 1);
}

// An exception differs from a refusal: a set that throws stays listed and counted, though not
// coloured. The next toggle therefore sends a clear, mode 4, and when that throws too the entry
// still remains.
TEST_F(BreakpointsTest, FailedRequestsLeaveTheBreakpointListed) {
    CompileA();
    target.failing = true;
    EXPECT_THROW(ToggleAt(editorA, 7, 0), xTCErr);
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_EQ(breakpoints.Count(), 1);
    EXPECT_TRUE(events.empty()) << "not coloured";
    EXPECT_THROW(ToggleAt(editorA, 7, 0), xTCErr);
    EXPECT_EQ(target.requests.back().mode, 4);
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_EQ(breakpoints.Count(), 1);
}

// A mark is skipped only when file, line and column all match the shown execution point. The same
// position in m.c and the next column in a.c are coloured as usual.
TEST_F(BreakpointsTest, TheExecutionPointKeepsItsColour) {
    mainWindow.executionPoint = {true, MVString("a.c"), 7, 2};
    breakpoints.MarkBreakpoint(7, 2, true, MVString("a.c"));
    breakpoints.MarkBreakpoint(7, 2, true, MVString("m.c"));
    breakpoints.MarkBreakpoint(7, 3, true, MVString("a.c"));
    breakpoints.MarkBreakpoint(1, 1, true, MVString("none.c"));  // no editor
    EXPECT_EQ(events, (EditorEvents{"m.c colour 7:2", "a.c colour 7:3"}));
}

// ---- stops at the exit routine ----

TEST_F(BreakpointsTest, StopCheck) {
    TargetRegisterSet registers;
    // One byte past the exit routine at 0x0123 is an ordinary stop: true, with no report and no
    // restart.
    registers.PC = MakeAddr24(0x05, 0x0124);
    EXPECT_TRUE(breakpoints.CheckStopAddress(registers));
    EXPECT_EQ(runControl.starts, 0);

    registers.PC = MakeAddr24(0x05, 0x0123);  // the exit routine: only the logical part counts
    registers.HL = 0x0000;
    runControl.starting = true;
    EXPECT_FALSE(breakpoints.CheckStopAddress(registers)) << "the starting caller reports";
    EXPECT_TRUE(boxes.shown.empty());

    runControl.starting = false;
    EXPECT_TRUE(breakpoints.CheckStopAddress(registers));
    EXPECT_EQ(runControl.starts, 1);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Unknown run-time error code 0."}));

    // An exception from the restart does not escape; it turns into false. The count reaches 2
    // because the start was attempted.
    runControl.startFails = true;
    EXPECT_FALSE(breakpoints.CheckStopAddress(registers));
    EXPECT_EQ(runControl.starts, 2);
}

// Maps each code to its message number, where 0 stands for no message. Codes just outside the
// range, 227 and 254, are included, and texts are fetched only for codes that have one.
TEST_F(BreakpointsTest, EachRunTimeErrorCodeHasItsText) {
    const std::map<int, int> expected{{228, 788}, {229, 2093}, {230, 789}, {235, 804}, {244, 803},
                                      {245, 816}, {249, 820}, {250, 822}, {251, 823}, {253, 825},
                                      {227, 0},   {254, 0},   {0, 0}};
    for (const auto& [code, message] : expected) {
        EXPECT_EQ(RunTimeErrorMessage(static_cast<uint8_t>(code)), message) << code;
        if (message) {
            const MessageId text = RunTimeErrorMessage(static_cast<uint8_t>(code));
            EXPECT_EQ(std::string(GetResourceString(text)), "Run-time error code " + std::to_string(code));
        }
    }
    // The code is the low byte of HL, 0xFE = 254. A code without a text is reported by number
    // alone, without the address.
    breakpoints.ReportRunTimeError(0x00FE, 0x4000);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Unknown run-time error code 254."}));
}

TEST_F(BreakpointsTest, ARunTimeErrorIsReportedAtTheStatementOfItsFunction) {
    program.starts = {0x4000, 0x4100};
    table.LineTableBeginSource("src/a.c", 8, 1, 0x4010);
    table.LineTableAddStatement("src/a.c", 9, 1, 0x4105);
    table.LineTableEndSource(9, 5, 0x4108);
    table.LineTableSnapshot();

    breakpoints.ReportRunTimeError(0x05E4, 0x4013);
    breakpoints.ReportRunTimeError(0x05E4, 0x4102);  // its function starts at 0x4100: no statement there
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Run-time error code 228 in a.c, line 8.",
                                                 "Run-time error code 228 at address 00:4102."}));
}

TEST_F(BreakpointsTest, AStatementAtTheStartOfTheFunctionIsNotTaken) {
    program.starts = {0x4000, 0x4100};
    table.LineTableBeginSource("a.c", 8, 1, 0x4100);
    table.LineTableAddStatement("a.c", 9, 1, 0x4108);
    table.LineTableSnapshot();
    // The byte below the statement lies in the function before.
    breakpoints.ReportRunTimeError(0x05E5, 0x4102);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Run-time error code 229 at address 00:4102."}));
}

TEST_F(BreakpointsTest, AnErrorWithoutFunctionsOrStatementsShowsItsAddress) {
    // HL 0x05E5 carries both parts: the low byte 0xE5 = 229 is the code, the high byte 05 the
    // page. Below 0xE000 the page is shown as 00.
    breakpoints.ReportRunTimeError(0x05E5, 0xE123);  // from 0xE000 up the page comes from H
    breakpoints.ReportRunTimeError(0x05E5, 0xD123);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Run-time error code 229 at address 05:E123.",
                                                 "Run-time error code 229 at address 00:D123."}));
}

TEST_F(BreakpointsTest, FunctionIndexByPhysicalAddress) {
    EXPECT_EQ(breakpoints.FunctionIndexOf(0x4000), -1);
    // The xmem function comes last because its physical address is the highest, so the root
    // address 0xD000 still falls to index 1. 0x3FFF lies before the first start, fits no interval
    // and gets the last index, 2.
    program.starts = {0x4000, 0x4100, MakeAddr24(0x05, 0xE000)};
    struct Case {
        ADDR24 address;
        int index;
    };
    for (const Case& c : {Case{0x4000, 0}, Case{0x40FF, 0}, Case{0x4100, 1}, Case{0xD000, 1},
                          Case{MakeAddr24(0x05, 0xE000), 2}, Case{0x3FFF, 2}})
        EXPECT_EQ(breakpoints.FunctionIndexOf(c.address), c.index) << std::hex << c.address;
}

}  // namespace
