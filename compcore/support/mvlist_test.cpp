/*
 * Checks the linked lists: stacks, queues, sorted lists with unique keys, and the byte form a
 * queue writes to a stream. The lists hold pointers, so helpers fill them with heap elements and
 * the tests free these by draining or with Clear(true). Queue tests watch the tail pointer, since
 * a stale one would only show at the next append.
 */
#include "mvlist.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "modname.h"
#include "mvstring.h"

namespace {

std::string Bytes(const std::string& s) {
    std::string hex;
    char part[4];
    // Reading as unsigned char keeps bytes from 0x80 up from being sign-extended; part holds two
    // digits, a space and the zero byte.
    for (unsigned char c : s) {
        std::snprintf(part, sizeof part, "%02X ", c);
        hex += part;
    }
    if (!hex.empty()) hex.pop_back();
    return hex;
}

template <class List>
std::vector<std::string> Drain(List& list) {
    std::vector<std::string> texts;
    // Get unlinks an element and hands it over, so its text is copied before the delete; null ends
    // the loop.
    while (MVSZ* e = list.Get()) {
        texts.push_back(e->Text());
        delete e;
    }
    return texts;
}

template <class List>
void PutAll(List& list, std::initializer_list<const char*> texts) {
    for (const char* t : texts) list.Put(new MVSZ(t));
}

TEST(Lists, StackGivesLastFirstQueueGivesFirstFirst) {
    Ta1LIFO<MVSZ> stack;
    Ta1FIFO<MVSZ> queue;
    PutAll(stack, {"a", "b", "c"});
    PutAll(queue, {"a", "b", "c"});
    EXPECT_EQ(std::string(stack.Peek()->Text()), "c");
    EXPECT_EQ(Drain(stack), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(Drain(queue), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(stack.Get(), nullptr);
    EXPECT_EQ(queue.Peek(), nullptr);
}

TEST(Lists, QueueStartsAfreshAfterEmptyingOrClearing) {
    Ta1FIFO<MVSZ> queue;
    PutAll(queue, {"a"});
    delete queue.Get();
    // With the only element gone the tail must be null too, or the next Put could link behind a
    // freed node.
    EXPECT_EQ(queue.Tail(), nullptr);
    PutAll(queue, {"x"});
    EXPECT_EQ(queue.Head(), queue.Tail());

    PutAll(queue, {"y", "z"});
    queue.Clear(true);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(queue.Tail(), nullptr);
    queue.AddTail(new MVSZ("w"));
    EXPECT_EQ(queue.Head(), queue.Tail());
    EXPECT_EQ(Drain(queue), (std::vector<std::string>{"w"}));
}

TEST(Lists, RemoveIfKeepsOrderAndQueueTail) {
    Ta1FIFO<MVSZ> queue;
    PutAll(queue, {"a", "bb", "c", "dd"});
    auto longTexts = [](MVSZ* e) { return std::strlen(e->Text()) > 1; };
    // Takes out bb and dd. As dd was last, the tail has to step back to c, or e would not follow
    // it.
    EXPECT_EQ(queue.RemoveIf(longTexts, true), 2);
    EXPECT_EQ(std::string(queue.Tail()->element->Text()), "c");
    queue.AddTail(new MVSZ("e"));
    EXPECT_EQ(Drain(queue), (std::vector<std::string>{"a", "c", "e"}));

    PutAll(queue, {"p", "q", "r"});
    EXPECT_EQ(queue.RemoveIf([](MVSZ*) { return true; }, true), 3);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(queue.Tail(), nullptr);
}

TEST(Lists, CountIsRefusedPastItsSixteenBits) {
    Ta1LIFO<int> stack;
    int element = 0;
    // One int serves for all 65535 elements because the stack stores its address and the test
    // never frees it. One more Put would wrap a sixteen-bit count to 0, hence the exception, with
    // the count left as it was.
    for (int i = 0; i < 0xFFFF; ++i) stack.Put(&element);
    EXPECT_EQ(stack.Count(), 0xFFFF);
    EXPECT_THROW(stack.Put(&element), xCCErrOvflo);
    EXPECT_EQ(stack.Count(), 0xFFFF);
}

using TextSorted = Ta1LSorted<MVSZ, MVStrRec>;

std::vector<std::string> Keys(const TextSorted& list) {
    std::vector<std::string> keys;
    list.ForEach([&](TextSorted::Assoc* a) { keys.push_back(a->key.Text()); });
    return keys;
}

TEST(SortedLists, KeepKeyOrderAndRefuseRepeats) {
    TextSorted list;
    MVStrRec ra, rb, rc;
    list.Add(MVSZ("b"), &rb);
    list.Add(MVSZ("a"), &ra);
    list.Add(MVSZ("c"), &rc);
    EXPECT_EQ(Keys(list), (std::vector<std::string>{"a", "b", "c"}));
    // bb sorts between b and c, so the search has to end without settling for a neighbour.
    EXPECT_EQ(list.FindAssoc(MVSZ("bb")), nullptr);
    EXPECT_EQ(list.FindValue(MVSZ("b")), &rb);

    EXPECT_EQ(list.Add(MVSZ("b"), &rc), nullptr);
    // A refused Put leaves the association with the caller, who deletes it.
    auto* repeated = new TextSorted::Assoc(MVSZ("a"), &rc);
    EXPECT_EQ(list.Put(repeated), nullptr);
    delete repeated;
    EXPECT_EQ(list.Count(), 3);

    EXPECT_EQ(list.RemoveKey(MVSZ("b")), &rb);
    EXPECT_EQ(Keys(list), (std::vector<std::string>{"a", "c"}));
    list.Clear(true);  // destroys associations, values stay ours
}

TEST(SortedLists, ModuleNamesOfTwoLibrariesKeepTheirOrder) {
    Ta1LSorted<ModName, int> list;
    // These pointers only tell two libraries apart; the test never reads through them.
    auto* first = reinterpret_cast<MLibEntry*>(0x10);
    auto* second = reinterpret_cast<MLibEntry*>(0x20);
    int v1 = 1, v2 = 2, vz = 3;
    MVString name("putc");
    list.Add(ModName(MVString("zap"), first), &vz);
    ASSERT_NE(list.Add(ModName(name, first), &v1), nullptr);
    ASSERT_NE(list.Add(ModName(name, second), &v2), nullptr);
    EXPECT_EQ(list.Count(), 3);
    // A name without a library finds the first library's entry, and still does after the second's
    // is removed.
    EXPECT_EQ(list.FindValue(ModName(name)), &v1);
    EXPECT_EQ(list.FindValue(ModName(name, second)), &v2);
    EXPECT_EQ(list.RemoveKey(ModName(name, second)), &v2);
    EXPECT_EQ(list.FindValue(ModName(name)), &v1);
    EXPECT_EQ(list.Count(), 2);
    list.Clear(true);
}

// ---- stream form ----

TEST(ListStreams, BytesMatchTheStoredForm) {
    struct Case {
        std::vector<const char*> texts;
        std::string bytes;
    };
    // For ab: count 1, then length 3 (two letters and the zero byte), 61 62 and 00. An empty text
    // still takes length 1 and its zero byte.
    const Case cases[] = {
        {{}, "00 00"},
        {{"ab"}, "01 00 03 00 61 62 00"},
        {{"", "x"}, "02 00 01 00 00 02 00 78 00"},
    };
    for (const Case& c : cases) {
        Ta1FIFO<MVString> queue;
        for (const char* t : c.texts) queue.Put(new MVString(t));
        std::ostringstream out;
        queue.WriteTo(out);
        EXPECT_EQ(Bytes(out.str()), c.bytes);
        queue.Clear(true);
    }
}

}  // namespace
