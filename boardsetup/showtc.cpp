/*
 * Runs the dialog once and carries its outcome back into the caller's record, with the exported
 * function adding the Qt prompts and the default settings file.
 */
#include "showtc.h"

#include <QApplication>
#include <memory>

#include "fixed_text.h"
#include "qt_prompts.h"
#include "registry.h"
#include "tc_dialog.h"

namespace vl::boardsetup {

bool ShowTCWith(BoardSetupPrompts& prompts, const char* registryBase, TargetlessBoardConfig* record,
                void* owner, const std::string& settingsFile) {
    // The cast also fails on a null instance, so this covers both no application and one without
    // widgets.
    if (!registryBase || !record || !qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    auto dialog = std::make_unique<TTCDialog>(prompts, registryBase, record, static_cast<QWidget*>(owner),
                                              SystemDecimalSeparator(), settingsFile);
    const bool ok = dialog->Execute() == QDialog::Accepted;
    // Done after Cancel too, and while the dialog still exists.
    CopyFixedText(record->BoardName, dialog->BoardTypeText().toStdString());
    return ok;
}

}  // namespace vl::boardsetup

extern "C" __attribute__((visibility("default"))) bool ShowTC(const char* registryBase,
                                                              TargetlessBoardConfig* record, void* owner) {
    vl::boardsetup::QtPrompts prompts;
    return vl::boardsetup::ShowTCWith(prompts, registryBase, record, owner, vl::RegistryStore::DefaultFilePath());
}
