#include "text_format.h"

#include <cstdio>
#include <cstring>

namespace vl {
namespace {

// One directive as it stands in the text, e.g. "%-8ld".
struct Directive {
    std::size_t start = 0;
    std::size_t length = 0;
    std::string length_modifier;  // "", "hh", "h", "l", "ll", "j", "z", "t" or "L"
    char conversion = 0;
};

// No message needs a field wider or a precision longer than this; a text
// that asks for more (a damaged or hostile language module) is not filled,
// so that it cannot make one message take gigabytes.
constexpr std::size_t kLargestField = 1024;

bool IsFlag(char c) { return std::strchr("-+ #0", c) != nullptr; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Skips the digits at text[i]; false when their number exceeds kLargestField.
bool SkipFieldNumber(std::string_view text, std::size_t& i) {
    std::size_t value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        value = value * 10 + static_cast<std::size_t>(text[i] - '0');
        if (value > kLargestField) return false;
    }
    return true;
}

// Reads the directive that starts at text[at] ('%'); false when it is not one
// this formatter fills.
bool ReadDirective(std::string_view text, std::size_t at, Directive& directive) {
    std::size_t i = at + 1;
    while (i < text.size() && IsFlag(text[i])) ++i;
    if (!SkipFieldNumber(text, i)) return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!SkipFieldNumber(text, i)) return false;
    }
    std::size_t modifier_start = i;
    while (i < text.size() && std::strchr("hljztL", text[i]) && i - modifier_start < 2) ++i;
    if (i >= text.size()) return false;
    directive.start = at;
    directive.length = i + 1 - at;
    directive.length_modifier = std::string(text.substr(modifier_start, i - modifier_start));
    directive.conversion = text[i];
    return true;
}

std::optional<ArgumentKind> KindOf(const Directive& directive) {
    const std::string& m = directive.length_modifier;
    switch (directive.conversion) {
    case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': case 'c':
        if (m == "L" || (directive.conversion == 'c' && !m.empty())) return std::nullopt;
        return ArgumentKind::Integer;
    case 's':
        if (!m.empty()) return std::nullopt;
        return ArgumentKind::Text;
    default:
        return std::nullopt;
    }
}

// Walks the text's directives; `visit` gets each directive with the kind it
// takes (none for "%%"). False at the first directive that is not filled.
template <class Visit>
bool ForEachDirective(std::string_view text, Visit&& visit) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        Directive directive;
        if (!ReadDirective(text, i, directive)) return false;
        if (directive.conversion == '%') {
            if (directive.length != 2) return false;
            visit(directive, std::optional<ArgumentKind>{});
        } else {
            std::optional<ArgumentKind> kind = KindOf(directive);
            if (!kind) return false;
            visit(directive, kind);
        }
        i += directive.length - 1;
    }
    return true;
}

template <class... Value>
void AppendFormatted(std::string& out, const std::string& spec, Value... value) {
    int size = std::snprintf(nullptr, 0, spec.c_str(), value...);
    if (size <= 0) return;
    std::string piece(static_cast<std::size_t>(size) + 1, '\0');
    std::snprintf(piece.data(), piece.size(), spec.c_str(), value...);
    piece.resize(static_cast<std::size_t>(size));
    out += piece;
}

// Formats one integer directive with the argument converted to the very type
// the directive's length and conversion name.
void AppendInteger(std::string& out, const std::string& spec, const Directive& d, unsigned long long bits) {
    const std::string& m = d.length_modifier;
    bool is_unsigned = std::strchr("uxXo", d.conversion) != nullptr;
    if (d.conversion == 'c') return AppendFormatted(out, spec, static_cast<int>(static_cast<unsigned char>(bits)));
    if (m == "ll" || m == "j") {
        return is_unsigned ? AppendFormatted(out, spec, static_cast<unsigned long long>(bits))
                           : AppendFormatted(out, spec, static_cast<long long>(bits));
    }
    if (m == "l" || m == "z" || m == "t") {
        // Filled as long: the directive is rewritten so that the type matches.
        std::string as_long = spec.substr(0, spec.size() - 1 - m.size()) + "l" + d.conversion;
        return is_unsigned ? AppendFormatted(out, as_long, static_cast<unsigned long>(bits))
                           : AppendFormatted(out, as_long, static_cast<long>(bits));
    }
    // "", "h" and "hh" take an int, which printf narrows itself.
    return is_unsigned ? AppendFormatted(out, spec, static_cast<unsigned int>(bits))
                       : AppendFormatted(out, spec, static_cast<int>(bits));
}

}  // namespace

std::optional<std::vector<ArgumentKind>> DirectiveKinds(std::string_view text) {
    std::vector<ArgumentKind> kinds;
    bool readable = ForEachDirective(text, [&](const Directive&, std::optional<ArgumentKind> kind) {
        if (kind) kinds.push_back(*kind);
    });
    if (!readable) return std::nullopt;
    return kinds;
}

bool ArgumentsFit(std::string_view text, std::initializer_list<TextArgument> arguments) {
    std::optional<std::vector<ArgumentKind>> kinds = DirectiveKinds(text);
    if (!kinds || kinds->size() > arguments.size()) return false;
    const TextArgument* argument = arguments.begin();
    for (ArgumentKind kind : *kinds)
        if ((argument++)->Kind() != kind) return false;
    return true;
}

std::string FormatText(const char* text, std::initializer_list<TextArgument> arguments) {
    std::string_view view(text ? text : "");
    if (!ArgumentsFit(view, arguments)) return std::string(view);
    std::string out;
    std::size_t copied = 0;
    const TextArgument* argument = arguments.begin();
    ForEachDirective(view, [&](const Directive& d, std::optional<ArgumentKind> kind) {
        out.append(view.substr(copied, d.start - copied));
        copied = d.start + d.length;
        if (!kind) {
            out += '%';
            return;
        }
        std::string spec(view.substr(d.start, d.length));
        const TextArgument& value = *argument++;
        switch (*kind) {
        case ArgumentKind::Integer: AppendInteger(out, spec, d, value.Integer()); break;
        case ArgumentKind::Text: AppendFormatted(out, spec, value.Text()); break;
        }
    });
    out.append(view.substr(copied));
    return out;
}

}  // namespace vl
