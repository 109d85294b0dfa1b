/*
 * Finds the editor for a request: the frame showing the named file if there is one, otherwise the
 * chosen editor, after having the file opened where the flags ask for it.
 */
#include "documents.h"

#include <QMdiArea>

#include "main_window_core.h"

namespace vl {

FrameEditor* Documents::GetEditor(const char* fileName, int flags, DocumentOpener& opener, bool compilingWatch) {
    if (fileName && *fileName) {
        if (cEditFrame* frame = frames_.FindByFileName(fileName)) {
            if (flags & kWindowActivate) {
                if (QMdiArea* area = frame->mdiArea()) area->setActiveSubWindow(frame);
                frame->setFocus();
            }
            return frame->Editor();
        }
        // With neither flag, a named file that is not shown gives null rather than another file's
        // editor.
        if (!(flags & (kWindowCreate | kWindowActivate))) return nullptr;
        opener.OpenDocument(fileName);
    }
    return ChosenEditor(compilingWatch);
}

FrameEditor* Documents::ChosenEditor(bool compilingWatch) const {
    if (!frames_.Head()) return nullptr;
    cEditFrame* debugFrame = frames_.debugEditorFrame;
    if (debugFrame && !compilingWatch) return debugFrame->Editor();
    return frames_.Head()->Editor();
}

}  // namespace vl
