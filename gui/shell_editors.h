// Everything the editors and the message window of the program are made
// with: the buffers, the editor views and what they share, the looks from
// the settings, the file, search and replace dialogs over the main window,
// the executable lock, and the compiler message list. The application owns
// one; the main window opens its editors from it.
#pragma once
#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "buffile.h"
#include "cc_settings.h"
#include "debug_info_store.h"
#include "ide_settings.h"
#include "main_window.h"
#include "message_list.h"
#include "message_window_setup.h"
#include "text_display.h"
#include "text_edit.h"

class ShellEditorsProbe;

namespace vl {

class DialogHelp;

// The colours of the debugger's and the message window's marks; those left
// at Default take the desktop's highlight colours.
EditorMarkColours MarkColoursOf(const IdeSettings& settings);

// The editor sections of the settings as the editors read them.
class SettingsEditorLooks final : public EditorLooks {
public:
    explicit SettingsEditorLooks(IdeSettings& settings) : settings_(settings) {}
    TextLook SectionLook(int kind) const override;
    EditorMarkColours MarkColours() const override;

private:
    IdeSettings& settings_;
};

// One section's font and colours as a text window reads them.
TextLook TextLookOf(const WindowLook& look);

// The message window's section.
class SettingsWindowLook final : public TextLookSource {
public:
    SettingsWindowLook(IdeSettings& settings, WindowKind kind) : settings_(settings), kind_(kind) {}
    TextLook EditorLook() const override { return TextLookOf(settings_.Look(kind_)); }

private:
    IdeSettings& settings_;
    WindowKind kind_;
};

// The dialogs the editors ask: file names, find, replace, go to line. The
// program's are Qt's over the main window; a test gives scripted answers.
class EditorDialogs : public FileDialogs, public ViewerDialogs, public ReplaceDialog {};

struct ShellEditorLinks {
    IdeSettings& settings;
    // What every text window of the program shares (the tab width, the last search).
    TextWindowsState& shared;
    const FrontEndSettings& frontEnd;  // the message limits
    DebugInfoStore& debugInfo;
    DiagnosticList& diagnostics;    // the compiler's messages
    const std::string& compiledFile;  // the main file of the last compile
    std::string programPath;        // the file the executable lock holds
    // Function help: the editors' function lookup.
    WindowFunctionLookup& functionLookup;
    MessageBoxes& boxes;
    // The help of the find, replace and go-to dialogs.
    DialogHelp& help;
    // Null: Qt's dialogs over the main window.
    EditorDialogs* dialogs = nullptr;
};

// The editors' dialogs stand over the environment's main window; what the
// status bar shows of them (the modified mark, the insert mode) is announced
// by signals.
class ShellEditors final : public QObject, private BufferNotices, private EditReports, private ExecutableLockControl {
    Q_OBJECT
public:
    explicit ShellEditors(const ShellEditorLinks& links);
    ~ShellEditors() override;

    EditorParts& Parts() { return parts_; }
    // The open and save dialogs over the main window.
    FileDialogs& Dialogs();
    // The message window's factory enters the table; the main window is its host.
    void RegisterMessageWindow(cMainWindow& main, FamilyWindowFactories& windows);
    // Reads the editor options and the message limits from the settings
    // again: open editors follow at once, a new message window takes the
    // new row count.
    void ApplySettings();
    // The find and replace dialogs' histories and options go back into the
    // settings (they were read from there when the editors were made).
    void StoreSearchState();

Q_SIGNALS:
    // A buffer's modified mark changed; sent while the buffer is changing, so
    // a receiver takes it by a queued connection.
    void ModifiedShown(bool modified);
    void InsertModeShown(bool insert);

private:
    friend class ::ShellEditorsProbe;
    // BufferNotices
    void PostModified(bool modified) override;
    // EditReports
    void ShiftDiagnostics(const std::string& file, int32_t start, int32_t oldEnd, int32_t newEnd) override;
    void InsertModeChanged(bool insert) override;
    // ExecutableLockControl
    void Release() override;
    void Retake() override;

    QWidget* Owner() const;
    void LoadSearchState();

    ShellEditorLinks links_;
    uAlloc alloc_;
    cBufferList buffers_;
    EditorOptions options_;
    class OwnerDialogs;
    std::unique_ptr<OwnerDialogs> ownDialogs_;
    EditorDialogs& dialogs_;
    cEditViews views_;
    TextWindowsState& shared_;
    SettingsEditorLooks looks_;
    SettingsWindowLook messageLook_;
    QtBeeper beeper_;
    EditorParts parts_;
    MessageLimits limits_;
    cMessageList messages_;
    std::unique_ptr<MessageWindowSetup> messageSetup_;
};

}  // namespace vl
