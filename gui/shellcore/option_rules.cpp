/*
 * Does the arithmetic and look-ups behind the option dialogs. The scroll-bar functions turn a
 * position into a value and back, both counting down from the number RangePositions gives. Typed
 * limits, addresses and ports are checked here, and a refusal comes back in the result. The tables
 * are built on first use and handed out by reference; the value names in the display table are the
 * keys ColorOfItem looks up.
 */
#include "option_rules.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>

namespace vl {

// ---- scroll bars ----

int RangePositions(const RangeRecord& range) {
    const int positions = range.logarithmic ? range.maximum : (range.maximum - range.minimum) / range.step;
    return std::min(positions, 0x7FFF);
}

uint16_t RangeValueAt(const RangeRecord& range, int position) {
    const int positions = RangePositions(range);
    position = std::clamp(position, 0, positions);
    if (range.logarithmic) {
        uint32_t value = 1;
        // In a range of 8 positions with step 2, position 3 means five doublings of 1, which gives
        // 32. The loop stops once the value passes 0xFFFF, so a product with a 16-bit step still
        // fits in 32 bits.
        for (int k = 0; k < positions - position && value <= 0xFFFF; ++k) value *= range.step;
        return static_cast<uint16_t>(std::min<uint32_t>(value, 0xFFFF));
    }
    return static_cast<uint16_t>((positions - position) * range.step + range.minimum);
}

int RangePositionOf(const RangeRecord& range, uint16_t value) {
    const int positions = RangePositions(range);
    int position;
    if (range.logarithmic) {
        // The least power of the step that reaches the value, in integers.
        int k = 0;
        // For 10 with step 2 the powers run 1, 2, 4, 8, 16, so k ends at 4. The bound on k ends
        // the loop for values beyond the top and for a step of 1, whose power never grows.
        for (uint32_t power = 1; power < value && k <= positions; power *= range.step) ++k;
        position = positions - k;
    } else {
        // A value below the minimum counts as no steps up. In kAuxStackRange, 0xD5 / 0x10 gives
        // 0xD whole steps.
        const int above = std::max(0, static_cast<int>(value) - static_cast<int>(range.minimum));
        position = positions - above / range.step;
    }
    // Values beyond the top give a negative position in both branches, and the clamp puts them at
    // 0.
    return std::clamp(position, 0, positions);
}

// ---- message limits ----

namespace {

// atol needs a terminated string, which a view does not promise, hence the copy. Text without a
// leading number reads as 0, which both callers refuse as out of range.
long Atol(std::string_view text) { return std::atol(std::string(text).c_str()); }

}  // namespace

// The errors text is checked first and the first failure returns. A failing warnings text can
// leave maxErrors already filled in, so look at error before using limits.
LimitCheck CheckMessageLimits(std::string_view errorsText, std::string_view warningsText) {
    LimitCheck check;
    if (!errorsText.empty()) {
        const long n = Atol(errorsText);
        if (n < 1 || n > 100) {
            check.error = LimitError{"Errors", 1, 100};
            check.failedControl = 116;
            return check;
        }
        check.limits.maxErrors = static_cast<int>(n);
    }
    if (!warningsText.empty()) {
        const long w = Atol(warningsText);
        if (w < 1 || w > 100) {
            check.error = LimitError{"Warnings", 1, 100};
            check.failedControl = 111;
            return check;
        }
        // Halving rounds down and the trivial share takes the odd one: 7 splits into 3 and 4. With
        // 10 errors the rows come to 10 + 7 + 2 = 19.
        const int serious = static_cast<int>(w / 2);
        check.limits.maxSerious = serious;
        check.limits.maxTrivial = static_cast<int>(w) - serious;
        check.limits.maxRows = check.limits.maxErrors.value_or(0) + static_cast<int>(w) + 2;
    }
    return check;
}

std::string LibraryDirectoryInEffect(bool useLibFile, std::string_view libFileText,
                                     std::string_view programDirectory, std::string_view defaultLibDir) {
    if (useLibFile) return std::string(libFileText);
    // The two parts are joined with nothing between them, so the program directory must end in its
    // separator.
    return std::string(programDirectory) + std::string(defaultLibDir);
}

// ---- communications ----

const std::vector<Choice>& SerialPortChoices() {
    static const std::vector<Choice> choices = {{"COM1:", 1}, {"COM2:", 2}, {"COM3:", 3}, {"COM4:", 4},
                                                {"COM5:", 5}, {"COM6:", 6}, {"COM7:", 7}, {"COM8:", 8}};
    return choices;
}

const std::vector<Choice>& BaudRateChoices() {
    static const std::vector<Choice> choices = {
        {"110", 110},     {"150", 150},     {"300", 300},       {"600", 600},       {"1200", 1200},
        {"2400", 2400},   {"4800", 4800},   {"9600", 9600},     {"12800", 12800},   {"14400", 14400},
        {"19200", 19200}, {"28800", 28800}, {"38400", 38400},   {"57600", 57600},   {"115200", 115200},
        {"128000", 128000}, {"230400", 230400}, {"256000", 256000}};
    return choices;
}

const std::vector<Choice>& StopBitChoices() {
    static const std::vector<Choice> choices = {{"1", 0}, {"2", 2}};
    return choices;
}

int ChoiceIndexOf(const std::vector<Choice>& choices, int32_t value) {
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i].value == value) return static_cast<int>(i);
    return 0;
}

// Each pass reads one number, then ends with the text or steps over a dot. A trailing dot or two
// in a row leave a number without digits, which is refused.
bool IsDottedIPv4(std::string_view address) {
    int parts = 0;
    std::size_t i = 0;
    while (true) {
        std::size_t digits = 0;
        int number = 0;
        while (i < address.size() && std::isdigit(static_cast<unsigned char>(address[i]))) {
            number = number * 10 + (address[i] - '0');
            // Stopping at the fourth digit keeps the number below 1000, far from overflow, and
            // refuses 0001 despite its small value.
            if (++digits > 3) return false;
            ++i;
        }
        if (digits == 0 || number > 255) return false;
        ++parts;
        if (i == address.size()) return parts == 4;
        if (address[i] != '.' || parts == 4) return false;
        ++i;
    }
}

std::optional<std::string> NetworkAddressProblem(std::string_view address) {
    if (address.empty()) return std::string("Address cannot be blank");
    if (!IsDottedIPv4(address)) return std::string("Invalid Address");
    return std::nullopt;
}

std::optional<uint16_t> ParseTcpPort(std::string_view text) {
    const long port = Atol(text);
    // The range is checked on the long, before narrowing: 70000 cut to 16 bits would pass as 4464.
    if (port < 1 || port > 65535) return std::nullopt;
    return static_cast<uint16_t>(port);
}

// ---- display options ----

namespace {

// The order matters: DisplayOptionTable keeps the first three for the dump window.
std::vector<DisplayItem> BaseItems() {
    return {{"Font", DisplayValueKind::Font, "Font"},
            {"Background Color", DisplayValueKind::Color, "Background"},
            {"Foreground Color", DisplayValueKind::Color, "Foreground"},
            {"Selection Bg", DisplayValueKind::Color, "Selection Bg"},
            {"Selection Fg", DisplayValueKind::Color, "Selection Fg"}};
}

std::vector<DisplayItem> WithItems(std::vector<DisplayItem> items, std::initializer_list<DisplayItem> more) {
    items.insert(items.end(), more);
    return items;
}

}  // namespace

const std::vector<DisplayWindowKind>& DisplayOptionTable() {
    static const std::vector<DisplayWindowKind> table = [] {
        std::vector<DisplayItem> dump = BaseItems();
        dump.resize(3);
        return std::vector<DisplayWindowKind>{
            {"Editor", WindowKind::Editor, BaseItems()},
            {"Error Editor", WindowKind::ErrorEditor, BaseItems()},
            {"Debug Editor", WindowKind::DebugEditor,
             WithItems(BaseItems(), {{"Execution Bg", DisplayValueKind::Color, "Execution Cursor Bg"},
                                     {"Execution Fg", DisplayValueKind::Color, "Execution Cursor Fg"},
                                     {"Breakpoint Bg", DisplayValueKind::Color, "Breakpoint Bg"},
                                     {"Breakpoint Fg", DisplayValueKind::Color, "Breakpoint Fg"}})},
            {"Message", WindowKind::Message,
             WithItems(BaseItems(), {{"Highlight Bg", DisplayValueKind::Color, "Current Message Bg"},
                                     {"Highlight Fg", DisplayValueKind::Color, "Current Message Fg"}})},
            {"Watch", WindowKind::Watch, BaseItems()},
            {"Stdio", WindowKind::Stdio, BaseItems()},
            {"Assembly", WindowKind::Assembly, BaseItems()},
            {"Dump", WindowKind::Dump, dump},
            {"Register", WindowKind::Register, BaseItems()},
            {"Stack", WindowKind::Stack, BaseItems()},
            {"Library Lookup", WindowKind::LibraryLookup, BaseItems()},
        };
    }();
    return table;
}

// The shared names are tried for every window, the extras only for the window kind that has them.
// The result points into look and lasts no longer than it does.
ColorSetting* ColorOfItem(WindowLook& look, WindowKind window, std::string_view valueName) {
    if (valueName == "Background") return &look.background;
    if (valueName == "Foreground") return &look.foreground;
    if (valueName == "Selection Bg") return &look.selectionBackground;
    if (valueName == "Selection Fg") return &look.selectionForeground;
    // The extras in the order the settings keep them.
    static const std::array<const char*, 2> message = {"Current Message Fg", "Current Message Bg"};
    // Foreground comes before background here, while the display table lists the background first.
    // The position in this array is the index into extras.
    static const std::array<const char*, 4> debug = {"Execution Cursor Fg", "Execution Cursor Bg", "Breakpoint Fg",
                                                     "Breakpoint Bg"};
    if (window == WindowKind::Message)
        for (std::size_t i = 0; i < message.size(); ++i)
            if (valueName == message[i]) return &look.extras[i];
    if (window == WindowKind::DebugEditor)
        for (std::size_t i = 0; i < debug.size(); ++i)
            if (valueName == debug[i]) return &look.extras[i];
    return nullptr;
}

// ---- tips ----

TipParts SplitTip(std::string_view value) {
    auto lineBreaks = [](std::string_view text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // The length test keeps the look-ahead inside the text, so a lone backslash at the end
            // is copied as it is.
            if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
                out += '\n';
                ++i;
            } else {
                out += text[i];
            }
        }
        return out;
    };
    // The search runs on the raw value, so a written line break ahead of the caret takes up two of
    // the scanned characters. A caret at index 0 stays in the text.
    const std::size_t caret = value.substr(0, kTipHeadingScan).find('^');
    if (caret == std::string_view::npos || caret == 0) return {.heading = std::nullopt, .text = lineBreaks(value)};
    return {.heading = lineBreaks(value.substr(0, caret)), .text = lineBreaks(value.substr(caret + 1))};
}

}  // namespace vl
