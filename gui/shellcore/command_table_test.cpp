#include "command_table.h"

#include <gtest/gtest.h>

#include <set>

namespace vl {
namespace {

TEST(CommandTable, EveryIdOnceAndEveryMenuAndToolbarItemKnown) {
    std::set<int> ids;
    for (const CommandInfo& info : CommandTable()) EXPECT_TRUE(ids.insert(info.id).second) << info.id;
    std::vector<int> used = ToolbarLayout();
    used.insert(used.end(), WindowMenuItems().begin(), WindowMenuItems().end());
    for (const MenuBlueprint& menu : MainMenuLayout()) used.insert(used.end(), menu.items.begin(), menu.items.end());
    std::set<int> placed;
    for (int id : used) {
        if (id == 0) continue;
        EXPECT_NE(FindCommand(id), nullptr) << id;
        placed.insert(id);
    }
    // Every command can be reached from a menu; the recent files are
    // appended to the File menu when the list has entries.
    for (int id : ids) {
        const bool recentFile = id >= kCmOpenRecentFirst && id <= kCmOpenRecentLast;
        EXPECT_NE(placed.count(id) != 0, recentFile) << id;
    }
}

// Which ids are commands is the table's to say: the assembled application's
// test checks that every id a window answers has a row there. Here: the lookup
// finds each row by its id, and ids that are no main-window command are none.
TEST(CommandTable, LookupFindsEachRowAndNothingElse) {
    for (const CommandInfo& info : CommandTable()) {
        const CommandInfo* found = FindCommand(info.id);
        ASSERT_NE(found, nullptr) << info.name;
        EXPECT_EQ(found, &info) << info.name;
    }
    for (int id : {0, 1, int{kCmPreviewClose}, int{kCmPreviewPrevious}, int{kCmPreviewDone}})
        EXPECT_EQ(FindCommand(id), nullptr) << id;
}

TEST(CommandTable, ToolbarOrderWithSeparators) {
    EXPECT_EQ(ToolbarLayout(),
              (std::vector<int>{kCmFileNew, kCmFileOpen, kCmFileSave, 0, kCmFilePrint, kCmFilePrintPreview, 0,
                                kCmEditCut, kCmEditCopy, kCmEditPaste, 0, kCmEditFind, kCmEditReplace, kCmEditFindNext,
                                0, kCmEditMode, kCmCompileToTarget, 0, kCmAssemblyWindow, kCmRegisterWindow,
                                kCmStackWindow, 0, kCmHelpContents}));
    for (int id : ToolbarLayout()) {
        if (id) {
            EXPECT_TRUE(FindCommand(id)->toolbarImage) << id;
        }
    }
}

class FakeChild final : public ChildCommands {
public:
    bool HandlesCommand(int id) const override { return id == kCmFileSave || id == kCmHelp; }
    bool CommandEnabled(int) const override { return enabled; }
    void RunCommand(int id) override { ran.push_back(id); }
    bool enabled = true;
    std::vector<int> ran;
};

TEST(CommandRegistry, EnablingRules) {
    FakeChild child;
    ChildCommands* active = nullptr;
    CommandRegistry registry([&] { return active; });
    bool rule = false;
    int runs = 0;
    registry.SetHandler(kCmExit, [&] { ++runs; });
    registry.SetHandler(kCmEditMode, [&] { ++runs; });
    registry.SetEnabler(kCmEditMode, [&] { return rule; });
    registry.SetHandler(kCmToggleToolbar, [] {});
    registry.SetChecker(kCmToggleToolbar, [&] { return rule; });

    struct Case {
        int id;
        bool enabled;
    };
    // No handler: disabled; a handler without a rule: enabled; the rule decides otherwise.
    for (const Case& c : {Case{kCmHelpAbout, false}, Case{kCmExit, true}, Case{kCmEditMode, false},
                          Case{kCmFileSave, false}})
        EXPECT_EQ(registry.StateOf(c.id).enabled, c.enabled) << c.id;
    EXPECT_FALSE(registry.Execute(kCmEditMode));
    EXPECT_FALSE(registry.Execute(kCmHelpAbout));
    EXPECT_TRUE(registry.Execute(kCmExit));
    EXPECT_EQ(runs, 1);

    rule = true;
    EXPECT_TRUE(registry.StateOf(kCmEditMode).enabled);
    EXPECT_TRUE(registry.StateOf(kCmToggleToolbar).checkable);
    EXPECT_TRUE(registry.StateOf(kCmToggleToolbar).checked);
    EXPECT_FALSE(registry.StateOf(kCmExit).checkable);

    // Commands of the active child go to it.
    active = &child;
    EXPECT_TRUE(registry.Execute(kCmFileSave));
    EXPECT_EQ(child.ran, std::vector<int>{kCmFileSave});
    child.enabled = false;
    EXPECT_FALSE(registry.StateOf(kCmFileSave).enabled);
}

// A window answers its own help before the main window: the active child
// first for every command it handles, the registry's handler otherwise.
TEST(CommandRegistry, TheActiveChildAnswersFirst) {
    FakeChild child;
    ChildCommands* active = &child;
    CommandRegistry registry([&] { return active; });
    int mainHelp = 0;
    registry.SetHandler(kCmHelp, [&] { ++mainHelp; });
    registry.SetHandler(kCmHelpContents, [&] { ++mainHelp; });
    EXPECT_TRUE(registry.Execute(kCmHelp));
    EXPECT_TRUE(registry.Execute(kCmHelpContents));  // not the child's
    EXPECT_EQ(child.ran, std::vector<int>{kCmHelp});
    EXPECT_EQ(mainHelp, 1);
    active = nullptr;
    EXPECT_TRUE(registry.Execute(kCmHelp));
    EXPECT_EQ(mainHelp, 2);
    EXPECT_THROW(CommandRegistry({}), std::invalid_argument) << "the active child is asked for, never left out";
}

}  // namespace
}  // namespace vl
