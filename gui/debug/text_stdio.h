// cTextStdio: the standard-output window. It draws the terminal's screen
// (StdioTerminal) cell by cell in the cells' colours with the cursor mark,
// follows the cursor, and turns typed characters and arrow keys into the
// terminal's input queue; a typed character also tells the board how many
// are queued.
#pragma once
#include <QAbstractScrollArea>
#include <functional>

#include "command_table.h"
#include "debug_windows.h"
#include "frame_client.h"
#include "stdio_terminal.h"

class cTextStdio : public QAbstractScrollArea, public vl::WindowCommands, public vl::TextCells {
    Q_OBJECT
public:
    // `foreground` and `background`: the window's colours from its settings.
    cTextStdio(const vl::StdioWindowOptions& options, vl::TerminalColour foreground, vl::TerminalColour background,
               const TextFontSetting& font, const DebugWindowServices& services, QWidget* parent = nullptr);

    vl::StdioTerminal& Terminal() { return terminal_; }

    // A typed character: queued, and the board told the count.
    void EvChar(uint8_t character);
    // An arrow key (nothing with Ctrl held).
    void EvKeyDown(int key, Qt::KeyboardModifiers modifiers);
    // Shows the cursor's row after output.
    void Follow();
    // The help command (kCmHelp): the window's help page (F1 in the window too).
    void CmHelp();
    bool HandlesCommand(int id) const override { return id == vl::kCmHelp; }
    bool CommandEnabled(int id) const override { return id == vl::kCmHelp; }
    bool Command(int id) override;
    // The cell of the window's font.
    int CharacterWidth() const override { return CellWidth(); }
    int LineHeight() const override { return CellHeight(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int CellWidth() const;
    int CellHeight() const;
    void UpdateRange();

    const vl::StdioWindowOptions& options_;
    const DebugWindowServices& services_;
    vl::StdioTerminal terminal_;
    bool busy_ = false;
};
