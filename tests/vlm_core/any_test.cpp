/*
 * Checks how CVlmAny stores, compares, copies, moves and visits a value of varying type, and how
 * CVlmAnyArray keeps one such value per type. Small values sit in place and large ones in an
 * allocated block, and both paths are covered. Pointers from Get are compared to tell reuse of a
 * stored value from rebuilding, and SBig's live count exposes leaks.
 */
#include "vlm_core/fpml_fixed_point.h"
#include "vlm_core/vlm_any.h"
#include "vlm_core/vlm_any_array.h"
#include "vlm_core/vlm_array.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace
{

using CAny = CVlmAny<32>;

// Larger than the in-place room, and counting live instances so leaks and double frees show.
struct SBig
{
    SBig() { ++live; }
    // Only words[0] is copied; the rest stay zero. Declaring this copy constructor leaves the type
    // without a move constructor, so moving an SBig also makes a counted copy.
    SBig(const SBig& other) : words{} { ++live, words[0] = other.words[0]; }
    ~SBig() { --live; }
    SBig& operator=(const SBig& other) = default;
    bool operator==(const SBig& other) const { return words[0] == other.words[0]; }
    long long words[8] = {};
    static inline int live = 0;
};

struct SNoEquality
{
    int value = 0;
};

TEST(AnyTest, EqualityFollowsTypeThenValue)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        CAny a;
        CAny b;
        bool equal;
    };
    // Types are compared first, without conversion, so int 5 and unsigned 5 differ. Then the
    // type's own equality decides, not the bytes: NaN differs from itself, and +0 equals -0
    // although their bits differ.
    const Case cases[] = {
        {"empty vs empty", CAny(), CAny(), true},
        {"empty vs int 0", CAny(), CAny(0), false},
        {"int 5 vs unsigned 5", CAny(5), CAny(5u), false},
        {"int 5 vs int 5", CAny(5), CAny(5), true},
        {"NaN vs NaN", CAny(nan), CAny(nan), false},
        {"+0 vs -0", CAny(0.0f), CAny(-0.0f), true},
        {"double +0 vs -0", CAny(0.0), CAny(-0.0), true},
        {"float 1 vs double 1", CAny(1.0f), CAny(1.0), false},
        {"equal strings", CAny(std::string("abc")), CAny(std::string("abc")), true},
        {"different strings", CAny(std::string("abc")), CAny(std::string("abd")), false},
        {"64-bit fixed point", CAny(CFixedPoint64::FromRaw(3)), CAny(CFixedPoint64::FromRaw(3)), true},
        {"allocated equal", CAny(SBig()), CAny(SBig()), true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
        EXPECT_EQ(c.b == c.a, c.equal) << c.what;
    }
}

TEST(AnyTest, TypeWithoutEqualityIsNeverEqualEvenToItself)
{
    CAny a(SNoEquality{1});
    CAny copy = a;
    EXPECT_FALSE(a == copy);
    // Without operator== there is nothing to compare with, so the answer is false even for the
    // same object.
    EXPECT_FALSE(a == a);
    EXPECT_FALSE(a.EqualsValue(SNoEquality{1}));
}

TEST(AnyTest, AssigningAnotherTypeSwitchesTheRecordAndSameTypeKeepsIt)
{
    CAny value(42);
    const CAny text(std::string("a long enough string to live on the heap"));
    value = text;
    ASSERT_TRUE(value.Holds<std::string>());
    EXPECT_EQ(*value.Get<std::string>(), *text.Get<std::string>());
    EXPECT_EQ(value.Get<int>(), nullptr);

    const std::string* held = value.Get<std::string>();
    const CAny other(std::string("x"));
    value = other;
    EXPECT_EQ(value.Get<std::string>(), held); // assigned in place, same record
    EXPECT_EQ(*held, "x");

    // Self-assignment must not destroy the value before reading it.
    value = value;
    EXPECT_EQ(*value.Get<std::string>(), "x");
}

TEST(AnyTest, MoveLeavesTheSourceWithItsTypeAndAMovedFromValue)
{
    // A hundred characters exceed the usual small-string room, so the move hands over a heap
    // buffer.
    CAny source(std::string(100, 'q'));
    CAny target;
    target = std::move(source);
    EXPECT_EQ(*target.Get<std::string>(), std::string(100, 'q'));
    ASSERT_TRUE(source.Holds<std::string>());
    EXPECT_TRUE(source.Get<std::string>()->empty());
}

TEST(AnyTest, LargeValuesAreAllocatedAndFreedWithTheirValue)
{
    ASSERT_EQ(SBig::live, 0);
    {
        CAny a(SBig{});
        EXPECT_EQ(SBig::live, 1);
        CAny b = a;
        EXPECT_EQ(SBig::live, 2);
        EXPECT_NE(a.Get<SBig>(), b.Get<SBig>());
        CAny c = std::move(a); // a new block; the source keeps its own
        EXPECT_EQ(SBig::live, 3);
        b.Reset();
        EXPECT_TRUE(b.IsEmpty());
        EXPECT_EQ(SBig::live, 2);
        // Switching c to int destroys its SBig. Of the three live values, b's went at Reset and
        // c's goes here, leaving the one still in a.
        c = CAny(7);
        EXPECT_EQ(SBig::live, 1);
    }
    EXPECT_EQ(SBig::live, 0);
}

TEST(AnyTest, SetValueWritesInPlaceAndIgnoresItsOwnString)
{
    CAny value;
    value.SetValue(std::string("first"));
    std::string* held = value.Get<std::string>();
    // The argument is the stored string itself, so it must survive until it has been read.
    value.SetValue(*held);
    EXPECT_EQ(*held, "first");
    value.SetValue(std::string("second"));
    EXPECT_EQ(value.Get<std::string>(), held);
    EXPECT_EQ(*held, "second");
    value.SetTrivial(3u);
    EXPECT_EQ(*value.Get<unsigned>(), 3u);
}

TEST(AnyTest, SmallFormHoldsOnePointer)
{
    int target = 0;
    CVlmAny<4> small;
    small.Set(&target);
    ASSERT_TRUE(small.Holds<int*>());
    EXPECT_EQ(*small.Get<int*>(), &target);
    EXPECT_FALSE(small.Holds<const int*>());
    // Handlers are distinct per type and per size, so the small and large forms of int* do not
    // share one.
    EXPECT_NE((GetAnyTypeHandler<int*, 4>()), (GetAnyTypeHandler<int*, 32>()));
}

// Takes part in visits for int and std::string by inheriting one typed base for each. Accept
// returns false for other contents, such as a float or an empty value, and then calls no Visit.
struct CWriteVisitor : CVlmAnyVisitor, CVlmAnyTypedVisitor<int>, CVlmAnyTypedVisitor<std::string>
{
    void Visit(const int* value) override { text += "int " + std::to_string(*value); }
    void Visit(const std::string* value) override { text += "string " + *value; }
    std::string text;
};

TEST(AnyTest, AcceptVisitsOnlyTypesTheVisitorTakes)
{
    CWriteVisitor visitor;
    EXPECT_TRUE(CAny(5).Accept(visitor));
    EXPECT_TRUE(CAny(std::string("s")).Accept(visitor));
    EXPECT_FALSE(CAny(5.0f).Accept(visitor));
    EXPECT_FALSE(CAny().Accept(visitor));
    EXPECT_EQ(visitor.text, "int 5string s");
}

TEST(AnyTest, EngineArrayOfValuesKeepsThemThroughGrowth)
{
    // Short strings live inside the value, so moving them to new storage must move, not copy bytes.
    CVlmArray<CAny> values;
    // Lengths cycle through 1, 2 and 3: i = 4 gives "ee".
    for (int i = 0; i < 20; ++i)
        values.Add(CAny(std::string(1 + i % 3, static_cast<char>('a' + i))));
    values.Add(CAny(SBig{}));
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(*values[i].Get<std::string>(), std::string(1 + i % 3, static_cast<char>('a' + i))) << i;
    // There are 21 values so far, so this adds four, each empty; the SBig count stays 1.
    values.Resize(25);
    EXPECT_TRUE(values[24].IsEmpty());
    EXPECT_EQ(SBig::live, 1);
    values.Clear();
    EXPECT_EQ(SBig::live, 0);
}

TEST(AnyArrayTest, HoldsOneValuePerTypeInFirstSetOrder)
{
    CVlmAnyArray bag;
    EXPECT_EQ(bag.Find<int>(), nullptr);
    bag.Set(1);
    bag.Set(std::string("name"));
    // An int is already present, so its value is replaced in place: the count stays 2 and int
    // keeps index 0.
    int* second = bag.Set(2);
    EXPECT_EQ(bag.GetCount(), 2);
    EXPECT_EQ(*second, 2);
    EXPECT_EQ(bag.Find<int>(), second);
    EXPECT_TRUE(bag.GetAt(0).Holds<int>());
    EXPECT_TRUE(bag.GetAt(1).Holds<std::string>());
    EXPECT_EQ(bag.Find<float>(), nullptr);

    bag.Clear();
    EXPECT_EQ(bag.Find<int>(), nullptr);
    EXPECT_EQ(bag.Find<std::string>(), nullptr);
    bag.Set(SBig{});
    EXPECT_EQ(bag.GetCount(), 1);
    EXPECT_EQ(SBig::live, 1);
    bag.Clear();
    EXPECT_EQ(SBig::live, 0);
}

} // namespace
