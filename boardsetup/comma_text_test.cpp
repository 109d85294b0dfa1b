/*
 * Checks comma text in both directions and the name lookup built on it. Lists are written and read
 * back, texts that ToCommaText would not produce are read alone, and a record is changed and
 * written again.
 */
#include "comma_text.h"

#include <gtest/gtest.h>

namespace {

using namespace vl::boardsetup;
using List = std::vector<std::string>;

TEST(CommaText, RoundTripsAwkwardItems) {
    // Each middle item needs quoting for its own reason: blank, comma, quote mark, emptiness, tab.
    const List items = {"a", "b c", "x,y", "q\"t", "", "tab\there", "last"};
    const std::string text = ToCommaText(items);
    EXPECT_EQ(text, "a,\"b c\",\"x,y\",\"q\"\"t\",\"\",\"tab\there\",last");
    EXPECT_EQ(FromCommaText(text), items);
    // One empty item and no items must stay distinct, which the quote marks around the empty item
    // ensure.
    EXPECT_EQ(FromCommaText(ToCommaText({""})), List{""});
    EXPECT_EQ(ToCommaText({}), "");
    EXPECT_TRUE(FromCommaText("").empty());
}

TEST(CommaText, ReadsTextWrittenByHand) {
    struct Case {
        const char* text;
        List items;
    };
    const Case cases[] = {
        {"a b", {"a", "b"}},               // a blank ends an unquoted item
        {" a , b ", {"a", "b"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"\"unterminated", {"unterminated"}},
        {"32,128,256,512", {"32", "128", "256", "512"}},
    };
    for (const Case& c : cases) EXPECT_EQ(FromCommaText(c.text), c.items) << c.text;
}

TEST(NameValueList, LooksUpByNameAfterTheFirstEquals) {
    // The BCS item is quoted because its decimal comma would otherwise split it in two.
    NameValueList record = NameValueList::FromCommaText("BI=0x0101,\"BN=My board\",\"BCS=29,4912\",X=a=b");
    EXPECT_EQ(record.Value("BN"), "My board");
    EXPECT_EQ(record.Value("bcs"), "29,4912");
    EXPECT_EQ(record.Value("X"), "a=b");
    EXPECT_EQ(record.Value("BRS"), "");
    // The changed item keeps its place and, without a comma, loses its quotes; BRS is new and goes
    // to the end.
    record.Set("BCS", "29.4912");
    record.Set("BRS", "128");
    EXPECT_EQ(record.CommaText(), "BI=0x0101,\"BN=My board\",BCS=29.4912,X=a=b,BRS=128");
    NameValueList comma;
    comma.Add("BCS", "29,4912");
    EXPECT_EQ(comma.CommaText(), "\"BCS=29,4912\"");
}

}  // namespace
