#include "progress_box.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStyle>
#include <utility>

#include "error_sites.h"
#include "required_link.h"
#include "resources.h"
#include "ui_progress_box.h"
#include "window_centre.h"
#include "xerr.h"

namespace {

constexpr int kWideClientWidth = 600;
constexpr int kClientWidth = 480;
// How long one poll may run pending events.
constexpr int kPollMilliseconds = 10;

struct BaseUnits {
    int x;
    int y;
};

BaseUnits UnitsOf(const QWidget& widget) {
    const QFontMetrics metrics(widget.font());
    return {std::max(1, metrics.averageCharWidth()), std::max(1, metrics.height())};
}

// Drops Alt key releases while a poll runs, so that the menu bar does not
// take the keyboard in the middle of an operation.
class AltReleaseFilter final : public QObject {
public:
    AltReleaseFilter() { qApp->installEventFilter(this); }
    ~AltReleaseFilter() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyRelease) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        return key->key() == Qt::Key_Alt || key->key() == Qt::Key_AltGr;
    }
};

}  // namespace

cDlgMsg::cDlgMsg(QWidget* parent, const std::string& caption, bool withCancel, bool wide,
                 std::function<void()> cancelRequest)
    : QDialog(parent, Qt::Dialog),
      ui_(std::make_unique<Ui::DIALOG_EMPTY>()),
      cancelRequest_(std::move(cancelRequest)),
      withCancel_(withCancel),
      wide_(wide) {
    ui_->setupUi(this);
    setModal(false);
    setWindowTitle(QString::fromStdString(caption));
    ui_->cancel2->setText(QString::fromUtf8(GetResourceString(kMsgCancel)));
    ui_->cancel2->setVisible(withCancel);
    connect(ui_->cancel2, &QPushButton::clicked, this, &QDialog::reject);
    LayOut();
}

cDlgMsg::~cDlgMsg() = default;

QSize cDlgMsg::ClientSize() const {
    const BaseUnits units = UnitsOf(*this);
    return {wide_ ? kWideClientWidth : kClientWidth, (withCancel_ ? 9 : 5) * units.y};
}

void cDlgMsg::LayOut() {
    const BaseUnits units = UnitsOf(*this);
    const QSize client = ClientSize();
    setFixedSize(client);
    ui_->text101->setGeometry(3 * units.x, units.y, client.width() - 6 * units.x, 3 * units.y);
    ui_->cancel2->setGeometry((client.width() - 8 * units.x) / 2, 5 * units.y, 8 * units.x, 2 * units.y);
}

void cDlgMsg::PlaceOver(QWidget* frame) {
    const QSize outer = frameGeometry().size();
    QRect area;
    if (!frame || frame->isMaximized()) {
        QScreen* screen = frame && frame->screen() ? frame->screen() : QGuiApplication::primaryScreen();
        area = screen ? screen->geometry() : QRect(0, 0, 640, 480);
    } else {
        area = frame->frameGeometry();
    }
    move(area.left() + (area.width() - outer.width()) / 2, area.top() + (area.height() - outer.height()) / 2);
}

void cDlgMsg::SetStaticText(const QString& text) { ui_->text101->setText(text); }

void cDlgMsg::done(int result) {
    // However the window goes away, the operation learns it at its next poll
    // and a link request in progress stops now.
    if (!cancelled_) {
        cancelled_ = true;
        cancelRequest_();
    }
    QDialog::done(result);
}

cDialogControl::cDialogControl(Links links) : links_(std::move(links)) {
    constexpr const char* kOwner = "cDialogControl";
    vl::RequireLink(links_.cancelRequest, kOwner, "cancelRequest");
    vl::RequireLink(links_.targetless, kOwner, "targetless");
    vl::RequireLink(links_.closeWaiting, kOwner, "closeWaiting");
}

cDialogControl::~cDialogControl() { DeleteBox(); }

void cDialogControl::Show(bool withCancel, const std::string& caption, const std::string& text) {
    if (QWidget* main = vl::EnvironmentClient()) {
        if (main->isEnabled()) KeepFocus(*main);
        main->setEnabled(false);
    }
    busy_ = true;
    text_ = text;
    if (box_) return;
    QWidget* frame = vl::EnvironmentFrame();
    const bool wide = links_.targetless();
    box_ = new cDlgMsg(frame, caption, withCancel, wide, links_.cancelRequest);
    box_->SetStaticText(QString::fromStdString(text));
    box_->PlaceOver(frame);
    box_->show();
}

void cDialogControl::SetText(const std::string& text) {
    if (!box_) return;
    box_->SetStaticText(QString::fromStdString(text_.empty() ? text : text_ + "\n" + text));
}

void cDialogControl::Poll() {
    if (!box_) {
        if (links_.closeWaiting()) throw AtSite<xUserCancel>(error_site::kProgressCancelled);
        return;
    }
    try {
        {
            AltReleaseFilter filter;
            QCoreApplication::processEvents(QEventLoop::AllEvents, kPollMilliseconds);
        }
        if ((box_ && box_->Cancelled()) || links_.closeWaiting())
            throw AtSite<xUserCancel>(error_site::kProgressCancelled);
    } catch (...) {
        DeleteBox();
        throw;
    }
}

void cDialogControl::Hide() {
    if (QWidget* main = vl::EnvironmentClient()) {
        main->setEnabled(true);
        GiveFocusBack(*main);
    }
    busy_ = false;
    DeleteBox();
}

// Disabling the client takes the keyboard focus from the widget in it that
// has it and leaves the main window with none; when the window is activated
// again Qt would put the focus on the first widget of its chain, and so make
// the first editor the active one. The focus widget is kept here and given
// back once the client takes input again.
void cDialogControl::KeepFocus(QWidget& client) {
    QWidget* focus = client.window()->focusWidget();
    focusBefore_ = focus && client.isAncestorOf(focus) ? focus : nullptr;
}

void cDialogControl::GiveFocusBack(QWidget& client) {
    QWidget* kept = std::exchange(focusBefore_, nullptr);
    if (client.window()->focusWidget()) return;  // placed by the operation itself
    // Where the operation closed that widget, the active child takes the focus.
    if (auto* area = qobject_cast<QMdiArea*>(&client); area && !kept)
        if (QMdiSubWindow* active = area->activeSubWindow()) kept = active->widget();
    if (kept) kept->setFocus(Qt::OtherFocusReason);
}

void cDialogControl::DeleteBox() {
    if (!box_) return;
    cDlgMsg* box = box_;
    box_ = nullptr;
    if (!box->Cancelled()) box->done(QDialog::Rejected);  // a request still running is cancelled
    delete box;
}
