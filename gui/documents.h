// The documents the environment has open: the edit frames in order of
// activation, the frame of the debug editor, and which editor a request
// without a file name reads. It holds the frames but draws nothing. The
// application makes it before any window; the main window, the debugger's
// host and the frame's commands are handed it by reference.
#pragma once
#include <string_view>

#include "frames.h"

namespace vl {

// Opens a file in a new editor window (the main window does).
class DocumentOpener {
public:
    virtual ~DocumentOpener() = default;
    virtual void OpenDocument(const char* path) = 0;
};

class Documents {
public:
    Documents() = default;
    Documents(const Documents&) = delete;
    Documents& operator=(const Documents&) = delete;

    EditFrameList& EditFrames() { return frames_; }
    const EditFrameList& EditFrames() const { return frames_; }
    bool AnyEditFrame() const { return frames_.Head() != nullptr; }
    // The most recently activated frame showing `path`; null when none.
    cEditFrame* FindByFileName(std::string_view path) const { return frames_.FindByFileName(path); }
    cEditFrame* DebugEditorFrame() const { return frames_.debugEditorFrame; }
    void SetDebugEditorFrame(cEditFrame* frame) { frames_.debugEditorFrame = frame; }

    // The editor of the named file: kWindowActivate activates the frame that
    // shows it; when none does, kWindowCreate or kWindowActivate has
    // `opener` open the file. Without a name, or once the file was opened,
    // the chosen editor.
    FrameEditor* GetEditor(const char* fileName, int flags, DocumentOpener& opener, bool compilingWatch);
    // The debug editor, unless a watch expression is being compiled (its
    // text is then the execution file's, not the debug editor's), else the
    // most recently activated editor; null without edit frames.
    FrameEditor* ChosenEditor(bool compilingWatch) const;

private:
    EditFrameList frames_;
};

}  // namespace vl
