// Function calls over the real code generation: the reversed argument text,
// the argument list with and without code, the prototype checks, calls by
// name and through pointers, and the removal of the arguments.
#include "cc_call.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cc_expr.h"
#include "expr_fixture.h"
#include "expression_compiler_probe.h"

namespace {

// The 16-bit constants loaded into HL ("21 lo hi") in the code, in order.
std::vector<int> HlConstants(const std::vector<uint8_t>& code) {
    std::vector<int> values;
    // A match is stepped over whole, two bytes here and one by the loop, so an operand byte is not
    // taken for the next load. The bytes 21 02 00 give the value 2.
    for (std::size_t i = 0; i + 2 < code.size(); ++i)
        if (code[i] == 0x21) {
            values.push_back(code[i + 1] | code[i + 2] << 8);
            i += 2;
        }
    return values;
}

// Searching backwards from position 0 can match only at the start of a line, so this is a prefix
// test: "push" counts "push hl" and "push de" alike.
int CountLines(const std::vector<std::string>& lines, const std::string& prefix) {
    int count = 0;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0) ++count;
    return count;
}

// Returns the first diagnostic in list order whose text holds the number followed by a colon, or
// null. The rig's list owns the entry, so the pointer is good only while the rig lives.
const sError* FindDiagnostic(ExprRig& r, int number) {
    const std::string tag = std::to_string(number) + ":";
    for (const sError* e = r.w.diagnostics.list.head.get(); e; e = e->next.get())
        if (e->message.find(tag) != std::string::npos) return e;
    return nullptr;
}

// The fixed addresses let a test recognise each operand in the emitted bytes: 2A 02 80 loads b
// from 0x8002, and CD 00 51 calls g at 0x5100.
struct CallRig : ExprRig {
    explicit CallRig(int cpu = kCpuTarvex) : ExprRig(cpu) {
        Global("f", kTypeInt, kLevelFunction, 0x5000);
        Global("g", kTypeInt, kLevelFunction, 0x5100);
        Global("a", kTypeInt, 0, 0x8000);
        Global("b", kTypeInt, 0, 0x8002);
        Global("c", kTypeInt, 0, 0x8004);
        Global("d", kTypeInt, 0, 0x8006);
    }
};

// ---- the reversed argument text ----

TEST(CallArguments, ArePushedLastFirstAndNestedCallsKeepTheOuterCount) {
    CallRig r;
    r.prototypeChecks = true;
    // With the outer count disturbed, the third parameter's check would
    // meet the first argument.
    r.prototypes["f"] = {{2, kTypeInt, 0}, {2, kTypeInt, 0}, {2, kTypeInt, kLevelPointer}, {kParameterListEnd, 0, 0}};
    r.Global("q", kTypeInt, kLevelPointer, 0x800A);
    // The reversed text puts q first, then g(b, c), then a, so the parameters are met in the order
    // 3, 2, 1. The inner call reverses a list of its own in the middle of this and must give the
    // outer count of 3 back.
    object v = r.Compile("f(a, g(b, c), q)");
    EXPECT_EQ(v.type, kTypeInt);
    EXPECT_EQ(v.location, kLocPrimary);
    EXPECT_EQ(r.w.CodeHex(),
              "2A 0A 80 E5 "  // q
              "2A 04 80 E5 2A 02 80 E5 CD 00 51 27 04 E5 "  // c, b, call g, remove 4, its value
              "2A 00 80 E5 CD 00 50 27 06");  // a, call f, remove 6
    EXPECT_TRUE(r.w.Messages().empty());
    // Every pushed byte has been taken off again: 4 by the inner call and 6 by the outer one.
    EXPECT_EQ(r.w.state.RunningStackOffset, 0);
    EXPECT_EQ(r.calls.ArgumentCount, 0);
    EXPECT_EQ(r.calls.ReversalDepth, 0);
}

TEST(CallArguments, LiteralsNeitherSplitNorEndTheList) {
    CallRig r;
    // After C++ unescaping the four arguments are "a,b", ')', '\'' and "x\"y,". They hold commas,
    // a closing parenthesis and escaped quotes, which the reversal has to copy as plain
    // characters.
    r.Load({"f(\"a,b\", ')', '\\'', \"x\\\"y,\") + 1"});
    object v{};
    r.compiler.CompileExpression(v, 1);
    EXPECT_TRUE(r.w.Messages().empty());
    const std::vector<int> constants = HlConstants(r.w.Code());
    // Constants 0 and 3 belong to the two strings; only the character constants between them have
    // values known here.
    ASSERT_GE(constants.size(), 4u);
    EXPECT_EQ(constants[1], '\'');  // the string "x\"y," is pushed first, then '\''
    EXPECT_EQ(constants[2], ')');
    // Four pushes for four arguments show that no comma inside a string split one of them.
    EXPECT_EQ(CountLines(r.w.lines, "push"), 4);
    EXPECT_EQ(r.feed.Rest(), "");
    // An empty block stack means that the closing parenthesis of the list was matched with its
    // opening one, although the cursor jumped past the list.
    EXPECT_TRUE(r.w.frontEnd.blocks.blockStack.empty());
}

TEST(CallArguments, AListOverTwoLinesIsReadOnAndEndsWhereItEnds) {
    CallRig r;
    r.Load({"f(a,", "  b) + c"});
    object v{};
    r.compiler.CompileExpression(v, 1);
    EXPECT_TRUE(r.w.Messages().empty());
    // Only the start of the code is compared, because the addition of c follows the call. The
    // argument from the second line, b, is pushed before a.
    EXPECT_EQ(r.w.CodeHex().rfind("2A 02 80 E5 2A 00 80 E5 CD 00 50", 0), 0u) << r.w.CodeHex();
    EXPECT_EQ(r.feed.Rest(), "");
    EXPECT_TRUE(r.w.frontEnd.blocks.blockStack.empty());
}

// The list is compiled directly through the probe, without a reversal before it, so the test sets
// up by hand what a reversal of "()" leaves: a count of 0 and the cursor in front of the closing
// parenthesis.
TEST(CallArguments, AnEmptyListGivesAVoidLastArgument) {
    CallRig r;
    r.Load({" )"});
    object f = MakeObject::FromTypeAndLocation(kTypeInt, kLevelFunction, kLocStatic, false);
    // Starting from a short constant proves that the void type on the stack is written by the call
    // and is not left over from the setup.
    object last = MakeObject::FromShort(7);
    r.calls.ArgumentCount = 0;
    EXPECT_EQ(ExpressionCompilerProbe::Calls(r.compiler).CompileArgumentList(f, 0, last, true), 0);
    EXPECT_EQ(last.type, kTypeVoid);
    EXPECT_EQ(last.location, kLocStack);
    EXPECT_EQ(r.feed.Rest(), "");
    EXPECT_EQ(r.w.CodeHex(), "");
}

// Joins the argument with ", " in front of all but the first: a count of 3 with "a" gives "f(a, a,
// a)".
std::string ArgumentList(int count, const char* argument) {
    std::string text = "f(";
    for (int i = 0; i < count; ++i) text += std::string(i ? ", " : "") + argument;
    return text + ")";
}

TEST(CallArguments, TooLongAListIs489AndNothingOfItIsCompiled) {
    // Each text goes one past a limit: 300 characters against kMaxArgumentCharacters of 299, and
    // 51 arguments against kMaxArguments of 50.
    const std::string longText = "f(" + std::string(300, '1') + ")";
    for (const std::string& text : {ArgumentList(51, "a"), longText}) {
        CallRig r;
        r.Load({text + " + b", "c"});
        object v{};
        r.compiler.CompileExpression(v, 1);
        ASSERT_EQ(r.w.Count(489), 1) << text;
        EXPECT_NE(r.w.Messages()[0].find("50"), std::string::npos);
        // The refused list adds no further diagnostics, since its text is passed over and not
        // compiled.
        EXPECT_EQ(r.w.Messages().size(), 1u);
        EXPECT_EQ(r.w.CodeHex().find("2A 00 80"), std::string::npos);  // no a
        // Compiling goes on behind the list (the error keeps the rest from emitting code).
        EXPECT_EQ(r.feed.Rest(), "c");
        // The referenced flag shows more than missing code does: a was not even looked up for its
        // type, while b behind the list was.
        EXPECT_EQ(r.w.symbols.LookupSymbol("a", false, r.w.symbols.global)->flags & kSymReferenced, 0);
        EXPECT_NE(r.w.symbols.LookupSymbol("b", false, r.w.symbols.global)->flags & kSymReferenced, 0);
        EXPECT_TRUE(r.w.frontEnd.blocks.blockStack.empty());
    }
    // Exactly 50 arguments still pass. Their text has 50 letters and 49 separators of two
    // characters, 148 in all, so the character limit does not interfere.
    CallRig fifty;
    fifty.Compile(ArgumentList(50, "a"));
    EXPECT_EQ(fifty.w.Count(489), 0);
    EXPECT_EQ(CountLines(fifty.w.lines, "push"), 50);
}

TEST(CallArguments, TheTwentyFirstNestedListIs610) {
    std::string text = "1";
    // Each round wraps the text once more, so the literal 1 ends up inside 21 calls. The outer 20
    // hold all kReversedTextLimit slots when the innermost list asks for one.
    for (int i = 0; i < 21; ++i) text = "f(" + text + ")";
    CallRig r;
    r.Load({text + " + b"});
    object v{};
    r.compiler.CompileExpression(v, 1);
    EXPECT_EQ(r.w.Count(610), 1);
    EXPECT_EQ(r.feed.Rest(), "");
    // The failed reversal must not disturb the 20 that are open: each still closes, gives up its
    // slot and lowers the depth, so that later calls find the whole table free.
    EXPECT_EQ(r.calls.ReversalDepth, 0);
    for (const char* slot : r.calls.ReversedTexts) EXPECT_EQ(slot, nullptr);
    EXPECT_NE(r.w.symbols.LookupSymbol("b", false, r.w.symbols.global)->flags & kSymReferenced, 0);
    EXPECT_TRUE(r.w.frontEnd.blocks.blockStack.empty());
}

TEST(CallArguments, DiagnosticsPointAtTheSourceText) {
    CallRig r;
    r.Load({"f(a, b,", "    zz)"});
    // Lines 7 and 8 of a file, columns counted from 1.
    PositionMap lines, columns;
    const std::string first = r.feed.Rest();
    // The loop runs to the length inclusive, which gives the position behind the last character an
    // entry too.
    for (std::size_t i = 0; i <= first.size(); ++i) {
        lines.Append(7);
        columns.Append(static_cast<unsigned short>(i + 1));
    }
    r.w.scan.SetActiveMaps(&lines, &columns);
    // The second line gets its own maps when it is reached.
    PositionMap nextLines, nextColumns;
    for (std::size_t i = 0; i <= 8; ++i) {
        nextLines.Append(8);
        nextColumns.Append(static_cast<unsigned short>(i + 1));
    }
    // Forwards to the rig's feed, and exchanges the position maps when skipping blanks moves to
    // another line. Without the exchange the second line would be looked up in the maps of the
    // first, and its characters would be copied into the reversed text with wrong positions.
    struct SwitchMaps : IdentifierScanner {
        ExprRig& rig;
        const PositionMap* lines;
        const PositionMap* columns;
        SwitchMaps(ExprRig& r, const PositionMap* l, const PositionMap* c) : rig(r), lines(l), columns(c) {}
        unsigned char Peek(std::size_t ahead) const override { return rig.feed.Peek(ahead); }
        void Skip() override { rig.feed.Skip(); }
        void Consume() override { rig.feed.Consume(); }
        void SkipBlanks() override {
            // The feed does not announce a line change, so a changed number of remaining lines is
            // taken as the sign of one.
            const std::size_t before = rig.feed.LinesLeft();
            rig.feed.SkipBlanks();
            if (rig.feed.LinesLeft() != before) rig.w.scan.SetActiveMaps(lines, columns);
        }
        uint32_t ClassOf(unsigned char c) const override { return rig.feed.ClassOf(c); }
    } cursor(r, &nextLines, &nextColumns);
    // The compiler is built anew because it needs the map-switching cursor; its other links lead
    // to the rig's own parts, so diagnostics and state are still found in the rig.
    ExpressionCompiler compiler{{.scan = r.w.scan, .cursor = cursor, .blocks = r.w.frontEnd.blocks,
                                 .reporter = r.w.reporter, .symbols = r.w.symbols, .util = r.util,
                                 .literals = r.literals, .mover = r.w.mover, .transfers = r.transfers,
                                 .operators = r.operators,
                                 .trial = TrialLinks{.emission = r.w.emission, .fixups = r.w.fixups,
                                                     .codegen = r.w.state, .records = r, .parse = r.parseState},
                                 .context = r, .typeNames = &r.typeNames, .typeNameReader = r.typeNameReader,
                                 .waits = r.waits,
                                 .calls = CallLinks{.state = r.calls, .cofunctions = r.cofunctionCalls, .reading = r,
                                                    .environment = r, .prototypes = r, .cofunctionSteps = r},
                                 .sizeofOperands = r.textExpressions},
                                r.state};
    object v{};
    compiler.CompileExpression(v, 1);
    const sError* undefined = FindDiagnostic(r, kMsgUndefinedName);
    // The pointer is read below, so a missing diagnostic has to stop the test here.
    ASSERT_NE(undefined, nullptr);
    // At the character after the name, as for any name: the list's ")".
    EXPECT_EQ(undefined->line, 8);
    // Four blanks put zz in columns 5 and 6, which leaves the closing parenthesis in column 7. The
    // name is compiled from the start of the reversed text, so the position can only come through
    // the maps.
    EXPECT_EQ(undefined->column, 7);
}

TEST(CallArguments, AnArgumentWhoseErrorSkipsToTheEndLeavesTheNextLineAlone) {
    CallRig r;
    r.Global("CofuncMaxInstance", kTypeInt, kLevelFunction, 0);
    // The inner argument is a bare plus sign. The error makes the reader skip ahead while a
    // reversed text is being read, and the end of that text must stop it before the line with b.
    r.Load({"f(CofuncMaxInstance(+))", "b"});
    object v{};
    r.compiler.CompileExpression(v, 1);
    EXPECT_EQ(r.w.Count(2016), 1);
    EXPECT_EQ(r.feed.Rest(), "b");
    EXPECT_EQ(r.calls.ReversalDepth, 0);
    // A second expression compiled from the same feed shows that the cursor is back on the real
    // source and that b was not swallowed.
    object next{};
    r.compiler.CompileExpression(next, 1);
    EXPECT_EQ(next.sym, r.w.symbols.LookupSymbol("b", false, r.w.symbols.global));
}

// ---- the argument list against the prototype ----

struct PrototypeCase {
    // The call to compile; the functions it names are declared anew for each case.
    const char* text;
    bool prototypeChecks;
    bool missingWarnings;
    int number;
    // The severity is part of the match, because the same number can come as a trivial or as a
    // serious warning.
    int kind;
    // The number of diagnostics with this number and kind; 0 asks that there be none.
    int count;
};

TEST(CallPrototypes, ChecksFollowTheTwoSettings) {
    const int trivial = kDiagnosticTrivialWarning;
    const int serious = kDiagnosticSeriousWarning;
    // The call two(1) appears three times: 716 is trivial with the checks alone, serious when
    // missing arguments are also to be warned of, and absent without the checks. The last case
    // passes two extra arguments to a variadic list, which must not count as too many.
    const PrototypeCase cases[] = {
        {"h(5)", true, false, 709, trivial, 1},        {"g2(5)", true, false, 710, trivial, 1},
        {"k(v())", true, false, 734, kDiagnosticError, 1}, {"k(1, 2)", true, false, 715, serious, 1},
        {"two(1)", true, false, 716, trivial, 1},      {"two(1)", true, true, 716, serious, 1},
        {"two(1)", false, false, 716, trivial, 0},     {"h(5)", false, false, 709, trivial, 0},
        {"k(1, 2)", false, false, 715, serious, 0},    {"var(1, 2, 3)", true, true, 715, serious, 0},
    };
    for (const PrototypeCase& c : cases) {
        // A fresh rig for each case keeps diagnostics of an earlier call out of the count.
        CallRig r;
        r.prototypeChecks = c.prototypeChecks;
        r.missingArgumentWarnings = c.missingWarnings;
        for (const char* name : {"h", "g2", "k", "two", "v", "var"}) r.Global(name, kTypeInt, kLevelFunction, 0x5200);
        // Global has declared v as returning int like the others. Changing it to void gives k(v())
        // an argument without a value, the case for 734.
        r.w.symbols.LookupSymbol("v", false, r.w.symbols.global)->type = kTypeVoid;
        // The constant 5 is passed to a char pointer in h and to an int pointer in g2; the two
        // mismatches have different numbers, 709 and 710.
        r.prototypes["h"] = {{2, kTypeChar, kLevelPointer}, {kParameterListEnd, 0, 0}};
        r.prototypes["g2"] = {{2, kTypeInt, kLevelPointer}, {kParameterListEnd, 0, 0}};
        r.prototypes["k"] = {{2, kTypeInt, 0}, {kParameterListEnd, 0, 0}};
        r.prototypes["two"] = {{2, kTypeInt, 0}, {2, kTypeInt, 0}, {kParameterListEnd, 0, 0}};
        // The list ends with the variadic marker where the others have the fixed end, and only
        // this tells the call that more arguments may follow.
        r.prototypes["var"] = {{2, kTypeInt, 0}, {kParameterListVariadic, 0, 0}};
        r.Compile(c.text);
        int found = 0;
        const std::string tag = std::to_string(c.number) + ":";
        for (const sError* e = r.w.diagnostics.list.head.get(); e; e = e->next.get())
            if (e->message.find(tag) != std::string::npos && e->kind == c.kind) ++found;
        EXPECT_EQ(found, c.count) << c.text << " " << c.prototypeChecks << c.missingWarnings;
        if (c.number == 709 && c.count) {
            // The message carries the argument's position, which is 1 for the only argument of h.
            EXPECT_NE(FindDiagnostic(r, 709)->message.find("1"), std::string::npos);
        }
    }
}

TEST(CallPrototypes, ArgumentsAreConvertedToTheirParameters) {
    CallRig r;
    r.Global("w", kTypeInt, kLevelFunction, 0x5200);
    // The parameter is a long, so a, an int of two bytes, has to be widened before it is pushed.
    r.prototypes["w"] = {{4, kTypeLong, 0}, {kParameterListEnd, 0, 0}};
    r.Compile("w(a)");
    EXPECT_EQ(CountLines(r.w.lines, "add sp, 4"), 1);  // the int went as a long
}

// ---- the call ----

TEST(Calls, ThroughAPointerTheCopyAboveTheArgumentsIsCalled) {
    CallRig r;
    // The type chain holds one level in each four bits, the outermost lowest: this is a pointer to
    // a function. The other order, function first, would be a function returning a pointer.
    r.Global("pf", kTypeInt, kLevelPointer | kLevelFunction << 4, 0x8008);
    r.Compile("pf(a)");
    const auto& lines = r.w.lines;
    // pf, a, the copy of pf from two bytes up, the indirect call, 4 bytes removed.
    EXPECT_EQ(r.w.CodeHex().rfind("2A 08 80 E5 2A 00 80 E5 21 02 00 39", 0), 0u) << r.w.CodeHex();
    // The pushes are pf, a and the copy of pf. The indirect call uses up the copy, which leaves
    // the 4 bytes of pf and a to be removed.
    EXPECT_EQ(CountLines(lines, "push hl"), 3);
    EXPECT_EQ(CountLines(lines, "ex (sp), hl"), 1);
    EXPECT_EQ(lines.back(), "add sp, 4");
    EXPECT_EQ(r.w.state.RunningStackOffset, 0);

    CallRig bare;
    bare.Global("pf", kTypeInt, kLevelPointer | kLevelFunction << 4, 0x8008);
    bare.Compile("pf()");
    // Without arguments the pointer already lies on top of the stack, so the call uses up the
    // original. No copy is made and nothing is left to remove.
    EXPECT_EQ(CountLines(bare.w.lines, "push hl"), 1);
    EXPECT_EQ(CountLines(bare.w.lines, "add sp"), 0);
    EXPECT_EQ(bare.w.state.RunningStackOffset, 0);
}

// The pointer is two bytes whatever the function returns: it is loaded into
// HL and pushed as one word, through "(*pf)" as through "pf", and the result
// of the width returned comes back in registers.
TEST(Calls, ThroughAPointerToALongFunctionThePointerIsOneWord) {
    struct Form {
        const char* text;
        int pushes;  // the pointer, the argument's words, the pointer's copy
    };
    // The pointer alone is 1 push. With a it is pointer, argument and copy, 3 in all; with the
    // long lv the argument takes two words, which makes 4.
    const Form forms[] = {{"(*pf)()", 1}, {"pf()", 1}, {"(*pf)(a)", 3}, {"pf(lv)", 4}};
    for (int cpu : {kCpuZ180, kCpuTarvex}) {
        for (int32_t returned : {kTypeInt, kTypeLong, kTypeUnsignedLong, kTypeFloat, kTypeChar}) {
            for (const Form& form : forms) {
                // The Z180 reaches the pointer's copy above arguments only
                // through an IX frame, which the rig has not (the programs run
                // on the model show those).
                if (cpu == kCpuZ180 && form.pushes > 1) continue;
                CallRig r(cpu);
                r.Global("pf", returned, kLevelPointer | kLevelFunction << 4, 0x8008);
                r.Global("lv", kTypeLong, 0, 0x8010);
                const object v = r.Compile(form.text);
                SCOPED_TRACE(std::to_string(cpu) + " " + std::to_string(returned) + " " + form.text + ": " +
                             r.w.CodeHex());
                EXPECT_TRUE(r.w.Messages().empty()) << r.w.Messages().front();
                EXPECT_EQ(r.w.CodeHex().rfind("2A 08 80 E5", 0), 0u);  // ld hl, (pf); push hl
                // The words of a long argument need not all leave through HL, so pushes of the
                // three register pairs are added up.
                EXPECT_EQ(CountLines(r.w.lines, "push hl") + CountLines(r.w.lines, "push de") +
                              CountLines(r.w.lines, "push bc"),
                          form.pushes);
                EXPECT_EQ(r.w.state.RunningStackOffset, 0);
                // The call has the type the function returns, not that of the two-byte pointer it
                // went through.
                EXPECT_EQ(v.type, returned);
                EXPECT_EQ(v.location, kLocPrimary);
            }
        }
    }
}

// A pointer a call returns is a pointer value like any other: it takes part
// in a pointer difference on either side, scaled by the element size.
TEST(Calls, AResultTakesPartInAPointerDifference) {
    struct Form {
        const char* text;
        int32_t element;
    };
    const Form forms[] = {{"second(buf) - buf", kTypeChar}, {"buf - second(buf)", kTypeChar},
                          {"second(buf) - second(buf)", kTypeChar}, {"third(nums) - nums", kTypeInt}};
    for (int cpu : {kCpuZ180, kCpuTarvex}) {
        for (const Form& form : forms) {
            CallRig r(cpu);
            // Function in the lowest level and pointer above it: second returns a char pointer,
            // and third below returns an int pointer.
            r.Global("second", kTypeChar, kLevelFunction | kLevelPointer << 4, 0x5200);
            r.Global("third", kTypeInt, kLevelFunction | kLevelPointer << 4, 0x5300);
            r.Global("buf", kTypeChar, kLevelPointer, 0x8010);
            r.Global("nums", kTypeInt, kLevelPointer, 0x8012);
            const object v = r.Compile(form.text);
            SCOPED_TRACE(std::to_string(cpu) + " " + form.text + ": " + r.w.CodeHex());
            EXPECT_TRUE(r.w.Messages().empty()) << r.w.Messages().front();
            // The difference of two pointers is a plain int with an empty type chain, whatever the
            // element type and on whichever side the call stands.
            EXPECT_EQ(v.type, kTypeInt);
            EXPECT_EQ(v.typeChain, 0u);
            EXPECT_EQ(v.location, kLocPrimary);
            EXPECT_EQ(r.w.state.RunningStackOffset, 0);
        }
    }
}

TEST(Calls, AStructureResultIsReservedFirstAndNeverComesThroughAPointer) {
    CallRig r;
    const int s = r.w.tags.DefineTag(kTagStruct, "S");
    r.w.tags.SetTagSize(s, 6);
    r.Global("sf", s, kLevelFunction, 0x5300);
    object v = r.Compile("sf(a)");
    ASSERT_FALSE(r.w.lines.empty());
    // Room for the 6 bytes of the result must be made before any argument is pushed, so that the
    // result lies beneath the arguments and survives their removal.
    EXPECT_EQ(r.w.lines.front(), "add sp, -6");
    EXPECT_EQ(v.location, kLocStack);
    EXPECT_EQ(r.w.state.RunningStackOffset, -6);  // the value waits on the stack

    CallRig pointer;
    // Tags belong to one rig, so the structure is defined again here for the function reached
    // through the pointer.
    const int t = pointer.w.tags.DefineTag(kTagStruct, "S");
    pointer.w.tags.SetTagSize(t, 6);
    pointer.Global("ps", t, kLevelPointer | kLevelFunction << 4, 0x8008);
    pointer.Compile("ps()");
    // A structure result is refused with 2050 when the function is called through a pointer.
    EXPECT_EQ(pointer.w.Count(2050), 1);
}

TEST(Calls, AStructureArgumentIsCopiedIntoReservedStackBytes) {
    CallRig r;
    const int s = r.w.tags.DefineTag(kTagStruct, "S");
    // The odd size shows that a structure takes exactly its own bytes on the stack and is not
    // rounded up to whole words.
    r.w.tags.SetTagSize(s, 5);
    r.Global("sv", s, 0, 0x8100);
    r.Compile("f(sv, a)");
    const auto& lines = r.w.lines;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "add sp, 7");  // a's word and the structure's 5 bytes
    // The structure is the first argument, so its bytes are reserved after the word of a has been
    // pushed; the block copy then fills them.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "add sp, -5"), lines.end());
    EXPECT_NE(r.w.CodeHex().find("ED B0"), std::string::npos) << r.w.CodeHex();  // the block copy
    EXPECT_EQ(r.w.state.RunningStackOffset, 0);
    EXPECT_TRUE(r.w.Messages().empty());
}

TEST(Calls, ATypedFunctionGetsEachArgumentsDescription) {
    CallRig r;
    symbol* t = r.Global("tf", kTypeInt, kLevelFunction, 0x5400);
    // The flag makes the call push a description with each argument: the value, then 4 bytes of
    // type chain, then a type word.
    t->flags |= kSymTyped;
    r.Compile("tf(1, 2L)");
    // Pushed in order: two zero words; 2L, its chain (0), 0x0404; 1, its chain, 0x0202.
    const std::vector<int> constants = HlConstants(r.w.Code());
    ASSERT_GE(constants.size(), 4u);
    EXPECT_EQ(constants[0], 0);
    EXPECT_EQ(constants[1], 0);
    EXPECT_NE(std::find(constants.begin(), constants.end(), 0x0404), constants.end());
    // The first argument is pushed last and its type word last of all, so 0x0202 is the final
    // constant before the call.
    EXPECT_EQ(constants.back(), 0x0202);
    EXPECT_EQ(r.w.lines.back(), "add sp, 22");  // 4 + (4 + 4 + 2) + (2 + 4 + 2)
    EXPECT_EQ(r.w.state.RunningStackOffset, 0);
}

TEST(Calls, FpushPushesWithoutACall) {
    CallRig r;
    r.Global("FPUSH", kTypeInt, kLevelFunction, 0x5500);
    r.Compile("FPUSH(a)");
    // The whole code is one load and one push: no call instruction follows, and the argument stays
    // on the stack because nothing removes it.
    EXPECT_EQ(r.w.CodeHex(), "2A 00 80 E5");
    EXPECT_TRUE(r.mapCalls.empty());
}

TEST(Calls, AFirsttimeFunctionGetsTheCostatementsDataBlock) {
    CallRig outside;
    outside.Global("ft", kTypeInt, kLevelFunction, 0x5600)->flags |= kSymFirsttime;
    outside.Compile("ft(a)");
    // Outside a costatement there is no data block to pass, so the call is reported with 481.
    ASSERT_EQ(outside.w.Count(481), 1);
    EXPECT_NE(outside.w.Messages()[0].find("First Time Func"), std::string::npos);

    CallRig inside;
    inside.inCostatement = true;
    inside.Global("ft", kTypeInt, kLevelFunction, 0x5600)->flags |= kSymFirsttime;
    inside.Compile("ft(a)");
    EXPECT_TRUE(inside.w.Messages().empty());
    const auto& lines = inside.w.lines;
    ASSERT_GE(lines.size(), 3u);
    // The rig supplies 0x1234 as the address of the data block. The call itself is not among these
    // text lines, so the push stands directly before the removal.
    EXPECT_EQ(lines[lines.size() - 3], "ld hl, 0x1234");
    EXPECT_EQ(lines[lines.size() - 2], "push hl");  // the last word before the call
    // Two bytes for a and two for the data-block address: the hidden word counts among the pushed
    // bytes and is removed with them.
    EXPECT_EQ(lines.back(), "add sp, 4");
    EXPECT_EQ(inside.mapCalls, std::vector<std::string>{"ft"});
}

TEST(Calls, AnUnplacedFunctionIsCalledThroughAForwardReference) {
    CallRig r;
    // An address of 0 marks a function that has no place yet.
    r.Global("later", kTypeInt, kLevelFunction, 0);
    r.Compile("later()");
    EXPECT_EQ(r.w.CodeHex(), "CD 00 00");
    // Defining the symbol patches the operand of the call already emitted: 0x5678 is stored low
    // byte first, as 78 56.
    r.w.fixups.DefineSymbol("later", 0x5678, kRefLocal | kRefGlobal);
    EXPECT_EQ(r.w.CodeHex(), "CD 78 56");
}

TEST(Calls, CofunctionCallsRunTheirSteps) {
    CallRig r;
    // This flag bit alone turns an ordinary function into one whose calls run the cofunction
    // steps.
    r.Global("cf", kTypeInt, kLevelFunction, 0x5700)->flags |= 1 << 7;
    r.Compile("cf(a)");
    // The order matters: place, index and lock come before anything of the arguments, the guard
    // encloses them, and the frame follows them directly before the call. The last step is told of
    // the 2 bytes pushed for a.
    EXPECT_EQ(r.cofunctionSteps,
              (std::vector<std::string>{"place", "index", "lock", "guard", "end guard", "frame", "finish 2"}));
}

TEST(Calls, SomethingElseCannotBeCalled) {
    CallRig r;
    // Since a is an int, the call is refused with 445. The nested parentheses around c check that
    // the list is passed over to its own closing parenthesis and not to the first one.
    r.Load({"a(b, (c)) + d"});
    object v{};
    r.compiler.CompileExpression(v, 1);
    EXPECT_EQ(r.w.Count(445), 1);
    EXPECT_EQ(r.feed.Rest(), "");
    EXPECT_TRUE(r.w.frontEnd.blocks.blockStack.empty());
    EXPECT_EQ(r.w.CodeHex().find("2A 02 80"), std::string::npos);  // b is not compiled
}

}  // namespace

