// Z180 extended-memory code that runs on past a 4 KB page: whole programs
// compiled after the fixture BIOS, judged by the bytes they leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile_harness.h"

namespace {

// An xmem function whose loop body alone is larger than a page.
std::string LongLoopProgram(int statements) {
    std::string text = "#useix\n#memmap xmem\nint table[8];\nint sum(int n)\n{\n    int i;\n    int s;\n    s = 0;\n"
                       "    for (i = 0; i < n; i++) {\n";
    for (int k = 0; k < statements; ++k) text += "        s = s + table[" + std::to_string(k % 8) + "] * i;\n";
    text += "    }\n    return s;\n}\nvoid main()\n{\n    sum(3);\n}\n";
    return text;
}

std::vector<uint8_t> Bytes(const CompileResult& r, const std::string& region) {
    const CompiledRegion* found = r.Region(region);
    return found ? found->bytes : std::vector<uint8_t>{};
}

// Every offset at which the bytes hold the pattern.
std::vector<std::size_t> Find(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& pattern) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i + pattern.size() <= bytes.size(); ++i)
        if (std::equal(pattern.begin(), pattern.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i)))
            found.push_back(i);
    return found;
}

TEST(PageCrossingHarnessTest, Z180CodeRunsOnIntoTheNextPagesThroughTheBiosRoutine) {
    CompileHarness harness;
    const CompileResult r = harness.Compile(LongLoopProgram(1200));
    ASSERT_TRUE(r.diagnostics.empty()) << r.Messages();
    const std::optional<uint32_t> routine = harness.Global("_xpage_switch");
    ASSERT_TRUE(routine && *routine != 0);

    const CompiledRegion* xmem = r.Region("programxmem");
    ASSERT_NE(xmem, nullptr);
    ASSERT_GT(xmem->bytes.size(), 0x2000u);
    const auto low = static_cast<uint8_t>(*routine);
    const auto high = static_cast<uint8_t>(*routine >> 8);
    // "ld a, page; call _xpage_switch" for every page the code runs into,
    // each call at least a page after the last and near its page's end.
    const uint8_t firstPage = static_cast<uint8_t>(xmem->start >> 16);
    std::size_t last = 0;
    int crossings = 0;
    for (std::size_t at = 0; at + 5 <= xmem->bytes.size(); ++at) {
        const std::vector<uint8_t>& b = xmem->bytes;
        if (b[at] == 0x3E && b[at + 2] == 0xCD && b[at + 3] == low && b[at + 4] == high) {
            ++crossings;
            EXPECT_EQ(b[at + 1], static_cast<uint8_t>(firstPage + crossings)) << at;
            EXPECT_GE(at - last, 0x1000u - 0x100u) << at;
            last = at;
        }
    }
    EXPECT_GE(crossings, 2);
    EXPECT_EQ(crossings, static_cast<int>(xmem->bytes.size() / 0x1000));

    // The loop's jump back lands on an earlier page: it goes through a root
    // stub that points the window at the loop's page ("ld a, page;
    // out0 (0x38), a; jp"), never a near jump into the wrong page.
    const std::vector<uint8_t> root = Bytes(r, "programcode").empty() ? Bytes(r, "rootcode") : Bytes(r, "programcode");
    EXPECT_FALSE(Find(root, {0x3E, firstPage, 0xED, 0x39, 0x38, 0xC3}).empty())
        << "no bank-switching stub for the loop's first page";
    EXPECT_EQ(r.Count(771), 0);
}

}  // namespace
