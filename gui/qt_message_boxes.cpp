#include "qt_message_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace vl {
namespace {

QMessageBox::Icon IconOf(BoxKind kind) {
    switch (kind) {
    case BoxKind::Error: return QMessageBox::Critical;
    case BoxKind::Warning: return QMessageBox::Warning;
    case BoxKind::Information: return QMessageBox::Information;
    case BoxKind::Question: return QMessageBox::Question;
    case BoxKind::Plain: break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

std::unique_ptr<QMessageBox> MakeMessageBox(const MessageBoxRequest& request) {
    QWidget* owner = request.owner ? static_cast<QWidget*>(request.owner) : QApplication::activeWindow();
    auto box = std::make_unique<QMessageBox>(IconOf(request.kind), QString::fromLocal8Bit(request.caption.c_str()),
                                             QString::fromLocal8Bit(request.text.c_str()), QMessageBox::NoButton,
                                             owner);
    switch (request.buttons) {
    case BoxButtons::Ok:
        box->setStandardButtons(QMessageBox::Ok);
        break;
    case BoxButtons::YesNo:
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case BoxButtons::OkCancel:
        box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case BoxButtons::YesNoCancel:
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    return box;
}

int QtMessageBoxes::Show(const MessageBoxRequest& request) {
    const std::unique_ptr<QMessageBox> box = MakeMessageBox(request);
    switch (box->exec()) {
    case QMessageBox::Yes: return kAnswerYes;
    case QMessageBox::No: return kAnswerNo;
    case QMessageBox::Cancel: return kAnswerCancel;
    default: return kAnswerOk;
    }
}

}  // namespace vl
