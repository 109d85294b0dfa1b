// The frame every option dialog shares: it sits centred over the main frame
// when it first shows, closes on OK only when the dialog's CanClose agrees,
// and answers its Help button with the shell's help at the dialog's own
// context number.
//
// A form binds its buttons by name: "ok", "cancel" and "help123" (any of them
// may be missing).
#pragma once
#include <QDialog>
#include <cstdint>
#include <functional>

namespace vl {

// Where a dialog's Help button goes: the shell's help, shown at a context
// number with the dialog as owner.
class DialogHelp {
public:
    virtual ~DialogHelp() = default;
    virtual void ShowHelp(QWidget* owner, uint32_t context) = 0;
};


}  // namespace vl

class cDialogOpt : public QDialog {
    Q_OBJECT
public:
    cDialogOpt(QWidget* parent, vl::DialogHelp& help, uint32_t helpContext);
    ~cDialogOpt() override;

    // Stores the dialog's values; false keeps the dialog open.
    virtual bool CanClose() { return true; }
    // The help command.
    void CmHelp();
    // OK closes only when CanClose agrees.
    void accept() override;

protected:
    // Connects the form's OK, Cancel and Help buttons (call after setupUi).
    void BindButtons();
    void showEvent(QShowEvent* event) override;

private:
    vl::DialogHelp& help_;
    uint32_t helpContext_;
    bool centred_ = false;
};
