/*
 * Registers the message window's factory with a shell rig and asks the main window for the window
 * twice, first with the create and activate flags, then with no flags. The first call has to build
 * a cTextMessage inside a cMessageFrame that shows the one diagnostic of the list. The second has
 * to return the same pointer.
 */
#include "message_window_setup.h"

#include <QMdiSubWindow>
#include <gtest/gtest.h>

#include "gui/text/text_window_doubles.h"
#include "shell_rig.h"
#include "recording_message_boxes.h"

namespace message_window_setup_test {

// Answers with default looks and colours whatever the section, as editor looks play no part in
// this test.
class NoEditorLooks final : public EditorLooks {
public:
    TextLook SectionLook(int) const override { return {}; }
    EditorMarkColours MarkColours() const override { return {}; }
};

TEST(MessageWindowSetup, ShowMessageWindowMakesItInItsFrameOnce) {
    ShellRig shell;
    cMainWindow* client = shell.NewClient();
    client->resize(640, 400);
    DiagnosticList list;
    auto entry = std::make_unique<sError>();
    entry->message = "ERROR: first";
    list.head = std::move(entry);
    // The entry is linked in by hand, so the count has to be set by hand too.
    list.entryCount = 1;
    MessageLimits limits;
    const std::string mainFile = "main.c";
    cMessageList messages(list, limits, mainFile);
    NoEditorsHost host;
    FixedTextLook look;
    NoEditorLooks editorLooks;
    TextWindowsState state;
    SilentBeeper beeper;
    BeepingFunctionLookup lookup(beeper);
    vl::RecordingMessageBoxes boxes;
    MessageWindowSetup setup{.list = messages,
                             .limits = limits,
                             .maxRows = 30,
                             .host = host,
                             .look = look,
                             .editorLooks = editorLooks,
                             .shared = state,
                             .beeper = beeper,
                             .lookup = lookup,
                             .boxes = boxes};
    RegisterMessageWindow(shell.windows, setup);

    auto* window = dynamic_cast<cTextMessage*>(client->ShowMessageWindow(vl::kWindowCreate | vl::kWindowActivate));
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(window->Ring().LockLine(0), "Line 1: ERROR: first");
    EXPECT_NE(dynamic_cast<cMessageFrame*>(client->Frame(vl::FamilyWindow::Message)), nullptr);
    EXPECT_EQ(client->ShowMessageWindow(0), window) << "one message window";

    // Deleted before the locals go out of scope, because the window was made with references to
    // them through setup.
    delete client;
}

}  // namespace message_window_setup_test
