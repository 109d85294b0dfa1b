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

TEST(CommandTable, CommandsOfTheShellAndItsLaterAreasArePresent) {
    const int expected[] = {24310, 1250, 51, 55, 70, 57, 30, 61, 74, 62, 65, 66, 76, 77, 60, 63, 69, 71, 73,
                            104, 105, 106, 107, 108, 81, 83, 84, 85, 86, 24331, 24332, 10, 11, 12, 13, 14, 15,
                            16, 17, 18, 200, 201, 202, 204, 205, 120, 123, 121, 47, 46, 122, 195, 196, 197, 198,
                            103, 44, 45, 24361, 99, 100, 102, 98, 90, 91, 92, 94, 95, 96, 97, 109, 24333, 24334,
                            26, 40, 34, 35, 80, 2009, 2010, 124, 145, 146, 147, 56, 58, 59, 24337, 24338, 24340, 31,
                            32, 33, 41, 42};
    for (int id : expected) EXPECT_NE(FindCommand(id), nullptr) << id;
    EXPECT_EQ(FindCommand(1), nullptr);
}

TEST(CommandTable, ToolbarOrderWithSeparators) {
    EXPECT_EQ(ToolbarLayout(), (std::vector<int>{24331, 24332, 24333, 0, 24337, 24340, 0, 31, 32, 33, 0, 40, 41, 42,
                                                 0, 30, 1250, 0, 106, 107, 108, 0, 120}));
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
