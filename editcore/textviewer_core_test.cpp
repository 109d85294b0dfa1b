#include "textviewer_core.h"
#include "textbuf_probe.h"

#include <gtest/gtest.h>

#include "editcore/bufline_test_support.h"
#include "editcore/textcore_test_support.h"
#include "message_ids.h"
#include "recording_message_boxes.h"

namespace {

using namespace textcore_test;

// Answers the dialogs without showing them. RunFind fills the state for a forward search that
// ignores case and starts at the beginning of the text, and it clears LastWasReplace, so a test
// that wants find-next to replace must set that field after the dialog has run.
struct ScriptedDialogs final : ViewerDialogs {
    bool RunFind(TextWindowsState& state) override {
        ++finds;
        if (!findOk) return false;
        state.FindText = findText;
        state.FindCaseSensitive = 0;
        state.FindBackwards = 0;
        state.FindFromCursor = 0;
        state.LastWasReplace = 0;
        return true;
    }
    std::optional<std::string> RunGoto() override { return gotoText; }
    bool findOk = true;
    std::string findText;
    std::optional<std::string> gotoText;
    int finds = 0;
};

// Member order matters here: the buffer is built from alloc, notices and boxes, so they are
// declared before it, and view comes last so that it is destroyed before the buffer, surface and
// state it refers to.
struct Viewer {
    explicit Viewer(const std::vector<std::string>& text) : buffer(alloc, notices, boxes) {
        // The buffer starts with one line, so a text of n lines opens n - 1 more, and a one-line
        // text opens none.
        if (text.size() > 1) buffer.OpenLines(1, static_cast<int>(text.size()) - 1);
        for (std::size_t i = 0; i < text.size(); ++i) buffer.SetLine(static_cast<int>(i), text[i].c_str(), false);
        buffer.ClearModified();
        view = std::make_unique<cTextViewerCore>(surface, state, WordClasses(), buffer, boxes);
        view->SetCell(8, 16);
        // With cells of 8 by 16, this area holds 100 columns and 10 rows.
        view->Resize(800, 160);
    }
    std::vector<std::string> Lines() { return BufferLines(buffer); }
    uAlloc alloc;
    NoBufferNotices notices;
    vl::RecordingMessageBoxes boxes;
    cBufLine buffer;
    RecordingSurface surface;
    TextWindowsState state;
    std::unique_ptr<cTextViewerCore> view;
};

std::vector<std::string> Filled(int count) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) lines.push_back("l" + std::to_string(i));
    return lines;
}

TEST(TextViewerCore, ReplaceRangeCases) {
    using Lines = std::vector<std::string>;
    struct Case {
        const char* name;
        Lines before;
        int32_t from, to;
        std::string text;
        Lines after;
        int32_t result;
    };
    const Case cases[] = {
        {"break at a point", {"abcdef"}, PackPosition(0, 3), PackPosition(0, 3), "\r\n", {"abc", "def"},
         PackPosition(1, 0)},
        {"line break mid-line", {"abcdef"}, PackPosition(0, 3), PackPosition(0, 3), "x\r\ny", {"abcx", "ydef"},
         PackPosition(1, 1)},
        {"lone CR and LF CR", {"ab"}, PackPosition(0, 1), PackPosition(0, 1), "1\r2\n\r3", {"a1", "2", "3b"},
         PackPosition(2, 1)},
        {"multi-line join", {"one", "two", "three"}, PackPosition(0, 1), PackPosition(2, 2), "", {"oree"},
         PackPosition(0, 1)},
        {"single-line replace", {"hello"}, PackPosition(0, 1), PackPosition(0, 4), "ipp", {"hippo"},
         PackPosition(0, 4)},
        {"long text wraps at 512", {"ab"}, PackPosition(0, 1), PackPosition(0, 1), std::string(600, 'x'),
         {"a" + std::string(511, 'x'), std::string(89, 'x') + "b"}, PackPosition(1, 89)},
        {"tail overflows onto the next line", {std::string(500, 't')}, PackPosition(0, 0), PackPosition(0, 0),
         std::string(20, 'n'), {std::string(20, 'n') + std::string(492, 't'), std::string(8, 't')},
         PackPosition(0, 20)},
    };
    for (const Case& c : cases) {
        Viewer v(c.before);
        EXPECT_EQ(v.view->ReplaceRange(c.from, c.to, c.text), c.result) << c.name;
        EXPECT_EQ(v.Lines(), c.after) << c.name;
        EXPECT_TRUE(v.boxes.shown.empty()) << c.name;
    }
}

TEST(TextViewerCore, TheLineLimitRefusesBeforeChangingAnything) {
    struct Case {
        int lines;
        std::string text;
        bool refused;
    };
    // Two text lines that take four buffer lines where they replace one.
    const std::string longLines = std::string(600, 'a') + "\n" + std::string(600, 'b');
    // Three breaks add three lines: 9998 + 3 = 10001 is refused, while two breaks reach exactly
    // 10000 and pass. In longLines both halves exceed 512 characters and take two lines apiece, so
    // one line becomes four: 9998 is refused and 9997 just fits.
    const Case cases[] = {
        {9998, "a\nb\nc\nd", true},
        {9998, "a\nb\nc", false},
        {9998, "x\ry\rz\rw", true},
        {9998, longLines, true},
        {9997, longLines, false},
    };
    for (const Case& c : cases) {
        Viewer v(Filled(c.lines));
        const uint32_t edits = v.buffer.EditCount();
        const int32_t at = PackPosition(5, 1);
        const int32_t result = v.view->ReplaceRange(at, at, c.text);
        if (c.refused) {
            EXPECT_EQ(result, at);
            EXPECT_EQ(v.buffer.LinesUsed(), c.lines);
            EXPECT_EQ(v.buffer.EditCount(), edits) << "nothing changed";
            ASSERT_EQ(v.boxes.shown.size(), 1u);
            EXPECT_NE(v.boxes.shown[0].text.find("10000"), std::string::npos);
        } else {
            EXPECT_TRUE(v.boxes.shown.empty());
            EXPECT_EQ(v.buffer.LinesUsed(), 10000);
        }
    }
}

TEST(TextViewerCore, CaretIsCarriedByTheChange) {
    Viewer v({"abcdef", "ghi"});
    v.view->SetCaret(PackPosition(0, 4));
    v.view->ReplaceRange(PackPosition(0, 1), PackPosition(0, 1), "XY\nZ");
    EXPECT_EQ(v.view->GetCaret(), PackPosition(1, 4)) << "after the change on the same line";
    v.view->SetCaret(PackPosition(2, 2));
    v.view->ReplaceRange(0, 0, "\n");
    EXPECT_EQ(v.view->GetCaret(), PackPosition(3, 2)) << "a later line moves down";
    v.view->SetCaret(0);
    v.view->ReplaceRange(PackPosition(3, 0), PackPosition(3, 1), "");
    EXPECT_EQ(v.view->GetCaret(), 0) << "a caret before the change stays";
}

TEST(TextViewerCore, ReplacingAMultiLineSelectionJoinsAtTheCaret) {
    Viewer v({"first", "middle", "last"});
    v.view->SetSelection(PackPosition(0, 2), PackPosition(2, 1));
    v.view->ReplaceSelection("");
    EXPECT_EQ(v.Lines(), (std::vector<std::string>{"fiast"}));
    EXPECT_EQ(v.view->GetCaret(), PackPosition(0, 2));
    EXPECT_FALSE(v.view->HasSelection());
}

TEST(TextViewerCore, TypingIntoOneLineKeepsItsRecord) {
    Viewer v({"some text"});
    v.view->SetCaret(PackPosition(0, 4));
    v.view->InsertChar("x");
    // The baseline is taken after the first character, so whatever undo space that one needs is
    // already counted; the eight that follow must add nothing to it.
    const uint32_t used = TextBufProbe::UsedBytes(v.buffer);
    for (char c : std::string("abcdefgh")) v.view->InsertChar(std::string(1, c));
    EXPECT_EQ(TextBufProbe::UsedBytes(v.buffer), used);
    EXPECT_EQ(v.Lines(), (std::vector<std::string>{"somexabcdefgh text"}));
    EXPECT_EQ(v.view->GetCaret(), PackPosition(0, 13));
}

TEST(TextViewerCore, OverwriteReplacesOrInserts) {
    Viewer v({"ab", "a\x81\x40z"});
    v.view->SetCaret(PackPosition(0, 1));
    v.view->OverwriteChar("X");
    v.view->OverwriteChar("Y");
    EXPECT_EQ(v.Lines()[0], "aXY") << "at the line end it inserts";
    v.view->SetCaret(PackPosition(1, 1));
    v.view->OverwriteChar("c");
    // Both bytes of the old character have to go. Replacing just the first would leave 0x40, an
    // "@", behind, and the space keeps the line at four bytes.
    EXPECT_EQ(v.Lines()[1], "ac z") << "a two-byte character becomes the character and a space";
}

TEST(TextViewerCore, UndoAndRedoMoveTheCaret) {
    Viewer v({"abc"});
    v.view->SetCaret(PackPosition(0, 2));
    v.view->Undo();
    EXPECT_EQ(v.view->GetCaret(), PackPosition(0, 2)) << "nothing to undo keeps the caret";
    v.surface.Forget();
    v.view->MarkUndoPoint(v.view->GetCaret());
    // The insertion carries the caret from column 2 to column 5, so finding it at 2 after Undo
    // shows that Undo moved it back.
    v.view->InsertText("123");
    v.view->Undo();
    EXPECT_EQ(v.Lines(), (std::vector<std::string>{"abc"}));
    EXPECT_EQ(v.view->GetCaret(), PackPosition(0, 2));
    v.view->Redo();
    EXPECT_EQ(v.Lines(), (std::vector<std::string>{"ab123c"}));
}

TEST(TextViewerCore, CopyRangeJoinsLinesWithLineFeeds) {
    Viewer v({"line one", "line two", "line three", "line four"});
    EXPECT_EQ(v.view->CopyRange(PackPosition(1, 3), PackPosition(3, 5)), "e two\nline three\nline ");
    EXPECT_EQ(v.view->CopyRange(PackPosition(0, 2), PackPosition(0, 6)), "ne o");
    EXPECT_EQ(v.view->CopyRange(0, 0), "");
    v.view->PasteAt(PackPosition(0, 4), "A\r\nB");
    EXPECT_EQ(v.Lines()[0], "lineA");
    EXPECT_EQ(v.Lines()[1], "B one");
}

TEST(TextViewerCore, BackwardSearchFindsTheLastMatchBeforeTheCaret) {
    Viewer v({"no match here", "ab cd ab cd ab"});
    v.view->SetCaret(PackPosition(1, 14));
    const uint16_t back = kSearchBackwards | kSearchFromCaret;
    EXPECT_EQ(v.view->Search("ab", back, 0, -1), PackPosition(1, 12));
    EXPECT_EQ(v.view->GetCaret(), PackPosition(1, 12));
    EXPECT_EQ(v.view->SelectionEnd(), PackPosition(1, 14));
    EXPECT_EQ(v.view->Search("ab", back, 0, -1), PackPosition(1, 6));
    EXPECT_EQ(v.state.LastSearchFlags, back) << "the search's own flags are remembered";
    EXPECT_EQ(v.view->SearchAgain(), PackPosition(1, 0));
    EXPECT_EQ(v.view->SearchAgain(), -1);
    EXPECT_EQ(v.view->GetCaret(), PackPosition(1, 0)) << "nothing found leaves the selection";
}

TEST(TextViewerCore, CaseFlagAndLastSearch) {
    Viewer v({"the Word and the word"});
    EXPECT_EQ(v.view->Search("word", kSearchCaseSensitive, 0, -1), PackPosition(0, 17));
    EXPECT_EQ(v.view->Search("word", 0, 0, -1), PackPosition(0, 4));
    EXPECT_EQ(v.view->GetCaret(), PackPosition(0, 8)) << "forward search leaves the caret after the match";
    // The search before this ran without kSearchFromCaret. SearchAgain adds that flag and so
    // continues from column 8; starting again from 0 would find column 4 a second time.
    EXPECT_EQ(v.view->SearchAgain(), PackPosition(0, 17));
    EXPECT_EQ(v.state.LastSearchFlags, kSearchFromCaret);
    // The remembered search text is cut to 79 characters, even when the search finds nothing.
    v.view->Search(std::string(100, 'q'), 0, 0, -1);
    EXPECT_EQ(v.state.LastSearchText.size(), 79u);
    EXPECT_EQ(v.view->SearchLines("absent", 0, 0, -1), -1);
}

TEST(TextViewerCore, GotoLineMovesOrBeeps) {
    Viewer v(Filled(10));
    ScriptedDialogs dialogs;
    v.view->SetCaret(PackPosition(2, 1));
    for (const char* line : {"0", "11", "-3", "99999"}) {
        dialogs.gotoText = line;
        v.view->CmGotoLine(dialogs);
        EXPECT_EQ(v.view->GetCaret(), PackPosition(2, 1)) << line;
    }
    EXPECT_EQ(v.surface.beeps, 4);
    dialogs.gotoText = "5";
    v.view->CmGotoLine(dialogs);
    EXPECT_EQ(v.view->GetCaret(), PackPosition(4, 0));
    dialogs.gotoText = " 7abc";  // read as the C library reads a number
    v.view->CmGotoLine(dialogs);
    EXPECT_EQ(v.view->GetCaret(), PackPosition(6, 0));
}

TEST(TextViewerCore, FindDialogAndFindNextWithReplace) {
    Viewer v({"alpha beta", "beta gamma"});
    ScriptedDialogs dialogs;
    dialogs.findText = "delta";
    v.view->SearchWithDialog(dialogs);
    ASSERT_EQ(v.boxes.shown.size(), 1u);
    EXPECT_EQ(v.boxes.shown[0].kind, vl::BoxKind::Warning);
    EXPECT_NE(v.boxes.shown[0].text.find("delta"), std::string::npos);

    dialogs.findText = "beta";
    v.view->SearchWithDialog(dialogs);
    EXPECT_EQ(v.view->FoundStart(), PackPosition(0, 6));
    v.state.LastWasReplace = 1;
    v.state.ReplaceText = "BETA";
    v.boxes.answers = {vl::kAnswerOk};
    v.view->CmEditFindNext();
    ASSERT_EQ(v.boxes.shown.size(), 2u);
    EXPECT_EQ(v.boxes.shown[1].buttons, vl::BoxButtons::OkCancel);
    EXPECT_EQ(v.Lines()[1], "BETA gamma");
    EXPECT_FALSE(v.view->keepSelection);

    v.boxes.answers.clear();
    v.state.FindText.clear();
    v.view->CmEditFindNext();
    EXPECT_EQ(v.surface.beeps, 1) << "nothing more to find and no dialog text: a beep";
}

TEST(TextViewerCore, EndOfText) {
    Viewer v({"a", "bcd"});
    EXPECT_EQ(v.view->EndOfText(), PackPosition(1, 3));
}

}  // namespace
