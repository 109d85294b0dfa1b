// The memory dump window and its dialog "DIALOG_DUMP". The window is a
// scrolling view of board memory: the scroll bar and the arrow and page keys
// shift the address (DumpScroller) and the visible rows are read again after
// each shift. The dialog has three uses: point the window at an address
// (physical or logical), write a range of memory to a file, or copy the
// entire flash into an image file.
#pragma once
#include <QDialog>
#include <exception>
#include <functional>
#include <memory>

#include "debug_windows.h"
#include "dump_view.h"
#include "progress.h"

namespace Ui {
class DumpDialog;
}

class cTextDump : public cDebugTextWindow {
    Q_OBJECT
public:
    static constexpr int kRows = 8;
    static constexpr int kColumns = 73;
    // Moves the dump address a line down and back (rounding it) and reads
    // the rows.
    cTextDump(const DebugWindowParts& parts, const DebugWindowServices& services, QWidget* parent = nullptr);

    // A scroll-bar code (0 line up … 8 end scroll).
    void Scroll(int code, int thumb = 0);
    void LineUp();
    void LineDown();
    void PageUp();
    void PageDown();
    bool Refilling() const { return scroller_.Refilling(); }
    // The dump debugger's place after it moved the address itself.
    void Clear() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The ring's own bar settings are not the dump's.
    void SetVerticalRange(int) override {}
    void SetVerticalPosition(int) override {}

private:
    void ShowPosition(const DumpRowPosition& position);
    void OnBarAction(int action);

    const DebugWindowServices& services_;
    DumpScroller scroller_;
};

// What the dump dialog keeps between its runs.
struct DumpDialogMemory {
    bool logical = true;
    bool physical = false;
    TextHistory addresses;
    TextHistory files;
    std::string directory;  // where the next browse starts
};

// Qt's save-file dialog for the dump: the chosen path, empty when cancelled.
std::string BrowseDumpFileWithQt(QWidget* owner, const std::string& directory);

struct DumpDialogLinks {
    vl::ProgressBox& progress;
    // The flash size of the compiled program, in bytes.
    std::function<uint32_t()> flashSizeBytes;
    // The save-file dialog: the chosen path, empty when cancelled.
    std::function<std::string(QWidget* owner, const std::string& directory)> browse = BrowseDumpFileWithQt;
};

class cDlgDump : public QDialog {
    Q_OBJECT
public:
    cDlgDump(const DebugWindowServices& services, DumpDialogMemory& memory, DumpDialogLinks links,
             QWidget* parent = nullptr);
    ~cDlgDump() override;
    void done(int result) override;
    // A link failure that ended the dialog, raised again after exec.
    void RethrowFailure();

private:
    void UpdateEnabling();
    void FileClicked();
    void FlashClicked();
    void ModeClicked();
    void Browse();
    // False keeps the dialog open.
    bool CanClose();
    void SaveWholeFlash(const std::string& name);
    // False when the file cannot be opened (the dialog stays).
    bool DumpToFile(const std::string& name, uint32_t start, long count);
    void Show(const std::string& text, const char* caption, vl::BoxKind kind);

    const DebugWindowServices& services_;
    DumpDialogMemory& memory_;
    DumpDialogLinks links_;
    std::unique_ptr<Ui::DumpDialog> ui_;
    bool wholeFlash_ = false;
    uint32_t flashSize_ = 0;
    QString fileSelection_;  // the file name kept while the box is unchecked
    std::exception_ptr failure_;
};
