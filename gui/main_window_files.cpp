// The main window's files: opening editors (new, from the recent-files list,
// from a project's record) and the recent-file items of the File menu.
#include <QStyle>
#include <new>

#include "diskpath.h"
#include "error_sites.h"
#include "main_window.h"
#include "message_ids.h"
#include "projects.h"
#include "xerr.h"

namespace {

// Tells whether the folder is on disk. Trailing slashes go first, "/x/src/" becoming "/x/src", but
// a lone "/" stays, so the root is still looked up by its name.
bool FolderExists(const std::string& folder) {
    std::string name = vl::WithForwardSlashes(folder);
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    return vl::FindOnDisk(name).has_value();
}

}  // namespace

// Without editor services nothing happens. Whether the active child is maximized is read first,
// because OpenEditor makes the new frame the active one.
void cMainWindow::OpenFile(const char* path, int) {
    if (!editorServices_) return;
    const QMdiSubWindow* active = activeSubWindow();
    const bool childMaximized = active && active->isMaximized();
    int position = -1;
    if (path && recentFiles_) position = recentFiles_->FindRecentFile(path);
    const FileWindowRecord* entry = position >= 0 ? &recentFiles_->GetRecentFile(position) : nullptr;
    cEditFrame* frame = OpenEditor(path, entry, error_site::kOpenFile);
    if (entry) {
        // The entry points into the list, so it goes only after OpenEditor has read it. When
        // opening throws, this line isn't reached and the file keeps its place in the list.
        recentFiles_->RemoveRecentFile(position);
        RebuildRecentFilesMenu();
    }
    if (childMaximized) frame->showMaximized();
    frame->EditorWindow()->setFocus();
}

void cMainWindow::ReopenFile(const FileWindowRecord& record) {
    if (!editorServices_) return;
    cEditFrame* frame = OpenEditor(record.Path.c_str(), &record, error_site::kReopenFile);
    frame->EditorWindow()->setFocus();
}

// Path and folder are checked before anything is made, so a missing file leaves no half-built
// window. The sites tell the errors of OpenFile and ReopenFile apart.
cEditFrame* cMainWindow::OpenEditor(const char* path, const FileWindowRecord* entry, const OpenFileSites& sites) {
    if (path) {
        const std::string folder = GetPathDirectory(path);
        if (!folder.empty() && !FolderExists(folder))
            throw AtSite<xFileOpen>(sites.directory, kMsgFileUnreadable, folder.c_str());
        if (!vl::FindOnDisk(path)) throw AtSite<xFileOpen>(sites.file, kMsgCannotOpen, path);
    }
    cTextEdit* editor = nullptr;
    try {
        editor = new cTextEdit(*editorServices_, path);
    } catch (const std::bad_alloc&) {
        throw AtSite<xFileOpen>(sites.text, kMsgCannotOpen, path);
    }
    cEditFrame* frame = nullptr;
    try {
        frame = new cEditFrame(Host(), documents_.EditFrames(), editor);
    } catch (const std::bad_alloc&) {
        // No frame has taken the editor over yet, so it is deleted here before the error goes on.
        delete editor;
        throw AtSite<xFileOpen>(sites.frame, kMsgCannotOpen, path);
    }
    // A recorded width of 0 means no placement: the frame is cascaded, but the entry's top row and
    // caret are still restored.
    const bool placed = entry && entry->W != 0;
    if (!placed) PlaceNewChild(*frame);
    frame->setAttribute(Qt::WA_ShowWithoutActivating);
    frame->show();
    frame->setAttribute(Qt::WA_ShowWithoutActivating, false);
    setActiveSubWindow(frame);
    cTextEditCore& core = editor->Editor();
    if (entry) {
        if (placed) frame->setGeometry(entry->X, entry->Y, entry->W, entry->H);
        // The caret is packed with the row in the upper 16 bits and the column in the lower: row
        // 5, column 7 gives 5 * 65536 + 7 = 327687. The casts to uint16_t keep a negative column
        // from spilling into the row.
        core.RestorePlace(entry->TopRow,
                          static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(entry->CursorRow)) << 16) |
                                               static_cast<uint16_t>(entry->CursorCol)));
    } else {
        core.SetCaret(0);
    }
    vl::WindowPlacementRecord& record = frame->OwnRecord();
    CapturePlacement(record, frame);
    record.open = 1;
    return frame;
}

// A child without a placement of its own takes its place in the cascade over
// most of the area, as the desktop's MDI programs place a new document.
void cMainWindow::PlaceNewChild(QMdiSubWindow& frame) {
    const QRect area = viewport()->rect();
    const int step = frame.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &frame);
    // The new frame isn't counted among the others, whether or not the area lists it already, so
    // the first child gets 0.
    const int others = static_cast<int>(subWindowList().size()) - (subWindowList().contains(&frame) ? 1 : 0);
    const vl::FrameRect place = vl::CascadedChildOf(area.width(), area.height(), others, step);
    frame.setGeometry(place.x, place.y, place.width, place.height);
}

void cMainWindow::RebuildRecentFilesMenu() { Q_EMIT RecentFilesChanged(); }
