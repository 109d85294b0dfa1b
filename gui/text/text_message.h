// cTextMessage: the compiler message window. One row per diagnostic (the
// logic is cMessageList); the current one is highlighted here and its source
// line in the editor of its file. Clicks, double-clicks and the next and
// previous commands move it; F1 shows its help text. Editors are held by
// guarded pointers, so a closed editor is never used.
#pragma once
#include <QPointer>

#include "message_list.h"
#include "text_circular.h"
#include "text_edit.h"

// What the message window needs of the main window.
class MessageWindowHost {
public:
    virtual ~MessageWindowHost() = default;
    // 0 edit, 1 debugging and stopped, 2 debugging and running.
    virtual int Mode() = 0;
    // The execution point (0-based line and column) and its file.
    virtual ExecutionPointView ExecutionPoint() = 0;
    // The editor of the file; flag 1 opens one when none shows it.
    virtual cTextEdit* GetEditor(const std::string& file, int flags) = 0;
    // The editor of the edit frame that shows the file, or null.
    virtual cTextEdit* FindByFileName(const std::string& file) = 0;
    // Opens the file in a new editor (flag 1: as the error editor).
    virtual void OpenFile(const std::string& file, int flags) = 0;
    // The editor of the program being debugged, never made here; or null.
    virtual cTextEdit* GetDebugEditor() = 0;
    // Gives the editor's frame the focus and brings it to the top.
    virtual void ActivateFrame(cTextEdit& editor) = 0;
    // Library files that are encrypted are never shown.
    virtual bool IsEncryptedFile(const std::string& file) = 0;
    virtual std::string ApplicationCaption() = 0;
};

inline constexpr int kMessageColumns = 180;

class cTextMessage : public cTextCircular, private MessageRowsView {
    Q_OBJECT
public:
    // maxRows: "Max Rows" of the settings. The ring holds at least the rows
    // the limits can keep, so every kept entry has its row.
    cTextMessage(cMessageList& list, const MessageLimits& limits, int maxRows, MessageWindowHost& host,
                 const TextLookSource& windowLook, const EditorLooks& editorLooks, TextWindowsState& shared,
                 Beeper& beeper, FunctionLookup& lookup, vl::MessageBoxes& boxes, QWidget* parent = nullptr);
    ~cTextMessage() override;

    static int RingRows(int maxRows, const MessageLimits& limits);

    void ApplySettings() override;
    // After a compile: trims, lists, the first entry current.
    void Refresh();
    void NextMessage();
    void PreviousMessage();
    void ShowCurrent();
    void ShowHelpText();
    // Shows the execution cursor again in its editor (with the flag and
    // while stopped).
    void ReshowExecutionPoint(bool flag);
    // The breakpoint marks of the editor's file; nothing for null.
    void HighlightBreakpoints(cTextEdit* editor);
    // The editor of the current entry's file (opened when needed), else the
    // debugger's editor, else null.
    cTextEdit* GetMessageEditor();

    bool Command(int id) override;
    bool HandlesCommand(int id) const override;
    bool CommandEnabled(int id) const override;

    // Set while a compile-and-load shows the window; then showing an entry
    // also shows the execution cursor.
    bool executionPointFlag = false;
    // The main window forgets both before it shows an existing window.
    void ForgetEditors() { currentEditor_ = previousEditor_ = nullptr; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Closing (its frame closes it): the marks of this window leave the
    // editors, and a stopped program's execution cursor shows again.
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class TextMessageProbe;
    void RowsChanged() override { ListRows(); }
    void ListRows();
    void HighlightCurrentRow();
    void HighlightLineInEditor(cTextEdit& editor);
    void PutEditorCaretOnCurrent(cTextEdit& editor);
    void TakeAsPreviousEditor();
    void ShowNewCurrentEntry();
    void GoToCurrentLine();
    void ShowExecutionCursor(cTextEdit& editor, const ExecutionPointView& point);
    int ListRowOfCaret();

    cMessageList& list_;
    MessageWindowHost& host_;
    const TextLookSource& windowLook_;
    const EditorLooks& editorLooks_;
    vl::MessageBoxes& boxes_;
    int firstListedRow_ = 0;  // the list row the ring's row 0 shows
    QPointer<cTextEdit> currentEditor_;
    QPointer<cTextEdit> previousEditor_;
};
