#include "help.h"

#include <QDesktopServices>
#include <QUrl>
#include <cstdio>
#include <filesystem>

#include "appglobals.h"
#include "ide_settings.h"
#include "msgbox.h"
#include "resources.h"

namespace vl {

namespace {

constexpr int kMsgDocumentFailed = 4004;
constexpr const char* kDocumentsCaption = "Online Documents";
constexpr const char* kPersonalitySection = "Velmora Personality";
constexpr std::size_t kSettingSize = 260;

struct HelpState {
    bool installed = false;
    HelpFiles files;
};

HelpState& State() {
    static HelpState state;
    return state;
}

bool IsFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

bool OpenLocalFile(const std::string& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path))); }

void ShowBox(MessageBoxes& boxes, QWidget* owner, const std::string& text, const std::string& caption) {
    MessageBoxRequest request;
    request.owner = static_cast<QWidget*>(owner);
    request.text = text;
    request.caption = caption;
    boxes.Show(request);
}

void OpenHelpTarget(MessageBoxes& boxes, QWidget* window, const HelpTarget& target) {
    if (target.kind == HelpTarget::Kind::Nothing) return;
    if (target.kind == HelpTarget::Kind::MissingFile) {
        char text[512];
        std::snprintf(text, sizeof text, GetResourceString(kMsgHelpFileMissing), target.path.c_str());
        ShowBox(boxes, window, text, GetResourceString(1102));
        return;
    }
    OpenLocalFile(target.path);
}

}  // namespace

void InstallHelpFiles(const HelpFiles& files) {
    State().files = files;
    State().installed = true;
}

HelpFiles CurrentHelpFiles() {
    if (State().installed) return State().files;
    const std::string& folder = Globals().programDirectory;
    return {HelpFilePath(folder, "help/vlw.html"), HelpFilePath(folder, "help/vl_asm.html")};
}

}  // namespace vl

void ShowHelp(vl::MessageBoxes& boxes, QWidget* window, uint32_t topic) {
    vl::OpenHelpTarget(boxes, window, vl::ResolveHelp(vl::CurrentHelpFiles().contents, topic, vl::IsFile));
}

void ShowInstructionHelp(vl::MessageBoxes& boxes, QWidget* window) {
    vl::OpenHelpTarget(boxes, window, vl::ResolveHelp(vl::CurrentHelpFiles().instructions, vl::kHelpContents, vl::IsFile));
}

bool OpenDocumentUrl(vl::MessageBoxes& boxes, vl::IdeSettings& settings, const char* settingName,
                     const std::string& defaultText) {
    const std::string value = settings.ReadSettingString(settings.OpenSettingsKey(vl::kPersonalitySection), settingName,
                                                         vl::kSettingSize, defaultText);
    const vl::DocumentTarget target = vl::ResolveDocument(value, settings.Context().programDirectory, vl::IsFile);
    bool opened = false;
    if (target.kind == vl::DocumentTarget::Kind::Url)
        opened = QDesktopServices::openUrl(QUrl(QString::fromStdString(target.text)));
    else if (target.kind == vl::DocumentTarget::Kind::LocalFile)
        opened = vl::OpenLocalFile(target.text);
    if (!opened) vl::ShowBox(boxes, nullptr, GetResourceString(vl::kMsgDocumentFailed), vl::kDocumentsCaption);
    return opened;
}
