// The `datacontext` property: conversion into a data property, its callback, and binding the value
// it gives.
#include "vlm_gui/data/vlm_gui_data_context.h"

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/gui_test_harness.h"
#include "vlm_core/parser/token.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/vlm_gui_type_registry.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct SContextItem
{
    // Leads from an item to another item, so that a statement can read and yield the same type.
    SContextItem* next = nullptr;
};

struct SContextShop
{
    SContextItem* item = nullptr;
};

// Expects a shop, without a null check, while AccessItem below also accepts null. A null item
// means that the promote reached nothing.
const void* GetItem(const void* object, const SVlmDataCallArguments&)
{
    return static_cast<const SContextShop*>(object)->item;
}

void* AccessItem(void* object, const SVlmDataCallArguments&)
{
    return object ? static_cast<SContextShop*>(object)->item : nullptr;
}

const void* GetNext(const void* object, const SVlmDataCallArguments&)
{
    return static_cast<const SContextItem*>(object)->next;
}

struct SContextRegistrations
{
    SContextRegistrations()
    {
        RegisterDataType<SContextShop>("ContextShop");
        RegisterDataType<SContextItem>("ContextItem");
        RegisterTypeDataPromote<SContextShop, SContextItem>("GetItem", &GetItem, &AccessItem);
        // Takes and gives the same type, which the test on reading the yielded context needs.
        // There is no accessor for a changeable object.
        RegisterTypeDataPromote<SContextItem, SContextItem>("GetNext", &GetNext, nullptr);
    }
};

// Registers both types during static initialisation, before a fixture asks for their ids.
const SContextRegistrations g_ContextRegistrations;

class DataContextTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        factory = new CVlmDataFactory;
        SetDataFactory(factory);
        // The shop starts with an item, so its promote succeeds until a test changes the pointer.
        shop.item = &first;
    }
    void TearDown() override
    {
        SetDataFactory(nullptr);
        delete factory;
    }

    // Takes any value, not just a string, so that a test can also hand over one of the wrong type.
    static SVlmGuiProperty Property(const CVlmDataValue& value)
    {
        SVlmGuiProperty property;
        property.tokenId = LookupToken("datacontext");
        property.value = value;
        return property;
    }

    // Converts the text through the registry's row, as a description's property.
    bool Convert(const char* text, SVlmGuiOptimizedDesc& optimized)
    {
        SVlmGuiResolvedDesc resolved;
        resolved.properties.Add(Property(CVlmDataValue(CString(text))));
        return OptimizeGuiDesc(context, resolved, optimized);
    }

    // Answers null unless there is exactly one data property, so the first element is not read
    // from an empty array. The cast also gives null for another kind of callback, so callers
    // assert on the result before using it.
    CVlmGuiDataContextCallback* CallbackOf(const SVlmGuiOptimizedDesc& optimized)
    {
        EXPECT_EQ(optimized.dataProperties.GetSize(), 1);
        if (optimized.dataProperties.GetSize() != 1)
            return nullptr;
        return dynamic_cast<CVlmGuiDataContextCallback*>(optimized.dataProperties[0].callback.Get());
    }

    // Offers a single context, so the type id passed in decides whether the callback finds what
    // its statement needs. The call stack is sized from the callback's own depth before the call.
    bool Execute(CVlmGuiDataContextCallback& callback, void* object, int32_t typeId, CVlmDataValue& result)
    {
        CVlmArray<SVlmDataContextAndType> contexts;
        contexts.Add({object, typeId, true});
        CVlmDataValueArray callStack;
        callStack.Resize(callback.callStackDepth);
        return callback.Execute(contexts, callStack, result);
    }

    // Captures from the fixture's construction on and keeps adding up, so a test with several
    // cases has to compare counts before and after.
    CLogCapture log;
    CVlmDataFactory* factory = nullptr;
    SContextItem first;
    SContextItem second;
    SContextShop shop;
    const int32_t shopType = GetDataTypeId<SContextShop>();
    const int32_t itemType = GetDataTypeId<SContextItem>();
};

TEST_F(DataContextTest, TheBracketedStatementBecomesADataContextCallback)
{
    SVlmGuiOptimizedDesc optimized;
    ASSERT_TRUE(Convert("[ContextShop.GetItem]", optimized));
    EXPECT_TRUE(optimized.properties.IsEmpty()) << "the string itself is not kept";
    CVlmGuiDataContextCallback* callback = CallbackOf(optimized);
    ASSERT_NE(callback, nullptr);
    const SVlmGuiDataProperty& property = optimized.dataProperties[0];
    EXPECT_EQ(property.tokenId, LookupToken("datacontext"));
    EXPECT_EQ(property.statement.GetValueCount(), 0) << "the statement lives in the callback";
    EXPECT_TRUE(property.statement.contextRefs.IsEmpty());
    EXPECT_EQ(callback->GetTypeId(), itemType);
    // The callback lists the context it reads, the shop, while its type id above names the one it
    // yields, the item. The two must not be confused.
    ASSERT_EQ(callback->contextRefs.GetSize(), 1);
    EXPECT_EQ(callback->contextRefs[0].typeId, shopType);
    EXPECT_EQ(callback->callStackDepth, callback->GetStatement().GetValueCount());
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0);

    // The name stays empty even when the full form is asked for.
    CString name;
    callback->GetDebugName(name, true);
    EXPECT_TRUE(name.empty());
}

TEST_F(DataContextTest, ExecuteGivesTheReachedObjectOrLeavesTheResultAlone)
{
    SVlmGuiOptimizedDesc optimized;
    ASSERT_TRUE(Convert("[ContextShop.GetItem]", optimized));
    CVlmGuiDataContextCallback* callback = CallbackOf(optimized);
    ASSERT_NE(callback, nullptr);

    CVlmDataValue result;
    ASSERT_TRUE(Execute(*callback, &shop, shopType, result));
    const SVlmGuiDataContext* reached = result.Get<SVlmGuiDataContext>();
    ASSERT_NE(reached, nullptr);
    // The object is the item the shop points to, with the item's type and not the shop's.
    EXPECT_EQ(*reached, (SVlmGuiDataContext{&first, itemType, true}));

    // A promote that reaches nothing, and a context of another type, both fail.
    shop.item = nullptr;
    // Filled with a known value first, so the 7 found after both failures proves that neither of
    // them wrote to the result.
    result.Set(int32_t(7));
    EXPECT_FALSE(Execute(*callback, &shop, shopType, result));
    // The object is a valid item, but the statement needs a shop; the type id alone makes the call
    // fail.
    EXPECT_FALSE(Execute(*callback, &first, itemType, result));
    ASSERT_NE(result.Get<int32_t>(), nullptr);
    EXPECT_EQ(*result.Get<int32_t>(), 7);
}

TEST_F(DataContextTest, ReadingTheYieldedContextIsReportedAndStillAdded)
{
    SVlmGuiOptimizedDesc optimized;
    // GetNext needs an item and yields an item, so the statement reads the context it is about to
    // set. Conversion still succeeds and the callback is added; the error is just logged, once.
    EXPECT_TRUE(Convert("[ContextItem.GetNext]", optimized));
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Unknown:0 - datacontext statement '[ContextItem.GetNext]' is "
                                           "reading and writing the same context (Unavailable) this is "
                                           "not allowed"),
              1);
    CVlmGuiDataContextCallback* callback = CallbackOf(optimized);
    ASSERT_NE(callback, nullptr);
    EXPECT_EQ(callback->GetTypeId(), itemType);
}

TEST_F(DataContextTest, BadValuesFailAndAddNothing)
{
    struct Case
    {
        CVlmDataValue value;
        const char* message;
        // Refused before any statement is built: nothing else is logged.
        bool alone;
    };
    // The cases fail at different stages: 3 is not a string, "x" is too short to hold a statement
    // in brackets, and "[Nowhere.GetItem]" has the right form but names an unregistered type.
    const Case cases[] = {
        {CVlmDataValue(int32_t(3)), "Unknown:0 - Missing CString property for datacontext property", true},
        {CVlmDataValue(CString("x")), "Unknown:0 - datacontext statement 'x' is too short", true},
        {CVlmDataValue(CString("")), "Unknown:0 - datacontext statement '' is too short", true},
        // The data factory reports what it cannot build.
        {CVlmDataValue(CString("[Nowhere.GetItem]")), "Nowhere", false},
    };
    for (const Case& c : cases)
    {
        // Counted before the call, because the log still holds the errors of the earlier cases.
        const int before = log.Count(LOG_CHANNEL_ERROR, c.message);
        const int allBefore = log.Count(LOG_CHANNEL_ERROR, "");
        SVlmGuiOptimizedDesc optimized;
        // Calls the converter directly, so its own return value is checked and not that of the
        // whole description.
        EXPECT_FALSE(ConvertGuiDataContextProperty(context, Property(c.value), {}, optimized, true))
            << c.message;
        EXPECT_TRUE(optimized.dataProperties.IsEmpty()) << c.message;
        EXPECT_TRUE(optimized.properties.IsEmpty()) << c.message;
        // At least one, since the data factory may report the same name more than once; the exact
        // count is checked below for the cases refused early.
        EXPECT_GE(log.Count(LOG_CHANNEL_ERROR, c.message) - before, 1) << c.message;
        if (c.alone)
        {
            EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "") - allBefore, 1) << c.message;
        }
    }
}

TEST_F(DataContextTest, BindingAppliesTheDataContextOnlyWhenItChanged)
{
    SVlmGuiOptimizedDesc optimized;
    ASSERT_TRUE(Convert("[ContextShop.GetItem]", optimized));
    CRecordingWidget* widget = Make("shop");
    SetWidgetDataContext(widget, &shop, nullptr, shopType, true);
    AddWidgetDataProperties(widget, optimized.dataProperties);

    // Collects the objects of the applied contexts and empties the widget's record, so each call
    // covers the passes since the last one.
    auto applied = [&]
    {
        std::vector<void*> objects;
        for (const SVlmGuiProperty& property : widget->properties)
            if (const SVlmGuiDataContext* value = property.value.Get<SVlmGuiDataContext>())
                objects.push_back(value->object);
        widget->properties.clear();
        return objects;
    };
    UpdateDataProperties(widget);
    EXPECT_EQ(applied(), (std::vector<void*>{&first}));
    UpdateDataProperties(widget);
    EXPECT_TRUE(applied().empty()) << "an unchanged context is not applied again";
    // The widget's own context is still the same shop; only the item reached through it changes,
    // from first to second. The comparison is therefore made on the result of the statement, not
    // on its source.
    shop.item = &second;
    UpdateDataProperties(widget);
    EXPECT_EQ(applied(), (std::vector<void*>{&second}));
}
} // namespace
