/*
 * Fills the viewer dialog, passes its Open button on to the owner's callback and ends with
 * Accepted or Rejected.
 */
#include "tti_form.h"

#include "ui_tti_form.h"

namespace vl::boardsetup {

TTTIForm::TTTIForm(QWidget* owner, std::function<bool()> openAnotherFile)
    : QDialog(owner), ui_(std::make_unique<Ui::TTTIForm>()), openAnotherFile_(std::move(openAnotherFile)) {
    ui_->setupUi(this);
    setFixedSize(277, 303);
    // A lone line break makes IsEmpty false until ShowFile puts in an empty text.
    ui_->TTIText->setPlainText("\n");
    connect(ui_->OpenButton, &QPushButton::clicked, this, &TTTIForm::OpenButtonClick);
    connect(ui_->OkButton, &QPushButton::clicked, this, &TTTIForm::OkButtonClick);
    connect(ui_->CancelButton, &QPushButton::clicked, this, &TTTIForm::CancelButtonClick);
}

// Defined here because the unique_ptr needs the complete Ui::TTTIForm to delete it.
TTTIForm::~TTTIForm() = default;

void TTTIForm::ShowFile(const QString& path, const QString& text) {
    ui_->TTIText->setPlainText(text);
    setToolTip(path);
}

bool TTTIForm::IsEmpty() const { return ui_->TTIText->toPlainText().isEmpty(); }

void TTTIForm::OpenButtonClick() {
    // Without a callback the click does nothing.
    if (openAnotherFile_) openAnotherFile_();
}

void TTTIForm::OkButtonClick() { done(QDialog::Accepted); }

void TTTIForm::CancelButtonClick() { done(QDialog::Rejected); }

}  // namespace vl::boardsetup
