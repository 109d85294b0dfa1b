// waitfordone blocks and cofunction calls, compiled whole through the
// compile harness: a root nodebug function with an unnamed costatement.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "compile_harness.h"

namespace {

CompileOptions Target(int cpu) {
    CompileOptions options;
    options.cpu = cpu;
    return options;
}

// Finds a byte pattern in a region's code. Tokens: a hex byte; "??" any
// byte; "$name" a 16-bit word (low byte first) bound on first use and equal
// at every later use; "@name" the address reached there, bound or compared
// the same way. Names bound before the search (`known`) must match.
class CodePattern {
public:
    CodePattern(const CompileResult& result, const std::string& region) {
        if (const CompiledRegion* r = result.Region(region)) {
            bytes_ = r->bytes;
            start_ = r->start;
        }
    }

    // The bindings of the first match, or none.
    std::optional<std::map<std::string, uint16_t>> Find(const std::string& pattern,
                                                        const std::map<std::string, uint16_t>& known = {}) const {
        std::vector<std::string> tokens;
        std::istringstream in(pattern);
        for (std::string token; in >> token;) tokens.push_back(token);
        for (std::size_t at = 0; at < bytes_.size(); ++at) {
            std::map<std::string, uint16_t> names = known;
            if (MatchAt(tokens, at, names)) return names;
        }
        return std::nullopt;
    }

    // The bindings of every match, in code order.
    std::vector<std::map<std::string, uint16_t>> FindAll(const std::string& pattern,
                                                         const std::map<std::string, uint16_t>& known = {}) const {
        std::vector<std::string> tokens;
        std::istringstream in(pattern);
        for (std::string token; in >> token;) tokens.push_back(token);
        std::vector<std::map<std::string, uint16_t>> found;
        for (std::size_t at = 0; at < bytes_.size(); ++at) {
            std::map<std::string, uint16_t> names = known;
            if (MatchAt(tokens, at, names)) found.push_back(names);
        }
        return found;
    }

private:
    static bool Bind(std::map<std::string, uint16_t>& names, const std::string& name, uint16_t value) {
        auto found = names.find(name);
        if (found == names.end()) {
            names[name] = value;
            return true;
        }
        return found->second == value;
    }

    bool MatchAt(const std::vector<std::string>& tokens, std::size_t at,
                 std::map<std::string, uint16_t>& names) const {
        for (const std::string& token : tokens) {
            if (token[0] == '@') {
                if (!Bind(names, token.substr(1), static_cast<uint16_t>(start_ + at))) return false;
                continue;
            }
            if (token[0] == '$') {
                if (at + 2 > bytes_.size()) return false;
                const uint16_t word = static_cast<uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
                if (!Bind(names, token.substr(1), word)) return false;
                at += 2;
                continue;
            }
            if (at >= bytes_.size()) return false;
            if (token != "??" && bytes_[at] != std::stoul(token, nullptr, 16)) return false;
            ++at;
        }
        return true;
    }

    std::vector<uint8_t> bytes_;
    uint32_t start_ = 0;
};

std::string InCostate(const std::string& declarations, const std::string& body) {
    return "#nodebug\n" + declarations + "root int main(void) {\n costate {\n" + body + "\n }\n}\n";
}

uint16_t Address(const CompileHarness& harness, const char* name) {
    const std::optional<uint32_t> address = harness.Global(name);
    return address ? static_cast<uint16_t>(*address) : 0;
}

// The data block of the costatement, from the load before the call in
// the block's header.
std::map<std::string, uint16_t> CostateBlock(const CodePattern& code) {
    return code.Find("21 ?? ?? E5 21 ?? ?? E5 21 $D CD").value_or(std::map<std::string, uint16_t>{});
}

constexpr const char* kCofunctionF = "cofunc int f(int a) { }\n";

TEST(WaitfordoneCompile, EmptyBlockIsHeaderTailAndTheResultByte) {
    CompileHarness harness;
    const CompileResult r = harness.Compile(InCostate("int n;\n", "n = waitfordone { };"), Target(kCpuTarvex));
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    const CodePattern code(r, "programcode");
    const auto header = code.Find("21 00 00 E5 21 00 00 E5 21 $D CD");
    ASSERT_TRUE(header) << r.Code("programcode");
    // The tail: done while bit 5 stays set; otherwise the resume record
    // points behind the jump to the costatement's end, and the block resumes
    // at its header, right behind the call of "__wfdheader".
    const auto tail = code.Find(
        "21 $D CB BE CB 6E C2 $done 21 $r 22 ?? ?? 21 ?? ?? 22 ?? ?? C3 $fbb @r C3 $R "
        "@done 21 $D 06 00 0E 0A 09 6E CB 7D 26 00 28 01 25",
        *header);
    ASSERT_TRUE(tail) << r.Code("programcode");
    EXPECT_TRUE(code.Find("@R 21 $D CB EE", *tail)) << r.Code("programcode");
    std::map<std::string, uint16_t> routine = *header;
    routine["wfdheader"] = Address(harness, "__wfdheader");
    EXPECT_TRUE(code.Find("21 00 00 E5 21 00 00 E5 21 $D CD $wfdheader", routine)) << r.Code("programcode");
}

TEST(WaitfordoneCompile, ItemWithArgumentIsGuardedFramedAndCleanedUp) {
    CompileHarness harness;
    const CompileResult r = harness.Compile(InCostate(kCofunctionF, "waitfordone { f(5); };"), Target(kCpuTarvex));
    const CodePattern code(r, "programcode");
    std::map<std::string, uint16_t> names = CostateBlock(code);
    ASSERT_TRUE(names.count("D")) << r.Code("programcode");
    names["f"] = Address(harness, "f");
    const auto item = code.Find(
        "21 $D CB 7E CA $past 21 05 00 E5 @past 06 00 0E 01 C5 21 $D E5 CD $f "
        "08 17 DA $V 27 02 @V 27 04 B7 FA $done",
        names);
    EXPECT_TRUE(item) << r.Code("programcode") << "\n" << r.Messages();
    EXPECT_EQ(r.Count(2049), 0);
}

TEST(WaitfordoneCompile, DestinationOfTheCallsTypeIsStoredOnZero) {
    CompileHarness harness;
    const CompileResult r =
        harness.Compile(InCostate(std::string(kCofunctionF) + "int x;\n", "waitfordone { x = f(5); };"),
                        Target(kCpuTarvex));
    const CodePattern code(r, "programcode");
    std::map<std::string, uint16_t> names = CostateBlock(code);
    names["x"] = Address(harness, "x");
    const auto item = code.Find(
        "C3 $A @store 21 $x E5 D9 ?? ?? ?? ?? ?? C3 $B @A 21 $D CB 7E CA", names);
    ASSERT_TRUE(item) << r.Code("programcode") << "\n" << r.Messages();
    EXPECT_TRUE(code.Find("B7 FA $done CA $store @B", *item)) << r.Code("programcode");
}

TEST(WaitfordoneCompile, DestinationOfAnotherTypeIsConvertedBetweenExx) {
    CompileHarness harness;
    const CompileResult r =
        harness.Compile(InCostate(std::string(kCofunctionF) + "long x;\n", "waitfordone { x = f(5); };"),
                        Target(kCpuTarvex));
    const CodePattern code(r, "programcode");
    const auto store = code.Find("C3 $A @store 21 ?? ?? E5 D9");
    ASSERT_TRUE(store) << r.Code("programcode");
    // The conversion lies between the two exx; its jump on nonzero and the
    // store's jump over it both land behind it.
    std::map<std::string, uint16_t> names = *store;
    const auto test = code.Find("B7 FA $done C2 $B D9", names);
    ASSERT_TRUE(test) << r.Code("programcode");
    const auto tail = code.Find("D9 C3 $store @B", *test);
    EXPECT_TRUE(tail) << r.Code("programcode");
}

TEST(WaitfordoneCompile, FirstDoneStoreJumpsToTheEnd) {
    CompileHarness harness;
    const CompileResult r =
        harness.Compile(InCostate(std::string(kCofunctionF) + "int x;\n", "waitforfirstdone { x = f(5); };"),
                        Target(kCpuTarvex));
    const CodePattern code(r, "programcode");
    // The store puts the item's number into the block's result byte and ends the block.
    const auto store = code.Find("C3 $A @store 21 ?? ?? E5 D9 ?? ?? ?? ?? ?? 21 $D 01 0A 00 09 36 01 C3 $done @A");
    ASSERT_TRUE(store) << r.Code("programcode");
    EXPECT_TRUE(code.Find("B7 FA $done CA $store", *store)) << r.Code("programcode");
}

TEST(WaitfordoneCompile, FirstDoneWithoutDestinationsEndsAtTheFirstFinishedCall) {
    CompileHarness harness;
    const CompileResult r = harness.Compile(
        InCostate(std::string(kCofunctionF) + "cofunc int g(void) { }\n", "waitforfirstdone { f(5); g(); };"),
        Target(kCpuTarvex));
    const CodePattern code(r, "programcode");
    const auto first = code.Find("B7 FA $done C2 $next 21 $D 01 0A 00 09 36 01 C3 $done @next");
    ASSERT_TRUE(first) << r.Code("programcode");
    EXPECT_TRUE(code.Find("B7 FA $done C2 $next2 21 $D 01 0A 00 09 36 02 C3 $done @next2", *first))
        << r.Code("programcode");
}

TEST(WaitfordoneCompile, SingleUserCallsTakeALockByteEach) {
    CompileHarness harness;
    const CompileResult r =
        harness.Compile(InCostate("scofunc int s(void) { }\n", "waitfordone { s(); s(); };"), Target(kCpuTarvex));
    const CodePattern code(r, "programcode");
    std::map<std::string, uint16_t> names = CostateBlock(code);
    names["s"] = Address(harness, "s");
    const char* call =
        "21 $L 7E FE FF 47 C2 $U E5 21 $D E5 CD $s C1 E1 B7 C2 $end @U CB 46 C2 $past @past "
        "06 00 0E $C 21 $L E5 7E 21 $D E5 CD $s 08 17 DA $V @V 27 06 B7 FA $done @end";
    const auto calls = code.FindAll(call, names);
    ASSERT_EQ(calls.size(), 2u) << r.Code("programcode") << "\n" << r.Messages();
    EXPECT_NE(calls[0].at("L"), calls[1].at("L"));
    EXPECT_EQ(calls[0].at("C") & 0xFF, 1);
    EXPECT_EQ(calls[1].at("C") & 0xFF, 2);
    // The header carries the last lock byte (the lower address) and the count.
    EXPECT_LT(calls[1].at("L"), calls[0].at("L"));
    std::map<std::string, uint16_t> header{{"L", calls[1].at("L")}};
    EXPECT_TRUE(code.Find("21 $L E5 21 02 00 E5", header)) << r.Code("programcode");
}

TEST(WaitfordoneCompile, IndexedCallJumpsThroughItsIndexCode) {
    CompileHarness harness;
    const CompileResult r = harness.Compile(
        InCostate("cofunc int g[2](void) { }\nint k;\n", "waitfordone { g[k](); };"), Target(kCpuTarvex));
    const CodePattern code(r, "programcode");
    std::map<std::string, uint16_t> names = CostateBlock(code);
    names["g"] = Address(harness, "g");
    const auto call = code.Find(
        "C3 $W @one ?? ?? ?? C3 $two @W C3 $one @two E5 E1 45 0E 01 C5 21 $D E5 CD $g 08 17 27 04 B7 FA", names);
    EXPECT_TRUE(call) << r.Code("programcode") << "\n" << r.Messages();
}

// With arguments, which only the block's first pass pushes, the index is
// computed before them, where the stack is as deep as where it was written,
// and kept under them: the frame reads it 2 bytes up after the pushed
// argument, at the top when the guard skipped it, and the word goes with the
// frame after the call.
TEST(WaitfordoneCompile, IndexedCallKeepsItsIndexUnderTheArguments) {
    CompileHarness harness;
    const CompileResult r = harness.Compile(
        InCostate("cofunc int g[2](int v) { }\nint k;\n", "waitfordone { g[k](5); };"), Target(kCpuTarvex));
    const CodePattern code(r, "programcode");
    std::map<std::string, uint16_t> names = CostateBlock(code);
    names["g"] = Address(harness, "g");
    const auto call = code.Find(
        "C3 $W @one ?? ?? ?? C3 $two @W C3 $one @two E5 "
        "21 $D CB 7E CA $skip 21 05 00 E5 "
        "21 02 00 39 46 18 ?? @skip 21 00 00 39 46 0E 01 C5 21 $D E5 CD $g "
        "08 17 DA ?? ?? 27 02 27 06 B7 FA",
        names);
    EXPECT_TRUE(call) << r.Code("programcode") << "\n" << r.Messages();
}

struct WaitfordoneMessageCase {
    const char* declarations;
    const char* body;
    std::vector<int> numbers;  // each reported once
};

TEST(WaitfordoneCompile, Messages) {
    const WaitfordoneMessageCase cases[] = {
        {kCofunctionF, "int y; y = f(1);", {2049}},
        {"cofunc int f[2](int a) { }\n", "waitfordone { f(1); };", {2018}},
        {kCofunctionF, "waitfordone { f[0](1); };", {2017}},
        {"", "waitfordone { 5; };", {2044, 2045}},
        {"int p(void) { }\n", "waitfordone { p(); };", {2045}},
        {kCofunctionF, "waitfordone { f(1) ) ;", {2031}},
        {kCofunctionF, "waitfordone f(1) }", {470}},
    };
    for (const WaitfordoneMessageCase& c : cases) {
        CompileHarness harness;
        const CompileResult r = harness.Compile(InCostate(c.declarations, c.body), Target(kCpuTarvex));
        for (int number : c.numbers) EXPECT_EQ(r.Count(number), 1) << c.body << "\n" << r.Messages();
    }
}

TEST(WaitfordoneCompile, CallOutsideABlockIsStillCompiled) {
    CompileHarness harness;
    const CompileResult r = harness.Compile(InCostate(kCofunctionF, "int y; y = f(1);"), Target(kCpuTarvex));
    EXPECT_EQ(r.Count(2049), 1) << r.Messages();
    const CodePattern code(r, "programcode");
    std::map<std::string, uint16_t> names{{"f", Address(harness, "f")}};
    EXPECT_TRUE(code.Find("CD $f 08 17", names)) << r.Code("programcode");
}

TEST(WaitfordoneCompile, OutsideCostatementsNothingIsCompiled) {
    CompileHarness harness;
    const CompileResult r =
        harness.Compile("#nodebug\nint n;\nroot int main(void) { n = waitfordone { }; }\n", Target(kCpuTarvex));
    EXPECT_EQ(r.Count(481), 1) << r.Messages();
    for (const CompiledLine& line : r.lines) EXPECT_EQ(line.text.find("wfd"), std::string::npos) << line.text;
    const CodePattern code(r, "programcode");
    EXPECT_FALSE(code.Find("21 00 00 E5 21 00 00 E5")) << r.Code("programcode");
}


// A block named by a pointer defined after its use: each of the seven loads
// of the block's address is a patch site of its own, and the measuring store
// of the resume record leaves none behind.
TEST(WaitfordoneCompile, BlockNamedByALaterPointerIsPatchedOncePerLoad) {
    CompileHarness harness;
    const CompileResult r = harness.Compile(
        "#nodebug\nextern FuncBlk *blk;\nint n;\nroot int main(void) {\n costate blk {\n  n = waitfordone { };\n }\n}\n"
        "FuncBlk block;\nFuncBlk *blk;\n",
        Target(kCpuTarvex));
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    const CodePattern code(r, "programcode");
    std::map<std::string, uint16_t> names{{"p", Address(harness, "blk")}};
    ASSERT_NE(names["p"], 0);
    const auto tail = code.Find(
        "2A $p CB BE CB 6E C2 $done 2A $p 23 36 ?? 23 36 ?? 23 36 ?? 23 36 ?? C3 $fbb C3 $R "
        "@done 2A $p 06 00 0E 0A 09",
        names);
    EXPECT_TRUE(tail) << r.Code("programcode");
    EXPECT_EQ(code.FindAll("2A $p", names).size(), 7u) << r.Code("programcode");
}

TEST(WaitfordoneCompile, EachItemGetsAStatementMark) {
    CompileHarness harness;
    const CompileResult r = harness.Compile(
        "#debug\ncofunc int f(int a) { }\nroot int main(void) {\n costate {\n  waitfordone {\n   f(1);\n"
        "   f(2);\n  };\n }\n}\n",
        Target(kCpuTarvex));
    int marks = 0;
    for (const CompiledEntry& entry : r.entries)
        if ((entry.line == 6 || entry.line == 7) && entry.column == 4) ++marks;
    EXPECT_EQ(marks, 2) << r.Messages();
}

TEST(WaitfordoneCompile, InsideEverytimeIsRefused) {
    // The everytime section runs before the cofunction's own block exists:
    // the wait is refused and not compiled.
    CompileHarness harness;
    const CompileResult r = harness.Compile(
        "#nodebug\ncofunc int c(void) { everytime { waitfordone { }; } }\n", Target(kCpuTarvex));
    EXPECT_EQ(r.Count(2043), 1) << r.Messages();
    EXPECT_EQ(r.Count(481), 1) << r.Messages();
}

TEST(WaitfordoneCompile, InACofunctionBodyTheBlockLeavesThroughTheReturnLabel) {
    CompileHarness harness;
    const CompileResult r = harness.Compile(
        std::string("#nodebug\n") + kCofunctionF + "cofunc int h(void) { waitfordone { f(1); }; }\n",
        Target(kCpuTarvex));
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    const CodePattern code(r, "programcode");
    const auto giveUp =
        code.Find("CB BE CB 6E C2 $done 21 $r 22 ?? ?? 21 ?? ?? 22 ?? ?? AF C3 $cofr @r C3 $R @done");
    EXPECT_TRUE(giveUp) << r.Code("programcode");
}

TEST(WaitfordoneCompile, Z180KeepsTheAlternateRegistersAfterTheCall) {
    CompileHarness harness;
    const CompileResult r = harness.Compile(InCostate(kCofunctionF, "waitfordone { f(5); };"), Target(kCpuZ180));
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    const CodePattern code(r, "programcode");
    // The argument and the frame leave by single steps: no pop, no exx.
    EXPECT_TRUE(code.Find("08 17 DA $V 33 33 @V 33 33 33 33 B7 FA")) << r.Code("programcode");
}

}  // namespace
