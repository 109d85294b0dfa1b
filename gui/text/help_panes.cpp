/*
 * Supplies the two text panes of the function dialog and everything the editing pane needs to run
 * by itself. HelpViewServices builds a private set of buffers, views and do-nothing dialogs, then
 * bundles them with the caller's shared state into the EditorServices that a cHelpView is
 * constructed on, so the services must exist first and outlive the view. cHelpDisp needs no such
 * bundle and fills the rows of its ring directly. Both panes read colours and font afresh from the
 * look source whenever ApplySettings runs.
 */
#include "help_panes.h"

#include <QEvent>
#include <QScrollBar>

#include "buffile.h"
#include "bufline.h"
#include "required_link.h"
#include "textpos.h"
#include "undoalloc.h"

// ------------------------------------------------------------------ cHelpDisp

namespace {

// What a line holds beyond this is dropped, not wrapped: a line of 600 characters loses its last
// 89.
constexpr std::size_t kRowLimit = 511;

}  // namespace

cHelpDisp::cHelpDisp(int rows, int columns, bool scrollBars, TextWindowsState& shared, const TextLookSource& look,
                     Beeper& beeper, FunctionLookup& lookup, vl::MessageBoxes& boxes, QWidget* parent)
    : cTextCircular(rows, columns, 0, shared, look, beeper, lookup, boxes, parent), scrollBars_(scrollBars) {
    viewport()->setCursor(Qt::IBeamCursor);
    const Qt::ScrollBarPolicy policy = scrollBars ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    setVerticalScrollBarPolicy(policy);
    setHorizontalScrollBarPolicy(policy);
    setFrameShape(QFrame::Box);
    SetupWithSettings();
}

// The look is fetched again on each call and not cached, so running this after a settings change
// is enough to pick up the new values.
void cHelpDisp::ApplySettings() {
    const TextLook look = Look().EditorLook();
    SetColors(look.foreground, look.background, look.selectionForeground, look.selectionBackground);
    SetFont(look.font);
}

// A palette change can alter the colours the look resolves to, so they are applied again. The base
// class still gets every event.
void cHelpDisp::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) ApplySettings();
    cTextCircular::changeEvent(event);
}

// Splits at LF and writes one ring row per piece. "a\nb" gives "a" and "b"; "a\n" gives "a" and an
// empty row; an empty text gives one empty row. Lines beyond the ring's capacity are left out.
void cHelpDisp::SetText(const std::string& text) {
    Clear();
    int row = 0;
    std::size_t start = 0;
    while (row < Ring().Capacity()) {
        const std::size_t end = text.find('\n', start);
        // On the last line `end` is npos, so it is cut back to the text's size before the length
        // is taken. With "a\nb" the second pass has start 2 and size 3, hence length 1. After a
        // final LF start equals the size, which substr accepts.
        const std::string line = text.substr(start, std::min(end, text.size()) - start).substr(0, kRowLimit);
        SetLine(row++, line.c_str());
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // The text is shown from its first row, whatever the pane's height.
    Ring().followCaret = false;
    Ring().SetCaret(PackPosition(0, 0));
    // Following is only suspended for the one caret move above; left off, it would stay off for
    // later moves as well.
    Ring().followCaret = true;
    Ring().Scroll(kScrollTop, 0);
    viewport()->update();
}

// ----------------------------------------------------------- HelpViewServices

namespace {

// Answers each question with an empty optional, the same answer QtFileDialogs gives when the user
// cancels.
class NoFiles final : public FileDialogs {
public:
    std::optional<std::string> AskSaveName(const FileDialogRecord&, const std::string&) override { return std::nullopt; }
    std::optional<std::string> AskOpenName(const FileDialogRecord&) override { return std::nullopt; }
};

class NoReports final : public EditReports {
public:
    void ShiftDiagnostics(const std::string&, int32_t, int32_t, int32_t) override {}
    void InsertModeChanged(bool) override {}
};

// One object fills both the dialogs and the replace slot of the services. Every answer is the
// negative one, and the bool passed by reference to RunReplace is left as it was.
class NoSearch final : public ViewerDialogs, public ReplaceDialog {
public:
    bool RunFind(TextWindowsState&) override { return false; }
    std::optional<std::string> RunGoto() override { return std::nullopt; }
    bool RunReplace(TextWindowsState&, bool, bool&) override { return false; }
};

// Every kind of editor looks like the lookup window here.
class LookupLooks final : public EditorLooks {
public:
    // Only a reference is kept, so the look source must outlive this object. The section number is
    // ignored in SectionLook.
    explicit LookupLooks(const TextLookSource& look) : look_(look) {}
    TextLook SectionLook(int) const override { return look_.EditorLook(); }
    EditorMarkColours MarkColours() const override { return {}; }

private:
    const TextLookSource& look_;
};

// The argument editor's help goes to the dialog's host.
class ArgumentEditorHost final : public vl::HelpPort {
public:
    explicit ArgumentEditorHost(std::function<void(uint32_t)> showHelp) : showHelp_(std::move(showHelp)) {
        // The member is checked and not the parameter, which has already been moved from.
        vl::RequireLink(showHelp_, "ArgumentEditorHost", "showHelp");
    }
    void ShowHelp(uint32_t context) override {
        showHelp_(context);
    }

private:
    std::function<void(uint32_t)> showHelp_;
};

}  // namespace

// Members are constructed in the order declared here, whatever the initialiser list says.
// `buffers` is built from the three members above it, and `views` from `buffers`, `files`, `lock`,
// `reports` and `options`, so those must stay in front. Destruction runs in reverse, which takes
// `views` down before `buffers`.
struct HelpViewServices::Parts {
    Parts(const TextLookSource& look, vl::MessageBoxes& boxes, std::function<void(uint32_t)> showHelp)
        : buffers(alloc, notices, debugInfo, boxes), views(buffers, boxes, files, lock, reports, options), looks(look),
          host(std::move(showHelp)) {}
    uAlloc alloc;
    NoBufferNotices notices;
    NullDebugInfoStore debugInfo;
    cBufferList buffers;
    NoFiles files;
    NoExecutableLock lock;
    NoReports reports;
    EditorOptions options;
    cEditViews views;
    LookupLooks looks;
    NoSearch search;
    ArgumentEditorHost host;
    // The argument editor is never debugged: it paints no breakpoints.
    const std::list<bp> noBreakpoints{};
};

// The parts live on the heap, so their addresses stay fixed for the services made from them. In
// the class `services_` is declared after `parts_` and is therefore destroyed first. The look
// source is held by reference and must outlive this object.
HelpViewServices::HelpViewServices(TextWindowsState& shared, const TextLookSource& look, Beeper& beeper,
                                   FunctionLookup& lookup, vl::MessageBoxes& boxes,
                                   std::function<void(uint32_t)> showHelp)
    : look_(look), parts_(std::make_unique<Parts>(look, boxes, std::move(showHelp))) {
    Parts& p = *parts_;
    services_ = std::make_unique<EditorServices>(EditorServices{{.views = p.views,
                                                                 .shared = shared,
                                                                 .looks = p.looks,
                                                                 .beeper = beeper,
                                                                 .lookup = lookup,
                                                                 .dialogs = p.search,
                                                                 .replace = p.search},
                                                                p.noBreakpoints,
                                                                p.host});
}

// Defined here because Parts is incomplete in the header, and unique_ptr needs the complete type
// to delete it.
HelpViewServices::~HelpViewServices() = default;

// ------------------------------------------------------------------ cHelpView

cHelpView::cHelpView(HelpViewServices& services, QWidget* parent)
    : cTextEdit(services.Services(), nullptr, parent), look_(services.Look()) {
    setFrameShape(QFrame::Box);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A virtual call made from the base constructor would not reach this class's override, and
    // look_ is not yet bound at that point, so the look is applied here.
    ApplySettings();
}

void cHelpView::ApplySettings() {
    const TextLook look = look_.EditorLook();
    SetColors(look.foreground, look.background, look.selectionForeground, look.selectionBackground);
    SetFont(look.font);
}

// Replaces everything from the start to the end of the old text as one range. The end has to be
// read before the replacement, since it describes the text being removed.
void cHelpView::SetText(const std::string& text) {
    cTextEditCore& editor = Editor();
    cBufLine& buffer = editor.Buffer();
    editor.ClearSelection();
    const int32_t end = editor.EndOfText();
    editor.ReplaceRange(PackPosition(0, 0), end, text);
    // A new argument: nothing of the earlier one is left to undo.
    buffer.ClearModified();
    // Done last, so that the caret stands at the start of the new text wherever the replacement
    // left it.
    editor.SetCaret(PackPosition(0, 0));
}

// Copies an explicit range over the whole text, so the result does not depend on what is selected.
std::string cHelpView::GetEditorText() {
    cTextEditCore& editor = Editor();
    return editor.CopyRange(PackPosition(0, 0), editor.EndOfText());
}
