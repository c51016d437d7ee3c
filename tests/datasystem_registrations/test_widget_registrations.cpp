// Registrations made by static initialisers of a library that nothing references, as a subsystem's
// vocabulary is: they must survive linking and wait for the data factory.
#include "tests/datasystem_registrations/test_widget.h"

#include "vlm_datasystem/vlm_data_factory.h"

namespace
{
// Reads through object with no null test, so the caller must pass a live STestWidget. A widget
// without a parent gives null.
const void* GetParent(const void* object, const SVlmDataCallArguments&)
{
    const STestWidget* widget = static_cast<const STestWidget*>(object);
    // promoteVisits is mutable, which is what lets this read-only path count its calls through a
    // const pointer.
    ++widget->promoteVisits;
    return widget->parent;
}

// The writable counterpart of GetParent, raising the same promoteVisits counter. A null object
// gives null and counts nothing.
void* AccessParent(void* object, const SVlmDataCallArguments&)
{
    if (!object)
        return nullptr;
    STestWidget* widget = static_cast<STestWidget*>(object);
    ++widget->promoteVisits;
    return widget->parent;
}

bool GetName(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    result.Set(static_cast<const STestWidget*>(object)->name);
    return true;
}

bool GetNameAgain(const void*, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    result.Set(CString("second registration"));
    return true;
}

// The result is the count after the increment, so the first call on a fresh widget gives 1. A null
// object returns false and leaves result untouched.
bool Touch(void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.SetValue(++static_cast<STestWidget*>(object)->touchCount);
    return true;
}

bool Hide(void* object, void* callbackWord, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    // The word is cast without a check, so it must point to an STestHideArgument; null stands for
    // one. With hideCount at 2, a word whose times is 3 makes it 5, and a null word makes it 3.
    const int times = callbackWord ? static_cast<STestHideArgument*>(callbackWord)->times : 1;
    static_cast<STestWidget*>(object)->hideCount += times;
    return true;
}

bool GlobalConst(const void*, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    result.Set(CString("const"));
    return true;
}

// Needs no object. It changes the caller's own argument in place, so times goes from 1 to 2 where
// the caller can see it; a null word still succeeds.
bool GlobalCallback(void*, void* callbackWord, const SVlmDataCallArguments&)
{
    if (callbackWord)
        ++static_cast<STestHideArgument*>(callbackWord)->times;
    return true;
}

bool GlobalConstAgain(const void*, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    result.Set(CString("refused"));
    return true;
}

// The static local gives the same object on every call, so the pointer stays valid after the
// return and promoteVisits adds up across calls.
const void* RootConst(const void*, const SVlmDataCallArguments&)
{
    static const STestWidget root{nullptr, "const root"};
    return &root;
}

void* RootWritable(void*, const SVlmDataCallArguments&)
{
    static STestWidget root{nullptr, "writable root"};
    return &root;
}

void ConvertFirst(const CString&, CVlmDataValue& value)
{
    value.Set(CString("first"));
}

// Keeps the input in its result, unlike ConvertFirst: the text "x" becomes "second:x" here and
// "first" there, which shows which converter ran.
void ConvertSecond(const CString& text, CVlmDataValue& value)
{
    value.Set(CString(CString("second:") + text));
}

// Name and result type are fixed, so records built here differ only in which function pointers are
// set.
CVlmDataFactory::SFunction GlobalRecord(VlmDataConstFunction constFunction, VlmDataCallback callback)
{
    CVlmDataFactory::SFunction record;
    record.name = "TestGlobal";
    record.resultTypeId = GetDataTypeId<CString>();
    record.constFunction = constFunction;
    record.callback = callback;
    return record;
}

CVlmDataFactory::SPromote RootRecord(CVlmDataFactory::ConstPromoteFunction constPromote,
                                     CVlmDataFactory::PromoteFunction promote)
{
    CVlmDataFactory::SPromote record;
    record.name = "TestRoot";
    record.returnTypeId = GetDataTypeId<STestWidget>();
    record.constPromote = constPromote;
    record.promote = promote;
    return record;
}

struct STestWidgetRegistrations
{
    STestWidgetRegistrations()
    {
        // The promotes come before their type's registration; the factory merges types first.
        RegisterTypeDataPromote<STestWidget, STestWidget>("GetParent", &GetParent, nullptr);
        RegisterTypeDataPromote<STestWidget, STestWidget>("AccessParent", nullptr, &AccessParent);
        RegisterDataType<STestWidget>("TestWidget");
        // Both registrations share type and name, but the second always answers "second
        // registration", so a result shows which one was called.
        RegisterTypeDataFunction<STestWidget, CString>("GetName", &GetName, nullptr, nullptr, nullptr, 0);
        RegisterTypeDataFunction<STestWidget, CString>("GetName", &GetNameAgain, nullptr, nullptr, nullptr,
                                                       0);
        RegisterTypeDataFunction<STestWidget, int>("Touch", nullptr, &Touch, nullptr, nullptr, 0);
        RegisterTypeDataFunction<STestWidget, void>("Hide", nullptr, nullptr, nullptr, &Hide, 0);
        // Gives another type id the name already registered for STestWidget above.
        CVlmDataFactory::RegisterType(GetDataTypeId<STestWidgetAlias>(), "TestWidget");

        CVlmDataFactory::RegisterGlobalFunction(GlobalRecord(&GlobalConst, nullptr));
        // Carries only the callback, under the same name as the const record before it.
        CVlmDataFactory::RegisterGlobalFunction(GlobalRecord(nullptr, &GlobalCallback));
        CVlmDataFactory::RegisterGlobalFunction(GlobalRecord(&GlobalConstAgain, nullptr));

        // The const and writable promotes arrive as two records of one name, each with the other
        // pointer null.
        CVlmDataFactory::RegisterGlobalPromote(RootRecord(&RootConst, nullptr));
        CVlmDataFactory::RegisterGlobalPromote(RootRecord(nullptr, &RootWritable));

        RegisterDataLiteralConverter("testconv", &ConvertFirst);
        RegisterDataLiteralConverter("testconv", &ConvertSecond);
    }
};

// Constructing this object is what runs the registrations, during static initialisation; without
// it none of them would be made.
const STestWidgetRegistrations g_TestWidgetRegistrations;
} // namespace
