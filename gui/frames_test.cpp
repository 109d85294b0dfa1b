/*
 * Drives the MDI child frames through placement, closing, Add Watch and editor commands, using
 * doubles in place of the real main window, editors and watch dialog. A test builds a TestHost,
 * hands a frame a TestClient or FakeEditor, then constructs, activates, closes or commands the
 * frame and reads back what the doubles recorded. The host's destructor deletes the frames still
 * in its area, and that calls back into the host and writes to their placement records. Anything a
 * frame or a callback refers to must therefore be declared before the host.
 */
#include "frames.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QPainter>
#include <gtest/gtest.h>

#include "gui/text/text_window_doubles.h"
#include "qt_message_boxes.h"
#include "resources.h"
#include "screenshot.h"
#include "stat_bar.h"
#include "temp_folder.h"

// The text windows' header uses Qt's keyword macros, which the shell turns off.
#define signals Q_SIGNALS
#define emit Q_EMIT
#include "text_circular.h"
#include "recording_message_boxes.h"
#include "stat_bar_probe.h"
#undef emit
#undef signals

namespace {

using vl::WindowPlacementRecord;

// A text window with a fixed character cell of 7 x 15 pixels and a few lines.
class TestClient final : public QWidget, public vl::FrameClient {
public:
    // With auto-fill on, Qt paints the Window colour before paintEvent runs, so the client shows
    // as plain white in the screenshots whatever palette the desktop has.
    TestClient() {
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, Qt::white);
        setPalette(colours);
    }
    int CharacterWidth() const override { return 7; }
    int LineHeight() const override { return 15; }
    int32_t SelectionStart() const override { return start; }
    int32_t SelectionEnd() const override { return end; }
    // A line number outside the list gives an empty string, so a frame may ask for a line past the
    // end without an index check of its own.
    std::string LineText(int line) const override {
        return line >= 0 && line < static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(line)] : "";
    }
    // Not const in the interface; an empty optional stands for a caret that is on no word.
    std::optional<std::string> WordAtCaret() override { return word; }

    // The selection cases in the Add Watch tests count columns in these strings, from zero: in the
    // first, "total" is columns 4 to 9 and "count" starts at 12. Changing the text means
    // recounting them.
    std::vector<std::string> lines{"int total = count + 1;", "while (total) total--;"};
    // Positions are packed as line in the upper 16 bits and column in the lower 16. The end is
    // exclusive, and start equal to end means that nothing is selected.
    int32_t start = 0;
    int32_t end = 0;
    std::optional<std::string> word;

protected:
    // Baselines lie at 15, 30 and so on, matching LineHeight. The glyphs come from the widget's
    // own font, so their width need not agree with the 7 pixels CharacterWidth reports.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(Qt::black);
        int y = 15;
        for (const std::string& line : lines) {
            painter.drawText(4, y, QString::fromStdString(line));
            y += 15;
        }
    }
};

// An editor whose answers the test sets.
class FakeEditor final : public QWidget, public vl::FrameEditor {
public:
    // The frame shows the editor as its client, so each test creates one with new and keeps the
    // pointer only to set answers and read counters.
    explicit FakeEditor(std::string name, bool untitled = false) : name(std::move(name)), untitled(untitled) {}
    std::string GetFileName() const override { return name; }
    bool IsUntitled() const override { return untitled; }
    bool IsModified() const override { return modified; }
    bool IsOverwrite() const override { return overwrite; }
    bool IsLocked() const override { return locked; }
    // Counts attempts, not successes: a failing save still raises the counter and leaves the
    // modified flag set, which is what makes a second close ask again.
    bool Save() override {
        ++saves;
        if (saveSucceeds) modified = false;
        return saveSucceeds;
    }
    // Succeeds whatever saveSucceeds says and shares the counter with Save. The name changes here,
    // so a frame must read GetFileName again afterwards to have the right caption.
    bool SaveAs() override {
        ++saves;
        name = renamedTo;
        return true;
    }
    void Undo() override { ++undos; }
    void Redo() override { ++redos; }
    bool CanUndo() const override { return canUndo; }
    bool CanRedo() const override { return canRedo; }
    void RemoveHighlights() override {}
    void SearchWithDialog() override { ++searches; }
    int TopRow() const override { return topRow; }
    int32_t GetCaret() const override { return caret; }
    void SetKind(int) override {}

    std::string name;
    std::string renamedTo = "/x/renamed.c";
    bool untitled = false;
    bool modified = false;
    bool overwrite = false;
    bool locked = false;
    bool saveSucceeds = true;
    bool canUndo = true, canRedo = true;
    int saves = 0, undos = 0, redos = 0, searches = 0;
    int topRow = 0;
    int32_t caret = 0;
};

// Keeps the text it was asked to show and returns at once, so Add Watch runs to its end without a
// modal dialog blocking the test.
class RecordingWatch final : public WatchDialogSeam {
public:
    void RunWatchDialog(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

// The main window as the frames see it, with everything recorded.
class TestHost final : public FrameHost {
public:
    // The area has no frame, so its viewport is the whole area, and the window stands away from
    // the screen's origin, so that a frame placed in screen coordinates would miss the expected
    // rectangle. The window is shown and activated before a frame exists because the size
    // correction needs a real layout and the focus tests need an active window.
    TestHost() {
        area = new QMdiArea;
        area->setFrameShape(QFrame::NoFrame);
        window.setCentralWidget(area);
        window.move(200, 100);
        window.resize(600, 450);
        window.show();
        window.activateWindow();
        // The viewport of the area, so that the geometry is known exactly.
        window.setFixedSize(window.size() + QSize(600, 450) - area->viewport()->size());
        // Lets the resize reach the area before a frame computes its place from the viewport's
        // size.
        QApplication::processEvents();
    }
    // The frames go while the host's members are still alive. Left to the window, which is
    // declared first and so destroyed last, they would report their closing to panes, boxes and
    // lists that are already gone.
    ~TestHost() override { DeleteFrames(*area); }

    QMdiArea& MdiArea() override { return *area; }
    // The count goes up before the callback runs. The callback sees the state as it is at the
    // moment of the notice, which is how the tests check what a frame has cleared by then.
    void ChildFrameClosed() override {
        ++closedNotices;
        if (onClosed) onClosed();
    }
    int Mode() const override { return mode; }
    vl::StatusPanes& StatusPanes() override { return panes; }
    void InsertModeChanged(bool insert) override { insertNotices.push_back(insert); }
    // A hidden caret is recorded as -1, which no packed position with a non-negative line and
    // column can equal.
    void CaretPositionChanged(bool show, int32_t packed) override { caretNotices.push_back(show ? packed : -1); }
    vl::MessageBoxes& Boxes() override { return boxes; }
    void Beep() override { ++beeps; }
    // Puts a blank record holding just the path at the front and returns its position, 0, through
    // which the caller reaches it in RecentFile to fill in the rest. Equal paths are not merged,
    // so the size of the list counts the calls.
    int AddRecentFile(const std::string& path) override {
        recent.insert(recent.begin(), FileWindowRecord{});
        recent.front().Path = path;
        return 0;
    }
    // A position outside the list throws instead of reading past it; a negative one becomes a huge
    // index in the cast and throws as well.
    FileWindowRecord& RecentFile(int position) override { return recent.at(static_cast<std::size_t>(position)); }
    void RebuildRecentFilesMenu() override { ++menuRebuilds; }
    bool WatchExpressionsEnabled() override { return watchesEnabled; }
    std::string ExecutionFileName() const override { return "/x/main.c"; }
    // Gives no editor back, so Add Watch has to go on without one. The entry in events shows where
    // the request falls relative to the timer calls.
    vl::FrameEditor* GetEditor(const std::string& name, int flags) override {
        editorRequests.emplace_back(name, flags);
        events.push_back("editor");
        return nullptr;
    }
    // The flags are recorded even when there is no watch window to return, so a test can tell a
    // refused request from one that was never made.
    WatchDialogSeam* ShowWatchWindow(int flags) override {
        watchFlags.push_back(flags);
        return watchExists ? &watch : nullptr;
    }
    void StopPollTimer() override { events.push_back("stop"); }
    void StartPollTimer() override { events.push_back("start"); }

    QMainWindow window;
    // Owned by the window once it is set as the central widget, hence the plain pointer.
    QMdiArea* area;
    int closedNotices = 0;
    std::function<void()> onClosed;
    // Zero is edit mode, in which Add Watch is disabled; the tests set 1 to leave it.
    int mode = 0;
    vl::StatusPanes panes;
    std::vector<bool> insertNotices;
    std::vector<int32_t> caretNotices;
    vl::RecordingMessageBoxes boxes;
    int beeps = 0;
    std::vector<FileWindowRecord> recent;
    int menuRebuilds = 0;
    bool watchesEnabled = true;
    bool watchExists = true;
    RecordingWatch watch;
    std::vector<std::pair<std::string, int>> editorRequests;
    std::vector<int> watchFlags;
    // One list for the editor request and both timer calls, because their order matters and
    // separate counters would lose it.
    std::vector<std::string> events;
};

// A closed frame is deleted later, through a posted event that processEvents does not deliver.
// Sending those events here lets a test check what the destructor does while the host still
// stands. The null receiver means all objects with a deletion pending.
void DeleteClosedFrames() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// ---------------------------------------------------------------- output frames

TEST(OutputFrames, AMessageWindowOpenedFirstFillsTheBottomThirdOfTheArea) {
    // Declared before the host, since the frames still write to their records when the host
    // deletes them.
    WindowPlacementRecord record, watchRecord;
    TestHost host;
    ASSERT_EQ(host.area->viewport()->size(), QSize(600, 450));
    auto* frame = new cMessageFrame(host, new TestClient, &record);
    // In the area's coordinates, wherever the main window stands on the screen.
    EXPECT_EQ(frame->geometry(), QRect(0, 300, 600, 150));
    EXPECT_EQ(frame->windowTitle().toStdString(), GetResourceString(kMsgMessageCaption));
    // The flag is set by constructing the frame; it has not been shown yet.
    EXPECT_EQ(record.open, 1);
    EXPECT_EQ(frame->PlacementRecord(), &record);

    // The watch frame takes the same third, 450 / 3 = 150 pixels from y = 300, although the
    // message frame is already there: the default place does not avoid other windows.
    auto* watch = new cWatchFrame(host, new TestClient, &watchRecord);
    EXPECT_EQ(watch->geometry(), QRect(0, 300, 600, 150));
}

TEST(OutputFrames, TheOtherWindowsTakeRowsAndColumnsOfTheClientsCell) {
    TestHost host;
    struct Case {
        std::function<cFrame*(WindowPlacementRecord*)> make;
        MessageId caption;
        // Columns times 7 by rows times 15, from the cell TestClient reports: the stack window's
        // 14 columns and 12 rows make 98 x 180 pixels.
        QSize size;  // of the text
    };
    const Case cases[] = {
        {[&](WindowPlacementRecord* r) { return new cStdioFrame(host, new TestClient, r); }, kMsgStdioCaption,
         {81 * 7, 26 * 15}},
        {[&](WindowPlacementRecord* r) { return new cAssemblyFrame(host, new TestClient, r); }, kMsgAssemblyCaption,
         {35 * 7, 25 * 15}},
        {[&](WindowPlacementRecord* r) { return new cDumpFrame(host, new TestClient, r); }, kMsgDumpCaption,
         {74 * 7, 11 * 15}},
        {[&](WindowPlacementRecord* r) { return new cRegisterFrame(host, new TestClient, r); }, kMsgRegisterCaption,
         {42 * 7, 12 * 15}},
        {[&](WindowPlacementRecord* r) { return new cStackFrame(host, new TestClient, r); }, kMsgStackCaption,
         {14 * 7, 12 * 15}},
    };
    for (const Case& c : cases) {
        WindowPlacementRecord record;
        cFrame* frame = c.make(&record);
        // The cells and the frame's borders and caption, at the top right
        // of the empty area.
        const QMargins border = frame->contentsMargins();
        const QSize size = c.size + QSize(border.left() + border.right(), border.top() + border.bottom());
        // The right edge touches the area's edge at 600. For the assembly window, 35 * 7 = 245
        // pixels of text, x is 355 less the left and right borders.
        EXPECT_EQ(frame->geometry(), QRect(QPoint(600 - size.width(), 0), size)) << c.caption;
        EXPECT_EQ(frame->windowTitle().toStdString(), GetResourceString(c.caption));
        EXPECT_FALSE(frame->windowIcon().isNull());
        // Deleting without closing must also clear the open flag and tell the host, which the
        // count of five after the loop confirms. It also has to happen before the record goes out
        // of scope and before the next frame looks for its place.
        delete frame;
        EXPECT_EQ(record.open, 0) << c.caption;
    }
    EXPECT_EQ(host.closedNotices, 5);
}

TEST(OutputFrames, ClosingCapturesThePlacementClearsTheOpenFlagAndTellsTheHostOnce) {
    WindowPlacementRecord record;
    // Declared before the host: the host closes the reopened frame at the
    // end, which tells the callback below once more.
    bool openWhenTold = true;
    TestHost host;
    auto* frame = new cRegisterFrame(host, new TestClient, &record);
    frame->show();
    frame->setGeometry(40, 30, 200, 120);
    // Samples the flag inside the notice: the frame has to clear it before telling the host, not
    // after.
    host.onClosed = [&] { openWhenTold = record.open != 0; };
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(host.closedNotices, 1);
    EXPECT_FALSE(openWhenTold);
    EXPECT_EQ(record.state, vl::kPlacementFull);
    // The record holds edges, not a size: 40 + 200 = 240 and 30 + 120 = 150.
    EXPECT_EQ(record.normalPosition, (vl::PlacementRect{40, 30, 240, 150}));
    // Reopened with the record, the window comes back where it was.
    record.open = 1;  // as the main window leaves it for the next debug session
    // Destroying a frame that was already closed must neither notify again nor touch the record,
    // or it would wipe the open flag set just above.
    DeleteClosedFrames();
    EXPECT_EQ(host.closedNotices, 1);
    EXPECT_EQ(record.open, 1);
    auto* again = new cRegisterFrame(host, new TestClient, &record);
    EXPECT_EQ(again->geometry(), QRect(40, 30, 200, 120));
}

TEST(Placement, ARectangleOnlyRecordRestoresAMaximizedFrameThenMovesIt) {
    WindowPlacementRecord record;
    TestHost host;
    auto* frame = new cStackFrame(host, new TestClient, &record);
    frame->show();
    frame->showMaximized();
    ASSERT_TRUE(frame->isMaximized());
    // A record apart from the frame's own, so that only ApplyPlacement can bring these values in.
    // The edges 310 and 220 less 10 and 20 give the 300 x 200 expected below.
    WindowPlacementRecord loaded;
    loaded.state = vl::kPlacementRectangleOnly;
    loaded.normalPosition = {10, 20, 310, 220};
    ApplyPlacement(loaded, *frame);
    EXPECT_FALSE(frame->isMaximized());
    EXPECT_EQ(frame->geometry(), QRect(10, 20, 300, 200));
}

TEST(Placement, AFullRecordKeepsTheNormalRectangleOfAMaximizedFrame) {
    WindowPlacementRecord record;
    // Serves as the second frame's record further down, so it too must outlive the host.
    WindowPlacementRecord captured;
    TestHost host;
    auto* frame = new cAssemblyFrame(host, new TestClient, &record);
    frame->show();
    frame->setGeometry(50, 60, 250, 180);
    frame->showMaximized();
    ASSERT_TRUE(CapturePlacement(captured, frame));
    EXPECT_EQ(captured.state, vl::kPlacementFull);
    EXPECT_EQ(captured.showCommand, vl::kShowMaximized);
    // The rectangle from before maximizing, as edges: 50 + 250 = 300 and 60 + 180 = 240.
    EXPECT_EQ(captured.normalPosition, (vl::PlacementRect{50, 60, 300, 240}));
    // Without a frame there is nothing to capture. The next frame still opens maximized from this
    // record, so the failed call has not reset it.
    EXPECT_FALSE(CapturePlacement(captured, nullptr));

    auto* other = new cDumpFrame(host, new TestClient, &captured);
    EXPECT_TRUE(other->isMaximized());
    other->showNormal();
    EXPECT_EQ(other->geometry(), QRect(50, 60, 250, 180));
}

TEST(OutputFrames, Screenshots) {
    TestHost host;
    struct Shot {
        const char* name;
        std::function<cFrame*(WindowPlacementRecord*)> make;
    };
    const Shot shots[] = {
        {"frame_message", [&](WindowPlacementRecord* r) { return new cMessageFrame(host, new TestClient, r); }},
        {"frame_watch", [&](WindowPlacementRecord* r) { return new cWatchFrame(host, new TestClient, r); }},
        {"frame_stdio", [&](WindowPlacementRecord* r) { return new cStdioFrame(host, new TestClient, r); }},
        {"frame_assembly", [&](WindowPlacementRecord* r) { return new cAssemblyFrame(host, new TestClient, r); }},
        {"frame_dump", [&](WindowPlacementRecord* r) { return new cDumpFrame(host, new TestClient, r); }},
        {"frame_register", [&](WindowPlacementRecord* r) { return new cRegisterFrame(host, new TestClient, r); }},
        {"frame_stack", [&](WindowPlacementRecord* r) { return new cStackFrame(host, new TestClient, r); }},
    };
    for (const Shot& shot : shots) {
        WindowPlacementRecord record;
        cFrame* frame = shot.make(&record);
        frame->show();
        QApplication::processEvents();
        EXPECT_SCREENSHOT(host.window, shot.name);
        // Each picture shows one frame alone, and the frame is gone before its record leaves the
        // scope.
        delete frame;
    }
}

TEST(OutputFrames, ATextWindowGivesItsCellItsSelectionAndItsWord) {
    // Satisfies the text window's need for a beeper and stays silent. It and the other helpers
    // stand before the host, so they are still there when the host deletes the frame with its
    // pane.
    struct Counting final : Beeper {
        void Beep() override {}
    } beeper;
    TextWindowsState state;
    TextLook look;
    look.font.height = -14;
    FixedTextLook looks(look);
    BeepingFunctionLookup lookup(beeper);
    TestHost host;
    host.mode = 1;
    vl::RecordingMessageBoxes boxes;
    auto* pane = new cTextCircular(20, 40, 0, state, looks, beeper, lookup, boxes);
    pane->Setup();
    for (const char* row : {"counter = limit;", "next"}) pane->AppendLine(row);
    auto* frame = new cStackFrame(host, pane, nullptr);
    frame->show();
    QApplication::processEvents();
    // The window shows 12 x 14 cells beside its margin.
    const int width = pane->Core().CellWidth(), height = pane->Core().CellHeight();
    // A zero cell would make the bounds below meaningless.
    ASSERT_GT(width, 0);
    // The margin is taken off first; what remains must hold 14 whole columns and 12 whole rows,
    // but not one more of either.
    const QSize view = pane->viewport()->size() - QSize(pane->Core().OriginX(), 0);
    EXPECT_GE(view.width(), 14 * width);
    EXPECT_LT(view.width(), 15 * width);
    EXPECT_GE(view.height(), 12 * height);
    EXPECT_LT(view.height(), 13 * height);

    // Columns 10 to 15 of "counter = limit;" are "limit". The second command has an empty
    // selection inside "next", so the word at the caret is used instead.
    pane->Core().SetSelection(PackPosition(0, 10), PackPosition(0, 15));
    frame->Command(vl::kCmAddWatch);
    pane->Core().SetSelection(PackPosition(1, 1), PackPosition(1, 1));
    frame->Command(vl::kCmAddWatch);
    EXPECT_EQ(host.watch.texts, (std::vector<std::string>{"limit", "next"}));
    // Commands of the window itself reach it through the frame: Copy with a selection only.
    EXPECT_TRUE(frame->HandlesCommand(vl::kCmEditCopy));
    EXPECT_FALSE(frame->CommandEnabled(vl::kCmEditCopy));
    // The same command turns enabled once there is a selection, so the frame must ask the window
    // each time and not keep an earlier answer.
    pane->Core().SetSelection(PackPosition(0, 0), PackPosition(0, 7));
    EXPECT_TRUE(frame->CommandEnabled(vl::kCmEditCopy));
}

// ---------------------------------------------------------------- add watch

TEST(AddWatch, IsEnabledOutsideEditModeOnly) {
    TestHost host;
    auto* frame = new cStackFrame(host, new TestClient, nullptr);
    // Handling and enabling are separate answers: the frame claims the command even in edit mode,
    // where it is disabled.
    EXPECT_TRUE(frame->HandlesCommand(vl::kCmAddWatch));
    EXPECT_FALSE(frame->CommandEnabled(vl::kCmAddWatch));
    host.mode = 1;
    EXPECT_TRUE(frame->CommandEnabled(vl::kCmAddWatch));
}

TEST(AddWatch, WithoutWatchExpressionsOnlyTheBoxShows) {
    TestHost host;
    host.watchesEnabled = false;
    auto* frame = new cStackFrame(host, new TestClient, nullptr);
    // The command counts as handled although it only shows the box. The empty request lists below
    // show that the check comes before the editor or the watch window is asked for.
    EXPECT_TRUE(frame->Command(vl::kCmAddWatch));
    ASSERT_EQ(host.boxes.shown.size(), 1u);
    EXPECT_EQ(host.boxes.shown[0].text, GetResourceString(kMsgWatchesNotEnabled));
    EXPECT_EQ(host.boxes.shown[0].caption, "error");
    EXPECT_TRUE(host.editorRequests.empty());
    EXPECT_TRUE(host.watchFlags.empty());
}

TEST(AddWatch, TheTextComesFromTheSelectionOrTheWordAtTheCaret) {
    struct Case {
        int32_t start, end;
        std::optional<std::string> word;
        std::string expected;
    };
    const Case cases[] = {
        {(0 << 16) | 4, (0 << 16) | 9, "ignored", "total"},
        {(0 << 16) | 12, (1 << 16) | 3, std::nullopt, "count + 1;"},
        {(1 << 16) | 7, (1 << 16) | 7, "total", "total"},
        {(1 << 16) | 7, (1 << 16) | 7, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        TestHost host;
        auto* client = new TestClient;
        client->start = c.start;
        client->end = c.end;
        client->word = c.word;
        auto* frame = new cAssemblyFrame(host, client, nullptr);
        // Calls the handler directly, so the host can stay in edit mode, where the command itself
        // is disabled.
        frame->CmAddWatch();
        EXPECT_EQ(host.editorRequests, (std::vector<std::pair<std::string, int>>{{"/x/main.c", 2}}));
        EXPECT_EQ(host.watchFlags, std::vector<int>{1});
        EXPECT_EQ(host.watch.texts, std::vector<std::string>{c.expected});
        // The poll timer rests while the dialog runs.
        EXPECT_EQ(host.events, (std::vector<std::string>{"editor", "stop", "start"}));
    }
}

TEST(AddWatch, WithoutAWatchWindowNoDialogRunsAndTheTimerIsLeftAlone) {
    TestHost host;
    // The editor is still asked for first. After that the handler must stop before it touches the
    // timer, since nothing would run between a stop and a start.
    host.watchExists = false;
    auto* frame = new cAssemblyFrame(host, new TestClient, nullptr);
    frame->CmAddWatch();
    EXPECT_TRUE(host.watch.texts.empty());
    EXPECT_EQ(host.events, std::vector<std::string>{"editor"});
}

// ---------------------------------------------------------------- edit frames

struct EditFrameFixture : ::testing::Test {
    // The frame is shown at once, so the one opened last is the active one and leads the list
    // unless a test activates another.
    cEditFrame* Open(FakeEditor* editor) {
        auto* frame = new cEditFrame(host, list, editor);
        frame->show();
        return frame;
    }

    EditFrameList list;  // outlives the frames, which the host deletes
    TestHost host;
};

using EditFrames = EditFrameFixture;

TEST_F(EditFrames, TheCaptionIsTheFileNameAndANewFrameLeadsTheList) {
    auto* first = Open(new FakeEditor("/x/a.c"));
    auto* second = Open(new FakeEditor("/x/b.c"));
    EXPECT_EQ(first->windowTitle(), "/x/a.c");
    EXPECT_FALSE(first->windowIcon().isNull());
    EXPECT_EQ(list.InOrder(), (std::vector<cEditFrame*>{second, first}));
    // Edit frames keep no placement record of their own; on closing, their place goes into the
    // recent-file record.
    EXPECT_EQ(first->PlacementRecord(), nullptr);
}

TEST_F(EditFrames, AModifiedEditorStaysOpenOnCancel) {
    auto* editor = new FakeEditor("/x/a.c");
    editor->modified = true;
    auto* frame = Open(editor);
    // Answers are set before the close, because the prompt is answered during the call.
    host.boxes.answers = {vl::kAnswerCancel};
    EXPECT_FALSE(frame->close());
    ASSERT_EQ(host.boxes.shown.size(), 1u);
    const vl::MessageBoxRequest& prompt = host.boxes.shown[0];
    EXPECT_EQ(prompt.buttons, vl::BoxButtons::YesNoCancel);
    EXPECT_EQ(prompt.kind, vl::BoxKind::Question);
    EXPECT_EQ(prompt.caption, GetResourceString(kMsgCompilerCaption));
    EXPECT_NE(prompt.text.find("/x/a.c"), std::string::npos);
    EXPECT_EQ(prompt.owner, static_cast<QWidget*>(frame));
    EXPECT_EQ(editor->saves, 0);
    EXPECT_TRUE(editor->modified);
    EXPECT_TRUE(host.recent.empty());
    EXPECT_EQ(host.closedNotices, 0);
    // A refused close must have no side effects: no save, no recent entry, no notice, and the
    // frame keeps its place in the list.
    EXPECT_EQ(list.Head(), frame);

    // The close prompt as the program shows it.
    const std::unique_ptr<QMessageBox> box = vl::MakeMessageBox(prompt);
    box->show();
    QApplication::processEvents();
    EXPECT_SCREENSHOT(*box, "frame_close_prompt");
}

TEST_F(EditFrames, YesWithAFailingSaveKeepsTheFrame) {
    auto* editor = new FakeEditor("/x/a.c");
    editor->modified = true;
    editor->saveSucceeds = false;
    auto* frame = Open(editor);
    // One answer for each close: the failed save leaves the editor modified, so the second attempt
    // prompts again.
    host.boxes.answers = {vl::kAnswerYes, vl::kAnswerYes};
    EXPECT_FALSE(frame->close());
    EXPECT_EQ(editor->saves, 1);
    EXPECT_TRUE(host.recent.empty());
    EXPECT_EQ(list.Head(), frame);

    editor->saveSucceeds = true;
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(editor->saves, 2);
    ASSERT_EQ(host.recent.size(), 1u);
}

TEST_F(EditFrames, NoClosesAndFillsEveryFieldOfTheRecentRecord) {
    auto* editor = new FakeEditor("/x/a.c");
    editor->modified = true;
    editor->topRow = 12;
    editor->caret = (7 << 16) | 5;
    auto* frame = Open(editor);
    frame->setGeometry(30, 40, 300, 200);
    host.boxes.answers = {vl::kAnswerNo};
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(editor->saves, 0);
    ASSERT_EQ(host.recent.size(), 1u);
    EXPECT_EQ(host.recent[0], (FileWindowRecord{"/x/a.c", 30, 40, 300, 200, 0, 12, 7, 5}));
    EXPECT_EQ(host.menuRebuilds, 1);
    EXPECT_EQ(host.closedNotices, 1);
    // The frame leaves the list during the close itself, without waiting for its deferred
    // deletion.
    EXPECT_TRUE(list.InOrder().empty());
}

TEST_F(EditFrames, AMaximizedFrameKeepsItsNormalRectangleInTheRecord) {
    auto* frame = Open(new FakeEditor("/x/a.c"));
    frame->setGeometry(30, 40, 300, 200);
    frame->showMaximized();
    EXPECT_TRUE(frame->close());
    ASSERT_EQ(host.recent.size(), 1u);
    // The width is the one from before maximizing; the separate flag carries the maximized state.
    // The editor is unmodified, so the close asks nothing.
    EXPECT_EQ(host.recent[0].W, 300);
    EXPECT_EQ(host.recent[0].Maximized, 1);
    EXPECT_TRUE(host.boxes.shown.empty());
}

TEST_F(EditFrames, AnUntitledEditorLeavesNoRecentEntry) {
    auto* frame = Open(new FakeEditor("Untitled", true));
    EXPECT_TRUE(frame->close());
    EXPECT_TRUE(host.recent.empty());
    // With no entry added, the menu has no reason to be rebuilt.
    EXPECT_EQ(host.menuRebuilds, 0);
}

TEST_F(EditFrames, ClosingTheDebugEditorForgetsItBeforeTheHostHears) {
    auto* frame = Open(new FakeEditor("/x/main.c"));
    list.debugEditorFrame = frame;
    // Starts as the frame and not as null, so the null seen afterwards proves both that the
    // callback ran and that the pointer had been cleared by then.
    cEditFrame* seen = frame;
    host.onClosed = [&] { seen = list.debugEditorFrame; };
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(seen, nullptr);
    DeleteClosedFrames();
    EXPECT_EQ(host.closedNotices, 1);
}

TEST_F(EditFrames, FindByFileNameGivesTheMoreRecentOfTwoFramesOnOneFile) {
    auto* older = Open(new FakeEditor("/x/f.c"));
    auto* newer = Open(new FakeEditor("/x/f.c"));
    // A third file opened last keeps the wanted frame off the head of the list, so the lookup has
    // to compare names.
    Open(new FakeEditor("/x/g.c"));
    EXPECT_EQ(list.FindByFileName("/x/f.c"), newer);
    // Activating the older frame moves it to the front, and the same lookup then gives the other
    // frame: the order is by last activation, not by creation.
    host.area->setActiveSubWindow(older);
    EXPECT_EQ(list.Head(), older);
    EXPECT_EQ(list.FindByFileName("/x/f.c"), older);
    EXPECT_EQ(list.FindByFileName("/x/h.c"), nullptr);
}

TEST_F(EditFrames, NamesDifferingInCaseAreTwoFramesWhenBothFilesExist) {
    // Real files are needed here, and a file system that tells upper from lower case; otherwise
    // both names would mean one file. The second frame leads the list, so finding the first means
    // passing over a name that differs only in case.
    TempFolder folder;
    const std::string lower = folder.AddFile("a.c");
    const std::string upper = folder.AddFile("A.C");
    auto* first = Open(new FakeEditor(lower));
    auto* second = Open(new FakeEditor(upper));
    EXPECT_EQ(list.FindByFileName(lower), first);
    EXPECT_EQ(list.FindByFileName(upper), second);
}

TEST_F(EditFrames, ActivationLeadsTheListAndShowsModeAndModifiedFlag) {
    // Made from the host's panes and local to the test, so it goes before the host does.
    cStatBar bar(host.panes);
    host.panes.SetReady(true);
    auto* editor = new FakeEditor("/x/a.c");
    editor->overwrite = true;
    editor->modified = true;
    auto* frame = Open(editor);
    Open(new FakeEditor("/x/b.c"));
    // Opening the frames has already sent notices; clearing them leaves just the one from the
    // activation below.
    host.insertNotices.clear();
    host.area->setActiveSubWindow(frame);
    EXPECT_EQ(list.Head(), frame);
    // The notice carries insert, the opposite of the editor's overwrite flag, hence false.
    EXPECT_EQ(host.insertNotices, std::vector<bool>{false});
    EXPECT_EQ(StatBarProbe::Text(bar, vl::kPaneInsertMode), GetResourceString(kMsgOverwriteMode));
    EXPECT_EQ(StatBarProbe::Text(bar, vl::kPaneModified), GetResourceString(kMsgModified));
    EXPECT_EQ(QApplication::focusWidget(), editor);
}

TEST_F(EditFrames, CommandsGoToTheEditorAndUndoInALockedEditorOnlyBeeps) {
    auto* editor = new FakeEditor("/x/a.c");
    auto* frame = Open(editor);
    host.area->setActiveSubWindow(frame);
    editor->locked = true;
    // A locked editor does not make the command unhandled: it is accepted and answered with a
    // beep, and the editor's Undo is not called.
    EXPECT_TRUE(frame->Command(vl::kCmEditUndo));
    EXPECT_TRUE(frame->Command(vl::kCmEditRedo));
    EXPECT_EQ(host.beeps, 2);
    EXPECT_EQ(editor->undos + editor->redos, 0);
    editor->locked = false;
    frame->Command(vl::kCmEditUndo);
    frame->Command(vl::kCmEditRedo);
    EXPECT_EQ(editor->undos, 1);
    EXPECT_EQ(editor->redos, 1);

    frame->Command(vl::kCmEditFind);
    EXPECT_EQ(editor->searches, 1);
    frame->Command(vl::kCmFileSaveAs);
    EXPECT_EQ(frame->windowTitle(), "/x/renamed.c");
    // The editor is unmodified, so this closes without a prompt, which would need an answer.
    frame->Command(vl::kCmFileClose);
    EXPECT_EQ(host.closedNotices, 1);
}

TEST_F(EditFrames, SaveFindUndoAndRedoNeedTheFocusInTheFrame) {
    auto* editor = new FakeEditor("/x/a.c");
    auto* frame = Open(editor);
    auto* other = Open(new FakeEditor("/x/b.c"));
    host.area->setActiveSubWindow(frame);
    ASSERT_EQ(QApplication::focusWidget(), editor);
    // The focus is in the frame, so it is the unmodified editor alone that disables Save; Save
    // needs both.
    EXPECT_FALSE(frame->CommandEnabled(vl::kCmFileSave));
    editor->modified = true;
    for (int id : {vl::kCmFileSave, vl::kCmEditFind, vl::kCmEditUndo, vl::kCmEditRedo, vl::kCmFileSaveAs, vl::kCmFileClose}) {
        EXPECT_TRUE(frame->CommandEnabled(id)) << id;
    }
    // Moves the focus to the other frame. The first editor is still modified and can still undo,
    // so only the lost focus can disable these four, while Save As does not depend on it.
    host.area->setActiveSubWindow(other);
    for (int id : {vl::kCmFileSave, vl::kCmEditFind, vl::kCmEditUndo, vl::kCmEditRedo}) {
        EXPECT_FALSE(frame->CommandEnabled(id)) << id;
    }
    EXPECT_TRUE(frame->CommandEnabled(vl::kCmFileSaveAs));
}

}  // namespace
