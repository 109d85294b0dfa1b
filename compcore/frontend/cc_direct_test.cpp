/*
 * Checks the directive dispatch line by line: source lines go in, and the tests compare what state
 * changed, which modules were called and what text is left for the parser. Scan state, reader,
 * sources and diagnostics come from the FrontEnd fixture; macros, parser, target and driver are
 * fakes. The fakes write into one shared event list, so an expected list also fixes the order of
 * calls across modules. Run feeds the lines, reads the first active one and dispatches until a
 * line is no directive of the table. State and events carry over from one Run to the next within a
 * test, which is why some tests clear the list in between.
 */
#include "cc_direct.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "front_end_fixture.h"
#include "hex_text.h"
#include "resources.h"
#include "xerr.h"

namespace {

using Lines = std::vector<std::string>;
using Events = std::vector<std::string>;

// Expansion without macros: the text from the cursor on (the whole line when
// the cursor stands at its start), leading blanks dropped.
class FakeMacros : public DirectiveMacros {
public:
    FakeMacros(ScanState& scan, Events& events) : scan_(scan), events_(events) {}
    // With the cursor after a keyword only the operand is expanded: "#corg 5 0x2000" is recorded
    // as "expand 5 0x2000". At the end of the lines the text is empty, which gives the bare
    // "expand " that closes many expected lists.
    void ExpandLine() override {
        const char* from = scan_.ScanCursor;
        if (from > scan_.LineStart)
            while (*from == ' ') ++from;
        // The text is copied into a member because the scan cursor points into it after the call
        // returns; the next expansion overwrites it.
        expanded_ = from;
        events_.push_back("expand " + expanded_);
        scan_.SetScanLine(expanded_.data());
    }
    // The cursor still stands before the blank after the keyword, so "define" and " A 1" join to
    // "define A 1". Moving to the end of the line leaves nothing of it as program text.
    void ParseDefine() override {
        events_.push_back(std::string("define") + scan_.ScanCursor);
        scan_.ScanCursor += std::strlen(scan_.ScanCursor);
    }
    void Undefine() override {
        // A reference, so that skipping the blanks and the name moves the scan cursor itself. It
        // must end right after the name, as the DirectiveMacros interface promises.
        char*& cursor = scan_.ScanCursor;
        while (*cursor == ' ') ++cursor;
        // The cast in the loop below is needed because isalnum is undefined for negative char
        // values.
        std::string name;
        while (std::isalnum(static_cast<unsigned char>(*cursor)) || *cursor == '_') name.push_back(*cursor++);
        events_.push_back("undef " + name);
    }

private:
    ScanState& scan_;
    Events& events_;
    std::string expanded_;
};

// Stands in for the parser: setters keep their value in public fields, handlers record an event.
// The handlers leave the scan cursor where it is, so going on to the next line is left to the
// dispatch.
class FakeParser : public DirectiveParser {
public:
    FakeParser(ScanState& scan, Events& events) : scan_(scan), events_(events) {}
    CodeAttributeBytes& CodeAttributes() override { return attributes; }
    void SetNoIxWord(int16_t value) override { noIx = value; }
    void SetFunctionCounter(int16_t value) override { functionCounter = value; }
    // Reads one number instead of an expression. Base 0 lets strtol take decimal, octal and 0x
    // forms; the cursor ends just after the digits, and a text without a number gives 0 and does
    // not move it.
    int32_t EvaluateConstantExpression() override {
        // Kept because the mode is set only while the operand is read; after the directive it can
        // no longer be seen in the scan state.
        exprModeWhileEvaluating = scan_.DirectiveExprMode;
        char* end = nullptr;
        long value = std::strtol(scan_.ScanCursor, &end, 0);
        scan_.ScanCursor = end;
        return static_cast<int32_t>(value);
    }
    void HandleKillDirective() override { events_.push_back("kill"); }
    void HandleFuncchainDirective() override { events_.push_back("funcchain"); }
    void HandleMakechainDirective() override { events_.push_back("makechain"); }
    // The recorded text keeps its own leading blank, hence the two blanks in the expected "use
    // \"x.lib\"".
    void HandleUseDirective() override { events_.push_back(std::string("use ") + scan_.ScanCursor); }
    void HandleMessageDirective(int kind) override {
        events_.push_back("message " + std::to_string(kind) + " " + scan_.ScanCursor);
    }
    void HandleMemmapDirective() override { events_.push_back(std::string("memmap ") + scan_.ScanCursor); }
    void HandleClassDirective() override { events_.push_back(std::string("class ") + scan_.ScanCursor); }
    // Counts every request, refused ones too. A refused "on" is passed to the base class as "off",
    // so it clears the debug bit rather than leaving it as it was.
    void SelectDebugMode(DeclarationAttributes& record, bool on) override {
        ++debugCalls;
        DirectiveParser::SelectDebugMode(record, on && !refuseDebug);
    }

    CodeAttributeBytes attributes;
    bool refuseDebug = false;
    int debugCalls = 0;
    // -1 is neither of the values #useix and #nouseix set (0 and 1), so an untouched field can be
    // told from a set one.
    int16_t noIx = -1;
    int16_t functionCounter = -1;
    int16_t exprModeWhileEvaluating = 0;

private:
    ScanState& scan_;
    Events& events_;
};

// Caches whose addresses the test sets; every action is recorded.
class FakeTarget : public DirectiveTarget {
public:
    explicit FakeTarget(Events& events) : events_(events) {}
    void SelectTargetCpu(int z180) override {
        tarvex = z180 == 0;
        events_.push_back(z180 ? "cpu z180" : "cpu tarvex");
    }
    bool TargetIsTarvex() override { return tarvex; }
    void EndProgramCode() override { events_.push_back("end program code"); }
    void BeginBiosCode() override { events_.push_back("begin bios code"); }
    bool BiosCodeMode() override { return biosCodeMode; }
    void FlushCache(CacheSlot slot) override { events_.push_back("flush " + Name(slot)); }
    uint32_t CacheAddress(CacheSlot slot) override { return address[Index(slot)]; }
    // Moves the xmem code address to the end of the reserved bytes, as the interface asks, so a
    // test can read the new position from the address array.
    void ReserveXmemBytes(uint32_t start, uint32_t end) override {
        address[Index(CacheSlot::XmemCode)] = end;
        events_.push_back("reserve xmem " + hex_text::Number(start) + " " + hex_text::Number(end));
    }
    bool CacheOnPlaceholderRegion(CacheSlot slot) override { return placeholder[Index(slot)]; }
    bool CacheAtRegionStart(CacheSlot slot) override { return atStart[Index(slot)]; }
    void SwitchDebugXmemCache(bool debug) override { events_.push_back(debug ? "xmem debug" : "xmem nodebug"); }
    void ParseOriginDirective(int kind, CacheSlot slot) override {
        events_.push_back("origin " + std::to_string(kind) + " " + Name(slot));
        // After its first origin directive the xmem code cache has a real region. Without this a
        // second #xcodorg would look like the first again.
        if (slot == CacheSlot::XmemCode) placeholder[Index(slot)] = false;
    }
    uint32_t ParseSegmentAddress() override { return segmentAddress; }
    void SelectCodeCache(uint32_t value) override { events_.push_back("select code " + hex_text::Number(value)); }
    void SetVariableOrigin(uint32_t value) override { events_.push_back("variables " + hex_text::Number(value)); }
    // The fixed address 0x1234 lets a test see that this very fixup was stored by the dispatch.
    JumpFixup EmitJump(uint32_t target, uint8_t opcode, bool keepAf) override {
        events_.push_back("jump " + hex_text::Number(target) + " " + hex_text::Number(opcode) + (keepAf ? " af" : ""));
        return {opcode, 0x1234};
    }
    uint16_t XmemWindowStart() override { return 0xE000; }
    uint32_t Addr24Add(uint32_t value, int32_t offset) override { return value + static_cast<uint32_t>(offset); }
    // Each page counts 0x1000 bytes and the logical address is added: 0x3E100 is page 3 with
    // 0xE100, so 0x3000 + 0xE100 = 0x11100.
    uint32_t Addr24ToPhysical(uint32_t value) override { return (value >> 16) * 0x1000 + (value & 0xFFFF); }
    void SetRootCodeEnd(uint16_t end) override { events_.push_back("root code end " + hex_text::Number(end)); }
    void SetBiosCodeEnd(uint32_t physical) override {
        events_.push_back("bios code end " + hex_text::Number(physical));
    }

    static std::size_t Index(CacheSlot slot) { return static_cast<std::size_t>(slot); }
    static std::string Name(CacheSlot slot) {
        // In the order of the CacheSlot values, as are the three arrays below; a new slot has to
        // be added to all of them.
        static const char* names[] = {"root", "xmem", "watch", "constants", "rootvar", "watchvar"};
        return names[Index(slot)];
    }
    bool tarvex = true;
    bool biosCodeMode = false;
    uint32_t segmentAddress = 0;
    uint32_t address[6] = {};
    bool placeholder[6] = {};
    // Each cache starts out as if nothing had been written to it; a test clears the entry of a
    // cache that should hold code.
    bool atStart[6] = {true, true, true, true, true, true};

private:
    Events& events_;
};

class FakeDriver : public DirectiveDriver {
public:
    explicit FakeDriver(Events& events) : events_(events) {}
    bool CompilingBios() override { return compilingBios; }
    bool TargetlessBuildActive() override { return targetless; }
    bool CompileBiosFirst() override { return compileBiosFirst; }
    bool IncludeBiosActive() override { return includeBios; }
    uint8_t OutputFileFlags() override { return outputFlags; }
    void SetRamsSetting(uint16_t page) override { events_.push_back("rams " + std::to_string(page)); }
    void SetRootVariableStart(uint32_t address) override {
        events_.push_back("root variable start " + hex_text::Number(address));
    }
    void ResetProgramSymbols() override { events_.push_back("reset program symbols"); }
    void ClearBiosMarkerFlag() override { events_.push_back("clear bios marker"); }
    void SetBiosLoaded(bool loaded) override { events_.push_back(loaded ? "bios loaded" : "bios not loaded"); }
    void SetBiosReloadNeeded(bool needed) override { events_.push_back(needed ? "reload bios" : "bios current"); }
    std::vector<std::string>& BiosLibraryList() override { return biosLibraries; }
    std::vector<std::string> biosLibraries;

    bool compilingBios = false;
    bool targetless = false;
    bool compileBiosFirst = false;
    bool includeBios = false;
    uint8_t outputFlags = 0;

private:
    Events& events_;
};

class DirectiveTest : public ::testing::Test {
protected:
    // Reads the first active line of the lines and dispatches; answers the
    // text left at the scan cursor for the parser.
    std::string Run(const Lines& lines) {
        // The lines must be in place and selected before the read, and the read must come before
        // the dispatch, which works on the line already at LineStart.
        fe.sources.MemoryLines = lines;
        fe.sources.SelectMemoryLines();
        fe.layer.ReadActiveLine();
        dispatch.ProcessDirectives();
        // The cursor may be null, and a std::string must not be built from a null pointer.
        return fe.scan.ScanCursor ? fe.scan.ScanCursor : "";
    }

    // The listed diagnostics' texts without the file name.
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (const sError* e = fe.diagnostics.list.head.get(); e; e = e->next.get()) {
            std::string text = e->message;
            // Only the part up to the first ": " is dropped; a later one stays in the text.
            std::size_t colon = text.find(": ");
            out.push_back(colon == std::string::npos ? text : text.substr(colon + 2));
        }
        return out;
    }

    // The expected listing of a numbered message.
    static std::string Listed(const char* kind, MessageId number) { return std::string(kind) + " " + GetResourceString(number); }

    // Members are built in this order, and the fakes and the dispatch bind references into fe and
    // events, so those two have to stay first and the dispatch last.
    FrontEnd fe;
    Events events;
    FakeMacros macros{fe.scan, events};
    FakeParser parser{fe.scan, events};
    FakeTarget target{events};
    FakeDriver driver{events};
    DirectiveDispatch dispatch{{.scan = fe.scan, .reporter = fe.reporter, .diagnostics = fe.diagnostics,
                                .reader = fe.reader, .sources = fe.sources, .macros = macros, .parser = parser,
                                .target = target, .driver = driver}};
};

// "#use" is the beginning of "#useix", so this holds only if keywords match as whole words.
TEST_F(DirectiveTest, UseixIsNotUse) {
    EXPECT_EQ(Run({"#useix", "x"}), "x");
    EXPECT_EQ(parser.attributes.second, kCodeUseIx);
    EXPECT_EQ(parser.noIx, 0);
    EXPECT_TRUE(Messages().empty());  // #use would have named an unknown library

    Run({"#nouseix"});
    EXPECT_EQ(parser.attributes.second, 0);
    EXPECT_EQ(parser.noIx, 1);
}

TEST_F(DirectiveTest, KillallSetsItsFlagWithoutKill) {
    Run({"#KILLALL"});
    EXPECT_EQ(dispatch.KillAllBiosSymbols, 1);
    // No "kill" event: "#KILL" must not match the start of "#KILLALL". What remains is the
    // expansion of the empty text after the last line.
    EXPECT_EQ(events, (Events{"expand "}));
    Run({"#NOKILLALL"});
    EXPECT_EQ(dispatch.KillAllBiosSymbols, 0);
    events.clear();
    Run({"#KILL a, b"});
    EXPECT_EQ(events, (Events{"kill", "expand "}));
}

// Directive lines that are no directive of the table reach the parser
// expanded: a blank after '#', another case, a longer word, the parser's own.
TEST_F(DirectiveTest, OtherLinesAreExpandedForTheParser) {
    for (const char* line : {"# define X 1", "#Define X 1", "#defineX 1", "#asm", "#KILLALLX", "int x;"}) {
        events.clear();
        EXPECT_EQ(Run({line}), line);
        EXPECT_EQ(events, (Events{std::string("expand ") + line})) << line;
    }
}

TEST_F(DirectiveTest, UndefRemovesTheNameAndLeavesTheTailAsProgramText) {
    // The rest of an #undef line is program text, so the dispatch stops there: " tail" comes back
    // without an expand event and "next" is not reached.
    EXPECT_EQ(Run({"#undef X tail", "next"}), " tail");
    EXPECT_EQ(events, (Events{"undef X"}));
}

TEST_F(DirectiveTest, DirectivesFollowEachOtherUntilProgramText) {
    EXPECT_EQ(Run({"#define A 1", "#step", "#define B(x) x", "int y;"}), "int y;");
    // #step leaves no event since it only sets a bit in the attribute record, which is checked
    // separately.
    EXPECT_EQ(events, (Events{"define A 1", "define B(x) x", "expand int y;"}));
    EXPECT_EQ(parser.attributes.first, kCodeStep);
}

TEST_F(DirectiveTest, StepIgnoresTheRestOfItsLine) {
    EXPECT_EQ(Run({"#step and more words", "x"}), "x");
    EXPECT_EQ(parser.attributes.first, kCodeStep);
    Run({"#nostep"});
    EXPECT_EQ(parser.attributes.first, 0);
}

TEST_F(DirectiveTest, LinenumAndFunctnumSetTheirCounters) {
    Run({"#linenum 100"});
    // When Run returns the counter is one past the operand: 100 gives 101.
    EXPECT_EQ(fe.sources.SourceLineCounter, 101);
    // The expression mode is 1 while the operand is evaluated and back at 0 afterwards.
    EXPECT_EQ(parser.exprModeWhileEvaluating, 1);
    EXPECT_EQ(fe.scan.DirectiveExprMode, 0);
    Run({"#functnum 5"});
    // The function counter gets one less than the operand: 5 gives 4.
    EXPECT_EQ(parser.functionCounter, 4);
}

TEST_F(DirectiveTest, IncludeIsRefused) {
    EXPECT_EQ(Run({"#include <stdio.h>", "x"}), "x");
    EXPECT_EQ(Messages(), (Lines{Listed("error", kMsgIncludeNotSupported)}));
}

// "#use" and the message directives are the parser's: each row hands the
// rest of its line to the parser's handler, which expands it.
TEST_F(DirectiveTest, UseAndMessageRowsHandTheRestOfTheLineToTheParser) {
    Run({"#use \"x.lib\"", "#error \"stop\"", "#warns a", "#warnt b", "#fatal \"end\"", "x"});
    // The numbers are the MessageDirectiveKind values. The fake handlers do not consume their
    // text, yet each following line is dispatched, so the rest of the line is skipped without
    // their help.
    EXPECT_EQ(events, (Events{"use  \"x.lib\"", "message 0  \"stop\"", "message 1  a", "message 2  b",
                              "message 3  \"end\"", "expand x"}));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(DirectiveTest, PragmaWords) {
    target.tarvex = true;
    Run({"#pragma Zilog180 DATAWAITSUSED on"});
    EXPECT_FALSE(target.tarvex);
    EXPECT_EQ(dispatch.DataWaitsUsed, 1);
    Run({"#pragma DATAWAITSUSED off Tarvex"});
    EXPECT_TRUE(target.tarvex);
    EXPECT_EQ(dispatch.DataWaitsUsed, 0);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(DirectiveTest, UnknownPragmaWordsGiveOneWarningShowingTheRest) {
    Run({"#pragma Tarvex foo 10% bar", "x"});
    // Words before the unknown one still count, and everything from it on goes into a single
    // warning. The '%' has to come out unchanged, so the echoed text must not act as a format
    // string.
    EXPECT_EQ(Messages(), (Lines{"warning unrecognized token 'foo 10% bar' ignored"}));
    EXPECT_TRUE(target.tarvex);
}

TEST_F(DirectiveTest, DatawaitsusedWithoutOnOrOff) {
    Run({"#pragma DATAWAITSUSED Zilog180"});
    EXPECT_EQ(Messages(), (Lines{Listed("warning", kMsgDataWaitsOnOff)}));
    EXPECT_FALSE(target.tarvex);  // the word after it is still a pragma word
}

TEST_F(DirectiveTest, CompileProgramOutsideTheBiosDoesNothing) {
    Run({"#pragma CompileProgram"});
    EXPECT_EQ(events, (Events{"expand CompileProgram", "expand "}));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(DirectiveTest, CompileBiosSwitchesToTheBiosCaches) {
    Run({"#pragma CompileBIOS"});
    // Program code has to be closed before BIOS code begins.
    EXPECT_EQ(events, (Events{"expand CompileBIOS", "end program code", "begin bios code", "expand "}));
}

TEST_F(DirectiveTest, CompileProgramEndsTheBios) {
    driver.compilingBios = true;
    dispatch.KillAllBiosSymbols = 1;
    target.address[0] = 0x2400;   // root code
    target.address[1] = 0x3E100;  // xmem code, page 3
    // The xmem cache has moved on from its region start, and the BIOS end is taken from its
    // address: 0x3E100 becomes physical 0x11100.
    target.atStart[1] = false;
    Run({"#pragma CompileProgram"});
    // The jump comes before the flushes, so it leaves with the root code. Its target is 0 for now;
    // the top level patches it through BiosEndJump. The BIOS is marked loaded only after all five
    // flushes.
    EXPECT_EQ(events, (Events{"expand CompileProgram", "jump 0 C3", "flush root", "flush xmem", "flush watch",
                              "flush rootvar", "flush constants", "clear bios marker", "bios loaded",
                              "bios current", "bios code end 11100", "root code end 2400", "expand "}));
    EXPECT_EQ(dispatch.BiosEndJump.opcode, kOpcodeJp);
    EXPECT_EQ(dispatch.BiosEndJump.address, 0x1234u);
    // The flag belongs to the BIOS just ended and must not turn off symbol lookups in the program.
    EXPECT_EQ(dispatch.KillAllBiosSymbols, 0);
}

TEST_F(DirectiveTest, CompileProgramAfterErrorsLeavesTheBiosUnloaded) {
    driver.compilingBios = true;
    dispatch.KillAllBiosSymbols = 1;
    fe.diagnostics.CompileErrorCount = 1;
    Run({"#pragma CompileProgram"});
    // With an error counted the jump and the flushes still happen, but none of the steps that
    // declare the BIOS loaded or record its end, and the flag stays set.
    EXPECT_EQ(events, (Events{"expand CompileProgram", "jump 0 C3", "flush root", "flush xmem", "flush watch",
                              "flush rootvar", "flush constants", "expand "}));
    EXPECT_EQ(dispatch.KillAllBiosSymbols, 1);
}

TEST_F(DirectiveTest, CompileProgramWithoutABoard) {
    driver.compilingBios = true;
    driver.targetless = true;
    driver.compileBiosFirst = true;
    Run({"#pragma CompileProgram"});
    // Index 7 follows the expansion, the jump and the five flushes seen in
    // CompileProgramEndsTheBios; there "clear bios marker" stands in this place.
    EXPECT_EQ(events[7], "reset program symbols");
    EXPECT_EQ(events[8], "bios loaded");
}

TEST_F(DirectiveTest, OriginDirectivesOnTheZ180GoToTheParser) {
    target.tarvex = false;
    EXPECT_EQ(Run({"#rcodorg rootcode 0x0 0x6000 0x2000"}), "#rcodorg rootcode 0x0 0x6000 0x2000");
    // No flush and no origin event: the row applies to the Tarvex only, so the line is passed on
    // whole.
    EXPECT_EQ(events, (Events{"expand #rcodorg rootcode 0x0 0x6000 0x2000"}));
}

TEST_F(DirectiveTest, OriginDirectivesOnTheTarvex) {
    target.address[4] = 0xDFFF;  // root variables
    target.address[0] = 0x3456;
    Run({"#rcodorg a", "#wcodorg b", "#rconorg c", "#rvarorg d", "#wvarorg e"});
    // Each cache is flushed before its origin is parsed, while it still belongs to the old region.
    // The two variable directives share kind 4 and differ in the slot. Root code also updates the
    // root code end, and root variables report their address to both target and driver.
    EXPECT_EQ(events, (Events{"flush root", "origin 1 root", "root code end 3456", "flush watch", "origin 3 watch",
                              "flush constants", "origin 7 constants", "flush rootvar", "origin 4 rootvar",
                              "variables DFFF", "root variable start DFFF", "flush watchvar", "origin 4 watchvar",
                              "expand "}));
}

TEST_F(DirectiveTest, FirstXcodorgOfAPointerCheckingBiosReservesTheStartupTable) {
    // The table is reserved here with all of these in place: BIOS code mode, the BIOS included,
    // pointer checks on, and the xmem cache still on its placeholder region.
    target.biosCodeMode = true;
    driver.includeBios = true;
    parser.attributes.first = kCodePointerCheck;
    target.placeholder[1] = true;
    target.address[1] = 0x1E010;
    Run({"#xcodorg xmem 0x1 0xE000 0x1000"});
    // The address is rounded up to a 256-byte boundary, 0x1E010 to 0x1E100; the table takes 0x100
    // bytes, so code goes on at 0x1E200.
    EXPECT_EQ(dispatch.StartupTableAddress, 0x1E100u);
    EXPECT_EQ(target.address[1], 0x1E200u);

    events.clear();
    Run({"#xcodorg more 0x2 0xE000 0x1000"});  // no longer on the placeholder
    EXPECT_EQ(events, (Events{"flush xmem", "origin 2 xmem", "expand "}));
}

TEST_F(DirectiveTest, CorgAndDorgWarnAndAreObeyed) {
    // The fake returns this address whatever the line says, which is why #dorg 0xDE00 is recorded
    // as 52000 too. Its page, 0x52000 >> 16, is the 5 handed to the RAM setting.
    target.segmentAddress = 0x52000;
    Run({"#corg 5 0x2000", "#dorg 0xDE00"});
    EXPECT_EQ(events, (Events{"expand 5 0x2000", "select code 52000", "rams 5", "expand 0xDE00",
                              "variables 52000", "expand "}));
    EXPECT_EQ(Messages(), (Lines{Listed("warning", kMsgCorgObsolete), Listed("warning", kMsgDorgObsolete)}));

    events.clear();
    driver.outputFlags = 0x01;  // ROM layout: the page is not a RAM page
    Run({"#corg 5 0x2000"});
    EXPECT_EQ(events, (Events{"expand 5 0x2000", "select code 52000", "expand "}));
}

TEST_F(DirectiveTest, DebugIsTheParsersChoice) {
    Run({"#debug"});
    EXPECT_EQ(parser.attributes.first, kCodeDebug);
    Run({"#nodebug"});
    EXPECT_EQ(parser.attributes.first, 0);
    parser.refuseDebug = true;
    Run({"#debug"});
    EXPECT_EQ(parser.attributes.first, 0);
    // The refused request reached the parser as well: the dispatch leaves the decision to it.
    EXPECT_EQ(parser.debugCalls, 3);
}

TEST_F(DirectiveTest, ParserDirectivesGetTheirLine) {
    Run({"#funcchain _GLOBAL_INIT f", "#makechain c", "#memmap xmem", "#class auto"});
    // The operands of #memmap and #class are expanded before their handlers run; #funcchain and
    // #makechain are handed over without an expansion.
    EXPECT_EQ(events, (Events{"funcchain", "makechain", "expand xmem", "memmap xmem", "expand auto", "class auto",
                              "expand "}));
}

TEST_F(DirectiveTest, ReadDirectiveValue) {
    Run({"x"});
    // Arrays rather than literals, because SetScanLine takes a writable char pointer.
    char text[] = " 0x1234 rest";
    fe.scan.SetScanLine(text);
    EXPECT_EQ(dispatch.ReadDirectiveValue(1), 0x1234);
    // The cursor stops right after the number, so the caller can read on from there.
    EXPECT_STREQ(fe.scan.ScanCursor, " rest");

    char name[] = " size";
    fe.scan.SetScanLine(name);
    EXPECT_EQ(dispatch.ReadDirectiveValue(2), 0);
    EXPECT_EQ(fe.diagnostics.list.head->kind, kDiagnosticTrivialWarning);
    // The cursor is put back before each call, so that every severity meets the same name.
    fe.scan.SetScanLine(name);
    EXPECT_EQ(dispatch.ReadDirectiveValue(1), 0);
    fe.scan.SetScanLine(name);
    // Severity 0 does not return: the message is listed first, then the exception ends the
    // compilation. In the list below it appears as a plain error, like severity 1.
    EXPECT_THROW(dispatch.ReadDirectiveValue(0), xCCErrOvflo);
    EXPECT_EQ(Messages(), (Lines{Listed("warning", kMsgConstantExpected),
                                 Listed("error", kMsgConstantExpected),
                                 Listed("error", kMsgConstantExpected)}));
}

}  // namespace
