// Filling a numbered text's % directives with typed arguments. The text comes
// from the installed language module, so it is read at run time: each
// directive is checked against the kind of argument given for it before
// anything is formatted, and each argument is converted to exactly the type
// its directive names. A text whose directives do not fit the arguments (a
// language module with %s where the caller gives a number) comes out as it
// stands instead of reading memory it should not.
#pragma once
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vl {

// What a directive takes, or what an argument is.
enum class ArgumentKind { Integer, Text };

// One argument of a numbered text: an integer (also a character or an enum)
// or a zero-ended text.
class TextArgument {
public:
    template <class T>
        requires(std::is_integral_v<T> || std::is_enum_v<T>)
    TextArgument(T value)  // NOLINT(google-explicit-constructor): arguments convert as they do for printf
        : kind_(ArgumentKind::Integer), integer_(static_cast<unsigned long long>(value)) {}
    TextArgument(const char* text) : kind_(ArgumentKind::Text), text_(text ? text : "") {}
    TextArgument(const std::string& text) : kind_(ArgumentKind::Text), text_(text.c_str()) {}

    ArgumentKind Kind() const { return kind_; }
    // The integer's bits; the directive decides how wide and signed it is.
    unsigned long long Integer() const { return integer_; }
    const char* Text() const { return text_; }

private:
    ArgumentKind kind_;
    unsigned long long integer_ = 0;
    const char* text_ = "";
};

// The argument kinds the directives of `text` take, in order ("%%" takes
// none). Empty when the text holds a directive this formatter does not fill:
// %n, %p, a floating-point number, a '*' width or precision, a width or precision above 1,024, an
// unknown conversion or a lone '%'.
std::optional<std::vector<ArgumentKind>> DirectiveKinds(std::string_view text);

// Whether the arguments fill the text's directives: one argument of the
// right kind for each. Arguments beyond the directives are ignored, so that
// a text may leave one out.
bool ArgumentsFit(std::string_view text, std::initializer_list<TextArgument> arguments);

// The text with its directives filled; the text unchanged when the
// arguments do not fit it.
std::string FormatText(const char* text, std::initializer_list<TextArgument> arguments);

}  // namespace vl
