// Text widget tests' support: a small concrete text widget, a validator that refuses everything,
// and a fixture with a GUI context whose recording drawer lays text out in the box font, a data
// factory and a model whose Count function counts link clicks.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/vlm_gui/gui_test_harness.h"
#include "tests/vlm_gui/text_markup.h"
#include "tests/vlm_gui/text_test_support.h"
#include "vlm_core/parser/token.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_text.h"
#include "vlm_gui/widgets/vlm_gui_text_widget.h"

// Cuts a new text to the maximum characters, stores it and tells the listeners, as the edit box
// and the text box do.
class CTestTextWidget : public CVlmGuiTextWidget
{
public:
    using CVlmGuiTextWidget::CVlmGuiTextWidget;

    bool GetCharacterIndexAt(const CVector2f& point, int32_t& index) override
    {
        return FindCharacterIndexAt(point, index, {0.0f, 0.0f});
    }

    // The limit counts code points while the cut is made at a byte offset, so a character of
    // several bytes is kept or dropped whole. With a limit of 3, "abcdef" is stored as "abc".
    void ApplyText(const CString& text, bool) override
    {
        CString cut = text;
        if (static_cast<uint32_t>(CountCodePoints(text)) > GetMaxCharacters())
            cut = text.substr(0, GetCodePointByteOffset(text, static_cast<int32_t>(GetMaxCharacters())));
        // Compared after the cut: under a limit of 3, setting "abcd" over a stored "abc" is no
        // change and reaches no listener.
        if (cut == GetText())
            return;
        StoreText(cut);
        // Setting the cursor to where it already is clamps it to the new text: a cursor at 6 ends
        // at 3 once the text is "abc". The listeners run last, so they see a text and a cursor
        // that agree.
        SetCursorPosition(GetCursorPosition());
        GetTextChangedCallbacks().Invoke(this);
    }
};

class CRefusingValidator : public CVlmGuiValidator
{
public:
    bool Validate(const CString& text, bool) override
    {
        asked.push_back(text);
        return false;
    }

    std::vector<std::string> asked;
};

// The value is stored under the type deduced here, and a property of the wrong type is refused, so
// callers spell the type out, as in uint32_t(3) for a character limit.
template <typename T>
SVlmGuiProperty GuiProperty(const char* name, const T& value)
{
    SVlmGuiProperty property;
    property.tokenId = LookupToken(name);
    property.value.Set(value);
    return property;
}

// Counts the link clicks that reach it.
struct STextLinkModel
{
    // Mutable, since the data functions get the model as a const object and a click must still be
    // counted.
    mutable int clicks = 0;
};

inline bool CountTextLinkClick(const void* object, void*, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    ++static_cast<const STextLinkModel*>(object)->clicks;
    return true;
}

inline bool GetTextLinkClicks(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set(static_cast<const STextLinkModel*>(object)->clicks);
    return true;
}

// An inline variable is one object however many test files include this header, so its initializer
// registers the type and its two functions once per program.
inline const bool g_textLinkModelRegistered = []
{
    RegisterDataType<STextLinkModel>("TextLinkModel");
    RegisterTypeDataFunction<STextLinkModel, void>("Count", nullptr, nullptr, &CountTextLinkClick, nullptr,
                                                   0);
    RegisterTypeDataFunction<STextLinkModel, int32_t>("Clicks", &GetTextLinkClicks, nullptr, nullptr, nullptr,
                                                      0);
    return true;
}();

class TextWidgetFixture : public TextTest
{
protected:
    void SetUp() override
    {
        TextTest::SetUp();
        RegisterBoxFont();
        ResetGuiTestScale();
        dataFactory = new CVlmDataFactory;
        SetDataFactory(dataFactory);
        drawer = new CRecordingDrawer(fonts);
        // Without effects the formatter makes no glyph quads.
        drawer->GetTextFormatter()->SetTextEffect(textEffect.Get());
        drawer->GetTextFormatter()->SetTextIconEffect(iconEffect.Get());
        context = new CVlmGuiContext(fonts, &mouse, &keyboard);
        context->SetDrawer(drawer);
        // Labels parented to the default layer find the model through this context, which lets
        // their markup name TextLinkModel.Count.
        SetWidgetDataContext(context->GetDefaultLayer(), &model, nullptr, GetDataTypeId<STextLinkModel>(),
                             true);
    }

    // The context goes while the data factory still exists, and the factory is unset before it is
    // deleted, so no pointer to a deleted factory stays set.
    void TearDown() override
    {
        context->SetDrawer(nullptr);
        DestroyGuiContext(context);
        SetDataFactory(nullptr);
        delete dataFactory;
        ResetGuiTestScale();
        TextTest::TearDown();
    }

    // A text widget with a text look in the box font at 20 pixels, laid out once.
    CTestTextWidget* MakeLabel(const std::string& markup, const CVector2f& size, bool limited = true)
    {
        CTestTextWidget* label = new CTestTextWidget(context);
        label->SetParent(context->GetDefaultLayer());
        label->Resize(size, kGuiAnchorTopLeft, false, false);
        // Off the origin, so a test that mixes up widget points and root points misses: the
        // label's (0, 0) lies at (10, 20) in the layer.
        label->Move({10.0f, 20.0f});
        // The text look has to be in place before the font is set, as a text widget without one
        // refuses a property such as fontsize.
        label->SetGfxType(new CVlmGuiGfxTypeTextWidget(label, limited));
        label->SetProperty(GuiProperty("font", CString("box")));
        label->SetText(MarkupUtf8(markup));
        GetOrCreateWidgetDataProperties(label);
        Draw(label);
        return label;
    }

    // Lays the text out and draws it at the origin, past the context's own rendering. After a text
    // change it has to run again before character points are read.
    void Draw(CVlmGuiTextWidget* label)
    {
        const CVector2f size = label->GetSize() * label->GetAccumulatedScale();
        label->GetTextGfxType()->Draw({0.0f, 0.0f, size.x, size.y});
    }

    // The middle of the character record's box, in widget units.
    static CVector2f CharacterCenter(CVlmGuiTextWidget* label, int record)
    {
        const SVlmTextLayout& layout = label->GetTextGfxType()->GetLayout();
        // An EXPECT only records the failure, so the check after it is what prevents a read past
        // the end; the caller then gets the zero point.
        EXPECT_LT(record, layout.characters.GetSize());
        if (record >= layout.characters.GetSize())
            return {};
        const SVlmTextRect& box = layout.characters[record].rect;
        return label->GetTextGfxType()->LayoutToWidget({box.x + box.width / 2.0f, box.y + box.height / 2.0f});
    }

    static CVector2f Root(CVlmGuiWidget* widget, const CVector2f& point)
    {
        return widget->MapToGlobal(point);
    }

    // The first number after the point is 1 while the left button is down and 0 on its release;
    // the second is the button itself, 1 in both.
    void Press(CVlmGuiTextWidget* label, const CVector2f& point)
    {
        CVlmGuiMouseEvent event(VlmGui::EVENT_MOUSE_PRESS, Root(label, point), 1, 1, 0, label);
        label->OnMousePress(event);
    }
    void Release(CVlmGuiTextWidget* label, const CVector2f& point)
    {
        CVlmGuiMouseEvent event(VlmGui::EVENT_MOUSE_RELEASE, Root(label, point), 0, 1, 0, label);
        label->OnMouseRelease(event);
    }
    void DoubleClick(CVlmGuiTextWidget* label, const CVector2f& point)
    {
        CVlmGuiMouseEvent event(VlmGui::EVENT_MOUSE_DOUBLE_CLICK, Root(label, point), 1, 1, 0, label);
        label->OnMouseDoubleClick(event);
    }

    // Both start at -1 so that an untouched result cannot pass for an empty selection. The range
    // comes back ordered: a selection from 2 with length -2 reads as (0, 2).
    static std::pair<int32_t, int32_t> Range(const CVlmGuiTextWidget* label)
    {
        int32_t first = -1;
        int32_t count = -1;
        label->GetSelectionRange(first, count);
        return {first, count};
    }

    CScriptedMouse mouse;
    CScriptedKeyboard keyboard;
    CVlmDataFactory* dataFactory = nullptr;
    CRecordingDrawer* drawer = nullptr;
    CVlmGuiContext* context = nullptr;
    STextLinkModel model;
};
