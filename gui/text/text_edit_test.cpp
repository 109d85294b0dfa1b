/*
 * Drives the editor window with key events and commands, then checks the buffer, beeps, clipboard,
 * highlights and files that result. An EditorFixture local to the test supplies the services and
 * opens the files, and most checks read the logic through Editor() or the compile driver's Seam().
 * The repaint test compares an image built up from partial paints with a full one. The closing
 * tests cover finding an editor by its path and turning file dialog filters into Qt's form.
 */
#include "text_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QPaintEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

#include "editcore/bufline_test_support.h"
#include "gui/text/editor_test_support.h"
#include "screenshot.h"
#include "xerr.h"
#include "textdisplay_core_probe.h"

namespace text_edit_test {

using namespace editor_test;

TEST(TextEditWidget, KeysTypeIndentAndDelete) {
    EditorFixture fixture;
    cTextEdit& edit = fixture.Open("keys.c", "\t\tfoo");
    // Two tabs and three letters put column 5 at the end of the line, so Enter opens a new line
    // and splits nothing.
    edit.Editor().SetCaret(PackPosition(0, 5));
    QTest::keyClick(&edit, Qt::Key_Return);
    QTest::keyClick(&edit, Qt::Key_Tab);
    QTest::keyClicks(&edit, "x   ");
    // This Enter drops the three blanks typed after x and carries the three tabs over to the new
    // line.
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(BufferLines(edit.Editor().File()), (std::vector<std::string>{"\t\tfoo", "\t\t\tx", "\t\t\t"}));
    // Three of the four Backspaces use up the tabs; the fourth removes the line break and with it
    // the empty third line.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(BufferLines(edit.Editor().File()), (std::vector<std::string>{"\t\tfoo", "\t\t\tx"}));

    QTest::keyClick(&edit, Qt::Key_Insert);
    QTest::keyClick(&edit, Qt::Key_Insert);
    EXPECT_EQ(fixture.reports.modes, (std::vector<bool>{false, true})) << "overwrite (0), then insert (1)";
    edit.Editor().SetCaret(PackPosition(0, 0));
    // Delete at column 0 takes one of the two leading tabs.
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_EQ(BufferLines(edit.Editor().File())[0], "\tfoo");
    EXPECT_TRUE(edit.IsModified());
}

TEST(TextEditWidget, TheDebugEditorBeepsAtEveryKeyButEscape) {
    EditorFixture fixture;
    cTextEdit& edit = fixture.Open("locked.c", "abc\n");
    edit.SetKind(kDebugEditorKind);
    QTest::keyClicks(&edit, "xy");
    QTest::keyClick(&edit, Qt::Key_Return);
    QTest::keyClick(&edit, Qt::Key_Delete);
    // One beep each for x, y, Enter and Delete. The count has to stay at 4 after Escape.
    EXPECT_EQ(fixture.beeper.beeps, 4);
    QTest::keyClick(&edit, Qt::Key_Escape);
    EXPECT_EQ(fixture.beeper.beeps, 4);
    EXPECT_EQ(BufferLines(edit.Editor().File())[0], "abc");
    EXPECT_TRUE(edit.IsLocked());
}

TEST(TextEditWidget, CutAndPasteGoThroughTheClipboard) {
    EditorFixture fixture;
    cTextEdit& edit = fixture.Open("clip.c", "hello world\n");
    // The end is exclusive: columns 0 to 5 hold "hello " with its blank, which leaves "world".
    // Column 5 is then the end of the line, where the paste goes.
    edit.Editor().SetSelection(PackPosition(0, 0), PackPosition(0, 6));
    EXPECT_TRUE(edit.Command(vl::kCmEditCut));
    EXPECT_EQ(QApplication::clipboard()->text(), "hello ");
    edit.Editor().SetCaret(PackPosition(0, 5));
    EXPECT_TRUE(edit.Command(vl::kCmEditPaste));
    EXPECT_EQ(BufferLines(edit.Editor().File())[0], "worldhello ");
}

TEST(TextEditWidget, HelpOpensTheEditorsPage) {
    EditorFixture fixture;
    cTextEdit& edit = fixture.Open("help.c", "int x;\n");
    edit.Command(vl::kCmHelp);
    EXPECT_EQ(fixture.host.helpContexts, std::vector<uint32_t>{kEditorHelpContext});
}

TEST(TextEditWidget, BreakpointsArePaintedOnTheirFile) {
    EditorFixture fixture;
    cTextEdit& edit = fixture.Open("marks.c", "int a;\nint b;\n");
    // The second and third values are line and column counted from 1, so 2 and 5 mean the b of
    // "int b;" at (1, 4).
    fixture.host.breakpoints.push_back({0, 2, 5, MVString(edit.GetFileName().c_str())});
    // Would mark (0, 0) if file names were not compared; the check of that position below depends
    // on this entry.
    fixture.host.breakpoints.push_back({0, 1, 1, MVString("other.c")});
    edit.HighlightBreakpoints();
    const cRangeTree* ranges = TextDisplayCoreProbe::Highlights(edit.Editor());
    ASSERT_NE(ranges, nullptr);
    uint32_t end = 0;
    // A lookup outside a range fails but still sets end to where the next range starts, here (1,
    // 4).
    EXPECT_FALSE(ranges->GetRange(PackPosition(1, 3), &end, nullptr));
    EXPECT_EQ(end, static_cast<uint32_t>(PackPosition(1, 4)));
    ASSERT_TRUE(ranges->GetRange(PackPosition(1, 4), &end, nullptr));
    EXPECT_EQ(end, static_cast<uint32_t>(PackPosition(1, 5)));
    EXPECT_FALSE(ranges->GetRange(PackPosition(0, 0), nullptr, nullptr));
    edit.RemoveRangeAt(1, 4);
    EXPECT_FALSE(TextDisplayCoreProbe::Highlights(edit.Editor())->GetRange(PackPosition(1, 4), nullptr, nullptr));
}

TEST(TextEditWidget, TheCompileSeesTheEditorsTextAndBackup) {
    EditorFixture fixture;
    cTextEdit& edit = fixture.Open("main.c", "int x;");
    EditorBufferSeam& seam = edit.Seam();
    EXPECT_FALSE(seam.Modified());
    QTest::keyClicks(&edit, "y");
    EXPECT_TRUE(seam.Modified());
    std::ostringstream text;
    seam.WriteToStream(text);
    // The stream's last line ends in a newline, although the file was opened without one.
    EXPECT_EQ(text.str(), "yint x;\n");
    EXPECT_EQ(seam.LineCount(), 1);
    EXPECT_STREQ(seam.LockLine(0), "yint x;");
    // Pairs with the LockLine above; the returned text is not used after this.
    seam.UnlockLine(0);
    seam.WriteBackup();
    EXPECT_EQ(fixture.Read("main.bak"), "yint x;");
    // Writing the backup puts the edited text in main.bak only; main.c keeps its content from
    // before the key.
    EXPECT_EQ(fixture.Read("main.c"), "int x;");
}

TEST(TextEditWidget, TheWatchWindowFindsTheSourcesWatchListsInTheEditor) {
    EditorFixture fixture;
    vl::cDebugInfo saved;
    saved.watches = {"count"};
    // Has to be saved before Open, so that the lists are already on disk when the editor's buffer
    // is made.
    ASSERT_TRUE(vl::cDebugInfo::Save((fixture.dir / "prog.c").string(), saved));
    cTextEdit& edit = fixture.Open("prog.c", "int count;");
    DebugEditor& debugEditor = edit;
    WatchListStore* store = debugEditor.GetDebugInfo();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->LoadWatchTexts().watches, std::vector<std::string>{"count"});
    // A second view of the file, opened as the program opens it, shares its lists.
    store->StoreWatchTexts({{"count", "count + 1"}, {}});
    cTextEdit& second = fixture.Show(std::make_unique<cTextEdit>(fixture.services, fixture.At("prog.c").c_str()));
    // Compares addresses: both windows must share one buffer object, not two equal copies. That is
    // how the second sees both watches without a save in between.
    ASSERT_EQ(&second.Editor().File(), &edit.Editor().File());
    EXPECT_EQ(static_cast<DebugEditor&>(second).GetDebugInfo()->LoadWatchTexts().watches.size(), 2u);
}

// What the viewport shows when it only repaints the parts it was told to:
// an image painted in full once, then given each later paint's region.
class PartialPaints : public QObject {
public:
    // The first full image is taken before the filter is installed, so its paint events are not
    // recorded. The viewport must outlive this object, as the destructor removes the filter from
    // it.
    explicit PartialPaints(QWidget& viewport) : viewport_(viewport) {
        shown_ = Full();
        viewport_.installEventFilter(this);
    }
    ~PartialPaints() override { viewport_.removeEventFilter(this); }
    QImage Full() {
        QImage image(viewport_.size(), QImage::Format_RGB32);
        // Magenta makes a pixel that the viewport fails to paint stand out.
        image.fill(Qt::magenta);
        viewport_.render(&image);
        // Once the filter is installed, render() triggers paint events that it records; left in
        // place, they would count as repaints the window had asked for.
        pending_.clear();
        return image;
    }
    const QImage& Shown() {
        // Delivers the queued updates, so that the filter has collected their regions before they
        // are taken.
        QApplication::processEvents();
        // Rendering sends paint events of its own: they are not the window's.
        const std::vector<QRegion> regions = std::exchange(pending_, {});
        // Qt places the region's top left corner at the given offset, so passing that same corner
        // keeps each piece at its own place in the image. The loop runs over a moved-out list
        // because rendering appends to pending_.
        for (const QRegion& region : regions) viewport_.render(&shown_, region.boundingRect().topLeft(), region);
        pending_.clear();
        return shown_;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &viewport_ && event->type() == QEvent::Paint)
            pending_.push_back(static_cast<QPaintEvent*>(event)->region());
        // False lets the viewport go on to handle the paint itself; the filter only watches.
        return false;
    }

private:
    QWidget& viewport_;
    QImage shown_;
    std::vector<QRegion> pending_;
};

// Stepping moves the one-character execution mark from statement to
// statement; each line it leaves or reaches is repainted in part only, and
// must then look as a full paint of the window does (no characters of the
// old mark left behind, none shifted), with tabs and spaces before them.
TEST(TextEditWidget, TheMovedExecutionMarkLeavesLinesAsAFullPaintShowsThem) {
    EditorFixture fixture;
    cTextEdit& edit = fixture.Open("steps.c", "void main()\n{\n    int i;\n    for (i = 0; i < 5; i++) {\n"
                                              "\t\ttotal = add(total, i);\n\t\tputchar('0' + total % 10);\n    }\n}\n");
    edit.clearFocus();  // no blinking caret between the paints compared
    QApplication::processEvents();
    PartialPaints paints(*edit.viewport());
    struct Mark { int line, column; };
    // Follows the loop as a debugger steps it: start value (3, 9), condition (3, 16), the two body
    // statements, increment (3, 23), then condition and body again. This covers moves within one
    // line, in both directions, and moves between lines.
    const Mark marks[] = {{3, 9}, {3, 16}, {4, 2}, {5, 2}, {3, 23}, {3, 16}, {4, 2}};
    std::optional<Mark> shown;
    for (const Mark& mark : marks) {
        // Nothing is shown in the first round, so there is no old mark to remove.
        if (shown) edit.RemoveRangeAt(shown->line, shown->column);
        int endLine = mark.line;
        int endColumn = mark.column;
        // Moves the copies on to the next character, which gives the mark's exclusive end.
        edit.NextCharPosition(endLine, endColumn);
        edit.AddExecutionHighlight(mark.line, mark.column, endLine, endColumn);
        shown = mark;
        // Shown() keeps its image from round to round, so a leftover of an old mark stays visible
        // until the window repaints that spot.
        EXPECT_TRUE(paints.Shown() == paints.Full()) << "mark at line " << mark.line << " column " << mark.column;
    }
}

TEST(TextEditWidget, Screenshot) {
    EditorFixture fixture;
    cTextEdit& edit = fixture.Open("shot.c",
                                   "// A breakpoint, a selection and a message line\n"
                                   "void main()\n{\n\tint count;\n\tfor (count = 0; count < 10; ++count)\n"
                                   "\t\tprintf(\"%d\\n\", count);\n\tundefined();\n}\n");
    // A fixed size keeps the picture comparable from run to run.
    edit.resize(520, 220);
    // Counted from 1, this is the p of printf, after two tabs at (5, 2).
    fixture.host.breakpoints.push_back({0, 6, 3, MVString(edit.GetFileName().c_str())});
    edit.HighlightBreakpoints();
    const EditorMarkColours colours = fixture.looks.MarkColours();
    edit.Editor().AddHighlight(PackPosition(6, 0), PackPosition(7, 0), colours.currentMessageBackground,
                               colours.currentMessageText, true);
    // Columns 1 to 9 select "int count" without the tab or the semicolon.
    edit.Editor().SetSelection(PackPosition(3, 1), PackPosition(3, 10));
    EXPECT_SCREENSHOT(edit, "text_edit");
}

}  // namespace text_edit_test

#include "edit_lookup.h"
#include "qt_file_dialogs.h"

namespace text_edit_test {

TEST(EditorLookup, TheCompileFindsEditorsByTheirFileAndOpensOnFlagTwo) {
    EditorFixture fixture;
    cTextEdit& shown = fixture.Open("shown.c", "int a;");
    // Exists on disk but has no editor yet, which is the case that flag 2 is meant for.
    std::ofstream(fixture.At("closed.c")) << "int b;";
    std::vector<std::string> opened;
    EditorLinesFromViews lookup(
        fixture.views,
        [&](const std::string& path) {
            opened.push_back(path);
            fixture.Show(std::make_unique<cTextEdit>(fixture.services, path.c_str()));
        },
        [&shown] { return &shown; });
    EXPECT_EQ(lookup.GetEditor(fixture.At("shown.c").c_str(), 0), &shown.Seam());
    // With no path, the lookup answers the editor given by the last callback.
    EXPECT_EQ(lookup.GetEditor(nullptr, 0), &shown.Seam());
    // Flag 0 must not open the file. The check of opened at the end proves it: a call to the
    // opener here would have added a second entry.
    EXPECT_EQ(lookup.GetEditor(fixture.At("closed.c").c_str(), 0), nullptr);
    // The opener returns nothing, so the lookup has to find the new editor among the views after
    // calling it.
    EditorLines* opening = lookup.GetEditor(fixture.At("closed.c").c_str(), 2);
    ASSERT_NE(opening, nullptr);
    EXPECT_EQ(opening->GetFileName(), fixture.At("closed.c"));
    EXPECT_EQ(opened, std::vector<std::string>{fixture.At("closed.c")});
}

TEST(FileDialogFilters, QtFiltersKeepTheRecordsOrder) {
    const FileDialogRecord record = InitFileDialog("C (*.c)|*.c|Headers|*.h;*.inc|", "");
    // A label that already shows its pattern is kept as it is; "Headers" gets its patterns added,
    // with the semicolon turned into a blank.
    EXPECT_EQ(QtNameFilters(record), (QStringList{"C (*.c)", "Headers (*.h *.inc)"}));
}

}  // namespace text_edit_test
