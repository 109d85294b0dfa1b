/*
 * Checks which editor a request gets, using a real main window with two edit frames and an opener
 * that only records paths. Since that opener makes no frame, a request that opens a file falls
 * through to the editors already there.
 */
#include "documents.h"

#include <QApplication>
#include <gtest/gtest.h>

#include "shell_rig.h"

namespace {

// Records the files it is asked to open; opens nothing.
struct RecordingOpener final : vl::DocumentOpener {
    void OpenDocument(const char* path) override { opened.emplace_back(path); }
    std::vector<std::string> opened;
};

// Two shown frames, b active. The members depend on each other in order: the shell gives the
// documents and the window, and the frames need both of these and their editors.
struct DocumentsRig {
    ShellRig shell;
    vl::Documents& documents = shell.documents;
    cMainWindow* client = shell.NewClient();
    TestFrameEditor* a = new TestFrameEditor("/x/a.c");
    TestFrameEditor* b = new TestFrameEditor("/x/b.c");
    cEditFrame* frameA = new cEditFrame(client->Host(), documents.EditFrames(), a);
    cEditFrame* frameB = new cEditFrame(client->Host(), documents.EditFrames(), b);
    RecordingOpener opener;

    DocumentsRig() {
        client->resize(640, 400);
        client->show();
        frameA->show();
        frameB->show();
        client->setActiveSubWindow(frameB);
    }
    // Runs before the members are destroyed, so the window goes while the shell and its documents
    // still exist.
    ~DocumentsRig() { delete client; }
};

TEST(Documents, AFileNoFrameShowsIsOpenedOnlyWhenTheFlagsAskForIt) {
    struct Case {
        const char* file;
        int flags;
        bool opens;
    };
    const Case cases[] = {
        {"/x/c.c", 0, false},
        {"/x/c.c", vl::kWindowCreate, true},
        {"/x/c.c", vl::kWindowActivate, true},
        {"/x/a.c", vl::kWindowCreate | vl::kWindowActivate, false},  // shown already
        {nullptr, vl::kWindowCreate, false},
        {"", vl::kWindowCreate, false},
    };
    for (const Case& c : cases) {
        // A new rig for each case, so the recorded paths belong to that case alone.
        DocumentsRig rig;
        rig.documents.GetEditor(c.file, c.flags, rig.opener, false);
        EXPECT_EQ(rig.opener.opened.size(), c.opens ? 1u : 0u) << (c.file ? c.file : "(none)") << " " << c.flags;
        if (c.opens && !rig.opener.opened.empty()) EXPECT_EQ(rig.opener.opened.front(), c.file);
    }
}

TEST(Documents, AShownFileIsActivatedOnlyWhenAsked) {
    DocumentsRig rig;
    EXPECT_EQ(rig.documents.GetEditor("/x/a.c", 0, rig.opener, false), rig.a);
    // Without the flag the editor is found, but b stays the active window.
    EXPECT_EQ(rig.client->activeSubWindow(), rig.frameB);
    EXPECT_EQ(rig.documents.GetEditor("/x/a.c", vl::kWindowActivate, rig.opener, false), rig.a);
    EXPECT_EQ(rig.client->activeSubWindow(), rig.frameA);
}

TEST(Documents, WithoutANameTheDebugEditorAnswersUnlessAWatchIsBeingCompiled) {
    DocumentsRig rig;
    // Lets pending window events arrive before the head of the list is read.
    QApplication::processEvents();
    cEditFrame* recent = rig.documents.EditFrames().Head();
    ASSERT_NE(recent, nullptr);
    EXPECT_EQ(rig.documents.GetEditor(nullptr, 0, rig.opener, false), recent->Editor());
    // The debug frame is deliberately the one that is not most recent, so the two possible answers
    // differ.
    rig.documents.SetDebugEditorFrame(rig.frameA == recent ? rig.frameB : rig.frameA);
    vl::FrameEditor* debugEditor = rig.documents.DebugEditorFrame()->Editor();
    EXPECT_EQ(rig.documents.GetEditor(nullptr, 0, rig.opener, false), debugEditor);
    EXPECT_EQ(rig.documents.GetEditor(nullptr, 0, rig.opener, true), recent->Editor());
    // A file opened on request is answered the same way.
    EXPECT_EQ(rig.documents.GetEditor("/x/c.c", vl::kWindowCreate, rig.opener, false), debugEditor);
}

TEST(Documents, AClosedFrameLeavesTheListAndTheDebugEditor) {
    DocumentsRig rig;
    rig.documents.SetDebugEditorFrame(rig.frameA);
    // Deleting the frame must clear both places that point to it: the list and the debug frame.
    delete rig.frameA;
    EXPECT_EQ(rig.documents.DebugEditorFrame(), nullptr);
    EXPECT_EQ(rig.documents.FindByFileName("/x/a.c"), nullptr);
    EXPECT_EQ(rig.documents.FindByFileName("/x/b.c"), rig.frameB);
    delete rig.frameB;
    EXPECT_FALSE(rig.documents.AnyEditFrame());
    // With the last frame gone there is no editor left to choose.
    EXPECT_EQ(rig.documents.GetEditor(nullptr, 0, rig.opener, false), nullptr);
}

}  // namespace
