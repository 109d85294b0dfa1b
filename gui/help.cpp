#include "help.h"

#include <QApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QUrl>
#include <cstdio>
#include <filesystem>

#include "appglobals.h"
#include "help_viewer.h"
#include "ide_settings.h"
#include "message_ids.h"
#include "msgbox.h"
#include "resources.h"

namespace vl {

namespace {

constexpr const char* kDocumentsCaption = "Online Documents";
constexpr const char* kPersonalitySection = "Velmora Personality";
constexpr std::size_t kSettingSize = 260;

struct HelpState {
    QPointer<HelpViewer> viewer;  // the environment's own viewer while it is open
};

HelpState& State() {
    static HelpState state;
    return state;
}

bool IsFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

void ShowBox(MessageBoxes& boxes, QWidget* owner, const std::string& text, const std::string& caption) {
    MessageBoxRequest request;
    request.owner = static_cast<QWidget*>(owner);
    request.text = text;
    request.caption = caption;
    boxes.Show(request);
}

// "The help page <name> ... in the folder <folder>": the page named apart
// from where it was looked for.
std::string PageText(MessageId number, const std::string& path) {
    const std::filesystem::path page(path);
    return FormatNumbered(number, page.filename().string(), page.parent_path().string());
}

// The viewer's owner: the outermost window above the one that asked, so that
// the viewer outlives the dialog it was asked from.
QWidget* ViewerOwner(QWidget* window) {
    QWidget* top = window ? window : QApplication::activeWindow();
    while (top && top->parentWidget()) top = top->parentWidget();
    return top;
}

// The environment's own viewer, made when first needed and kept while open.
bool ShowInViewer(QWidget* window, const std::string& path, const std::string& contents) {
    QPointer<HelpViewer>& viewer = State().viewer;
    if (!viewer) viewer = new HelpViewer(ViewerOwner(window));
    return viewer->ShowPage(path, contents);
}

// A local page goes to the desktop's viewer, else to our own. Why neither
// could show it is told, naming the page and its folder.
void OpenLocalPage(MessageBoxes& boxes, QWidget* window, const std::string& path, const std::string& caption,
                   const std::string& contents) {
    if (!IsFile(path)) {
        ShowBox(boxes, window, PageText(kMsgHelpPageMissing, path), caption);
        return;
    }
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)))) return;
    if (!ShowInViewer(window, path, contents))
        ShowBox(boxes, window, PageText(kMsgHelpPageUnreadable, path), caption);
}

void OpenHelpTarget(MessageBoxes& boxes, QWidget* window, const HelpTarget& target, const std::string& contents) {
    if (target.kind == HelpTarget::Kind::Nothing) return;
    OpenLocalPage(boxes, window, target.path, GetResourceString(kMsgProductName), contents);
}

}  // namespace

HelpFiles HelpFilesOf(const IdeSettings& settings) {
    const std::string& folder = settings.Context().programDirectory;
    return {HelpFilePath(folder, settings.helpFile), HelpFilePath(folder, settings.helpIRFile)};
}

void ShellHelp::ShowHelp(QWidget* window, uint32_t topic) {
    OpenHelpTarget(boxes_, window, ResolveHelp(files_.contents, topic, IsFile), files_.contents);
}

void ShellHelp::ShowInstructionHelp(QWidget* window) {
    OpenHelpTarget(boxes_, window, ResolveHelp(files_.instructions, kHelpContents, IsFile), files_.contents);
}

}  // namespace vl

bool OpenDocumentUrl(vl::MessageBoxes& boxes, vl::IdeSettings& settings, const char* settingName,
                     const std::string& defaultText) {
    const std::string value = settings.ReadSettingString(settings.OpenSettingsKey(vl::kPersonalitySection), settingName,
                                                         vl::kSettingSize, defaultText);
    const vl::DocumentTarget target = vl::ResolveDocument(value, settings.Context().programDirectory, vl::IsFile);
    switch (target.kind) {
    case vl::DocumentTarget::Kind::Url:
        if (QDesktopServices::openUrl(QUrl(QString::fromStdString(target.text)))) return true;
        break;
    case vl::DocumentTarget::Kind::LocalFile:
        // A page of our own shows in our viewer when the desktop has none.
        if (QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(target.text)))) return true;
        if (vl::ShowInViewer(nullptr, target.text, vl::HelpFilesOf(settings).contents)) return true;
        break;
    case vl::DocumentTarget::Kind::MissingFile: {
        vl::ShowBox(boxes, nullptr, FormatNumbered(kMsgDocumentMissing, target.text), vl::kDocumentsCaption);
        return false;
    }
    case vl::DocumentTarget::Kind::Failed: break;
    }
    vl::ShowBox(boxes, nullptr, GetResourceString(kMsgDocumentFailed), vl::kDocumentsCaption);
    return false;
}
