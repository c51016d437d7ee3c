// The data system's own vocabulary, registered by one static initialiser in a fixed order: the
// boolean and fixed-point global functions, the nineteen basic types, the literal converters, the
// value getters, the choices, the value records and the profiling tweakable.
#include "vlm_datasystem/vlm_data_basic_types.h"

#include "vlm_datasystem/vlm_data_localize.h"

#include "vlm_core/tweakable.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <utility>

// Gives data statements their built-in functions and types by filling registries while static
// objects are constructed. A global function travels through SGlobalFunction: the arguments' types
// are checked, the typed values are unpacked, a stateless compute function runs and its return
// value goes into the result. Literal text takes another path, through converters that have no way
// to report failure and so store a fallback such as 0 or false. Value getters copy the object
// behind an untyped pointer into the result. The only state owned here is this flag, which is
// exposed as a tweakable.
bool g_HeavyDataSystemProfiling = false;

namespace
{
// Every argument is tested before any is read; a mismatch leaves the result as it was.
template <typename... TArgs, size_t... I>
bool ArgumentsAre(const SVlmDataCallArguments& arguments, std::index_sequence<I...>)
{
    // Pairs the I-th argument with the I-th type, so both packs must have the same length. Only
    // types are tested, not the number of arguments; Register hands that number over separately.
    return (arguments[static_cast<int>(I)].template Holds<TArgs>() && ...);
}

// Dereferences without a test, so call it only after ArgumentsAre has confirmed that argument k
// holds T.
template <typename T>
const T& Argument(const SVlmDataCallArguments& arguments, int k)
{
    return *arguments[k].template Get<T>();
}

// Registers a global function of the const-function slot whose arguments are TArgs and whose value
// is compute(arguments...).
template <typename R, typename... TArgs>
struct SGlobalFunction
{
    // Compute is a template argument, so every registered function gets its own instantiation of
    // Call, a plain function pointer that needs no captured state. That is why the lambdas passed
    // to Register cannot capture anything. The unnamed first parameter is the object pointer,
    // which a global function ignores.
    template <auto Compute>
    static bool Call(const void*, CVlmDataValue& result, const SVlmDataCallArguments& arguments)
    {
        if (!ArgumentsAre<TArgs...>(arguments, std::index_sequence_for<TArgs...>()))
            return false;
        return Store<Compute>(result, arguments, std::index_sequence_for<TArgs...>());
    }

    template <auto Compute, size_t... I>
    static bool Store(CVlmDataValue& result, const SVlmDataCallArguments& arguments,
                      std::index_sequence<I...>)
    {
        // The explicit R fixes the stored type, even where Compute returns something that merely
        // converts to it.
        result.Set<R>(Compute(Argument<TArgs>(arguments, static_cast<int>(I))...));
        return true;
    }

    template <auto Compute>
    static void Register(const char* name)
    {
        RegisterGlobalDataFunction<R>(name, &Call<Compute>, nullptr, nullptr, nullptr,
                                      static_cast<int32_t>(sizeof...(TArgs)));
    }
};

// Both candidates are already computed when this runs and both must hold T, so a wrong type in the
// one not chosen still makes the call fail. The result is a copy.
template <typename T>
T Select(const bool& condition, const T& a, const T& b)
{
    return condition ? a : b;
}

// Rounds toward zero by shifting the magnitude and putting the sign back; shifting a negative raw
// value directly would round down. With the 15 fraction bits that FixedPoint64ToFloat's factor
// implies, raw -49152 (-1.5) has magnitude 49152, whole part 1 and result -1, not -2.
int32_t FixedPoint64ToInt(const CFixedPoint64& value)
{
    const int64_t raw = value.GetRaw();
    // Negating in unsigned arithmetic keeps the smallest int64 defined: its magnitude, 2^63, does
    // not fit the signed type.
    const uint64_t magnitude = raw < 0 ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
    const uint64_t whole = magnitude >> CFixedPoint64::kFractionBits;
    // Keeps the low 32 bits, so a whole part outside the int32 range wraps instead of being
    // clamped.
    return static_cast<int32_t>(static_cast<uint32_t>(raw < 0 ? 0 - whole : whole));
}

void RegisterBooleanAndFixedPointFunctions()
{
    SGlobalFunction<bool, bool>::Register<[](bool a) { return !a; }>("Not");
    // And and Or receive finished values: the second operand is not skipped when the first already
    // decides the outcome.
    SGlobalFunction<bool, bool, bool>::Register<[](bool a, bool b) { return a && b; }>("And");
    SGlobalFunction<bool, bool, bool>::Register<[](bool a, bool b) { return a || b; }>("Or");
    SGlobalFunction<float, CFixedPoint>::Register<[](const CFixedPoint& v) {
        return static_cast<float>(v.GetRaw()) / 1000.0f;
    }>("FixedPointToFloat");
    SGlobalFunction<int32_t, CFixedPoint>::Register<[](const CFixedPoint& v) {
        return v.GetRaw() / CFixedPoint::kOne;
    }>("FixedPointToInt");
    SGlobalFunction<float, CFixedPoint64>::Register<[](const CFixedPoint64& v) {
        // The factor is 2^-15, so raw 49152 gives 1.5.
        return static_cast<float>(static_cast<double>(v.GetRaw())) * 3.0517578125e-05f;
    }>("FixedPoint64ToFloat");
    SGlobalFunction<int32_t, CFixedPoint64>::Register<&FixedPoint64ToInt>("FixedPoint64ToInt");
    SGlobalFunction<float, CFixedPoint>::Register<[](const CFixedPoint& v) {
        // A fraction becomes a percentage: raw 250 is 0.25 and gives 25. Nothing is clamped to
        // 0..100.
        return static_cast<float>(v.GetRaw()) / 1000.0f * 100.0f;
    }>("FixedPointToProgressbarValue");
    SGlobalFunction<int32_t, int32_t>::Register<[](int32_t i) {
        // Turns a zero-based index into a one-based one. The unsigned addition makes the largest
        // int32 wrap to the smallest, where a signed addition would be undefined.
        return static_cast<int32_t>(static_cast<uint32_t>(i) + 1u);
    }>("IntToFrameIndex");
}

void RegisterBasicTypes()
{
    RegisterDataType<int8_t>("int8");
    RegisterDataType<int16_t>("int16");
    RegisterDataType<int32_t>("int32");
    RegisterDataType<int64_t>("int64");
    RegisterDataType<uint8_t>("uint8");
    RegisterDataType<uint16_t>("uint16");
    RegisterDataType<uint32_t>("uint32");
    RegisterDataType<uint64_t>("uint64");
    RegisterDataType<bool>("bool");
    RegisterDataType<void>("void");
    RegisterDataType<float>("float");
    RegisterDataType<double>("double");
    RegisterDataType<CFixedPoint>("CFixedPoint");
    RegisterDataType<CVector2i>("CVector2i");
    RegisterDataType<CVector2f>("CVector2f");
    RegisterDataType<CVector3i>("CVector3i");
    RegisterDataType<CVector3f>("CVector3f");
    // The four-component integer vector has always been known by this name in statements.
    RegisterDataType<CVector4i>("CVectorfi");
    RegisterDataType<CVector4f>("CVector4f");
}

// Standard stream extraction: leading white space, an optional sign; no number or one out of range
// gives 0.
template <typename T>
T ReadByStream(const CString& text)
{
    std::istringstream stream(text);
    T value = 0;
    // On overflow the stream stores the nearest limit in value and sets its fail state, so the
    // explicit 0 is needed. Text after the number is ignored: "12abc" gives 12.
    if (!(stream >> value))
        return 0;
    return value;
}

// Decimal digits after white space and a sign, clamped to the int32 range; no digits give 0.
int32_t ReadInt32(const CString& text)
{
    const char* cursor = text.c_str();
    // The cast matters because isspace is undefined for negative char values. The terminating zero
    // is not white space, so the loop stops at the end of the text.
    while (std::isspace(static_cast<unsigned char>(*cursor)))
        ++cursor;
    const bool negative = *cursor == '-';
    if (*cursor == '-' || *cursor == '+')
        ++cursor;
    // The negative side reaches one further, 2147483648 against 2147483647, so that the smallest
    // int32 can be read exactly.
    const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                   : std::numeric_limits<int32_t>::max();
    int64_t magnitude = 0;
    // Clamping at every digit keeps magnitude at or below 2^31, so the multiplication by ten
    // cannot overflow int64 however long the text is. For "-3000000000" the last digit takes
    // 300000000 to 3000000000, which is cut to 2147483648 and negated to the int32 minimum.
    for (; *cursor >= '0' && *cursor <= '9'; ++cursor)
        magnitude = std::min<int64_t>(magnitude * 10 + (*cursor - '0'), limit);
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

double ReadDouble(const CString& text)
{
    const char* start = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    // An unmoved end pointer means that no number was found. Unlike in ReadByStream, a number out
    // of range does not become 0: "1e999" gives infinity.
    return end == start ? 0.0 : value;
}

void RegisterLiteralConverters()
{
    RegisterDataLiteralConverter("bool",
                                 [](const CString& text, CVlmDataValue& value)
                                 {
                                     CString lower = text;
                                     lower.ToLower();
                                     // Only "yes", in any letter case, is true; "true", "1" and "
                                     // yes" all give false.
                                     value.SetValue(lower == "yes");
                                 });
    RegisterDataLiteralConverter("int32", [](const CString& text, CVlmDataValue& value)
                                 { value.SetValue(ReadInt32(text)); });
    // Reads 64 bits and keeps the low 32, so "4294967297" gives 1, whereas the int32 converter
    // clamps.
    RegisterDataLiteralConverter("uint32", [](const CString& text, CVlmDataValue& value)
                                 { value.SetValue(static_cast<uint32_t>(ReadByStream<uint64_t>(text))); });
    RegisterDataLiteralConverter("int64", [](const CString& text, CVlmDataValue& value)
                                 { value.SetValue(ReadByStream<int64_t>(text)); });
    RegisterDataLiteralConverter("uint64", [](const CString& text, CVlmDataValue& value)
                                 { value.SetValue(ReadByStream<uint64_t>(text)); });
    RegisterDataLiteralConverter("float", [](const CString& text, CVlmDataValue& value)
                                 { value.SetValue(static_cast<float>(ReadDouble(text))); });
    RegisterDataLiteralConverter("double", [](const CString& text, CVlmDataValue& value)
                                 { value.SetValue(ReadDouble(text)); });
    RegisterDataLiteralConverter("CFixedPoint",
                                 [](const CString& text, CVlmDataValue& value)
                                 {
                                     CFixedPoint fixed;
                                     if (!ParseFixedPointText(text.c_str(), &fixed))
                                         fixed = CFixedPoint();
                                     value.SetValue(fixed);
                                 });
}

// The cast from void is unchecked: object must really point to a T. A null object fails the call
// and leaves the result untouched.
template <typename T>
bool GetValue(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set(*static_cast<const T*>(object));
    return true;
}

template <typename T>
void RegisterValueGetter(const char* name)
{
    RegisterTypeDataFunction<T, SVlmDataAnyResult>(name, &GetValue<T>, nullptr, nullptr, nullptr, 0);
}

void RegisterValueGetters()
{
    // One name can serve several types because each registration belongs to its own T. Nothing is
    // widened: GetInt on an int8 stores an int8_t.
    RegisterValueGetter<int8_t>("GetInt");
    RegisterValueGetter<int16_t>("GetInt");
    RegisterValueGetter<int32_t>("GetInt");
    RegisterValueGetter<int64_t>("GetInt");
    RegisterValueGetter<uint8_t>("GetUint");
    RegisterValueGetter<uint16_t>("GetUint");
    RegisterValueGetter<uint32_t>("GetUint");
    RegisterValueGetter<uint64_t>("GetUint");
    RegisterValueGetter<CFixedPoint>("GetFixedPoint");
    RegisterValueGetter<CVector2i>("GetVector");
    RegisterValueGetter<CVector2f>("GetVector");
    RegisterValueGetter<CVector3i>("GetVector");
    RegisterValueGetter<CVector3f>("GetVector");
    RegisterValueGetter<CVector4i>("GetVector");
    RegisterValueGetter<CVector4f>("GetVector");
}

void RegisterChoices()
{
    SGlobalFunction<int32_t, bool, int32_t, int32_t>::Register<&Select<int32_t>>("Select_int32");
    SGlobalFunction<uint32_t, bool, uint32_t, uint32_t>::Register<&Select<uint32_t>>("Select_uint32");
    SGlobalFunction<float, bool, float, float>::Register<&Select<float>>("Select_float");
    SGlobalFunction<CFixedPoint, bool, CFixedPoint, CFixedPoint>::Register<&Select<CFixedPoint>>(
        "Select_CFixedPoint");
    SGlobalFunction<CFixedPoint64, bool, CFixedPoint64, CFixedPoint64>::Register<&Select<CFixedPoint64>>(
        "Select_CFixedPoint64");
    SGlobalFunction<CString, bool, CString, CString>::Register<&Select<CString>>("Select_CString");
    SGlobalFunction<CString, bool, CString, CString>::Register<[](bool c, const CString& a, const CString& b)
                                                               { return DataLocalizeString(c ? a : b); }>(
        "SelectLocalization");
    SGlobalFunction<bool, CString>::Register<[](const CString& s) { return s.empty(); }>("StringIsEmpty");
    // The names give the number for false first: BoolTo1And2 maps false to 1 and true to 2,
    // BoolTo2And1 the reverse.
    SGlobalFunction<int32_t, bool>::Register<[](bool b) { return b ? 2 : 1; }>("BoolTo1And2");
    SGlobalFunction<int32_t, bool>::Register<[](bool b) { return b ? 1 : 2; }>("BoolTo2And1");
}

// Made before the entry function runs, so no record is first made while a statement runs.
void RequestBasicValueRecords()
{
    RequestPointerRecords<int8_t, int16_t, int32_t, int64_t, uint8_t, uint16_t, uint32_t, uint64_t, bool,
                          void, float, double, CFixedPoint, CVector2i, CVector2f, CVector3i, CVector3f,
                          CVector4i, CVector4f>();
    // This list is not a copy of the one above: CFixedPoint64 appears only here, and void only
    // there, since a void value cannot exist.
    RequestValueRecords<CFixedPoint64, int8_t, int16_t, int64_t, uint8_t, uint16_t, uint32_t, double,
                        CFixedPoint, CVector3i, CVector4i>();
}

struct SBasicVocabulary
{
    SBasicVocabulary()
    {
        RegisterBooleanAndFixedPointFunctions();
        RegisterBasicTypes();
        RegisterLiteralConverters();
        RegisterValueGetters();
        RegisterChoices();
        RequestBasicValueRecords();
        // The flag is constant-initialised, so it already holds false here and no later
        // initialiser overwrites what is set through this address.
        RegisterTweakableBool("Profiler.HeavyDataSystemProfiling", &g_HeavyDataSystemProfiling);
    }
};

// Constructing this object does all the registering. The order of static initialisation across
// translation units is not fixed, so the registration functions called must work however early
// this runs.
const SBasicVocabulary g_BasicVocabulary;
} // namespace
