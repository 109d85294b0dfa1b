// What the print windows show, read from their controls as a user sees
// them: the abort dialog's page line, the preview's page text and toolbar.
#pragma once
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include "print_command.h"
#include "print_preview.h"

// The line of the abort dialog that says what is printing.
inline QString AbortPageText(const PrintAbortDialog& abort) {
    const auto* page = abort.findChild<QLabel*>(QStringLiteral("page"));
    const auto* nowPrinting = abort.findChild<QLabel*>(QStringLiteral("nowPrinting"));
    return page && !page->isHidden() ? page->text() : nowPrinting ? nowPrinting->text() : QString();
}

inline QPushButton* AbortCancelButton(const PrintAbortDialog& abort) {
    return abort.findChild<QPushButton*>(QStringLiteral("cancel"));
}

// "Page 1", "Page 1 - 2": the pages in view, as the toolbar shows them.
inline QString PreviewPageText(const PrintPreviewWindow& preview) {
    const auto* label = preview.findChild<QLabel*>(QStringLiteral("pageText"));
    return label ? label->text() : QString();
}

// The preview's view of its first or second page (null when not shown).
inline QWidget* PreviewView(const PrintPreviewWindow& preview, int index) {
    return preview.findChild<QWidget*>(index == 0 ? QStringLiteral("firstPage") : QStringLiteral("secondPage"));
}

// A toolbar command of the preview by its name: previous, next, onePage,
// twoPages, print, done.
inline QAction* PreviewAction(const PrintPreviewWindow& preview, const char* name) {
    return preview.findChild<QAction*>(QString::fromLatin1(name));
}

// Clicks the toolbar button of the command, as a user does.
inline void ClickPreviewButton(const PrintPreviewWindow& preview, const char* name) {
    QAction* action = PreviewAction(preview, name);
    ASSERT_NE(action, nullptr) << name;
    auto* bar = preview.findChild<QToolBar*>();
    ASSERT_NE(bar, nullptr);
    QWidget* button = bar->widgetForAction(action);
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isEnabled()) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}
