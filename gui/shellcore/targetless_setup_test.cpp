/*
 * Runs the board set-up against a fake library function, first with Cancel and then with OK, on
 * the same project and environment record. The fake takes its answer from a shared script and
 * notes its arguments there. Cancel must leave record and project file as they were; OK must
 * change both.
 */
#include "targetless_setup.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fixed_text.h"
#include "project_fixture.h"

namespace {

// What the stand-in library does when called, and what it was given.
struct LibraryScript {
    bool answer = true;
    std::string base;
    void* owner = nullptr;
};
// ShowTCFunction is a plain function pointer and cannot carry captured state, so the fake reaches
// its script through this global.
LibraryScript script;

bool FakeShowTC(const char* base, TargetlessBoardConfig* record, void* owner) {
    script.base = base;
    script.owner = owner;
    // The library copies the name whatever the answer, and fills the rest on OK.
    CopyFixedText(record->BoardName, "Bench");
    if (script.answer) {
        record->BoardId = 0xFF07;
        record->CpuId = 2000;
        record->CrystalHz = 22118400;
        record->RamKBytes = 512;
        record->FlashKBytes = 256;
    }
    return script.answer;
}

TEST(TargetlessSetup, OkTakesTheBoardAndWritesTheProjectCancelChangesNothing) {
    ProjectFixture fx;
    auto project = fx.Project("p.vlp", "[Targetless Compile]\r\nBoard ID=0x0101\r\n");
    fx.targetless.BoardId = 0x101;
    // Only the address matters: the command hands the pointer on without using it.
    int window = 0;

    script = {false, "", nullptr};
    // The fake writes the name even on Cancel, so the whole record is compared, not just the board
    // number.
    const TargetlessBoardConfig before = fx.targetless;
    EXPECT_FALSE(vl::CmTargetlessSetup(FakeShowTC, &window, fx.targetless, project.get()));
    EXPECT_EQ(std::memcmp(&fx.targetless, &before, sizeof before), 0);
    EXPECT_EQ(fx.Value("p.vlp", "Targetless Compile", "Board ID"), "0x0101");
    EXPECT_EQ(script.base, "Software\\Mervane\\VLW\\Tarvex\\");
    EXPECT_EQ(script.owner, &window);

    script.answer = true;
    EXPECT_TRUE(vl::CmTargetlessSetup(FakeShowTC, &window, fx.targetless, project.get()));
    EXPECT_EQ(fx.targetless.BoardId, 0xFF07);
    EXPECT_EQ(fx.targetless.CrystalHz, 22118400);
    EXPECT_STREQ(fx.targetless.BoardName, "Bench");
    EXPECT_EQ(fx.Value("p.vlp", "Targetless Compile", "Board ID"), "0xff07");
    // The crystal is held in Hz and written in MHz: 22118400 / 1000000 = 22.1184.
    EXPECT_EQ(fx.Value("p.vlp", "Targetless Compile", "Crystal Speed MHz"), "22.1184");
    EXPECT_EQ(fx.Value("p.vlp", "Targetless Compile", "RAM Size KBytes"), "512");

    // Without a library function the command returns false before touching record or project.
    EXPECT_FALSE(vl::CmTargetlessSetup(nullptr, &window, fx.targetless, project.get()));
}

}  // namespace
