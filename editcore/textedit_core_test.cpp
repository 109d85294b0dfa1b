/*
 * Runs the editor core without a window: scripted dialogs, message boxes, disk and lock stand in
 * for the user and the system, and recording objects keep what the editor repaints and reports. A
 * fixture builds the buffer list and the cEditViews object that the editors of a test share, then
 * opens editors on files in a temporary folder or on untitled text. Tests send keys and commands
 * to an editor and compare the buffer's lines, the files on disk and the recorded events. The
 * replace tests build on the same fixture and add a scripted replace dialog, and the largest of
 * them compares a prompted Replace All with an unprompted one. Views must close before the fixture
 * goes, since they use its buffers and its list of editors.
 */
#include "textedit_core.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "editcore/bufline_test_support.h"
#include "editcore/textcore_test_support.h"
#include "message_ids.h"
#include "temp_folder.h"
#include "recording_message_boxes.h"
#include "textdisplay_core_probe.h"

namespace fs = std::filesystem;

namespace textedit_test {

using namespace textcore_test;

// Notes the path at each save of debug information, so a test can tell when a buffer was really
// closed. Loading and assigning do nothing, because the tests only look at when saving happens.
class SavesDebugInfo final : public DebugInfoStore {
public:
    std::unique_ptr<DebugInfo> Create() override { return std::make_unique<DebugInfo>(); }
    void Load(const std::string&, DebugInfo&) override {}
    void Save(const std::string& path, const DebugInfo&) override { saved.push_back(path); }
    void Assign(DebugInfo&, const DebugInfo&) override {}
    std::vector<std::string> saved;
};

// With refuse set, Replace answers false before the real disk is reached, so the old file content
// stays as it was and a test can check that. Otherwise the file is really written.
class RefusingDisk final : public SourceDisk {
public:
    bool Replace(const std::string& path, std::string_view content) override {
        return !refuse && SourceDisk::Replace(path, content);
    }
    bool refuse = false;
};

// Answers the save dialog from saveName. While that is unset the dialog counts as cancelled, but
// the proposed name is still added to starts, so cancelled dialogs are counted too.
class ScriptedFileDialogs final : public FileDialogs {
public:
    std::optional<std::string> AskSaveName(const FileDialogRecord&, const std::string& start) override {
        starts.push_back(start);
        return saveName;
    }
    std::optional<std::string> AskOpenName(const FileDialogRecord&) override { return std::nullopt; }
    std::optional<std::string> saveName;
    std::vector<std::string> starts;
};

// Writes both events into one string so that their order shows as well as their number: "rt" means
// one release followed by one retake, while "tr" or "rtrt" would fail the same comparison.
class CountingLock final : public ExecutableLockControl {
public:
    void Release() override { events += "r"; }
    void Retake() override { events += "t"; }
    std::string events;
};

// A report adds to shifted and spans together, so the same index in both belongs to the same
// change. The spans hold the packed start, old end and new end in that order.
class RecordingReports final : public EditReports {
public:
    void ShiftDiagnostics(const std::string& file, int32_t start, int32_t oldEnd, int32_t newEnd) override {
        shifted.push_back(file);
        spans.push_back({start, oldEnd, newEnd});
    }
    void InsertModeChanged(bool insert) override { modes.push_back(insert); }
    std::vector<std::string> shifted;
    std::vector<std::array<int32_t, 3>> spans;
    std::vector<bool> modes;
};

// An editor with its surface.
struct View {
    // Gives the editor a size before a test uses it: 800 by 320 divides into 100 by 20 cells of 8
    // by 16, so the short texts of these tests fit and their changes fall in the visible part.
    View(cEditViews& views, TextWindowsState& state, const char* path) : core(surface, state, WordClasses(), views, path) {
        core.SetCell(8, 16);
        core.Resize(800, 320);
    }
    // Must stay declared before core. The core's constructor takes a reference to the surface, and
    // members are destroyed in reverse order, so the surface also outlives the core.
    RecordingSurface surface;
    cTextEditCore core;
};

// Gives each test its own folder, buffer list, list of editors and shared state; googletest makes
// a new fixture object per test, so nothing carries over. The destructor removes the folder with
// whatever the test saved there.
struct TextEditTest : ::testing::Test {
    TextEditTest() {
        // A local array rather than a pointer to a literal, because mkdtemp writes the name it
        // chose over the six X characters.
        char pattern[] = "/tmp/textedit_XXXXXX";
        dir = mkdtemp(pattern);
    }
    ~TextEditTest() override { fs::remove_all(dir); }
    std::string At(const std::string& name) const { return (dir / name).string(); }
    // Writes the file first, since the editor's constructor loads it. For a second editor of a
    // file that is already open, tests construct a View with the path instead, which leaves the
    // disk file alone and shares the buffer.
    std::unique_ptr<View> Open(const std::string& name, const std::string& content) {
        WriteWholeFile(At(name), content);
        return std::make_unique<View>(views, state, At(name).c_str());
    }
    std::unique_ptr<View> Untitled(const std::vector<std::string>& lines) {
        auto view = std::make_unique<View>(views, state, nullptr);
        cBufFile& file = view->core.File();
        if (lines.size() > 1) file.OpenLines(1, static_cast<int>(lines.size()) - 1);
        for (std::size_t i = 0; i < lines.size(); ++i) file.SetLine(static_cast<int>(i), lines[i].c_str(), false);
        file.ClearModified();
        return view;
    }
    // Sends one byte at a time through EvChar, so control characters in the text act as keys: "\b"
    // is a Backspace. The cast keeps bytes above 127 from arriving as negative values.
    void Type(cTextEditCore& core, const std::string& text) {
        for (char c : text) core.EvChar(static_cast<unsigned char>(c));
    }

    fs::path dir;
    uAlloc alloc;
    NoBufferNotices notices;
    SavesDebugInfo debugInfo;
    RefusingDisk disk;
    vl::RecordingMessageBoxes boxes;
    // The order of these members matters: buffers refers to alloc, notices, debugInfo, boxes and
    // disk, and views refers to buffers and the objects between them. Each must be declared after
    // what it refers to, so that it is built later and destroyed earlier.
    cBufferList buffers{alloc, notices, debugInfo, boxes, &disk};
    ScriptedFileDialogs dialogs;
    CountingLock lock;
    RecordingReports reports;
    // The list of editors keeps a reference to this object, so a test may change an option after
    // the fixture is built and the editors read the new value.
    EditorOptions options;
    cEditViews views{buffers, boxes, dialogs, lock, reports, options};
    TextWindowsState state;
};

// Follows one buffer through two editors. A newly opened editor becomes the head of the list and
// joins the ring of the first. Closing one of the two keeps the buffer open and saves no debug
// information; closing the second does both the saving and the removal from the buffer list.
TEST_F(TextEditTest, ViewsOfOneFileShareTheBufferUntilTheLastCloses) {
    auto first = Open("a.c", "one\ntwo\n");
    auto second = std::make_unique<View>(views, state, At("a.c").c_str());
    ASSERT_EQ(&first->core.File(), &second->core.File());
    EXPECT_EQ(first->core.RingNext(), &second->core);
    EXPECT_EQ(views.Head(), &second->core);

    // Drops what opening and sizing painted, so that any rectangle found below comes from the key
    // typed in the other editor.
    second->surface.Forget();
    first->core.SetCaret(PackPosition(1, 0));
    Type(first->core, "x");
    EXPECT_FALSE(second->surface.rects.empty()) << "the other view repaints the change";
    EXPECT_EQ(BufferLines(second->core.File())[1], "xtwo");
    EXPECT_EQ(reports.shifted.back(), At("a.c"));

    first.reset();
    EXPECT_NE(buffers.FindOpenBuffer(At("a.c").c_str()), nullptr);
    EXPECT_TRUE(debugInfo.saved.empty());
    // With one editor left the ring is not empty: the editor points to itself, which is also the
    // state it starts in.
    EXPECT_EQ(second->core.RingNext(), &second->core);
    second.reset();
    EXPECT_EQ(buffers.FindOpenBuffer(At("a.c").c_str()), nullptr);
    EXPECT_EQ(debugInfo.saved, std::vector<std::string>{At("a.c")});
    EXPECT_EQ(views.Head(), nullptr);
}

// Save As must part the two editors, not rename their common buffer. The typed text reaches b.c,
// while the second editor keeps the old name and the same unsaved text. It stays modified because
// a.c on disk still holds "old".
TEST_F(TextEditTest, SaveAsFromOneOfTwoViewsLeavesTheOtherOnTheOldFile) {
    auto first = Open("a.c", "old\n");
    auto second = std::make_unique<View>(views, state, At("a.c").c_str());
    Type(first->core, "new ");
    dialogs.saveName = At("b.c");
    ASSERT_TRUE(first->core.SaveAs());

    EXPECT_NE(&first->core.File(), &second->core.File());
    EXPECT_EQ(second->core.GetFileName(), At("a.c"));
    EXPECT_EQ(first->core.GetFileName(), At("b.c"));
    EXPECT_EQ(BufferLines(second->core.File())[0], "new old") << "the other keeps the text as it was";
    EXPECT_TRUE(second->core.File().IsModified());
    EXPECT_EQ(ReadWholeFile(At("a.c")), "old\n");
    EXPECT_EQ(ReadWholeFile(At("b.c")), "new old\n");
    EXPECT_FALSE(first->core.File().IsModified());
    // One release and one retake: the lock is given up once for the single file written.
    EXPECT_EQ(lock.events, "rt");
    EXPECT_EQ(dialogs.starts, std::vector<std::string>{At("a.c")});
}

// Saving over a file that another editor holds with unsaved changes would lose them, so the user
// is asked. The first Save As is refused and must leave the name, the other editor's text and the
// disk file unchanged; the second is allowed and brings both editors into one ring.
TEST_F(TextEditTest, SaveAsOntoAModifiedFileOpenElsewhereAsksFirst) {
    auto target = Open("b.c", "theirs\n");
    Type(target->core, "unsaved ");
    auto mine = Open("a.c", "mine\n");
    dialogs.saveName = At("b.c");

    // The answers are used up in order: No for the first Save As, Yes for the second.
    boxes.answers = {vl::kAnswerNo, vl::kAnswerYes};
    EXPECT_FALSE(mine->core.SaveAs());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].buttons, vl::BoxButtons::YesNo);
    EXPECT_NE(boxes.shown[0].text.find(At("b.c")), std::string::npos);
    EXPECT_EQ(BufferLines(target->core.File())[0], "unsaved theirs");
    EXPECT_EQ(mine->core.GetFileName(), At("a.c"));
    EXPECT_EQ(ReadWholeFile(At("b.c")), "theirs\n");

    EXPECT_TRUE(mine->core.SaveAs());
    // The editor that showed the replaced file is switched to the saved buffer. Had it kept its
    // own, two buffers would stand for the same path.
    EXPECT_EQ(&target->core.File(), &mine->core.File()) << "both views now show the saved text";
    EXPECT_EQ(BufferLines(target->core.File())[0], "mine");
    EXPECT_EQ(ReadWholeFile(At("b.c")), "mine\n");
    EXPECT_EQ(mine->core.RingNext(), &target->core);
}

// The open target has no unsaved changes to lose, so no box appears. Its editor still has to
// change over to the new text.
TEST_F(TextEditTest, SaveAsOntoAnUnmodifiedOpenFileDoesNotAsk) {
    auto target = Open("b.c", "theirs\n");
    auto mine = Open("a.c", "mine\n");
    dialogs.saveName = At("b.c");
    EXPECT_TRUE(mine->core.SaveAs());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(BufferLines(target->core.File())[0], "mine");
}

// A refused write must leave everything ready for another try: the file keeps its old content and
// the buffer stays modified, so closing can still warn about it.
TEST_F(TextEditTest, AFailedSaveShowsTheNameAndReasonAndKeepsTheTextModified) {
    auto view = Open("a.c", "text\n");
    Type(view->core, "more ");
    disk.refuse = true;
    EXPECT_FALSE(view->core.Save());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].text.find(At("a.c")), std::string::npos);
    EXPECT_EQ(boxes.shown[0].kind, vl::BoxKind::Warning);
    EXPECT_GT(boxes.shown[0].text.find('\n'), 0u) << "the reason follows the name";
    EXPECT_TRUE(view->core.File().IsModified());
    EXPECT_EQ(ReadWholeFile(At("a.c")), "text\n");
    // The lock is taken back after a failed write as well; a return that skipped Retake would
    // leave "r" here.
    EXPECT_EQ(lock.events, "rt");
}

// Save on an untitled text goes through the dialog. The first round is cancelled, which makes Save
// return false and leaves the text untitled; the second gives a name, and its folder becomes the
// one the next dialog opens in.
TEST_F(TextEditTest, AnUntitledTextSavesThroughTheDialog) {
    auto view = Untitled({"x"});
    dialogs.saveName = std::nullopt;
    EXPECT_FALSE(view->core.Save());
    dialogs.saveName = At("new.c");
    EXPECT_TRUE(view->core.Save());
    EXPECT_EQ(dialogs.starts, (std::vector<std::string>{"", ""}));
    // The text's last line gets no line end added on writing: one line "x" makes a file of one
    // byte.
    EXPECT_EQ(ReadWholeFile(At("new.c")), "x");
    EXPECT_FALSE(view->core.IsUntitled());
    EXPECT_EQ(views.DialogRecord().initialFolder, dir.string());
}

// The backup replaces the extension, main.c becoming main.bak, and holds the unsaved text. It is
// not a save: the modified mark, the editor's file name and main.c itself stay as they were.
TEST_F(TextEditTest, TheBackupGoesBesideTheFileAndLeavesTheTextAlone) {
    auto view = Open("main.c", "int x;\n");
    Type(view->core, "/*c*/");
    view->core.WriteBackup();
    EXPECT_EQ(ReadWholeFile(At("main.bak")), "/*c*/int x;\n");
    EXPECT_EQ(ReadWholeFile(At("main.c")), "int x;\n");
    EXPECT_TRUE(view->core.File().IsModified());
    EXPECT_EQ(view->core.GetFileName(), At("main.c"));
}

TEST_F(TextEditTest, EnterIndentsAndTrims) {
    struct Case {
        const char* name;
        std::vector<std::string> before;
        int32_t caret;
        bool autoIndent;
        std::vector<std::string> after;
        int32_t caretAfter;
    };
    // Caret positions are packed from line and index. In the second case the caret stands inside
    // the indent of "  foo", so the line moves down whole with its two blanks, an empty line is
    // left above, and the caret keeps index 1. In the last case the split after "ab  " leaves
    // blanks at the end of the upper line, which are trimmed to "ab"; trimming is on in each case,
    // while auto indent is switched per case.
    const Case cases[] = {
        {"indent of two tabs", {"\t\tfoo"}, PackPosition(0, 5), true, {"\t\tfoo", "\t\t"}, PackPosition(1, 2)},
        {"before the first non-blank opens a line above", {"  foo"}, PackPosition(0, 1), true, {"", "  foo"},
         PackPosition(1, 1)},
        {"a blank line takes the indent from above", {"\tfoo", ""}, PackPosition(1, 0), true, {"\tfoo", "", "\t"},
         PackPosition(2, 1)},
        {"trailing blanks go", {"x   "}, PackPosition(0, 4), true, {"x", ""}, PackPosition(1, 0)},
        {"without auto indent", {"\tfoo"}, PackPosition(0, 4), false, {"\tfoo", ""}, PackPosition(1, 0)},
        {"splitting a line", {"ab  cd"}, PackPosition(0, 4), false, {"ab", "cd"}, PackPosition(1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options.autoIndent = c.autoIndent;
        auto view = Untitled(c.before);
        view->core.SetCaret(c.caret);
        view->core.EvChar(13);
        EXPECT_EQ(BufferLines(view->core.File()), c.after);
        EXPECT_EQ(view->core.GetCaret(), c.caretAfter);
    }
}

// The limit is tested from both sides: 256 and 256 characters make 512 and join, 256 and 257 would
// make 513 and stay two lines. A refused Backspace still moves the caret to the end of the upper
// line.
TEST_F(TextEditTest, LinesJoinOnlyUpTo512Characters) {
    for (int extra : {0, 1}) {
        SCOPED_TRACE(extra);
        auto view = Untitled({std::string(256, 'a'), std::string(256 + extra, 'b')});
        view->core.SetCaret(PackPosition(1, 0));
        view->core.EvChar(8);
        EXPECT_EQ(view->core.File().LinesUsed(), extra ? 2 : 1);
        EXPECT_EQ(view->core.GetCaret(), PackPosition(0, 256));

        view->core.SetCaret(PackPosition(0, 256));
        view->core.EvKeyDown(EditKey::Delete);
        EXPECT_EQ(view->core.File().LinesUsed(), extra ? 2 : 1);
    }
}

TEST_F(TextEditTest, UndoStepsFollowTheKindOfKeyAndTheLine) {
    auto view = Untitled({"", ""});
    Type(view->core, "abc");
    view->core.SetCaret(PackPosition(1, 0));
    Type(view->core, "d");
    view->core.Undo();
    EXPECT_EQ(BufferLines(view->core.File()), (std::vector<std::string>{"abc", ""}));
    view->core.Undo();
    EXPECT_EQ(BufferLines(view->core.File()), (std::vector<std::string>{"", ""}));

    auto other = Untitled({""});
    Type(other->core, "abc");
    other->core.EvChar(8);
    EXPECT_EQ(BufferLines(other->core.File())[0], "ab");
    other->core.Undo();
    EXPECT_EQ(BufferLines(other->core.File())[0], "abc");
    other->core.Undo();
    EXPECT_EQ(BufferLines(other->core.File())[0], "");
}

// A save forgets the history but ends the run of keys that was going on, in
// every editor of the file: the first change after it is undone alone, and
// the buffer is then unmodified again; what came before the save stays.
TEST_F(TextEditTest, TheFirstChangeAfterASaveIsAStepOfItsOwn) {
    // Traced for the first case: "ab" becomes "abA" and is saved, then "B" makes "abAB". One undo
    // returns to "abA", which matches the file, so the buffer counts as unmodified. If the typing
    // run had survived the save, "B" would have joined it and no step of its own would exist. The
    // second undo finds nothing.
    struct Case {
        const char* name;
        const char* before;  // keys before the save, at the end of "ab"
        bool saveAs;
        bool inOther;        // the keys go to a second editor of the file
        const char* after;   // keys after it
    };
    const Case cases[] = {
        {"typing goes on", "A", false, false, "B"},
        {"deleting goes on", "\b", false, false, "\b"},
        {"after Save As", "A", true, false, "B"},
        {"in the other editor of the file", "A", false, true, "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto first = Open("g.c", "ab");
        auto second = std::make_unique<View>(views, state, At("g.c").c_str());
        // The save below goes through the first editor in each case, so with inOther set the run
        // of keys to be ended belongs to an editor that did not do the saving.
        View& editing = c.inOther ? *second : *first;
        editing.core.SetCaret(PackPosition(0, 2));
        Type(editing.core, c.before);
        dialogs.saveName = At("h.c");
        ASSERT_TRUE(c.saveAs ? first->core.SaveAs() : first->core.Save());
        const std::string saved = BufferLines(editing.core.File())[0];
        Type(editing.core, c.after);
        // Guards the undo check that follows: if the keys had changed nothing, the text would
        // equal the saved one without any undo.
        ASSERT_NE(BufferLines(editing.core.File())[0], saved);
        editing.core.Undo();
        EXPECT_EQ(BufferLines(editing.core.File())[0], saved);
        EXPECT_FALSE(editing.core.File().IsModified());
        editing.core.Undo();
        EXPECT_EQ(BufferLines(editing.core.File())[0], saved) << "the history before the save is forgotten";
        second.reset();
        first.reset();
    }
}

// Insert switches between the modes. In overwrite mode "X" takes the place of "a" instead of
// pushing it on, and the caret is no longer the narrow one. The report carries the insert state,
// so the first press reports false and the second true.
TEST_F(TextEditTest, InsertTogglesOverwriteAndReportsTheMode) {
    auto view = Untitled({"abc"});
    view->core.EvKeyDown(EditKey::Insert);
    EXPECT_TRUE(view->core.Overwrite());
    EXPECT_FALSE(TextDisplayCoreProbe::NarrowCaret(view->core));
    Type(view->core, "X");
    EXPECT_EQ(BufferLines(view->core.File())[0], "Xbc");
    view->core.EvKeyDown(EditKey::Insert);
    EXPECT_TRUE(TextDisplayCoreProbe::NarrowCaret(view->core));
    EXPECT_EQ(reports.modes, (std::vector<bool>{false, true}));
}

// A debug editor locks the file for its whole ring, since an edit in any editor of the ring would
// change the shared text. A refused key still counts as handled: EvChar returns true after the
// beep, so the key is not passed on.
TEST_F(TextEditTest, ADebugEditorOnlyBeepsAndLocksItsWholeRing) {
    auto first = Open("a.c", "abc\n");
    auto second = std::make_unique<View>(views, state, At("a.c").c_str());
    first->core.SetKind(kDebugEditorKind);
    EXPECT_TRUE(second->core.Locked());
    EXPECT_TRUE(TextDisplayCoreProbe::GreyCaret(second->core));
    for (unsigned char c : {'a', '\t', '\r', '\b', ' '}) EXPECT_TRUE(first->core.EvChar(c));
    first->core.EvKeyDown(EditKey::Delete);
    first->core.EvKeyDown(EditKey::Insert);
    first->core.Paste("zz");
    // Five characters, Delete, Insert and Paste make the eight beeps. Even the mode switch is
    // refused while locked.
    EXPECT_EQ(first->surface.beeps, 8);
    EXPECT_FALSE(first->core.EvChar(27)) << "Escape goes to the default handling";
    EXPECT_EQ(first->surface.beeps, 8);
    EXPECT_EQ(BufferLines(first->core.File())[0], "abc");

    // The lock follows the latest SetKind in the ring, not the kinds of its members: making the
    // second editor an error editor unlocks the first too, though that one remains a debug editor.
    second->core.SetKind(kErrorEditorKind);
    EXPECT_FALSE(first->core.Locked());
    EXPECT_EQ(first->core.Kind(), kDebugEditorKind);
    EXPECT_EQ(second->core.Kind(), kErrorEditorKind);
}

TEST_F(TextEditTest, CutAndPasteAreOneUndoStepEach) {
    auto view = Untitled({"hello world"});
    view->core.SetSelection(PackPosition(0, 0), PackPosition(0, 6));
    EXPECT_EQ(view->core.Cut(), std::optional<std::string>("hello "));
    EXPECT_EQ(BufferLines(view->core.File())[0], "world");
    view->core.SetCaret(PackPosition(0, 5));
    view->core.Paste("\nnext");
    EXPECT_EQ(BufferLines(view->core.File()), (std::vector<std::string>{"world", "next"}));
    EXPECT_EQ(view->core.GetCaret(), PackPosition(1, 4));
    view->core.Undo();
    EXPECT_EQ(BufferLines(view->core.File()), (std::vector<std::string>{"world"}));
    view->core.Undo();
    EXPECT_EQ(BufferLines(view->core.File()), (std::vector<std::string>{"hello world"}));
    EXPECT_EQ(view->core.Cut(), std::nullopt) << "nothing selected";
}

TEST_F(TextEditTest, TheSharedDialogRecordStartsFromTheFilterText) {
    const FileDialogRecord& record = views.DialogRecord();
    ASSERT_EQ(record.filters.size(), 3u);
    EXPECT_EQ(record.filters[0].pattern, "*.c");
    EXPECT_EQ(record.defaultSuffix, "c");
    EXPECT_EQ(record.initialFolder, fs::current_path().string());
}

// The last character of the text, "|", is the separator. The six pieces between the bars pair up
// as description and pattern, giving three filters. The preselected index counts from 1, so 3
// means the pattern "*", while the default suffix is still "c".
TEST(FileDialogRecordTest, TheFilterTextSplitsAtItsLastCharacter) {
    const FileDialogRecord record = InitFileDialog("C files (*.c)|*.c|Headers|*.h|All|*|", "/src");
    ASSERT_EQ(record.filters.size(), 3u);
    EXPECT_EQ(record.filters[1].description, "Headers");
    EXPECT_EQ(record.filters[2].pattern, "*");
    EXPECT_EQ(record.defaultSuffix, "c");
    EXPECT_EQ(record.filterIndex, 3);
    EXPECT_TRUE(record.overwritePrompt);
    EXPECT_EQ(record.initialFolder, "/src");
    EXPECT_TRUE(InitFileDialog("", "").filters.empty());
}

// The order of the attempts is what counts: the name as typed is tried first, so "both" opens
// although "both.c" exists too. "prog.h" is returned unchanged even though it is missing, and so
// is "gone", which leaves the error to the opening.
TEST(FileDialogRecordTest, AnOpenNameIsTakenAsTypedAndTheSuffixOnlyFillsAGap) {
    TempFolder folder;
    folder.AddFile("Makefile", "");
    folder.AddFile("prog.c", "");
    folder.AddFile("both", "");
    folder.AddFile("both.c", "");
    const std::string at = folder.Path();
    struct Case {
        std::string typed, opened;
    };
    for (const Case& c : std::vector<Case>{{"Makefile", "Makefile"},   // no extension, exists
                                           {"prog", "prog.c"},         // only the suffixed file exists
                                           {"both", "both"},           // the typed file wins
                                           {"prog.h", "prog.h"},       // an extension is never changed
                                           {"gone", "gone"}})          // missing: reported by the opening
        EXPECT_EQ(ResolveOpenName(at + c.typed, "c"), at + c.opened) << c.typed;
    EXPECT_EQ(ResolveOpenName(at + "prog", ""), at + "prog");
}

}  // namespace textedit_test

namespace textedit_test {

// Answers as a user would: the texts and options given, OK or Cancel.
class ScriptedReplace final : public ReplaceDialog {
public:
    // Writes the texts and options into the state even when ok is false, as the real dialog does
    // on Cancel, so the caller must go by the returned value. It leaves FindCaseSensitive alone;
    // tests that need it set it in the state themselves. SelectionOnly needs a selection to take
    // effect.
    bool RunReplace(TextWindowsState& state, bool hasSelection, bool& replaceAll) override {
        state.FindText = find;
        state.ReplaceText = replace;
        state.FindBackwards = backwards;
        state.FindFromCursor = fromCursor;
        state.NoPromptReplace = noPrompt;
        state.SelectionOnly = hasSelection && selectionOnly;
        state.LastWasReplace = 1;
        replaceAll = all;
        return ok;
    }
    // The default replacement is one character longer than the searched text and does not contain
    // it, so each replacement moves the rest of the line by one and none can be found again.
    std::string find = "a";
    std::string replace = "XY";
    bool backwards = false, fromCursor = false, noPrompt = false, selectionOnly = false, all = true, ok = true;
};

// Adds one helper that makes a text, optionally sets the caret or selection, replaces and returns
// the resulting lines. Answers are appended to those still waiting, so ones a run did not use go
// to the next run of the same test.
struct ReplaceTest : TextEditTest {
    std::vector<std::string> Run(const std::vector<std::string>& text, std::vector<int> answers,
                                 const std::function<void(cTextEditCore&)>& prepare = {}) {
        auto view = Untitled(text);
        if (prepare) prepare(view->core);
        boxes.answers.insert(boxes.answers.end(), answers.begin(), answers.end());
        view->core.CmEditReplace(dialog);
        return BufferLines(view->core.File());
    }
    ScriptedReplace dialog;
};

TEST_F(ReplaceTest, ReplaceAllAsksAtEachOccurrence) {
    EXPECT_EQ(Run({"a a", "a"}, {vl::kAnswerYes, vl::kAnswerNo, vl::kAnswerYes}),
              (std::vector<std::string>{"XY a", "XY"}));
    EXPECT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[0].buttons, vl::BoxButtons::YesNoCancel);
}

TEST_F(ReplaceTest, CancelStopsAndWithoutReplaceAllOneIsTheMost) {
    EXPECT_EQ(Run({"a a a"}, {vl::kAnswerYes, vl::kAnswerCancel}), (std::vector<std::string>{"XY a a"}));
    boxes.shown.clear();
    // Without Replace All one occurrence is offered and the command ends after it, so the second
    // answer stays unused. The box also changes from Yes, No and Cancel to OK and Cancel, as there
    // is nothing to go on to.
    dialog.all = false;
    EXPECT_EQ(Run({"a a a"}, {vl::kAnswerOk, vl::kAnswerOk}), (std::vector<std::string>{"XY a a"}));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].buttons, vl::BoxButtons::OkCancel);
}

TEST_F(ReplaceTest, WithoutPromptEveryOccurrenceIsReplacedAndTheViewFollowsAgain) {
    dialog.noPrompt = true;
    auto view = Untitled({"a a", "ba", "a"});
    view->core.CmEditReplace(dialog);
    EXPECT_EQ(BufferLines(view->core.File()), (std::vector<std::string>{"XY XY", "bXY", "XY"}));
    EXPECT_TRUE(boxes.shown.empty());
    // The editor must follow the caret and handle the selection in the usual way after a silent
    // run; a flag left changed would only show at the next key or command.
    EXPECT_TRUE(view->core.followCaret);
    EXPECT_FALSE(view->core.keepSelection);
    view->core.Undo();
    EXPECT_EQ(BufferLines(view->core.File()), (std::vector<std::string>{"a a", "ba", "a"})) << "one undo step";
}

// The end of the range has to move with the text. In "aaaa" with indexes 1 to 3 selected, the
// first replacement makes "aXYaa" and moves the end from 3 to 4, so the next "a" at index 3 is
// still inside and the last one is not. Searching from the cursor makes no difference when the
// selection bounds the search.
TEST_F(ReplaceTest, SelectionOnlyLeavesTheRestAlone) {
    dialog.noPrompt = true;
    dialog.selectionOnly = true;
    for (const bool fromCursor : {false, true}) {
        SCOPED_TRACE(fromCursor);
        dialog.fromCursor = fromCursor;
        const auto selectMiddle = [](cTextEditCore& core) {
            core.SetSelection(PackPosition(0, 2), PackPosition(1, 3));
        };
        EXPECT_EQ(Run({"a aaa", "aaa a"}, {}, selectMiddle), (std::vector<std::string>{"a XYXYXY", "XYXYXY a"}));
    }
    const auto selectInLine = [](cTextEditCore& core) { core.SetSelection(PackPosition(0, 1), PackPosition(0, 3)); };
    EXPECT_EQ(Run({"aaaa"}, {}, selectInLine), (std::vector<std::string>{"aXYXYa"}));
}

// The occurrences stand at 0, 2 and 4. Going backwards from index 3 finds the one at 2, then the
// one at 0; the one at 4 lies behind the caret and stays.
TEST_F(ReplaceTest, BackwardsFromTheCaret) {
    dialog.backwards = true;
    dialog.noPrompt = true;
    const auto caretInMiddle = [](cTextEditCore& core) { core.SetCaret(PackPosition(0, 3)); };
    EXPECT_EQ(Run({"a a a"}, {}, caretInMiddle), (std::vector<std::string>{"XY XY a"}));
}

// Covers three ways to end without a change: nothing found, which shows a warning naming the text;
// a locked editor, which beeps once; and a cancelled dialog, tried with a text that would have
// been found.
TEST_F(ReplaceTest, NothingFoundTellsSoAndALockedEditorBeeps) {
    dialog.find = "zz";
    EXPECT_EQ(Run({"a"}, {}), (std::vector<std::string>{"a"}));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].text.find("zz"), std::string::npos);
    EXPECT_EQ(boxes.shown[0].kind, vl::BoxKind::Warning);

    auto view = Untitled({"a"});
    view->core.SetKind(kDebugEditorKind);
    view->core.CmEditReplace(dialog);
    EXPECT_EQ(view->surface.beeps, 1);
    EXPECT_EQ(BufferLines(view->core.File())[0], "a");

    dialog.ok = false;
    dialog.find = "a";
    EXPECT_EQ(Run({"a"}, {}), (std::vector<std::string>{"a"}));
}

// What a Replace All leaves behind: Replace All without prompting must leave
// exactly what answering Yes at every occurrence leaves.
struct ReplaceOutcome {
    std::vector<std::string> lines;
    int32_t caret = 0;
    bool selected = false;
    int32_t foundStart = 0;
    int32_t foundEnd = 0;
    uint16_t lastSearchFlags = 0;
    // The reported spans in the order they came, so two runs are equal only if they report the
    // same replacements in the same sequence.
    std::vector<std::array<int32_t, 3>> diagnosticShifts;
    std::vector<std::string> undone;
    // Whether a further step remains after one undo; false means the whole replacement was a
    // single step.
    bool moreToUndo = false;
    std::vector<std::string> redone;
    bool operator==(const ReplaceOutcome&) const = default;
};

struct ReplaceAllTest : ReplaceTest {
    // Runs one Replace All and records its results. With prompted set, a box appears at each
    // occurrence and takes a Yes from the queue; otherwise the answers stay unused. Caret,
    // selection, found range and reports are read before Undo and Redo, because those change the
    // text and would overwrite them.
    ReplaceOutcome Outcome(const std::vector<std::string>& text, bool prompted,
                           const std::function<void(cTextEditCore&)>& prepare = {}) {
        dialog.noPrompt = !prompted;
        boxes.answers.insert(boxes.answers.end(), 2000, vl::kAnswerYes);
        // Cleared so that a second run in the same test does not carry the spans of the first.
        reports.spans.clear();
        auto view = Untitled(text);
        if (prepare) prepare(view->core);
        view->core.CmEditReplace(dialog);
        ReplaceOutcome outcome;
        cTextEditCore& core = view->core;
        outcome.lines = BufferLines(core.File());
        outcome.caret = core.GetCaret();
        outcome.selected = core.HasSelection();
        outcome.foundStart = core.FoundStart();
        outcome.foundEnd = core.FoundEnd();
        outcome.lastSearchFlags = state.LastSearchFlags;
        outcome.diagnosticShifts = reports.spans;
        core.Undo();
        outcome.undone = BufferLines(core.File());
        outcome.moreToUndo = core.Buffer().CanUndo();
        core.Redo();
        outcome.redone = BufferLines(core.File());
        return outcome;
    }
};

TEST_F(ReplaceAllTest, WithoutPromptsLeavesWhatYesAtEveryOccurrenceLeaves) {
    const auto caretAt = [](int line, int index) {
        return [=](cTextEditCore& core) { core.SetCaret(PackPosition(line, index)); };
    };
    const auto select = [](int32_t from, int32_t to) {
        return [=](cTextEditCore& core) { core.SetSelection(from, to); };
    };
    struct Case {
        const char* name;
        std::vector<std::string> text;
        std::string find, replace;
        bool caseSensitive = false, fromCursor = false, selectionOnly = false;
        std::function<void(cTextEditCore&)> prepare;
    };
    // Four below the limit, so with "aa" added the line is two short of it. Each "a" turned into
    // "XYZ" adds two: the first replacement reaches the limit exactly, the second would pass it.
    const std::string nearlyFull(cTextViewerCore::kMaxLineLength - 4, 'x');
    // The cases stress where a bulk replacement could differ from single steps. Replacing "a" by
    // "aa" ends only if the search goes on behind the inserted text. In "aaaaa" the occurrences of
    // "aa" are taken at 0 and 2, with one "a" left over. The selection up to index 6 cuts through
    // the occurrence from 5 to 7, and a replacement with a line break moves the rest of the search
    // to the next line.
    const std::vector<Case> cases = {
        {"several a line, longer", {"a a a", "ba", "none", "a"}, "a", "XY", false, false, false, {}},
        {"shorter and empty", {"abcabc", "xabc"}, "abc", "", false, false, false, {}},
        {"case blind", {"Needle needle NEEDLE"}, "needle", "pin", false, false, false, {}},
        {"case sensitive", {"Needle needle NEEDLE"}, "needle", "pin", true, false, false, {}},
        {"the replacement holds the text", {"aa a", "a"}, "a", "aa", false, false, false, {}},
        {"overlapping occurrences", {"aaaaa"}, "aa", "b", false, false, false, {}},
        {"from the caret", {"a a", "a a", "a"}, "a", "XY", false, true, false, caretAt(1, 1)},
        {"selection over lines", {"a aaa", "aaa a", "a"}, "a", "XY", false, false, true,
         select(PackPosition(0, 2), PackPosition(1, 2))},
        {"selection ends inside an occurrence", {"abab abab"}, "ab", "Z", false, false, true,
         select(PackPosition(0, 0), PackPosition(0, 6))},
        {"a line grows past its limit", {nearlyFull + "aa", "a"}, "a", "XYZ", false, false, false, {}},
        {"the replacement breaks lines", {"a b a", "a"}, "a", "1\n2", false, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialog.find = c.find;
        dialog.replace = c.replace;
        // Set in the shared state directly, as the scripted dialog does not write this option.
        state.FindCaseSensitive = c.caseSensitive;
        dialog.fromCursor = c.fromCursor;
        dialog.selectionOnly = c.selectionOnly;
        // The prompted run is the reference. The unprompted one must match it in text, caret,
        // selection, found range, search flags and reports, and in addition must come back to the
        // starting text with one undo.
        const ReplaceOutcome prompted = Outcome(c.text, true, c.prepare);
        const ReplaceOutcome unprompted = Outcome(c.text, false, c.prepare);
        EXPECT_EQ(unprompted.lines, prompted.lines);
        EXPECT_EQ(unprompted.caret, prompted.caret);
        EXPECT_EQ(unprompted.selected, prompted.selected);
        EXPECT_EQ(unprompted.foundStart, prompted.foundStart);
        EXPECT_EQ(unprompted.foundEnd, prompted.foundEnd);
        EXPECT_EQ(unprompted.lastSearchFlags, prompted.lastSearchFlags);
        EXPECT_EQ(unprompted.diagnosticShifts, prompted.diagnosticShifts);
        EXPECT_EQ(unprompted.undone, c.text) << "one undo step";
        EXPECT_FALSE(unprompted.moreToUndo);
        EXPECT_EQ(unprompted.redone, prompted.lines);
    }
    state.FindCaseSensitive = 0;
}

// 3000 lines with two occurrences each make 6000 replacements. Repainting has to be gathered into
// a few calls, while the diagnostics still need a report per occurrence to keep their positions
// right.
TEST_F(ReplaceAllTest, ThousandsOfOccurrencesAreOneUndoStepAndOneRepaint) {
    std::vector<std::string> text;
    for (int i = 0; i < 3000; ++i) text.push_back("\tcount = needle[" + std::to_string(i) + "] + needle;");
    std::vector<std::string> replaced;
    for (int i = 0; i < 3000; ++i) replaced.push_back("\tcount = thread[" + std::to_string(i) + "] + thread;");
    dialog.find = "needle";
    dialog.replace = "thread";
    dialog.noPrompt = true;
    auto view = Untitled(text);
    // Forgets the painting done while the text was set up, so the limit below counts only the
    // replacement.
    view->surface.Forget();
    view->core.CmEditReplace(dialog);
    EXPECT_EQ(BufferLines(view->core.File()), replaced);
    EXPECT_LT(view->surface.rects.size() + view->surface.wholeInvalidations, 10u) << "repainted once, not per occurrence";
    EXPECT_EQ(reports.spans.size(), 6000u) << "the diagnostics move with every occurrence";
    view->core.Undo();
    EXPECT_EQ(BufferLines(view->core.File()), text);
    EXPECT_FALSE(view->core.Buffer().CanUndo());
    view->core.Redo();
    EXPECT_EQ(BufferLines(view->core.File()), replaced);
}

// Sixteen different texts go in and fifteen stay, so "t1" drops out and "t2" becomes the oldest.
// Remembering "t5" again neither repeats it nor brings it to the front: "t16" stays first.
TEST(ComboListTest, HistoriesKeepFifteenNewestAndNoRepeats) {
    cComboList list;
    for (int i = 1; i <= 16; ++i) list.Remember("t" + std::to_string(i));
    EXPECT_EQ(list.NewestFirst().size(), 15u);
    EXPECT_EQ(list.NewestFirst().front(), "t16");
    EXPECT_EQ(list.NewestFirst().back(), "t2");
    list.Remember("t5");
    list.Remember("");
    EXPECT_EQ(list.NewestFirst().size(), 15u);
    EXPECT_EQ(list.NewestFirst().front(), "t16");
}

}  // namespace textedit_test

namespace textedit_test {

// Holds one look per editor kind and hands it out by index, so a kind must be 0, 1 or 2, the
// values of EditorKind.
class SectionLooks final : public EditorLooks {
public:
    TextLook SectionLook(int kind) const override { return sections[kind]; }
    EditorMarkColours MarkColours() const override { return {}; }
    TextLook sections[3];
};

// Each setting falls back on its own. The debug section has its own background and keeps it, but
// its text colour is still Default and its face is not set, so these two come from the editor
// section. The error section names a font and keeps that.
TEST(EditorLookTest, ErrorAndDebugEditorsFallBackToTheEditorsColoursAndFont) {
    SectionLooks looks;
    looks.sections[0].font.faceName = "Mono";
    looks.sections[0].foreground = {false, 0x111111};
    looks.sections[0].background = {false, 0x222222};
    looks.sections[2].background = {false, 0x333333};
    looks.sections[2].font.faceName = "";
    looks.sections[1].font.faceName = "Own";
    const TextLook debug = EditorLookOfKind(looks, kDebugEditorKind);
    EXPECT_EQ(debug.foreground.color, 0x111111u);
    EXPECT_FALSE(debug.foreground.useDefault);
    EXPECT_EQ(debug.background.color, 0x333333u);
    EXPECT_EQ(debug.font.faceName, "Mono");
    EXPECT_TRUE(debug.selectionBackground.useDefault);
    EXPECT_EQ(EditorLookOfKind(looks, kErrorEditorKind).font.faceName, "Own");
    EXPECT_EQ(EditorLookOfKind(looks, kEditorKind).font.faceName, "Mono");
}

}  // namespace textedit_test
