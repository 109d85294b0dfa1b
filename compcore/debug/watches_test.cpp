// Watch expressions against the simulated board, with a stand-in compiler.
#include "watches.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "debug_rig.h"
#include "resources.h"
#include "text_watch.h"
#include "xerr.h"

namespace {

using simboard::Bytes;
using simboard::Frame;

// Places each expression's code after the last one; sizes and results per
// text, 10 bytes and result 1 by default.
class FakeWatchCompiler final : public WatchCompiler {
public:
    ADDR24 WatchCodeAddress() override { return address; }
    int CompileWatchExpression(const std::string& text, std::optional<ADDR24>, ADDR24& scope, bool& usedMain) override {
        compiled.push_back(text);
        if (failing.count(text)) throw xWatch(failing[text], "test", 1);
        address += sizes.count(text) ? sizes[text] : 10;
        scope = scopes.count(text) ? scopes[text] : 0x100;
        usedMain = mainStandsIn;
        return results.count(text) ? results[text] : 1;
    }
    void MoveWatchCodeCache(ADDR24 to) override {
        moves.push_back(to);
        address = to;
    }
    void ResetWatchCodeCache() override {
        ++resets;
        address = start;
    }
    void FlushWatchCaches() override { ++flushes; }
    ADDR24 FunctionScopeAt(ADDR24 pc) override { return pc >= 0x4000 && pc < 0x4100 ? 0x100 : 0x200; }
    std::string TagNameOf(int type) override { return type == 17 ? "point" : ""; }

    ADDR24 start = MakeAddr24(0x0E, 0xE000);
    ADDR24 address = start;
    std::map<std::string, uint32_t> sizes;
    std::map<std::string, int> results;
    std::map<std::string, ADDR24> scopes;
    std::map<std::string, MessageId> failing;
    bool mainStandsIn = false;
    std::vector<std::string> compiled;
    std::vector<ADDR24> moves;
    int resets = 0, flushes = 0;
};

struct WatchRig : DebugRig {
    FakeWatchCompiler compiler;
    WatchEnvironment environment{requests, stop, compiler, link.boxes};
    WatchLists lists{environment};
    FakeTextWindow window;

    WatchRig() {
        run.ReadEnabledDebugOptions();
        SetPc(0x4010);
    }
    std::vector<Frame> Sent(uint8_t subtype) const {
        std::vector<Frame> frames;
        for (const Frame& f : link.received)
            if (f.type == 1 && f.subtype == subtype) frames.push_back(f);
        return frames;
    }
};

std::string Field(const std::string& line, size_t from, size_t width) {
    std::string field = line.substr(from, width);
    while (!field.empty() && field.back() == ' ') field.pop_back();
    return field;
}

TEST(Watches, ValuesAndTypesByTheBoardsResult) {
    struct Case {
        const char* name;
        uint8_t type;
        uint32_t declarator;
        uint32_t value;
        const char* typeText;
        const char* valueText;
    };
    uint32_t one = 0;
    const float f = 1.5f;
    std::memcpy(&one, &f, 4);
    const Case cases[] = {
        {"int", 2, 0, 0xFFFF, "int", "-1 (0xFFFF)"},
        {"char", 1, 0, 0x0A, "char", "'\\n' (0x0A)"},
        {"quote", 1, 0, '\'', "char", "'\\'' (0x27)"},
        {"high char", 1, 0, 0x9C, "char", "'\\x9C' (0x9C)"},
        {"unsigned", 3, 0, 0xFFFF, "unsigned int", "65535 (0xFFFF)"},
        {"long", 4, 0, 0xFFFFFFFE, "long", "-2 (0xFFFFFFFE)"},
        {"unsigned long", 5, 0, 0x80000000, "unsigned long", "2147483648 (0x80000000)"},
        {"float", 7, 0, one, "float", "1.5"},
        {"int pointer", 2, 0x2, 0x1234, "int *", "0x1234"},
        {"const int", 2, 0x4, 7, "const int", "7 (0x0007)"},
        {"array of pointers", 2, 0x12, 0x5000, "int *[]", "0x5000"},
        {"const pointer", 2, 0x6, 0x10, "int * const", "0x0010"},
        {"label", 11, 0, 0x4000, "label", "????"},
        {"struct", 17, 0, 0, "struct point", ""},
        {"struct of no known tag", 16, 0, 0, "struct", ""},
        {"struct pointer", 17, 0x2, 0x6000, "struct point *", "0x6000"},
        {"type 6", 6, 0, 0, "type 6", "????"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WatchRig rig;
        cWatchList list(rig.environment, cWatchList::kWatchKind);
        list.Insert(-1, "x");
        list.CompileAll();
        rig.SetResult(0, c.type, c.declarator, c.value);
        const std::string line = list.FormatLineAt(0, 80);
        EXPECT_EQ(Field(line, 0, 30), "x");
        EXPECT_EQ(Field(line, 31, 16), c.typeText);
        EXPECT_EQ(Field(line, 48, 29), c.valueText);
    }
}

TEST(Watches, StringsEndOncePast32Characters) {
    WatchRig rig;
    rig.link.board.SetMemory(0x5000, Bytes(40, 'a'));
    EXPECT_EQ(EscapeWatchText(rig.environment, 0x5000, true), "\"" + std::string(33, 'a') + "\"");
    rig.link.board.SetMemory(0x5100, {'h', 'i', '\t', 0x01, 0});
    EXPECT_EQ(EscapeWatchText(rig.environment, 0x5100, true), "\"hi\\t\\x01\"");

    cWatchList list(rig.environment, cWatchList::kWatchKind);
    list.Insert(-1, "s");
    list.CompileAll();
    rig.SetResult(0, 1, 0x2, 0x5100);
    EXPECT_EQ(Field(list.FormatLineAt(0, 80), 31, 16), "char *");
    EXPECT_EQ(Field(list.FormatLineAt(0, 80), 48, 29), "(0x5100) \"hi\\t\\x01\"");
}

TEST(Watches, ALocalOfAnotherFunctionShowsNoValue) {
    WatchRig rig;
    rig.compiler.results["b"] = 2;  // refers to a local
    cWatchList list(rig.environment, cWatchList::kWatchKind);
    list.Insert(-1, "b");
    list.CompileAll();
    rig.SetResult(0, 2, 0, 5);
    EXPECT_EQ(Field(list.FormatLineAt(0, 80), 48, 29), "5 (0x0005)");
    rig.SetPc(0x6000);  // another function
    EXPECT_EQ(Field(list.FormatLineAt(0, 80), 48, 29), "????");
    EXPECT_EQ(Field(list.FormatLineAt(0, 80), 31, 16), "????");
}

// Stopped outside every function, a local compiled under main is told of;
// before the run's first stop main is where the program will stop.
TEST(Watches, ALocalUnderMainTellsSoOnlyAtAStop) {
    for (const bool stopped : {true, false}) {
        SCOPED_TRACE(stopped);
        WatchRig rig;
        rig.stop.stopped = stopped;
        rig.compiler.mainStandsIn = true;
        rig.compiler.results["b"] = 2;
        cWatchList list(rig.environment, cWatchList::kWatchKind);
        list.CompileAll();
        list.Insert(-1, "b");
        EXPECT_EQ(list.At(0)->compiled, 1);
        ASSERT_EQ(rig.link.boxes.shown.size(), stopped ? 1u : 0u);
        if (stopped) EXPECT_EQ(rig.link.boxes.shown[0].text, GetResourceString(kMsgNoFunctionAtPoint));
    }
}

TEST(Watches, OpeningDropsWatchesBeyondTheMaximumAndRegistersTheRest) {
    WatchRig rig;
    rig.link.board.SetDebugOptions(0x07, 2, 10);
    rig.run.ReadEnabledDebugOptions();
    for (const char* text : {"a", "b", "c"}) rig.lists.watches.Insert(-1, text);
    rig.lists.history.Insert(-1, "old");
    const size_t before = rig.link.received.size();
    cTextWatch watch(rig.window, rig.environment, rig.run, rig.views, rig.lists);
    EXPECT_EQ(rig.lists.watches.Count(), 2);
    EXPECT_EQ(rig.lists.watches.GetExpression(1), "b");
    const std::vector<Frame> sent(rig.link.received.begin() + static_cast<long>(before), rig.link.received.end());
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0], (Frame{1, 11, {}}));
    EXPECT_EQ(sent[1], (Frame{1, 9, {0x00, 0xE0, 0x0E, 0x00, 10}}));
    EXPECT_EQ(sent[2], (Frame{1, 9, {0x0A, 0xE0, 0x0E, 0x00, 10}}));
    EXPECT_EQ(sent[3], (Frame{1, 16, {0x0A}}));
    EXPECT_EQ(rig.compiler.compiled, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(rig.link.board.Watches().size(), 2u);

    watch.Close();
    EXPECT_EQ(rig.link.received.back(), (Frame{1, 16, {0x08}}));
}

TEST(Watches, EvaluateOnceGoesAtTheNextRefill) {
    WatchRig rig;
    cTextWatch watch(rig.window, rig.environment, rig.run, rig.views, rig.lists);
    rig.lists.watches.Insert(-1, "keep");
    watch.ApplyDialogResult(cTextWatch::kDialogOkText, "once");
    EXPECT_EQ(rig.lists.history.GetExpression(0), "once");
    EXPECT_EQ(rig.lists.watches.Count(), 2);
    EXPECT_EQ(rig.Sent(13).size(), 1u);

    watch.Refill(0x4010);
    EXPECT_EQ(rig.window.rows.size(), 4u);  // the location rows and two watches
    EXPECT_EQ(rig.lists.watches.Count(), 1);
    EXPECT_EQ(rig.Sent(10).back(), (Frame{1, 10, {0x01, 0x00}}));
    EXPECT_EQ(rig.compiler.address, MakeAddr24(0x0E, 0xE00A));
    watch.Refill(0x4010);
    EXPECT_EQ(rig.Sent(10).size(), 1u);
}

TEST(Watches, ClearEmptiesTheListsAndTheBoard) {
    WatchRig rig;
    cTextWatch watch(rig.window, rig.environment, rig.run, rig.views, rig.lists);
    rig.lists.watches.Insert(-1, "a");
    rig.lists.watches.Insert(-1, "b");
    rig.lists.history.Insert(0, "a");
    ASSERT_EQ(rig.link.board.Watches().size(), 2u);
    const size_t deletes = rig.Sent(11).size();
    const int resets = rig.compiler.resets;
    watch.Clear();
    EXPECT_EQ(rig.lists.watches.Count(), 0);
    EXPECT_EQ(rig.lists.history.Count(), 0);
    EXPECT_TRUE(rig.link.board.Watches().empty());
    EXPECT_EQ(rig.Sent(11).size(), deletes + 1);
    EXPECT_EQ(rig.compiler.resets, resets + 1);
    // The next stop shows the location and no watch.
    watch.Refill(0x4010);
    EXPECT_EQ(rig.window.rows.size(), 2u);
}

TEST(Watches, OkOnAWatchedTextOnlyRunsTheWatches) {
    WatchRig rig;
    cTextWatch watch(rig.window, rig.environment, rig.run, rig.views, rig.lists);
    rig.lists.watches.Insert(-1, "counter");
    const size_t before = rig.link.received.size();
    watch.ApplyDialogResult(cTextWatch::kDialogOkText, "counter");
    ASSERT_EQ(rig.link.received.size(), before + 1);
    EXPECT_EQ(rig.link.received.back(), (Frame{1, 13, {}}));
    EXPECT_EQ(rig.lists.history.Count(), 0);
}

TEST(Watches, RemovedCodeGivesBackItsOwnSpace) {
    WatchRig rig;
    rig.compiler.sizes["big"] = 200;
    cTextWatch watch(rig.window, rig.environment, rig.run, rig.views, rig.lists);
    rig.lists.watches.Insert(-1, "big");
    rig.lists.watches.Insert(-1, "next");
    EXPECT_EQ(rig.Sent(9).back().data, (Bytes{0xC8, 0xE0, 0x0E, 0x00, 10}));
    watch.RemoveLastWatch();
    // The follower began 200 bytes on, not where a signed size byte would put it.
    EXPECT_EQ(rig.compiler.moves.back(), MakeAddr24(0x0E, 0xE0C8));
}

TEST(Watches, CodeBeyondItsSizeByteIsRefused) {
    WatchRig rig;
    rig.compiler.sizes["huge"] = 300;
    cTextWatch watch(rig.window, rig.environment, rig.run, rig.views, rig.lists);
    int number = 0;
    try {
        rig.lists.watches.Insert(-1, "huge");
    } catch (const xWatch& e) {
        number = e.MessageNumber();
    }
    EXPECT_EQ(number, kMsgWatchCodeTooLong);
    EXPECT_EQ(rig.lists.watches.Count(), 0);
    EXPECT_EQ(rig.compiler.address, rig.compiler.start);
    EXPECT_TRUE(rig.Sent(9).empty());
}

// A kept watch that does not compile where the program stopped (a name of
// another program's) stays in the list, quietly, without a value; the board
// numbers only the registered watches. Typed anew, such an expression is
// refused with its error.
TEST(Watches, AKeptWatchThatDoesNotCompileStaysWithoutAValue) {
    WatchRig rig;
    rig.compiler.failing["nosuch"] = static_cast<MessageId>(1234);
    rig.lists.watches.Insert(-1, "nosuch");
    rig.lists.watches.Insert(-1, "fine");
    cTextWatch watch(rig.window, rig.environment, rig.run, rig.views, rig.lists);
    ASSERT_EQ(rig.lists.watches.Texts(), (std::vector<std::string>{"nosuch", "fine"}));
    EXPECT_TRUE(rig.link.boxes.shown.empty());
    EXPECT_EQ(rig.Sent(9).size(), 1u);
    rig.SetResult(0, 2, 0, 7);
    EXPECT_EQ(Field(rig.lists.watches.FormatLineAt(0, 80), 31, 16), "????");
    EXPECT_EQ(Field(rig.lists.watches.FormatLineAt(0, 80), 48, 29), "????");
    EXPECT_EQ(Field(rig.lists.watches.FormatLineAt(1, 80), 48, 29), "7 (0x0007)");

    // Evaluated once: the board's second watch, deleted as such at the refill.
    watch.EvaluateOnce("once");
    watch.Refill(0x4010);
    EXPECT_EQ(rig.Sent(10).back(), (Frame{1, 10, {0x01, 0x00}}));
    EXPECT_EQ(rig.lists.watches.Texts(), (std::vector<std::string>{"nosuch", "fine"}));

    watch.EvaluateOnce("nosuch");
    EXPECT_EQ(rig.lists.watches.Count(), 2);
    ASSERT_FALSE(rig.link.boxes.shown.empty());
    EXPECT_EQ(rig.link.boxes.shown.back().caption, GetResourceString(kMsgErrorCaption));
}

TEST(Watches, AFailedCloseIsShownAndTheWindowStillEnds) {
    WatchRig rig;
    {
        cTextWatch watch(rig.window, rig.environment, rig.run, rig.views, rig.lists);
        rig.link.board.OverrideReply(1, 16, Frame{1, 16 | 0x40, {}}, -1);
        rig.link.comm.SetLinkRetryCount(0);
    }
    EXPECT_EQ(rig.link.boxes.shown.size(), 1u);
}

// The source's debug information, as the editor's buffer keeps it.
class RecordingWatchStore final : public WatchListStore {
public:
    WatchTexts LoadWatchTexts() override { return texts; }
    void StoreWatchTexts(const WatchTexts& stored) override {
        texts = stored;
        ++stores;
    }
    WatchTexts texts;
    int stores = 0;
};

TEST(Watches, TheListsComeFromTheSourcesDebugInformationAndEveryChangeGoesBack) {
    WatchRig rig;
    rig.link.board.SetDebugOptions(0x07, 3, 10);
    rig.run.ReadEnabledDebugOptions();
    rig.lists.watches.Insert(-1, "stale");  // what another source left in memory
    RecordingWatchStore store;
    store.texts = {{"a", "bad", "c", "d"}, {"h"}};
    rig.compiler.failing["bad"] = kMsgRedefinition;

    cTextWatch watch(rig.window, rig.environment, rig.run, rig.views, rig.lists, &store);
    // Three allowed: "d" goes; "bad" does not compile here and is kept.
    EXPECT_EQ(rig.compiler.compiled, (std::vector<std::string>{"a", "bad", "c"}));
    EXPECT_EQ(store.texts.watches, (std::vector<std::string>{"a", "bad", "c"}));
    EXPECT_EQ(store.texts.history, std::vector<std::string>{"h"});

    // Evaluated once: in the history for good, never among the kept watches.
    watch.ApplyDialogResult(cTextWatch::kDialogOkText, "once");
    EXPECT_EQ(rig.lists.watches.Count(), 4);
    EXPECT_EQ(store.texts.watches, (std::vector<std::string>{"a", "bad", "c"}));
    EXPECT_EQ(store.texts.history, (std::vector<std::string>{"once", "h"}));
    watch.Refill(0x4010);
    EXPECT_EQ(store.texts.watches, (std::vector<std::string>{"a", "bad", "c"}));

    WatchDialogModel dialog(watch, "e");
    dialog.Delete();
    EXPECT_EQ(store.texts.watches, (std::vector<std::string>{"a", "bad"}));
    dialog.Add();
    EXPECT_EQ(store.texts.watches, (std::vector<std::string>{"a", "bad", "e"}));
    EXPECT_EQ(store.texts.history, (std::vector<std::string>{"once", "h", "e"}));
}

TEST(Watches, TheDialogModel) {
    WatchRig rig;
    rig.link.board.SetDebugOptions(0x07, 1, 10);
    rig.run.ReadEnabledDebugOptions();
    cTextWatch watch(rig.window, rig.environment, rig.run, rig.views, rig.lists);
    WatchDialogModel dialog(watch, "");
    EXPECT_FALSE(dialog.AddEnabled());
    EXPECT_FALSE(dialog.DeleteEnabled());
    EXPECT_EQ(dialog.Ok(), cTextWatch::kDialogOkEmpty);
    dialog.SetText("a");
    EXPECT_TRUE(dialog.AddEnabled());
    dialog.Add();
    EXPECT_TRUE(dialog.DeleteEnabled());
    EXPECT_EQ(dialog.WatchEntries(), std::vector<std::string>{"a"});
    EXPECT_EQ(dialog.HistoryEntries(), std::vector<std::string>{"a"});
    dialog.SetText("b");
    dialog.Add();
    EXPECT_EQ(dialog.Ok(), WatchDialogModel::kStaysOpen);
    ASSERT_EQ(rig.link.boxes.shown.size(), 2u);
    EXPECT_EQ(rig.link.boxes.shown[0].text, kWatchListFullText);
    dialog.Delete();
    EXPECT_FALSE(dialog.DeleteEnabled());
    EXPECT_EQ(rig.Sent(10).size(), 1u);
    EXPECT_EQ(dialog.Ok(), cTextWatch::kDialogOkText);
    EXPECT_EQ(dialog.Cancel(), cTextWatch::kDialogCancel);
    EXPECT_EQ(WatchDialogModel::kHelpContext, 0x1000500);
}

}  // namespace
