// Helpers of the drop-down and context-menu tests: a grid box of one column of fixed rows, which
// .gui texts name by a spare keyword, and a fixture that reads such texts with statements bound.
#pragma once

#include <cmath>
#include <string>

#include "tests/vlm_gui/gui_scroll_support.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/layouts/vlm_gui_gridbox.h"
#include "vlm_gui/vlm_gui_type_registry.h"

// Rows of kRowHeight in one column kRowWidth wide; the box grows with its items.
class CTestListGrid : public CVlmGuiGridBox
{
public:
    static constexpr float kRowWidth = 100.0f;
    static constexpr float kRowHeight = 20.0f;

    CTestListGrid(CVlmGuiContext* context, SVlmGuiDebugData* debugData)
        : CVlmGuiGridBox(context, debugData, false)
    {
        SetTransparent(false);
    }

    void UpdateCellArrays() override {}
    void OnItemAdded(int, bool&) override {}
    void OnItemRemoved(int, bool&) override {}
    int ColumnAt(const CVector2f& point) override
    {
        return static_cast<int>(std::floor(point.x / kRowWidth));
    }
    int RowAt(const CVector2f& point) override { return static_cast<int>(std::floor(point.y / kRowHeight)); }
    void GetCellRect(const CVector2i& cell, CVector2f& position, CVector2f& size) override
    {
        const bool inside = cell.x >= 0 && cell.y >= 0;
        position = inside ? CVector2f(cell.x * kRowWidth, cell.y * kRowHeight) : CVector2f();
        size = inside ? CVector2f(kRowWidth, kRowHeight) : CVector2f();
    }
};

// Predefined, used by no widget type or property of the vocabulary.
constexpr const char* kTestListGridKeyword = "gridboxtype";

inline void RegisterTestListGrid(CVlmGuiFactory& factory)
{
    SVlmGuiWidgetRegistration record;
    record.key = SVlmGuiRegistryKey(LookupToken(kTestListGridKeyword));
    record.create = &CreateGuiWidget<CTestListGrid>;
    record.widgetClassId = GetWidgetTypeId<CTestListGrid>();
    factory.RegisterWidgetType(record);
}

// A 480 x 320 screen at scale 1, the test grid known to the factory and a data factory for the
// statements.
class CListTest : public CScrollTest
{
protected:
    CListTest()
    {
        SetDataFactory(&dataFactory);
        SetGuiReferenceScreenSize({480.0f, 320.0f});
        context->SetScreenSize({480.0f, 320.0f});
        RegisterTestListGrid(Factory());
    }
    // While the test's own members, which the widgets' callbacks may reach, are still there.
    void TearDown() override
    {
        DestroyGuiContext(context);
        context = nullptr;
    }
    ~CListTest() override { SetDataFactory(nullptr); }

    // Reads the text as gui/t.gui the first time only, then makes its widget of that name.
    template <typename T>
    T* MakeOnce(const std::string& text, const char* name)
    {
        if (!Root())
        {
            Read(text.c_str());
            Factory().ValidateAll(false, true);
        }
        return MakeFromFile<T>(name);
    }

    // One frame without input: data passes, then the deletion pass.
    void Frame()
    {
        context->UpdateBy(0.0f);
        Feed({});
    }

    // A press and a release at the point, in one frame.
    void Click(int x, int y) { Feed({ScrollMove(x, y), ScrollPress(x, y), ScrollRelease(x, y)}); }

    CVlmDataFactory dataFactory;
};
