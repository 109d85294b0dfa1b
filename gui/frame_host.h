// What the MDI child frames need of the main window. The main window
// implements this; the frames are given it at construction.
#pragma once
#include <cstdint>
#include <string>

#include "envsettings.h"
#include "frame_editor.h"
#include "msgbox.h"

class QMdiArea;
namespace vl {
class StatusPanes;
}

// The watch window as the add-watch command uses it: its dialog, run with
// the text to watch.
class WatchDialogSeam {
public:
    virtual ~WatchDialogSeam() = default;
    virtual void RunWatchDialog(const std::string& text) = 0;
};

class FrameHost {
public:
    virtual ~FrameHost() = default;

    // The MDI client the frames live in.
    virtual QMdiArea& MdiArea() = 0;
    // A frame was destroyed (its placement record, when it has one, already
    // says it is closed).
    virtual void ChildFrameClosed() = 0;
    // 0 edit, 1 debug, 2 running.
    virtual int Mode() const = 0;
    // The status bar's texts.
    virtual vl::StatusPanes& StatusPanes() = 0;
    // The active editor's insert mode changed (true: insert).
    virtual void InsertModeChanged(bool insert) = 0;
    // The focused text window's caret: line and column from 1 (line in the
    // high, column in the low 16 bits); show false when it lost the focus.
    virtual void CaretPositionChanged(bool show, int32_t packed) = 0;

    virtual vl::MessageBoxes& Boxes() = 0;
    virtual void Beep() = 0;

    // The recent-files list: add a path (its position), the record at a
    // position, and the File menu rebuilt.
    virtual int AddRecentFile(const std::string& path) = 0;
    virtual FileWindowRecord& RecentFile(int position) = 0;
    virtual void RebuildRecentFilesMenu() = 0;

    // For the add-watch command.
    virtual bool WatchExpressionsEnabled() = 0;
    virtual std::string ExecutionFileName() const = 0;
    // The editor of a file (flag 1 opens it, flag 2 also activates its frame).
    virtual vl::FrameEditor* GetEditor(const std::string& fileName, int flags) = 0;
    // The watch window (flag 1 makes it when missing); null when it does not exist.
    virtual WatchDialogSeam* ShowWatchWindow(int flags) = 0;
    virtual void StopPollTimer() = 0;
    virtual void StartPollTimer() = 0;
};
