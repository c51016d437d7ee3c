/*
 * Checks the lifetime of GUI property records in arrays and widget descriptions, the text of the
 * duplicate-property report, and the reapplying of a stored vector. Source records are reference
 * counted, so the tests follow either the count itself or the number of records still alive. The
 * report tests install a logger that keeps each line with its place and channel. The reapply test
 * uses a fake editor that records setter calls instead of changing properties.
 */
#include "vlm_core/vlm_gui_records.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui_debug_data.h"

namespace
{

// Counts how many source records are alive, so a test sees exactly which release deleted one.
struct STrackedDebugData : SVlmGuiDebugData
{
    // The counter is held by reference, so it must outlive the records. The tests declare it
    // before the pointers and lists that own them.
    explicit STrackedDebugData(int& alive) : alive(alive) { ++alive; }
    ~STrackedDebugData() override { --alive; }
    int& alive;
};

// The pointer is taken by value and moved on: passing a named pointer adds one reference, passing
// a temporary hands over the only one.
SVlmGuiProperty MakeProperty(int tokenId, CVlmPtr<SVlmGuiDebugData> debugData)
{
    SVlmGuiProperty property;
    property.tokenId = tokenId;
    property.value.Set(CString("a text too long for the small buffer"));
    property.debugData = std::move(debugData);
    return property;
}

TEST(GuiRecordsTest, SharedSourceRecordLivesUntilItsLastProperty)
{
    int alive = 0;
    CVlmPtr<SVlmGuiDebugData> shared(new STrackedDebugData(alive));
    {
        CVlmArray<SVlmGuiProperty> list;
        list.Add(MakeProperty(1, shared));
        list.Add(MakeProperty(2, shared));
        shared.Reset();
        // There were three references, two in the list and one in shared; the Reset leaves the
        // list's two.
        EXPECT_EQ(list[0].debugData->GetRefCount(), 2);
        // Shrinking must release the dropped property's reference at once, not when the array is
        // destroyed, yet keep the record for the remaining property.
        list.Resize(1);
        EXPECT_EQ(alive, 1);
        EXPECT_EQ(list[0].debugData->GetRefCount(), 1);
    }
    EXPECT_EQ(alive, 0);
}

TEST(GuiRecordsTest, ResizingAPropertyListTouchesOnlyTheRecordsPastTheSize)
{
    int alive = 0;
    CVlmArray<SVlmGuiProperty> list;
    for (int id = 0; id < 4; ++id)
        list.Add(MakeProperty(id, CVlmPtr<SVlmGuiDebugData>(new STrackedDebugData(alive))));
    const SVlmGuiProperty* storage = list.GetData();
    const int capacity = list.GetCapacity();

    list.Resize(3);
    // Four records were alive; the one dropped by the resize is deleted although its slot stays in
    // the storage.
    EXPECT_EQ(alive, 3);
    for (int id = 0; id < 3; ++id)
        EXPECT_EQ(list[id].tokenId, id);

    list.Resize(capacity); // within the capacity: the same storage, the new records empty
    EXPECT_EQ(list.GetData(), storage);
    // Slot 3 held a property before the shrink, so it must come back empty and not with its old
    // value or source.
    EXPECT_TRUE(list[3].value.IsEmpty());
    EXPECT_FALSE(list[3].debugData);

    list.Resize(capacity + 1); // beyond it: records move to larger storage, nothing is released
    // One record more than fits at least doubles the capacity, so growing step by step does not
    // move the records each time.
    EXPECT_GE(list.GetCapacity(), 2 * capacity);
    EXPECT_EQ(alive, 3);
    EXPECT_EQ(*list[2].value.Get<CString>(), "a text too long for the small buffer");
}

TEST(GuiRecordsTest, WidgetDescriptionAssignmentCopiesAndSharesTheSource)
{
    SVlmGuiWidgetDesc source;
    source.properties.Add(MakeProperty(7, MakeDebugData("gui/a.gui", 3)));
    source.name = "window";
    source.usingList.Add(CString("frame"));
    source.flags[0] = 1;
    source.flags[2] = 3;
    source.word = 99;
    source.debugData = MakeDebugData("gui/a.gui", 2);

    // Assigning to itself must not release the lists or the source record before copying them; the
    // count stays at 1.
    source = source;
    EXPECT_EQ(source.properties.GetSize(), 1);
    EXPECT_EQ(source.name, "window");
    EXPECT_EQ(source.debugData->GetRefCount(), 1);

    SVlmGuiWidgetDesc target;
    target.debugData = MakeDebugData("gui/old.gui", 1);
    // This property and the old source record must be replaced: target ends up equal to source,
    // not extended by it.
    target.properties.Add(MakeProperty(8, nullptr));
    target = source;
    EXPECT_TRUE(target.properties == source.properties);
    EXPECT_EQ(target.usingList.GetSize(), 1);
    EXPECT_EQ(target.name, "window");
    EXPECT_EQ(target.flags[2], 3);
    EXPECT_EQ(target.word, 99);
    EXPECT_EQ(target.debugData, source.debugData);
    EXPECT_EQ(source.debugData->GetRefCount(), 2);
    // The properties are copied one by one, and each copy shares its source record with the
    // original.
    EXPECT_EQ(source.properties[0].debugData->GetRefCount(), 2);

    SVlmGuiWidgetDesc moved(std::move(target));
    EXPECT_FALSE(target.debugData);
    // The reference went from target to moved, so the holders are now source and moved.
    EXPECT_EQ(source.debugData->GetRefCount(), 2);
    target = moved; // a moved-from description takes a value again
    EXPECT_EQ(target.name, "window");
}

class CPlaceLogger : public CLogger
{
public:
    struct SLine
    {
        std::string file;
        int line;
        std::uint32_t channel;
        std::string text;
    };
    // Copies each message with its place and channel, so a test can check them apart from the
    // text.
    void Write(std::uint32_t channel, const CString& file, std::int32_t line, const CString& text) override
    {
        lines.push_back({file, line, channel, text});
    }
    void Flush() override {}
    int GetType() const override { return LOGGER_TYPE_NULL; }
    std::vector<SLine> lines;
};

TEST(GuiRecordsTest, DuplicatePropertyIsReportedWithItsSourcePlace)
{
    struct Case
    {
        CVlmPtr<SVlmGuiDebugData> debugData;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, "Unknown:0 - Duplicate property 'size'(42)\n"},
        {MakeDebugData(nullptr, 5), ":5 - Duplicate property 'size'(42)\n"},
        {MakeDebugData("gui/tollbeck.gui", 17), "gui/tollbeck.gui:17 - Duplicate property 'size'(42)\n"},
    };
    for (const Case& c : cases)
    {
        auto* logger = new CPlaceLogger;
        SetLogger(logger);
        ReportDuplicateGuiProperty("vlm_gui/gui_desc.h", 120, MakeProperty(42, c.debugData), "size", 42);
        // The checks below read lines[0], so the test must stop here if nothing was logged.
        ASSERT_EQ(logger->lines.size(), 1u);
        EXPECT_EQ(logger->lines[0].text, c.expected);
        // The logger gets the place passed by the caller, while the place in the GUI source
        // appears only inside the text.
        EXPECT_EQ(logger->lines[0].file, "vlm_gui/gui_desc.h");
        EXPECT_EQ(logger->lines[0].line, 120);
        EXPECT_EQ(logger->lines[0].channel, LOG_CHANNEL_ERROR);
        SetLogger(nullptr);
    }
}

TEST(GuiRecordsTest, DuplicateReportOfAHugeNameIsCut)
{
    auto* logger = new CPlaceLogger;
    SetLogger(logger);
    const std::string name(5000, 'n');
    ReportDuplicateGuiProperty("here.h", 1, SVlmGuiProperty(), name.c_str(), 1);
    ASSERT_EQ(logger->lines.size(), 1u);
    // The report is limited to kGuiReportTextSize - 1 characters, however long the name is.
    EXPECT_EQ(logger->lines[0].text.size(), static_cast<size_t>(kGuiReportTextSize - 1));
    // Searching backwards from position 0 can match only at the start. The source place comes
    // first in the text, so it survives the cut.
    EXPECT_EQ(logger->lines[0].text.rfind("Unknown:0 - Duplicate property 'nnn", 0), 0u);
    SetLogger(nullptr);
}

// Stands for the GUI editor: one description, and a record of the setter calls.
class CFakeEditor : public IVlmGuiPropertyEditor
{
public:
    struct SCall
    {
        bool hasValue;
        CVector2f value;
        int tokenId;
        int flag;
    };

    SVlmGuiWidgetDesc* FindDescription(uint64_t id) override
    {
        // Returns null both for a foreign id and while exists is false, so a test can take the
        // description away without changing its id.
        return id == descriptionId && exists ? &description : nullptr;
    }
    CVlmArray<SVlmGuiProperty>& GetProperties(SVlmGuiWidgetDesc& desc) override { return desc.properties; }
    void SetProperty(SVlmGuiWidgetDesc&, const CVector2f* value, int tokenId, int flag) override
    {
        // The vector is copied during the call, as the pointer may not be valid afterwards; a null
        // pointer is recorded through hasValue.
        calls.push_back({value != nullptr, value ? *value : CVector2f(), tokenId, flag});
    }

    // Wider than 32 bits, so an id cut to 32 bits on the way would not be found.
    uint64_t descriptionId = 0x1234567890ull;
    bool exists = true;
    SVlmGuiWidgetDesc description;
    std::vector<SCall> calls;
};

TEST(GuiRecordsTest, StoredVectorIsReappliedOnlyToAnExistingProperty)
{
    CFakeEditor editor;
    CVlmAny<32> stored;
    stored.Set(CVector2f(3.0f, 4.0f));

    ReapplyGuiVector2Property(editor, editor.descriptionId, 42, stored); // empty property list
    editor.description.properties.Add(MakeProperty(41, nullptr));
    ReapplyGuiVector2Property(editor, editor.descriptionId, 42, stored); // no such property
    // Property 41 does exist here, so only the wrong description id can prevent the call.
    ReapplyGuiVector2Property(editor, editor.descriptionId + 1, 41, stored);
    editor.exists = false;
    ReapplyGuiVector2Property(editor, editor.descriptionId, 41, stored);
    EXPECT_TRUE(editor.calls.empty());

    editor.exists = true;
    editor.description.properties.Add(MakeProperty(42, nullptr));
    ReapplyGuiVector2Property(editor, editor.descriptionId, 42, stored);
    CVlmAny<32> other;
    other.Set(CVector3f(1.0f, 2.0f, 3.0f));
    // The stored value is a three-component vector. The setter is still called for the existing
    // property, but with a null value, as calls[1] shows.
    ReapplyGuiVector2Property(editor, editor.descriptionId, 42, other);
    ASSERT_EQ(editor.calls.size(), 2u);
    EXPECT_TRUE(editor.calls[0].hasValue);
    EXPECT_EQ(editor.calls[0].value, CVector2f(3.0f, 4.0f));
    EXPECT_EQ(editor.calls[0].tokenId, 42);
    EXPECT_EQ(editor.calls[0].flag, 0);
    EXPECT_FALSE(editor.calls[1].hasValue);
}

} // namespace
