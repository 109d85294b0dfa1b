// The MDI child frames. Every text window lives in one: editors in
// cEditFrame, the message window and the six debugger windows in the output
// frames. A frame gives its window caption and icon, restores its saved
// placement or takes a default one, captures the placement when it closes,
// and tells the main window when it is gone. The edit frames keep their
// order of activation, ask to save a modified file on close, record the file
// in the recent-files list and route a few commands to the editor.
#pragma once
#include <QMdiSubWindow>
#include <QPointer>
#include <QRect>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "command_table.h"
#include "frame_client.h"
#include "frame_editor.h"
#include "message_ids.h"
#include "frame_host.h"
#include "frame_rules.h"
#include "message_ids.h"
#include "window_placement.h"

class cFrame;
class cEditFrame;
class FrameKeyboardTrack;

// Reads the frame's placement into the record (state 2); false, and the
// record unchanged, when there is no frame to read.
bool CapturePlacement(vl::WindowPlacementRecord& record, const cFrame* frame);
// State 2 sets the whole placement; state 1 restores the frame and then
// moves it to the normal rectangle; state 0 does nothing.
void ApplyPlacement(const vl::WindowPlacementRecord& record, cFrame& frame);

// A frame is the active child of the main window: the commands that go to
// the active child run here (or in the window it shows).
class cFrame : public QMdiSubWindow, public vl::ChildCommands {
    Q_OBJECT
public:
    // A frame in the host's MDI area around `client` (which it owns, as Qt
    // children are owned). With a record, the record's open flag becomes 1
    // and it is the frame's current record.
    cFrame(FrameHost& host, QWidget* client, vl::WindowPlacementRecord* record);
    ~cFrame() override;

    QWidget* Client() const { return client_; }
    void SetClient(QWidget* client);

    vl::WindowPlacementRecord* PlacementRecord() const { return record_; }

    // A size that shows rows x columns of the client's character cell,
    // placed where it hides least of the other windows, without activating
    // the frame.
    void DefaultSize(int rows, int columns);

    // Captures the placement into the current record; true.
    virtual bool CanClose();

    // The frame's normal rectangle in the MDI area (as it was before a
    // maximize or minimize).
    QRect NormalGeometry() const { return normalGeometry_; }

    // Commands that go to the active child: whether the frame (or its text
    // window) answers the id, whether it is enabled, and running it.
    bool HandlesCommand(int id) const override;
    bool CommandEnabled(int id) const override;
    void RunCommand(int id) override { Command(id); }
    virtual bool Command(int id);

    void CmAddWatch();

protected:
    FrameHost& Host() const { return host_; }
    // The text window as the frame reads it; null when the client is not one.
    vl::FrameClient* ClientText() const;
    // The window's own commands; null when it has none.
    vl::WindowCommands* ClientCommands() const;
    bool FocusInside() const;

    // A frame is done when its close is accepted or, without a close, when
    // it is destroyed: then each class forgets what it must (ForgetFrame,
    // run once) and the host hears that a child frame closed. Qt deletes a
    // closed frame later; the host sees the state of a destroyed frame at once.
    virtual void ForgetFrame() {}
    bool Finished() const { return finished_; }

    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static bool IsWindowCommand(int id);
    void FinishClose();
    void RememberNormalGeometry();
    void LeaveKeysToTheCommands();
    // The window menu's Move and Size run by keys here, not by Qt's mouse
    // grab (whose keys would reach the text, which keeps the focus).
    void TakeOverMoveAndSize();
    void BeginKeyboardTrack(vl::TrackKind kind);

    FrameHost& host_;
    QPointer<QWidget> client_;
    vl::WindowPlacementRecord* record_ = nullptr;
    std::unique_ptr<vl::FrameClient> clientAdapter_;
    // The client's caret reports; cut before the frame goes, since the client
    // loses its focus while the frame's base class is taking it down.
    QMetaObject::Connection caretReports_;
    QRect normalGeometry_;
    bool finished_ = false;
    // The frame moved or sized by keys (the last time; active while it lasts).
    std::unique_ptr<FrameKeyboardTrack> keyboardTrack_;
};

// Deletes every frame of the area at once. A host calls it before it goes,
// since a frame tells its host when it is destroyed.
void DeleteFrames(QMdiArea& area);

class cViewFrame : public cFrame {
    Q_OBJECT
public:
    using cFrame::cFrame;
};

// ---------------------------------------------------------------- output frames

// Caption, icon and default placement of one kind of output frame.
struct OutputFrameKind {
    MessageId caption;  // text number
    int captionLimit;   // characters kept of it (0: all)
    const char* icon;
    bool bottomThird;   // else rows x columns
    int rows;
    int columns;
};

// A frame of the message window or of a debugger window. Its record stays
// with the main window: open while the frame exists, its placement applied
// at set-up.
class cOutputFrame : public cFrame {
    Q_OBJECT
public:
    cOutputFrame(FrameHost& host, QWidget* client, vl::WindowPlacementRecord* record, const OutputFrameKind& kind);
    ~cOutputFrame() override;

    // Applies the record, or the default placement when it holds none.
    void SetupWindow();

protected:
    // The open flag is cleared; a closing (not a destruction) also runs the
    // window's own close step (vl::ClosingClient).
    void ForgetFrame() override;

private:
    const OutputFrameKind& kind_;
    bool destroying_ = false;
};

extern const OutputFrameKind kMessageFrameKind;
extern const OutputFrameKind kWatchFrameKind;
extern const OutputFrameKind kStdioFrameKind;
extern const OutputFrameKind kAssemblyFrameKind;
extern const OutputFrameKind kDumpFrameKind;
extern const OutputFrameKind kRegisterFrameKind;
extern const OutputFrameKind kStackFrameKind;

#define VLW_OUTPUT_FRAME(Name, Kind)                                                            \
    class Name : public cOutputFrame {                                                          \
    public:                                                                                     \
        Name(FrameHost& host, QWidget* client, vl::WindowPlacementRecord* record)               \
            : cOutputFrame(host, client, record, Kind) {}                                       \
    };
VLW_OUTPUT_FRAME(cMessageFrame, kMessageFrameKind)
VLW_OUTPUT_FRAME(cWatchFrame, kWatchFrameKind)
VLW_OUTPUT_FRAME(cStdioFrame, kStdioFrameKind)
VLW_OUTPUT_FRAME(cAssemblyFrame, kAssemblyFrameKind)
VLW_OUTPUT_FRAME(cDumpFrame, kDumpFrameKind)
VLW_OUTPUT_FRAME(cRegisterFrame, kRegisterFrameKind)
VLW_OUTPUT_FRAME(cStackFrame, kStackFrameKind)
#undef VLW_OUTPUT_FRAME

// ---------------------------------------------------------------- edit frames

// The edit frames in order of activation and the frame of the debug editor.
// One per main window; a test makes its own. It must outlive its frames
// (the host deletes them first, DeleteFrames).
class EditFrameList {
public:
    cEditFrame* Head() const { return order_.Head(); }
    std::vector<cEditFrame*> InOrder() const { return order_.InOrder(); }
    // The most recently activated frame whose editor shows `path` (the
    // paths compared as found on disk, exactly); null when none.
    cEditFrame* FindByFileName(std::string_view path) const;

    cEditFrame* debugEditorFrame = nullptr;

private:
    friend class cEditFrame;
    vl::MostRecentList<cEditFrame> order_;
};

class cEditFrame : public cViewFrame {
    Q_OBJECT
public:
    // The frame of an editor window; it goes to the head of the list.
    cEditFrame(FrameHost& host, EditFrameList& list, QWidget* editorWindow, vl::FrameEditor& editor);
    template <class Editor>
    cEditFrame(FrameHost& host, EditFrameList& list, Editor* editor)
        : cEditFrame(host, list, editor, *editor) {}
    ~cEditFrame() override;

    // Null once the editor window is gone.
    vl::FrameEditor* Editor() const;
    QWidget* EditorWindow() const { return editorWindow_; }
    // The frame's own record (its normal placement).
    vl::WindowPlacementRecord& OwnRecord() { return ownRecord_; }

    // Asks to save a modified buffer (Yes, No, Cancel) and records the file
    // in the recent-files list when the frame closes.
    bool CanClose() override;

    // The frame became the active one.
    void Activated();

    bool HandlesCommand(int id) const override;
    bool CommandEnabled(int id) const override;
    bool Command(int id) override;

protected:
    void ForgetFrame() override;

private:
    void ShowFileName();
    void RecordRecentFile();
    void UndoOrRedo(bool undo);

    EditFrameList& list_;
    QPointer<QWidget> editorWindow_;
    vl::FrameEditor* editor_;
    vl::WindowPlacementRecord ownRecord_{0};
};
