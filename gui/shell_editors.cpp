/*
 * Builds the objects the program's editors run on and connects them to the settings, the dialogs
 * and the message list. ShellEditors hands itself to the buffers and views as the receiver of
 * their reports; it turns some into Qt signals and passes others to the message list or the
 * executable lock. Options and search state are read from the settings at construction, and the
 * search state goes back only when StoreSearchState is called. The message window is registered
 * separately, because it needs a main window as its host.
 */
#include "shell_editors.h"

#include <QGuiApplication>
#include <QPalette>

#include "exe_lock.h"
#include "help.h"
#include "qt_file_dialogs.h"
#include "search_dialogs.h"
#include "window_centre.h"

namespace vl {

TextLook TextLookOf(const WindowLook& look) {
    // The colour value is copied even when the default flag is set, so the reader of the result
    // has to look at the flag first.
    auto colour = [](const ColorSetting& setting) { return TextColorSetting{setting.useDefault != 0, setting.color}; };
    TextLook text;
    text.font.faceName = look.font.faceName;
    text.font.height = look.font.height;
    text.font.weight = look.font.weight;
    text.foreground = colour(look.foreground);
    text.background = colour(look.background);
    text.selectionForeground = colour(look.selectionForeground);
    text.selectionBackground = colour(look.selectionBackground);
    return text;
}

// Any kind other than the error and debug editors gets the ordinary editor section, so an unknown
// kind still has a look.
TextLook SettingsEditorLooks::SectionLook(int kind) const {
    const WindowKind section = kind == kErrorEditorKind   ? WindowKind::ErrorEditor
                               : kind == kDebugEditorKind ? WindowKind::DebugEditor
                                                          : WindowKind::Editor;
    return TextLookOf(settings_.Look(section));
}

namespace {

// The desktop's highlight colours: what a selected row looks like there.
void DesktopHighlight(COLORREF& text, COLORREF& background) {
    // The palette is read at each call, so colours fetched after a theme change are the new ones.
    // The Active group keeps them the same while the application is in the background.
    const QPalette palette = QGuiApplication::palette();
    text = ToColorRef(palette.color(QPalette::Active, QPalette::HighlightedText));
    background = ToColorRef(palette.color(QPalette::Active, QPalette::Highlight));
}

}  // namespace

// A mark colour left at Default follows the desktop: the current message
// and the execution point are drawn as the desktop draws a selected row, so
// they read well on any theme; breakpoints keep their own default colours.
EditorMarkColours MarkColoursOf(const IdeSettings& settings) {
    EditorMarkColours colours;
    // The desktop colours are filled in first, because the overrides below leave a colour
    // untouched when its setting is at Default. Done the other way round, the user's choices would
    // be overwritten.
    DesktopHighlight(colours.executionText, colours.executionBackground);
    DesktopHighlight(colours.currentMessageText, colours.currentMessageBackground);
    auto take = [](const ColorSetting& setting, COLORREF& colour) {
        if (!setting.useDefault) colour = setting.color;
    };
    // The extras are read by position as pairs of text and background: 0 and 1 for the execution
    // point, 2 and 3 for breakpoints, and 0 and 1 of the message section for the current message.
    // Changing their order in the settings would swap colours without an error.
    const auto& debug = settings.looks[static_cast<int>(WindowKind::DebugEditor)].extras;
    take(debug[0], colours.executionText);
    take(debug[1], colours.executionBackground);
    take(debug[2], colours.breakpointText);
    take(debug[3], colours.breakpointBackground);
    const auto& message = settings.looks[static_cast<int>(WindowKind::Message)].extras;
    take(message[0], colours.currentMessageText);
    take(message[1], colours.currentMessageBackground);
    return colours;
}

EditorMarkColours SettingsEditorLooks::MarkColours() const { return MarkColoursOf(settings_); }

// The open and save dialogs over the main window as it is when they run.
// Qt's file, find, go-to and replace dialogs over the main window; their help is the shell's.
class ShellEditors::OwnerDialogs final : public EditorDialogs {
public:
    // Runs while ShellEditors is still being constructed, so it may only keep the reference and
    // must not call the owner.
    explicit OwnerDialogs(const ShellEditors& owner) : owner_(owner) {}
    std::optional<std::string> AskSaveName(const FileDialogRecord& record, const std::string& start) override {
        return QtFileDialogs(owner_.Owner()).AskSaveName(record, start);
    }
    std::optional<std::string> AskOpenName(const FileDialogRecord& record) override {
        return QtFileDialogs(owner_.Owner()).AskOpenName(record);
    }
    bool RunFind(TextWindowsState& state) override { return Dialogs().RunFind(state); }
    std::optional<std::string> RunGoto() override { return Dialogs().RunGoto(); }
    bool RunReplace(TextWindowsState& state, bool hasSelection, bool& replaceAll) override {
        return Dialogs().RunReplace(state, hasSelection, replaceAll);
    }

private:
    QtSearchDialogs Dialogs() const {
        // The parent is looked up once, so that the dialog and the help opened from it belong to
        // the same window.
        QWidget* parent = owner_.Owner();
        return QtSearchDialogs(parent, [this, parent](uint32_t context) { owner_.links_.help.ShowHelp(parent, context); });
    }
    const ShellEditors& owner_;
};

// Members are built in the order the header declares them, not in the order written here.
// ownDialogs_ has to come before dialogs_, which may refer to it, and buffers_, options_ and
// dialogs_ before views_, which takes all three.
ShellEditors::ShellEditors(const ShellEditorLinks& links)
    : links_(links),
      buffers_(alloc_, *this, links_.debugInfo, links_.boxes),
      ownDialogs_(links_.dialogs ? nullptr : std::make_unique<OwnerDialogs>(*this)),
      dialogs_(links_.dialogs ? *links_.dialogs : *ownDialogs_),
      views_(buffers_, links_.boxes, dialogs_, *this, *this, options_),
      shared_(links_.shared),
      looks_(links_.settings),
      messageLook_(links_.settings, WindowKind::Message),
      parts_{.views = views_,
             .shared = shared_,
             .looks = looks_,
             .beeper = beeper_,
             .lookup = links_.functionLookup,
             .dialogs = dialogs_,
             .replace = dialogs_},
      messages_(links_.diagnostics, limits_, links_.compiledFile) {
    ApplySettings();
    LoadSearchState();
}

void ShellEditors::LoadSearchState() {
    IdeSettings& settings = links_.settings;
    // The stored histories run from oldest to newest, so adding them in that order leaves the
    // latest search as the most recent entry. StoreSearchState writes them back in the same order,
    // which keeps the round trip stable.
    for (const std::string& text : settings.History(HistoryKind::Find)) shared_.FindHistory.Add(text);
    for (const std::string& text : settings.History(HistoryKind::Replace)) shared_.ReplaceHistory.Add(text);
    shared_.FindCaseSensitive = settings.caseSensitiveSearch != 0;
    shared_.FindFromCursor = settings.searchFromCursor != 0;
    shared_.NoPromptReplace = settings.noPromptReplace != 0;
}

// Replaces the histories in the settings object instead of adding to them, so repeated calls make
// no duplicates. Nothing is written to the store here.
void ShellEditors::StoreSearchState() {
    IdeSettings& settings = links_.settings;
    settings.History(HistoryKind::Find) = shared_.FindHistory.OldestFirst();
    settings.History(HistoryKind::Replace) = shared_.ReplaceHistory.OldestFirst();
    settings.caseSensitiveSearch = shared_.FindCaseSensitive;
    settings.searchFromCursor = shared_.FindFromCursor;
    settings.noPromptReplace = shared_.NoPromptReplace;
}

void ShellEditors::ApplySettings() {
    options_.autoIndent = links_.settings.autoIndent != 0;
    options_.removeTrailingWhitespace = links_.settings.removeTrailingWhitespace != 0;
    const FrontEndSettings& limits = links_.frontEnd;
    // Filled by position: errors, serious warnings, trivial warnings. The object is assigned in
    // place, so the holders of a reference to limits_ see the new numbers.
    limits_ = {limits.MaxErrors, limits.MaxSeriousWarnings, limits.MaxTrivialWarnings};
    // The setup does not exist before RegisterMessageWindow, so the call from the constructor
    // skips this; registering reads the row count itself.
    if (messageSetup_) messageSetup_->maxRows = links_.settings.maxRows;
}

// Defined here because the header only declares OwnerDialogs, and its unique_ptr needs the
// complete type to delete it.
ShellEditors::~ShellEditors() = default;

FileDialogs& ShellEditors::Dialogs() { return dialogs_; }

QWidget* ShellEditors::Owner() const { return EnvironmentClient(); }

void ShellEditors::RegisterMessageWindow(cMainWindow& main, FamilyWindowFactories& windows) {
    // The setup is kept as a member so that it lasts beyond this call and ApplySettings can reach
    // it. A second call destroys the previous setup, so factories registered with that one must no
    // longer be used.
    messageSetup_.reset(new MessageWindowSetup{.list = messages_,
                                               .limits = limits_,
                                               .maxRows = links_.settings.maxRows,
                                               .host = main.MessageHostView(),
                                               .look = messageLook_,
                                               .editorLooks = looks_,
                                               .shared = shared_,
                                               .beeper = beeper_,
                                               .lookup = links_.functionLookup,
                                               .boxes = links_.boxes});
    ::RegisterMessageWindow(windows, *messageSetup_);
}

void ShellEditors::PostModified(bool modified) { Q_EMIT ModifiedShown(modified); }

void ShellEditors::ShiftDiagnostics(const std::string& file, int32_t start, int32_t oldEnd, int32_t newEnd) {
    messages_.ShiftDiagnostics(file, start, oldEnd, newEnd);
}

void ShellEditors::InsertModeChanged(bool insert) { Q_EMIT InsertModeShown(insert); }

void ShellEditors::Release() { ReleaseExecutableLock(ExecutableLockSlot()); }

// Takes the lock again in the same slot that Release empties. Without a program path there is
// nothing to hold, and the slot is left as it is.
void ShellEditors::Retake() {
    if (!links_.programPath.empty()) AcquireExecutableLock(ExecutableLockSlot(), links_.programPath);
}

}  // namespace vl
