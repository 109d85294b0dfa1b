/*
 * Finds the image for a command, a child window or the application. Two constant tables map
 * command numbers and window kinds to a look, which names up to three sources: the icon theme,
 * Qt's style and the program's own drawings. The first source that really draws something wins,
 * and an unknown command or kind gives an empty icon. The theme search is set up once, on the
 * first lookup that needs it.
 */
#include "icon_lookup.h"

#include <QApplication>
#include <QStandardPaths>
#include <QStyle>

#include "command_ids.h"

namespace vl {
namespace {

// Qt's built-in pixmaps are numbered below SP_CustomBase, so this value cannot clash with an icon
// the tables ask for.
constexpr QStyle::StandardPixmap kNoStandard = QStyle::SP_CustomBase;

// Where one image is looked for, in this order; an empty name or kNoStandard
// skips that step.
struct IconLook {
    const char* themeName;             // freedesktop icon name
    // Drawn by the current widget style, so it needs a running QApplication.
    QStyle::StandardPixmap standard;   // Qt's standard icon
    const char* ownName;               // gui/icons/<name>.svg
};

// One row of the window table; `kind` is the key and is compared exactly, upper and lower case
// included.
struct FrameLook {
    const char* kind;
    IconLook look;
};

// The child windows: drawings of one family (a frame with a coloured title
// bar). The commands that open them show the same image.
const FrameLook kFrameLooks[] = {
    {"ICON_EDIT", {"", kNoStandard, "window-edit"}},
    {"ICON_MESSAGE", {"", kNoStandard, "window-message"}},
    {"ICON_WATCH", {"", kNoStandard, "window-watch"}},
    {"ICON_STDIO", {"", kNoStandard, "window-stdio"}},
    {"ICON_ASSEMBLY", {"", kNoStandard, "window-assembly"}},
    {"ICON_DUMP", {"", kNoStandard, "window-dump"}},
    {"ICON_REGISTER", {"", kNoStandard, "window-register"}},
    {"ICON_STACK", {"", kNoStandard, "window-stack"}},
};

// One row of the command table, in one of two forms: with `frameKind` null the row's own `look`
// counts, otherwise `look` is ignored and the window table decides.
struct CommandLook {
    int id;
    IconLook look;
    const char* frameKind;  // instead of `look`: the icon of the window it opens
};

// Fills the unused `look` of rows that borrow a window's icon. Used by itself it would resolve to
// an empty icon, as all three sources are skipped.
constexpr IconLook kSameAsWindow{"", kNoStandard, ""};

// Searched from the top, so the first row with a given number wins. Strings must be "" and not
// null where a source is skipped, because Resolve reads their first character. A `frameKind` must
// match a `kind` in the window table exactly, or the command gets no icon.
const CommandLook kCommandLooks[] = {
    // Files and printing.
    {kCmFileNew, {"document-new", QStyle::SP_FileIcon, ""}, nullptr},
    {kCmFileOpen, {"document-open", QStyle::SP_DialogOpenButton, ""}, nullptr},
    {kCmFileSave, {"document-save", QStyle::SP_DialogSaveButton, ""}, nullptr},
    {kCmFileSaveAs, {"document-save-as", kNoStandard, ""}, nullptr},
    {kCmFileClose, {"window-close", QStyle::SP_DialogCloseButton, ""}, nullptr},
    {kCmFilePrint, {"document-print", kNoStandard, "document-print"}, nullptr},
    {kCmFilePrintPreview, {"document-print-preview", kNoStandard, "document-print-preview"}, nullptr},
    {kCmFilePrintSetup, {"document-page-setup", kNoStandard, ""}, nullptr},
    {kCmExit, {"application-exit", kNoStandard, ""}, nullptr},
    // Editing.
    {kCmEditUndo, {"edit-undo", kNoStandard, ""}, nullptr},
    {kCmEditRedo, {"edit-redo", kNoStandard, ""}, nullptr},
    {kCmEditCut, {"edit-cut", kNoStandard, "edit-cut"}, nullptr},
    {kCmEditCopy, {"edit-copy", kNoStandard, "edit-copy"}, nullptr},
    {kCmEditPaste, {"edit-paste", kNoStandard, "edit-paste"}, nullptr},
    {kCmEditFind, {"edit-find", kNoStandard, "edit-find"}, nullptr},
    {kCmEditReplace, {"edit-find-replace", kNoStandard, "edit-find-replace"}, nullptr},
    // No theme has "find the next": a magnifier with an arrow of our own.
    {kCmEditFindNext, {"", kNoStandard, "edit-find-next"}, nullptr},
    {kCmGotoLine, {"go-jump", kNoStandard, ""}, nullptr},
    // Compiling and the board.
    {kCmCompileToTarget, {"", kNoStandard, "compile-to-target"}, nullptr},
    {kCmCompileTargetless, {"", kNoStandard, "board-image"}, nullptr},
    {kCmTargetlessSetup, {"", kNoStandard, "board-setup"}, nullptr},
    {kCmLoadBios, {"", kNoStandard, "load-bios"}, nullptr},
    {kCmLoadBiosAlternate, {"", kNoStandard, "load-bios"}, nullptr},
    // Running and debugging.
    {kCmEditMode, {"", kNoStandard, "edit-mode"}, nullptr},
    {kCmRun, {"media-playback-start", QStyle::SP_MediaPlay, ""}, nullptr},
    {kCmStopProgram, {"process-stop", QStyle::SP_BrowserStop, ""}, nullptr},
    {kCmResetProgram, {"", kNoStandard, "reset-program"}, nullptr},
    {kCmStepOver, {"", kNoStandard, "step-over"}, nullptr},
    {kCmTraceInto, {"", kNoStandard, "step-into"}, nullptr},
    {kCmStepOverSource, {"", kNoStandard, "step-over-source"}, nullptr},
    {kCmTraceIntoSource, {"", kNoStandard, "step-into-source"}, nullptr},
    {kCmToggleBreakpoint, {"", kNoStandard, "breakpoint"}, nullptr},
    {kCmClearBreakpoints, {"", kNoStandard, "clear-breakpoints"}, nullptr},
    // Watches and the debugger windows.
    {kCmAddWatch, {"", kNoStandard, "add-watch"}, nullptr},
    {kCmClearWatches, {"", kNoStandard, "clear-watches"}, nullptr},
    {kCmUpdateWatches, {"view-refresh", QStyle::SP_BrowserReload, ""}, nullptr},
    {kCmMessageWindow, kSameAsWindow, "ICON_MESSAGE"},
    {kCmWatchWindow, kSameAsWindow, "ICON_WATCH"},
    {kCmStdioWindow, kSameAsWindow, "ICON_STDIO"},
    {kCmAssemblyWindow, kSameAsWindow, "ICON_ASSEMBLY"},
    {kCmRegisterWindow, kSameAsWindow, "ICON_REGISTER"},
    {kCmStackWindow, kSameAsWindow, "ICON_STACK"},
    {kCmDumpMemory, kSameAsWindow, "ICON_DUMP"},
    {kCmInformation, {"dialog-information", QStyle::SP_MessageBoxInformation, ""}, nullptr},
    // Help.
    {kCmHelpContents, {"help-contents", QStyle::SP_DialogHelpButton, ""}, nullptr},
    {kCmHelp, {"help-browser", kNoStandard, ""}, nullptr},
    {kCmHelpTopic, {"system-search", kNoStandard, ""}, nullptr},
    {kCmHelpAbout, {"help-about", kNoStandard, ""}, nullptr},
};

// The name "edit-cut" becomes ":/vlw/icons/edit-cut.svg", a path into the resources built into the
// program. A misspelt name still yields a non-null icon, which is why Resolve tests the result
// with Draws.
QIcon OwnIcon(const char* name) {
    return QIcon(QStringLiteral(":/vlw/icons/%1.svg").arg(QLatin1String(name)));
}

// A style exists only under a QApplication. With no application object, or with one of the plainer
// kinds, the cast gives null and the result is an empty icon, so the lookup moves on to the next
// source.
QIcon StandardIcon(QStyle::StandardPixmap standard) {
    if (standard == kNoStandard || !qobject_cast<QApplication*>(QCoreApplication::instance())) return {};
    return QApplication::style()->standardIcon(standard);
}

// An icon that draws something at toolbar size (a file name alone makes a
// non-null icon that may draw nothing).
bool Draws(const QIcon& icon) { return !icon.isNull() && !icon.pixmap(QSize(16, 16)).isNull(); }

// Tries theme, style and own drawing in turn. For kCmFileSave that means "document-save" from the
// theme, then SP_DialogSaveButton; its own name is empty, so if both fail the icon is empty. For
// kCmRun's neighbours such as kCmStepOver the first two are skipped and "step-over" is loaded
// directly.
QIcon Resolve(const IconLook& look) {
    // Has to come before the first theme query, which would otherwise miss the added folders and
    // the fallback theme.
    PrepareIconTheme();
    if (*look.themeName && QIcon::hasThemeIcon(QLatin1String(look.themeName))) {
        QIcon icon = QIcon::fromTheme(QLatin1String(look.themeName));
        // A theme may list a name and still have nothing to draw at this size; the search then
        // continues below.
        if (Draws(icon)) return icon;
    }
    if (QIcon icon = StandardIcon(look.standard); Draws(icon)) return icon;
    if (*look.ownName) {
        if (QIcon icon = OwnIcon(look.ownName); Draws(icon)) return icon;
    }
    return {};
}

// The pointer leads into the constant table, so it stays valid for the whole run; null means the
// kind is unknown.
const IconLook* FrameLookOf(const QString& kind) {
    for (const FrameLook& entry : kFrameLooks)
        if (kind == QLatin1String(entry.kind)) return &entry.look;
    return nullptr;
}

// kCmWatchWindow, for example, has the frame kind "ICON_WATCH", which leads to the look with
// "window-watch". The button and the window it opens therefore share one image, changed in one
// place.
const IconLook* CommandLookOf(int commandId) {
    for (const CommandLook& entry : kCommandLooks) {
        if (entry.id != commandId) continue;
        return entry.frameKind ? FrameLookOf(QLatin1String(entry.frameKind)) : &entry.look;
    }
    return nullptr;
}

// Turns the null of a failed table search into an empty icon, so callers need no check of their
// own.
QIcon ResolveOrNone(const IconLook* look) {
    return look ? Resolve(*look) : QIcon();
}

}  // namespace

// The work sits in the initialiser of a static, so it runs on the first call only and later calls
// cost almost nothing. Paths or a theme changed afterwards are not touched again.
void PrepareIconTheme() {
    static const bool prepared = [] {
        QStringList paths = QIcon::themeSearchPaths();
        const QStringList dataIcons =
            QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                      QStandardPaths::LocateDirectory);
        // Folders already listed are skipped and new ones go to the end, so the existing paths
        // keep their precedence.
        for (const QString& folder : dataIcons)
            if (!paths.contains(folder)) paths.append(folder);
        QIcon::setThemeSearchPaths(paths);
        QIcon::setFallbackThemeName(QLatin1String(kStandInIconTheme));
        if (QIcon::themeName().isEmpty()) QIcon::setThemeName(QLatin1String(kStandInIconTheme));
        return true;
    }();
    (void)prepared;
}

// A null icon is a normal result here, for commands that are not in the table.
QIcon CommandIcon(int commandId) { return ResolveOrNone(CommandLookOf(commandId)); }

QIcon FrameIcon(const QString& kind) { return ResolveOrNone(FrameLookOf(kind)); }

// Answers to one name only and goes straight to the program's own drawing, without asking the
// theme or the style, so the application looks the same on every desktop.
QIcon ApplicationIcon(const QString& name) {
    return name == QLatin1String("ICON_AAA") ? OwnIcon("velmora") : QIcon();
}

}  // namespace vl
