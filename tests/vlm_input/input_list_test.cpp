/*
 * Checks the linked list of input events by appending key events and reading their codes back
 * through the node links. Removal outside a walk unlinks a node at once; between BeginWalk and
 * EndWalk the node stays linked and is only marked consumed.
 */
#include "vlm_input/vlm_input_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
SVlmInputEvent Key(int code)
{
    SVlmKeyPart key;
    key.keyCode = code;
    return SVlmInputEvent(key);
}

std::vector<int> Codes(const CVlmInputList& list)
{
    std::vector<int> codes;
    for (SVlmInputListNode* node = list.GetFirst(); node; node = node->next)
        codes.push_back(node->event.key.keyCode);
    return codes;
}

TEST(InputListTest, RemovalUnlinksFirstMiddleAndLastKeepingTheOthersInOrder)
{
    CVlmInputList list;
    for (int code = 1; code <= 5; ++code)
        list.Append(Key(code));
    EXPECT_EQ(list.GetCount(), 5);
    // Takes out code 3, then 1, then 5, so a middle, a first and a last node are each unlinked and
    // 2 and 4 remain.
    list.Remove(list.GetFirst()->next->next);
    list.Remove(list.GetFirst());
    list.Remove(list.GetLast());
    EXPECT_EQ(Codes(list), (std::vector<int>{2, 4}));
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetLast()->previous, list.GetFirst());
    list.Remove(list.GetFirst());
    list.Remove(list.GetFirst());
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetLast(), nullptr);
}

TEST(InputListTest, RemovingDuringAWalkOnlyMarksTheEventConsumed)
{
    CVlmInputList list;
    list.Append(Key(1));
    list.Append(Key(2));
    list.BeginWalk();
    // The loop reads node->next after Remove(node), so it relies on the node staying allocated and
    // linked during a walk.
    for (SVlmInputListNode* node = list.GetFirst(); node; node = node->next)
        list.Remove(node);
    list.EndWalk();
    EXPECT_EQ(Codes(list), (std::vector<int>{1, 2}));
    EXPECT_TRUE(list.GetFirst()->consumed && list.GetLast()->consumed);
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetFirst(), nullptr);
}
} // namespace
