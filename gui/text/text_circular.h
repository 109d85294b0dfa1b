// cTextCircular: the pane of every output window, a read-only ring of rows
// (cTextRingCore) that the user can select and copy.
#pragma once
#include "text_display.h"
#include "textring_core.h"

class cTextCircular : public cTextDisplay {
    Q_OBJECT
public:
    cTextCircular(int rows, int columns, int minimumRows, TextWindowsState& shared, const TextLookSource& look,
                  Beeper& beeper, FunctionLookup& lookup, vl::MessageBoxes& boxes, QWidget* parent = nullptr);

    cTextDisplayCore& Core() override { return core_; }
    cTextRingCore& Ring() { return core_; }

    void Copy() override {
        PutOnClipboard([this] { return core_.SelectedText(); });
    }
    virtual void Clear() { core_.Clear(); }
    virtual void AppendLine(const char* text) { core_.AppendLine(text); }
    void SetLine(int row, const char* text) { core_.SetLine(row, text); }

private:
    cTextRingCore core_;
};
