// What the option dialogs compute without drawing: the scroll-bar ranges and
// their position arithmetic, the compiler options' limit checks, the
// communications dialog's choice tables and address check, the display
// options table, and the splitting of a tip into heading and text.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ide_settings.h"

namespace vl {

// ---- scroll bars used as spin controls ----

// One bar's range. Position 0 is the top of the bar and the largest value.
struct RangeRecord {
    uint16_t minimum;
    uint16_t maximum;
    uint16_t step;
    bool logarithmic;
};

inline constexpr RangeRecord kMaxBreakpointsRange{1, 8, 2, true};
inline constexpr RangeRecord kMaxWatchesRange{0, 256, 1, false};
inline constexpr RangeRecord kUserStackRange{0, 0xFF00, 0x100, false};
inline constexpr RangeRecord kAuxStackRange{0, 0x4000, 0x10, false};
inline constexpr RangeRecord kHeapRange{0, 0x8000, 0x100, false};
inline constexpr RangeRecord kFreeRange{0, 0x8000, 0x100, false};
inline constexpr RangeRecord kLogicalRootRange{0, 0xFF00, 0x100, false};
inline constexpr RangeRecord kLogicalXmemRange{0, 0xC000, 0x100, false};

// Positions of a bar: the maximum for a logarithmic range, else the number
// of steps; at most 0x7FFF.
int RangePositions(const RangeRecord& range);
// The value a position stands for.
uint16_t RangeValueAt(const RangeRecord& range, int position);
// The position of a value (between steps: the position of the next step up
// for a logarithmic range, of the step below for a linear one), clamped.
int RangePositionOf(const RangeRecord& range, uint16_t value);

// ---- compiler options: the message limits ----

// A limit outside its range: the field's name and the range.
struct LimitError {
    std::string field;  // "Errors" or "Warnings"
    int low;
    int high;
};

// The message limits the compiler options dialog stores.
struct CheckedMessageLimits {
    std::optional<int> maxErrors;   // when edit 116 was not empty
    std::optional<int> maxSerious;  // when edit 111 was not empty
    std::optional<int> maxTrivial;
    std::optional<int> maxRows;
};

// Checks both texts before anything is stored: a text that is not empty must
// read (as atol) a number from 1 to 100.
struct LimitCheck {
    std::optional<LimitError> error;
    std::optional<int> failedControl;  // 116 or 111
    CheckedMessageLimits limits;
};
LimitCheck CheckMessageLimits(std::string_view errorsText, std::string_view warningsText);

// The library directory file in effect: the user's file as typed with
// "Use Lib File", else the program directory and the default name (names are
// compared in upper case and found on disk without regard to case, so they
// keep the case they were given).
std::string LibraryDirectoryInEffect(bool useLibFile, std::string_view libFileText,
                                     std::string_view programDirectory, std::string_view defaultLibDir);

// ---- communications options ----

struct Choice {
    const char* text;
    int32_t value;
};
const std::vector<Choice>& SerialPortChoices();
const std::vector<Choice>& BaudRateChoices();
const std::vector<Choice>& StopBitChoices();
// The index of the entry holding the value; 0 when none does.
int ChoiceIndexOf(const std::vector<Choice>& choices, int32_t value);

// Why a network address is refused; nothing when it is good.
std::optional<std::string> NetworkAddressProblem(std::string_view address);
// A strict dotted IPv4 address: four decimal numbers 0-255, nothing else.
bool IsDottedIPv4(std::string_view address);
// The TCP port typed (atol); nothing when it is outside 1 to 65535.
std::optional<uint16_t> ParseTcpPort(std::string_view text);

inline constexpr const char* kDetectionOnCaption = "Processor &Detection (Enabled)";
inline constexpr const char* kDetectionOffCaption = "Processor &Detection (Disabled)";
inline constexpr const char* kDetectionOnText =
    "Verify the processor.\r\n(Try disabling if you can't get the PC to find the target)";
inline constexpr const char* kDetectionOffText = "Assume a valid target is connected.";

// ---- display options ----

enum class DisplayValueKind { Font, Color };

struct DisplayItem {
    const char* text;       // shown in list 102
    DisplayValueKind kind;
    const char* valueName;  // the setting's name in the window kind's section
};

struct DisplayWindowKind {
    const char* text;  // shown in list 101
    WindowKind window;
    std::vector<DisplayItem> items;
};

// The eleven window kinds in the list's order.
const std::vector<DisplayWindowKind>& DisplayOptionTable();
// The colour setting an item names in a window's look; null for a font or
// an unknown name.
ColorSetting* ColorOfItem(WindowLook& look, WindowKind window, std::string_view valueName);

// ---- tip of the day ----

inline constexpr std::size_t kTipHeadingScan = 50;
inline constexpr std::size_t kTipValueLength = 2050;

struct TipParts {
    std::optional<std::string> heading;  // nothing: the default heading
    std::string text;                    // line breaks as '\n'
};
// A heading ends at the first '^' within the first 50 characters, when that
// '^' is not the first character; "\n" (backslash, n) is a line break.
TipParts SplitTip(std::string_view value);

}  // namespace vl
