// The editor, compiler, debugger, memory-map and reserve option dialogs,
// the macro-definitions dialog and the scroll bar they use as a spin
// control (Designer forms edopt_dialog.ui, ccopt_dialog.ui,
// defines_dialog.ui, dbgopt_dialog.ui, rootmap_dialog.ui, rsvopt_dialog.ui;
// widgets named after their control numbers).
#pragma once
#include <QLabel>
#include <QScrollBar>
#include <memory>
#include <string>

#include "cc_go.h"
#include "cc_settings.h"
#include "dialog_opt.h"
#include "envsettings.h"
#include "ide_settings.h"
#include "option_host.h"
#include "option_rules.h"
#include "projects.h"

namespace Ui {
class DIALOG_EDOPT;
class DIALOG_CCOPT;
class DIALOG_DEFINES;
class DIALOG_DBGOPT;
class DIALOG_ROOTMAP;
class DIALOG_RSVOPT;
}  // namespace Ui

inline constexpr uint32_t kEditorOptionsHelp = 0x1000700;
inline constexpr uint32_t kCompilerOptionsHelp = 0x1000800;
inline constexpr uint32_t kDebuggerOptionsHelp = 0x1000900;
inline constexpr uint32_t kMemoryMapHelp = 0x1000B00;
inline constexpr uint32_t kReserveOptionsHelp = 0x1000C00;
inline constexpr uint32_t kDefinesHelp = 0x207;

class cDlgEdOpt : public cDialogOpt {
    Q_OBJECT
public:
    cDlgEdOpt(QWidget* parent, vl::OptionDialogsHost& host, vl::IdeSettings& settings);
    ~cDlgEdOpt() override;
    bool CanClose() override;

private:
    std::unique_ptr<Ui::DIALOG_EDOPT> ui_;
    vl::OptionDialogsHost& host_;
    vl::IdeSettings& settings_;
};

// The project's macro definitions text; its OK asks the project to accept it.
class cDefines : public cDialogOpt {
    Q_OBJECT
public:
    cDefines(QWidget* parent, vl::DialogHelp& help, TVLProject& project, std::string text);
    ~cDefines() override;
    bool CanClose() override;
    // The text as last accepted (kept after the dialog closes).
    const std::string& Text() const { return text_; }
    void accept() override;

private:
    std::unique_ptr<Ui::DIALOG_DEFINES> ui_;
    TVLProject& project_;
    std::string text_;
};

// What the compiler options dialog reads and stores.
struct CompilerOptionLinks {
    CompilerEntry& compiler;
    TVLProject& project;
    ProjectOptions& options;
    EnvironmentFileSettings& files;
    FrontEndSettings& frontEnd;  // the message limits
    vl::IdeSettings& settings;   // "Max Rows"
    vl::MessageBoxes& boxes;     // a refused limit is told here
};

class cDlgCCOpt : public cDialogOpt {
    Q_OBJECT
public:
    cDlgCCOpt(QWidget* parent, vl::OptionDialogsHost& host, vl::OptionChoosers& choosers, CompilerOptionLinks links);
    ~cDlgCCOpt() override;
    bool CanClose() override;
    // Commands 106, 115 and 131.
    void CmDefines();
    void CmBrowseLibrary();
    void CmBrowseBios();

private:
    void EnableFileControls();
    void Browse(QWidget* edit, const char* title, const char* filter);

    std::unique_ptr<Ui::DIALOG_CCOPT> ui_;
    vl::OptionDialogsHost& host_;
    vl::OptionChoosers& choosers_;
    CompilerOptionLinks links_;
    CompilerOptions working_;
    cDefines* defines_;
};

// A scroll bar used as a spin control: its arrows step a 16-bit value
// through a fixed range and show it in the text beside it; page, thumb,
// top and bottom only move the bar. Position 0 is the largest value.
class cRangeScroller : public QScrollBar {
    Q_OBJECT
public:
    cRangeScroller(QWidget* parent, QLabel& buddy, uint16_t& value, vl::RangeRecord range, const char* format);
    // Position from the value, then UpdateValue.
    void SetupWindow();
    // The value from the position, into the variable and the text.
    virtual void UpdateValue();

protected:
    // The bar draws no focus of its own: while it has the keyboard, its
    // value's text is shown in the selection colours.
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void OnAction(int action);
    void ShowFocusOnBuddy(bool focused);

    QLabel& buddy_;
    uint16_t& value_;
    vl::RangeRecord range_;
    int positions_;
    const char* format_;
};

// Puts a range scroller in the place of the form's bar of the same name.
cRangeScroller* PlaceRangeScroller(QScrollBar* placeholder, QLabel& buddy, uint16_t& value, vl::RangeRecord range,
                                   const char* format);

struct DebuggerOptionLinks {
    TVLProject& project;
    ProjectOptions& options;
    StdioSettings& stdio;
};

class cDlgDbgOpt : public cDialogOpt {
    Q_OBJECT
public:
    cDlgDbgOpt(QWidget* parent, vl::DialogHelp& help, DebuggerOptionLinks links);
    ~cDlgDbgOpt() override;
    bool CanClose() override;

private:
    void EnableLimits();

    std::unique_ptr<Ui::DIALOG_DBGOPT> ui_;
    DebuggerOptionLinks links_;
    // The bars work on these; OK stores them.
    uint16_t maxBreakpoints_;
    uint16_t maxWatches_;
    cRangeScroller* breakpointsBar_;
    cRangeScroller* watchesBar_;
};

class cDlgRootMap : public cDialogOpt {
    Q_OBJECT
public:
    cDlgRootMap(QWidget* parent, vl::DialogHelp& help, CompilerEntry& compiler);
    ~cDlgRootMap() override;
    bool CanClose() override;

private:
    std::unique_ptr<Ui::DIALOG_ROOTMAP> ui_;
    CompilerEntry& compiler_;
    std::array<uint16_t, 4> sizes_;  // ustk, astk, heap, free
    std::array<cRangeScroller*, 4> bars_{};
};

class cDlgRsvOpt : public cDialogOpt {
    Q_OBJECT
public:
    cDlgRsvOpt(QWidget* parent, vl::DialogHelp& help, CompilerEntry& compiler);
    ~cDlgRsvOpt() override;
    bool CanClose() override;

private:
    std::unique_ptr<Ui::DIALOG_RSVOPT> ui_;
    CompilerEntry& compiler_;
    std::array<uint16_t, 2> sizes_;  // logrs, logxs
    std::array<cRangeScroller*, 2> bars_{};
};
