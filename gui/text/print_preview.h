// "Print Preview": one or two pages of a text window as they would print,
// with a toolbar to page through them, switch between one and two pages,
// print and end the preview.
#pragma once
#include <QPrinter>
#include "command_ids.h"
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "print_layout.h"

class QAction;
class QEventLoop;
class QLabel;
class QPrintPreviewWidget;
class cTextDisplay;

class PrintPreviewWindow final : public QWidget {
    Q_OBJECT
public:
    // `print` prints the previewed window (its print command), with its
    // dialogs over the window it is given (the preview).
    PrintPreviewWindow(cTextDisplay& window, const QPrinter& printer, std::function<void(QWidget& owner)> print,
                       QWidget* parent);
    ~PrintPreviewWindow() override;

    // Runs until Done or until the window is closed (its title bar,
    // Alt+F4), keeping the parent from input meanwhile.
    void RunModal();
    void Command(int id);
    // Page shown in a view (0: an empty page).
    int ViewPage(int index) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QPrintPreviewWidget* MakeView(int index);
    void RenderPage(QPrinter* target, int index);
    void LayOutViews();
    void UpdateState();
    void Print();
    void EndLoop();

    cTextDisplay& window_;
    std::function<void(QWidget& owner)> print_;
    QPrinter printer1_;
    QPrinter printer2_;
    print_layout::PreviewPager pager_;
    QWidget* client_ = nullptr;
    QPrintPreviewWidget* view1_ = nullptr;
    QPrintPreviewWidget* view2_ = nullptr;
    QLabel* pageText_ = nullptr;
    QEventLoop* loop_ = nullptr;
    std::map<int, QAction*> actions_;
    int extentWidth_ = 1;
    int extentHeight_ = 1;
};
