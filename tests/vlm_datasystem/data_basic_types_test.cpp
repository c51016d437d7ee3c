/*
 * Checks the basic value types of the data system, their getters, the global functions that work
 * on them and the converters that turn quoted text into typed values. Functions are found by name
 * in the factory and then run in one of two ways: called directly with ready-made argument values,
 * or named in a statement text that is built and evaluated, which brings the literal converters
 * into play. Results come back in a CVlmDataValue that is tied to one exact type, so int32_t and
 * uint32_t are not interchangeable here. Failing calls are also expected to leave the caller's
 * result as it was.
 */
#include "vlm_datasystem/vlm_data_basic_types.h"

#include "tests/vlm_datasystem/data_test_support.h"

#include "vlm_core/tweakable.h"
#include "vlm_core/vlm_utf8_string.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// The helpers return values, and gtest's ASSERT macros work only in void functions. They therefore
// use EXPECT, which records a failure and carries on, so each helper must cope with a failed step
// itself.
class DataBasicTypesTest : public DataFactoryTest
{
protected:
    // The value of a statement that needs no data context.
    CVlmDataValue Value(const char* text)
    {
        SVlmDataStatement statement;
        EXPECT_TRUE(Build(text, statement)) << text;
        CVlmDataValueArray values;
        // The size comes from the built statement, so this has to follow Build and precede
        // Evaluate, which works with the array.
        values.Resize(statement.GetValueCount());
        CVlmDataValue result;
        EXPECT_TRUE(statement.Evaluate({}, values, result)) << text;
        return result;
    }

    // Calls the global function directly with ready-made argument values.
    bool Call(const char* name, const CVlmDataValueArray& arguments, CVlmDataValue& result)
    {
        const CVlmDataFactory::SFunction* function = Factory().FindGlobalFunction(name);
        EXPECT_NE(function, nullptr) << name;
        // The null test is needed although the expectation above covers it, because EXPECT_NE does
        // not stop the helper. Global functions get a null object. The outcome is returned rather
        // than checked, since some tests want the call to fail.
        return function && function->constFunction(nullptr, result, {&arguments, 0, function});
    }

    // The object is passed by address to the registered function, so T must be the C++ type
    // registered as typeName. Callers spell T out where a plain literal would deduce int.
    template <typename T>
    CVlmDataValue Getter(const char* typeName, const char* getter, const T& object)
    {
        const CVlmDataFactory::SFunction* function =
            Factory().FindFunction(Factory().FindTypeByName(typeName), getter);
        EXPECT_NE(function, nullptr) << typeName << "." << getter;
        CVlmDataValue result;
        EXPECT_TRUE(function && function->constFunction(&object, result, {}));
        return result;
    }
};

// Packs the values into an argument array, each under its exact C++ type: 1u is stored as uint32_t
// and 1.0f as float. The comma fold runs left to right and each step emplaces at the current size,
// so the array keeps the order of the parameters.
template <typename... T>
CVlmDataValueArray Arguments(const T&... values)
{
    CVlmDataValueArray arguments;
    (arguments.Emplace(arguments.GetSize())->Set(values), ...);
    return arguments;
}
} // namespace

TEST_F(DataBasicTypesTest, TheNineteenTypesAreKnownByTheirNames)
{
    struct Case
    {
        const char* name;
        int32_t id;
        const char* getter;
    };
    // CVector4i is listed under the name CVectorfi, and the lookup of "CVector4i" after the loop
    // expects -1. A null getter marks a type for which the getter check is skipped, as both sides
    // of that comparison are then false.
    const Case cases[] = {
        {"int8", GetDataTypeId<int8_t>(), "GetInt"},
        {"int16", GetDataTypeId<int16_t>(), "GetInt"},
        {"int32", GetDataTypeId<int32_t>(), "GetInt"},
        {"int64", GetDataTypeId<int64_t>(), "GetInt"},
        {"uint8", GetDataTypeId<uint8_t>(), "GetUint"},
        {"uint16", GetDataTypeId<uint16_t>(), "GetUint"},
        {"uint32", GetDataTypeId<uint32_t>(), "GetUint"},
        {"uint64", GetDataTypeId<uint64_t>(), "GetUint"},
        {"bool", GetDataTypeId<bool>(), nullptr},
        {"void", GetDataTypeId<void>(), nullptr},
        {"float", GetDataTypeId<float>(), nullptr},
        {"double", GetDataTypeId<double>(), nullptr},
        {"CFixedPoint", GetDataTypeId<CFixedPoint>(), "GetFixedPoint"},
        {"CVector2i", GetDataTypeId<CVector2i>(), "GetVector"},
        {"CVector2f", GetDataTypeId<CVector2f>(), "GetVector"},
        {"CVector3i", GetDataTypeId<CVector3i>(), "GetVector"},
        {"CVector3f", GetDataTypeId<CVector3f>(), "GetVector"},
        {"CVectorfi", GetDataTypeId<CVector4i>(), "GetVector"},
        {"CVector4f", GetDataTypeId<CVector4f>(), "GetVector"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Factory().FindTypeByName(c.name), c.id) << c.name;
        EXPECT_NE(Factory().FindFunction(c.id, "Self"), nullptr) << c.name;
        EXPECT_NE(Factory().FindFunction(c.id, "AccessSelf"), nullptr) << c.name;
        const CVlmDataFactory::SFunction* getter =
            c.getter ? Factory().FindFunction(c.id, c.getter) : nullptr;
        EXPECT_EQ(getter != nullptr, c.getter != nullptr) << c.name;
        if (getter)
        {
            // Getters declare the open result type rather than their own; the concrete type is
            // known only from the value they return.
            EXPECT_EQ(getter->resultTypeId, GetDataTypeId<SVlmDataAnyResult>()) << c.name;
        }
    }
    EXPECT_EQ(Factory().FindTypeByName("CVector4i"), -1);
    const int32_t anyResult = GetDataTypeId<SVlmDataAnyResult>();
    // The marker type may have an id beyond the type table or an entry without a name. The size
    // test must come first, because it keeps the index in range.
    EXPECT_TRUE(anyResult >= Factory().GetTypes().GetSize() || Factory().GetTypes()[anyResult].name.empty());
    EXPECT_EQ(GetDataTypeId<int8_t>(), GetDataTypeId<int8_t>());
}

TEST_F(DataBasicTypesTest, ValueGettersCopyTheValueInItsOwnType)
{
    // 65535 is the largest uint16_t, so a copy through int16_t would not preserve it.
    const CVlmDataValue small = Getter<uint16_t>("uint16", "GetUint", 65535);
    ASSERT_TRUE(small.Holds<uint16_t>());
    EXPECT_EQ(*small.Get<uint16_t>(), 65535);
    EXPECT_TRUE((Getter<int8_t>("int8", "GetInt", -5).Holds<int8_t>()));
    EXPECT_TRUE((Getter<int64_t>("int64", "GetInt", 1).Holds<int64_t>()));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The middle component is NaN to show that the vector is copied unchanged. It needs isnan,
    // since NaN compares unequal even to itself, and for the same reason the whole value differs
    // from itself below.
    const CVlmDataValue vector = Getter<CVector3f>("CVector3f", "GetVector", CVector3f(1.0f, nan, 3.0f));
    ASSERT_TRUE(vector.Holds<CVector3f>());
    EXPECT_EQ(vector.Get<CVector3f>()->x, 1.0f);
    EXPECT_TRUE(std::isnan(vector.Get<CVector3f>()->y));
    EXPECT_EQ(vector.Get<CVector3f>()->z, 3.0f);
    EXPECT_FALSE(vector == vector) << "a NaN component equals nothing";

    // A null object makes a getter fail without touching the result, whereas Self, tested next,
    // succeeds and yields a typed null pointer.
    const CVlmDataFactory::SFunction* getInt = Factory().FindFunction(GetDataTypeId<int32_t>(), "GetInt");
    CVlmDataValue untouched;
    untouched.Set(CString("kept"));
    EXPECT_FALSE(getInt->constFunction(nullptr, untouched, {})) << "no object, no value";
    EXPECT_EQ(*untouched.Get<CString>(), "kept");

    // Self of a null object is a null pointer of the pointer type.
    const CVlmDataFactory::SFunction* self = Factory().FindFunction(GetDataTypeId<int8_t>(), "Self");
    CVlmDataValue pointer;
    EXPECT_TRUE(self->constFunction(nullptr, pointer, {}));
    ASSERT_TRUE(pointer.Holds<const int8_t*>());
    EXPECT_EQ(*pointer.Get<const int8_t*>(), nullptr);
}

TEST_F(DataBasicTypesTest, StatementsOfTypesWithoutGettersDoNotBuild)
{
    // The capture has to exist before Build runs, so that the error line is there to be read.
    CLogCapture log;
    SVlmDataStatement statement;
    EXPECT_FALSE(Build("bool.GetInt", statement));
    EXPECT_EQ(ErrorLines(log)[0], "Could not find function for 'GetInt' in 'bool.GetInt'");
}

TEST_F(DataBasicTypesTest, GlobalFunctionsComputeTheirRows)
{
    // One result is reused for all calls. ASSERT_TRUE on each call ends the test on failure, so a
    // value left from an earlier call is never compared.
    CVlmDataValue result;
    const auto fixed = [](int32_t raw) { return CFixedPoint::FromRaw(raw); };
    const auto fixed64 = [](int64_t raw) { return CFixedPoint64::FromRaw(raw); };

    ASSERT_TRUE(Call("Not", Arguments(false), result));
    EXPECT_TRUE(result.EqualsValue(true));
    ASSERT_TRUE(Call("And", Arguments(true, false), result));
    EXPECT_TRUE(result.EqualsValue(false));
    ASSERT_TRUE(Call("Or", Arguments(true, false), result));
    EXPECT_TRUE(result.EqualsValue(true));

    // The element type of the list is deduced from its first entry, which is why only that one
    // names std::pair. CFixedPoint counts thousandths and the conversion cuts toward zero: raw
    // -1500 is -1.5 and gives -1, raw 1999 gives 1.
    for (const auto& [raw, expected] : {std::pair{-1500, -1}, {1999, 1}, {0, 0}})
    {
        ASSERT_TRUE(Call("FixedPointToInt", Arguments(fixed(raw)), result));
        EXPECT_TRUE(result.EqualsValue(int32_t(expected))) << raw;
    }
    // CFixedPoint64 has 32768 steps to the unit: 90112 / 32768 = 2.75 gives 2, and -49152 is -1.5
    // and gives -1. Raw -1 must give 0, which a plain right shift would turn into -1.
    for (const auto& [raw, expected] : {std::pair<int64_t, int32_t>{-49152, -1}, {-1, 0}, {90112, 2}})
    {
        ASSERT_TRUE(Call("FixedPoint64ToInt", Arguments(fixed64(raw)), result));
        EXPECT_TRUE(result.EqualsValue(expected)) << raw;
    }
    ASSERT_TRUE(Call("FixedPointToFloat", Arguments(fixed(1)), result));
    EXPECT_TRUE(result.EqualsValue(0.001f));
    ASSERT_TRUE(Call("FixedPoint64ToFloat", Arguments(fixed64(49152)), result));
    EXPECT_TRUE(result.EqualsValue(1.5f));
    // The bar value is a percentage: raw 1000 is 1.0 and gives 100, raw 750 gives 75.
    ASSERT_TRUE(Call("FixedPointToProgressbarValue", Arguments(fixed(1000)), result));
    EXPECT_TRUE(result.EqualsValue(100.0f));
    ASSERT_TRUE(Call("FixedPointToProgressbarValue", Arguments(fixed(750)), result));
    EXPECT_TRUE(result.EqualsValue(75.0f));
    ASSERT_TRUE(Call("IntToFrameIndex", Arguments(int32_t(0)), result));
    EXPECT_TRUE(result.EqualsValue(int32_t(1)));
    ASSERT_TRUE(Call("IntToFrameIndex", Arguments(std::numeric_limits<int32_t>::max()), result));
    EXPECT_TRUE(result.EqualsValue(std::numeric_limits<int32_t>::min())) << "wraps around";

    // The first argument picks the second on true and the third on false.
    ASSERT_TRUE(Call("Select_uint32", Arguments(false, 1u, 2u), result));
    EXPECT_TRUE(result.EqualsValue(2u));
    ASSERT_TRUE(Call("Select_CFixedPoint64", Arguments(true, fixed64(1), fixed64(2)), result));
    EXPECT_TRUE(result.EqualsValue(fixed64(1)));
    ASSERT_TRUE(Call("Select_CString", Arguments(true, CString("a"), CString("b")), result));
    EXPECT_TRUE(result.EqualsValue(CString("a")));
    ASSERT_TRUE(Call("StringIsEmpty", Arguments(CString()), result));
    EXPECT_TRUE(result.EqualsValue(true));
    ASSERT_TRUE(Call("BoolTo1And2", Arguments(true), result));
    EXPECT_TRUE(result.EqualsValue(int32_t(2)));
    ASSERT_TRUE(Call("BoolTo2And1", Arguments(true), result));
    EXPECT_TRUE(result.EqualsValue(int32_t(1)));
}

TEST_F(DataBasicTypesTest, ArgumentsOfAnotherTypeFailAndLeaveTheResult)
{
    struct Case
    {
        const char* name;
        CVlmDataValueArray arguments;
    };
    // Nothing is converted implicitly: an int32_t 1 is no bool, the two fixed point types do not
    // mix, and CUTF8String does not pass for CString. Later arguments are checked too, as the And
    // and Select rows show.
    const Case cases[] = {
        {"Not", Arguments(int32_t(1))},
        {"And", Arguments(true, 1.0f)},
        {"FixedPointToInt", Arguments(CFixedPoint64::FromRaw(1))},
        {"FixedPoint64ToInt", Arguments(CFixedPoint::FromRaw(1))},
        {"Select_int32", Arguments(true, 1u, 2u)},
        {"Select_CString", Arguments(true, CString("a"), CUTF8String("b"))},
        {"StringIsEmpty", Arguments(CUTF8String())},
        {"IntToFrameIndex", Arguments(1.0f)},
    };
    for (const Case& c : cases)
    {
        CVlmDataValue result;
        result.Set(CString("kept"));
        EXPECT_FALSE(Call(c.name, c.arguments, result)) << c.name;
        EXPECT_TRUE(result.EqualsValue(CString("kept"))) << c.name;
    }
}

TEST_F(DataBasicTypesTest, LiteralConvertersReadTheirTexts)
{
    struct Case
    {
        const char* literal;
        CVlmDataValue expected;
    };
    const auto value = [](auto v) { return CVlmDataValue(v); };
    // Numbers may have leading blanks and trailing text, and text without a number gives zero. Out
    // of range input depends on the type: int32 stops at its limits, int64 and uint64 give 0, and
    // uint32 turns -1 into 4294967295. For bool, "Yes" is true while "true" and "1" are false.
    // CFixedPoint drops digits after the third decimal, so 1.2345 becomes raw 1234.
    const Case cases[] = {
        {"'(bool)Yes'", value(true)},
        {"'(bool)true'", value(false)},
        {"'(bool)1'", value(false)},
        {"'(bool)'", value(false)},
        {"'(int32) 42abc'", value(int32_t(42))},
        {"'(int32)abc'", value(int32_t(0))},
        {"'(int32)-17'", value(int32_t(-17))},
        {"'(int32)99999999999'", value(std::numeric_limits<int32_t>::max())},
        {"'(int32)-99999999999'", value(std::numeric_limits<int32_t>::min())},
        {"'(uint32)4294967296'", value(uint32_t(0))},
        {"'(uint32)-1'", value(uint32_t(4294967295u))},
        {"'(uint32)x'", value(uint32_t(0))},
        {"'(int64)-9000000000'", value(int64_t(-9000000000))},
        {"'(int64)99999999999999999999'", value(int64_t(0))},
        {"'(uint64)18446744073709551615'", value(uint64_t(18446744073709551615u))},
        {"'(uint64)18446744073709551616'", value(uint64_t(0))},
        {"'(float)1e3'", value(1000.0f)},
        {"'(float)0.1'", value(0.1f)},
        {"'(double) -2.5x'", value(-2.5)},
        {"'(double)none'", value(0.0)},
        {"'(CFixedPoint)1.2345'", value(CFixedPoint::FromRaw(1234))},
        {"'(CFixedPoint)-0.5'", value(CFixedPoint::FromRaw(-500))},
        {"'(CFixedPoint)2'", value(CFixedPoint::FromRaw(2000))},
        {"'(CFixedPoint)abc'", value(CFixedPoint::FromRaw(0))},
        // Without a converter name the literal is text.
        {"'5'", value(CString("5"))},
        {"'()x'", value(CString("()x"))},
        {"'(x'", value(CString("(x"))},
        {"''", value(CString())},
    };
    // Echo hands its argument back unchanged, which exposes exactly what the converter produced.
    // It must be registered before the loop, since statements find functions by name.
    RegisterGlobalDataFunction<SVlmDataAnyResult>(
        "Echo",
        [](const void*, CVlmDataValue& result, const SVlmDataCallArguments& arguments)
        {
            result = arguments[0];
            return true;
        },
        nullptr, nullptr, nullptr, 1);
    for (const Case& c : cases)
    {
        const std::string text = std::string("Echo(") + c.literal + ")";
        EXPECT_TRUE(Value(text.c_str()) == c.expected) << c.literal;
    }
}

TEST_F(DataBasicTypesTest, SelectChoosesBetweenReadyValues)
{
    // Nested calls are evaluated from the inside out: Not of false is true, so the first value, 1,
    // is chosen.
    EXPECT_TRUE(Value("Select_int32(Not('(bool)no'), '(int32)1', '(int32)2')").EqualsValue(int32_t(1)));
    EXPECT_TRUE(
        Value("Select_float(And('(bool)yes', '(bool)no'), '(float)1', '(float)2.5')").EqualsValue(2.5f));
    // Or of two false values is false, so 0.25 is chosen, which is raw 250.
    EXPECT_TRUE(Value("Select_CFixedPoint(Or('(bool)no', '(bool)no'), '(CFixedPoint)1', '(CFixedPoint)0.25')")
                    .EqualsValue(CFixedPoint::FromRaw(250)));
    EXPECT_TRUE(Value("FixedPointToInt('(CFixedPoint)-1.5')").EqualsValue(int32_t(-1)));
}

TEST(DataBasicTweakableTest, TheProfilingSwitchIsATweakableBool)
{
    bool probe = true;
    CTweakableBool* tweakable = FindTweakableBool("Profiler.HeavyDataSystemProfiling", &probe);
    ASSERT_NE(tweakable, nullptr);
    // The second lookup passes the real switch instead of the local probe, and the switch must be
    // off afterwards.
    FindTweakableBool("Profiler.HeavyDataSystemProfiling", &g_HeavyDataSystemProfiling);
    EXPECT_FALSE(g_HeavyDataSystemProfiling);
}
