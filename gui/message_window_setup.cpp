/*
 * Registers a factory that builds the message window, wraps it in its frame and hands both back to
 * the main window's window family.
 */
#include "message_window_setup.h"

#include "frames.h"

void RegisterMessageWindow(vl::FamilyWindowFactories& windows, MessageWindowSetup& setup) {
    windows.Set(
        vl::FamilyWindow::Message, [&setup](cMainWindow& main, vl::WindowPlacementRecord& record) {
            auto* window = new cTextMessage(setup.list, setup.limits, setup.maxRows, setup.host, setup.look,
                                            setup.editorLooks, setup.shared, setup.beeper, setup.lookup, setup.boxes);
            // The text window is made first because the frame takes it in its constructor.
            auto* frame = new cMessageFrame(main.Host(), window, &record);
            frame->SetupWindow();
            return vl::FamilyWindowParts{.frame = frame, .text = window};
        });
}
