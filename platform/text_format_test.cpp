#include "text_format.h"

#include <gtest/gtest.h>

#include <climits>

#include "english_catalogue.h"
#include "resources.h"

namespace {

using vl::ArgumentKind;
using vl::FormatText;

TEST(TextFormat, EveryCatalogueTextHasDirectivesTheFormatterFills) {
    for (std::size_t i = 0; i < vl::kEnglishCatalogueSize; ++i) {
        const vl::CatalogueEntry& entry = vl::kEnglishCatalogue[i];
        EXPECT_TRUE(vl::DirectiveKinds(entry.text).has_value()) << entry.number << ": " << entry.text;
    }
}

TEST(TextFormat, FillsLikePrintfWithTheDirectivesOwnTypes) {
    struct Case {
        const char* text;
        std::initializer_list<vl::TextArgument> arguments;
        const char* expected;
    };
    const std::string owned = "owned";
    const Case cases[] = {
        {"%s does not exist", {"a.c"}, "a.c does not exist"},
        {"[%s] [%-6s] [%3s]", {owned, "ab", "abcdef"}, "[owned] [ab    ] [abcdef]"},
        {"%d to %d, %u", {-5, 65535, -1}, "-5 to 65535, 4294967295"},
        {"%04X %02X %X %x", {0xAB, 7, 0x1234ABCDu, 255}, "00AB 07 1234ABCD ff"},
        {"%ld and %lu", {LONG_MIN, ULONG_MAX}, "-9223372036854775808 and 18446744073709551615"},
        {"%hd %hhu", {70000, 300}, "4464 44"},
        {"'%c' expected", {')'}, "')' expected"},
        {"100%% of %d", {3}, "100% of 3"},
        {"no directives", {}, "no directives"},
        {"100%% sure", {}, "100% sure"},
        {"%s", {"only the first"}, "only the first"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatText(c.text, c.arguments), c.expected) << c.text;
    // The largest field a text may ask for still fills.
    EXPECT_EQ(FormatText("[%1024d]", {7}), "[" + std::string(1023, ' ') + "7]");
    EXPECT_EQ(FormatText("[%.1024s]", {"x"}), "[x]");
}

TEST(TextFormat, ArgumentsThatDoNotFitLeaveTheTextAsItStands) {
    struct Case {
        const char* text;
        std::initializer_list<vl::TextArgument> arguments;
    };
    const Case cases[] = {
        {"%s is missing", {42}},              // a number where a text goes
        {"line %d", {"seven"}},               // a text where a number goes
        {"%s in %s", {"one"}},                // too few
        {"%d%n", {1, 2}},                     // a directive that writes
        {"%*d", {3, 4}},                      // a width from the arguments
        {"%p", {0}},                          // a pointer
        {"50%", {1}},                         // a lone percent sign
        {"%ls", {"wide"}},                    // a wide text
        {"%f", {1}},                          // a floating-point number
        {"[%999999999d]", {7}},               // a field wider than any message needs
        {"[%2147483648d]", {7}},              // ... wider than an int holds
        {"[%1025s]", {"x"}},                  // just past the largest field
        {"[%.1025d]", {7}},                   // a precision past the largest
        {"[%.99999999999999999999s]", {"x"}}, // a precision past any integer
        {"%s %d %999999999d", {"a", 1, 2}},   // one such directive among others
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(vl::ArgumentsFit(c.text, c.arguments)) << c.text;
        EXPECT_EQ(FormatText(c.text, c.arguments), c.text);
    }
}

TEST(TextFormat, DirectiveKindsListWhatEachDirectiveTakes) {
    auto kinds = vl::DirectiveKinds("%s: %d%% of %lu, %c");
    ASSERT_TRUE(kinds.has_value());
    EXPECT_EQ(*kinds, (std::vector<ArgumentKind>{ArgumentKind::Text, ArgumentKind::Integer, ArgumentKind::Integer,
                                                  ArgumentKind::Integer}));
    EXPECT_FALSE(vl::DirectiveKinds("%").has_value());
}

// A language module whose text for a number takes other arguments than the
// English one.
class MismatchedModule : public vl::StringSource {
public:
    explicit MismatchedModule(const char* text) : text_(text) {}
    const char* Find(int number) const override { return number == kMsgCannotOpen ? text_ : nullptr; }

private:
    const char* text_;
};

TEST(TextFormat, FormatNumberedFillsTheInstalledModulesTextOnlyWhenItFits) {
    EXPECT_EQ(FormatNumbered(kMsgCannotOpen, "a.c"), "Cannot open the file a.c.");
    MismatchedModule module("%d ist nicht offen");
    vl::InstallStrings(&module);
    EXPECT_EQ(FormatNumbered(kMsgCannotOpen, "a.c"), "%d ist nicht offen");
    EXPECT_EQ(FormatNumbered(kMsgCannotOpen, 5), "5 ist nicht offen");
    vl::InstallStrings(nullptr);
}

// A module asking for a field of a gigabyte gets its text back unfilled,
// at once, instead of the memory.
TEST(TextFormat, AModulesHugeFieldIsNotFilled) {
    MismatchedModule module("%999999999s ist nicht offen");
    vl::InstallStrings(&module);
    EXPECT_EQ(FormatNumbered(kMsgCannotOpen, "a.c"), "%999999999s ist nicht offen");
    vl::InstallStrings(nullptr);
}

}  // namespace
