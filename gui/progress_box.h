// The environment's one progress box. Long operations run on the window
// thread and poll the box from their loops: each poll lets pending window
// messages run and, once Cancel was pressed, ends the operation with
// xUserCancel. While the box is shown the main window (the MDI area) takes
// no input and the busy mark is set.
#pragma once
#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "progress.h"

namespace Ui {
class DIALOG_EMPTY;
}

// The box's window: a text and, when asked for, a Cancel button. Closing it
// by any way marks it cancelled and cancels the running link request at once.
class cDlgMsg : public QDialog {
    Q_OBJECT
public:
    // `wide` gives the wider box of a compile without a board.
    cDlgMsg(QWidget* parent, const std::string& caption, bool withCancel, bool wide,
            std::function<void()> cancelRequest);
    ~cDlgMsg() override;

    void SetStaticText(const QString& text);
    bool Cancelled() const { return cancelled_; }
    // Client size from the font's base units.
    QSize ClientSize() const;
    // Centred on the main frame, or on the screen when the frame is maximized.
    void PlaceOver(QWidget* frame);

    void done(int result) override;

private:
    void LayOut();

    std::unique_ptr<Ui::DIALOG_EMPTY> ui_;
    std::function<void()> cancelRequest_;
    bool withCancel_;
    bool wide_;
    bool cancelled_ = false;
};

// The box stands over the environment's frame and disables its client (the
// main window) while shown; without a frame it stands alone on the screen.
class cDialogControl final : public vl::ProgressBox {
public:
    struct Links {
        std::function<void()> cancelRequest;
        // A compile without a board runs (the wider box).
        std::function<bool()> targetless;
        // A close of the main window waits for the running operation, which
        // then stops at its next poll as by Cancel, with or without a box.
        std::function<bool()> closeWaiting;
    };
    explicit cDialogControl(Links links);
    ~cDialogControl() override;

    void Show(bool withCancel, const std::string& caption, const std::string& text) override;
    void SetText(const std::string& text) override;
    void Poll() override;
    void Hide() override;
    bool IsShown() const override { return busy_; }

private:
    friend class ProgressBoxProbe;
    void DeleteBox();
    void KeepFocus(QWidget& client);
    void GiveFocusBack(QWidget& client);

    Links links_;
    QPointer<cDlgMsg> box_;
    QPointer<QWidget> focusBefore_;  // the client's focus widget when it was disabled
    std::string text_;
    bool busy_ = false;
};
