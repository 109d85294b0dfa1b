// What a frame asks of the text window it shows: the character cell its
// default size is measured in, and the selection, lines and word that the
// add-watch command takes its text from. Positions are packed buffer
// positions (line << 16 | byte index, both from 0).
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace vl {

// The character cell a window draws its text in: a frame's default size
// counts in these cells.
class TextCells {
public:
    virtual ~TextCells() = default;
    virtual int CharacterWidth() const = 0;
    virtual int LineHeight() const = 0;
};

class FrameClient : public TextCells {
public:
    // The selection as the window shows it, start <= end; empty when they
    // are equal (a caret moved without a selection, by the keys or by the
    // debugger's stop, leaves none behind it).
    virtual int32_t SelectionStart() const = 0;
    virtual int32_t SelectionEnd() const = 0;
    // The text of a line (from 0); empty past the end.
    virtual std::string LineText(int line) const = 0;
    // The identifier at the caret, when there is one.
    virtual std::optional<std::string> WordAtCaret() = 0;
};

// A window with a step of its own when its frame's close is accepted (not
// when the frame is only destroyed): telling the board to stop sending.
class ClosingClient {
public:
    virtual ~ClosingClient() = default;
    virtual void CloseWindow() = 0;
};

}  // namespace vl
