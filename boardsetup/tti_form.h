// The TTI file viewer: shows a target-information file before it is used,
// with a button to open another one. Its tool tip holds the path of the file
// shown.
#pragma once
#include <QDialog>
#include <functional>
#include <memory>

namespace Ui {
class TTTIForm;
}

namespace vl::boardsetup {

class TTTIForm : public QDialog {
    Q_OBJECT
public:
    // `openAnotherFile` runs when Open is clicked (the dialog's OpenAnotherFile).
    TTTIForm(QWidget* owner, std::function<bool()> openAnotherFile);
    ~TTTIForm() override;

    // Shows the text of the file at `path` and remembers the path.
    void ShowFile(const QString& path, const QString& text);
    QString FilePath() const { return toolTip(); }
    bool IsEmpty() const;

private Q_SLOTS:
    void OpenButtonClick();
    void OkButtonClick();
    void CancelButtonClick();

private:
    friend class TTTIFormProbe;

    std::unique_ptr<Ui::TTTIForm> ui_;
    std::function<bool()> openAnotherFile_;
};

}  // namespace vl::boardsetup
