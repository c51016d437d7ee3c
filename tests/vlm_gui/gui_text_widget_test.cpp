// The text widget base: text, cursor, selection and moves on their own, then links, tooltips and
// literal text on a real layout in the box font.
#include "vlm_gui/widgets/vlm_gui_text_widget.h"

#include <SDL_keycode.h>

#include <cstring>

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/gui_test_harness.h"
#include "tests/vlm_gui/gui_text_widget_support.h"
#include "vlm_core/parser/token.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/file/vlm_gui_desc.h"

namespace
{

// Checks the text widget base through the small concrete CTestTextWidget, in three fixtures. This
// one makes a widget without a text look and counts its cursor and selection callbacks, so
// positions, keys and properties are tested with no layout involved. The layout fixture draws a
// label first, turns its character records into points and sends mouse and tooltip events there;
// the model's click count tells whether a statement ran. The thread fixture renders whole frames
// through the context and reads what the recording drawer noted. Where a layout test changes the
// text or its markup mode, it draws again before asking for points.
class TextWidgetTest : public CGuiTest
{
protected:
    TextWidgetTest()
    {
        widget = new CTestTextWidget(context);
        widget->SetParent(context->GetDefaultLayer());
        widget->GetCursorMovedCallbacks().Add(this, [this](CVlmGuiWidget*, int32_t) { ++cursorMoves; });
        widget->GetSelectionChangedCallbacks().Add(this, [this](CVlmGuiWidget*) { ++selectionChanges; });
    }

    // The same reading as in the layout fixture, repeated because this class derives from CGuiTest
    // and has no access to that one.
    std::pair<int32_t, int32_t> Range() const
    {
        int32_t first = -1;
        int32_t count = -1;
        widget->GetSelectionRange(first, count);
        return {first, count};
    }

    CTestTextWidget* widget = nullptr;
    int cursorMoves = 0;
    int selectionChanges = 0;
    // Captures from the start of each test, so the error of a refused property can be looked up
    // afterwards.
    CLogCapture log;
};

TEST_F(TextWidgetTest, PositionsCountCodePointsAndClamp)
{
    // Three characters of two bytes each: a widget that counted bytes would select 6.
    widget->SetText("\xC3\xA4\xC3\xB6\xC3\xBC");
    widget->SelectAll();
    EXPECT_EQ(Range(), std::make_pair(0, 3));

    widget->SetText("abcd");
    // Five back from 2 would reach -3, so the length is cut to -2. The sign stays, as it tells the
    // direction, while the range is given in order as (0, 2).
    widget->SetSelection(2, -5);
    EXPECT_EQ(widget->GetSelectionStart(), 2);
    EXPECT_EQ(widget->GetSelectionLength(), -2);
    EXPECT_EQ(Range(), std::make_pair(0, 2));
    EXPECT_EQ(widget->GetSelectedText(), "ab");
    const int changes = selectionChanges;
    widget->SetSelection(2, -2);
    EXPECT_EQ(selectionChanges, changes) << "an unchanged selection tells no one";
    widget->SetSelection(0, 0);
    EXPECT_EQ(Range(), std::make_pair(0, 0));

    // Past the end of four characters, so the cursor stops at 4, behind the last one. That this is
    // the first counted move shows that the text and selection changes before it left the cursor
    // alone.
    widget->SetCursorPosition(9);
    EXPECT_EQ(widget->GetCursorPosition(), 4);
    EXPECT_EQ(widget->GetPreferredCursor(), 4);
    EXPECT_EQ(cursorMoves, 1);
    // Clamped to 4 again, which is where the cursor stands, so no listener is told.
    widget->SetCursorPosition(9);
    EXPECT_EQ(cursorMoves, 1);

    // The characters take 1, 2, 3 and 1 bytes. Two characters from position 1 are therefore the
    // five bytes after the x.
    widget->SetText("x\xC3\xA4\xE2\x82\xAC"
                    "y");
    widget->SetSelection(1, 2);
    EXPECT_EQ(widget->GetSelectedText(), "\xC3\xA4\xE2\x82\xAC");
}

// Each row sets a text, a cursor and a selection, sends one key press and compares all three
// results. The selection start acts as the fixed end: with Shift held, the length becomes the new
// cursor minus the start.
TEST_F(TextWidgetTest, NavigationKeysMoveTheCursorAndSelection)
{
    constexpr int32_t kShift = 1;
    constexpr int32_t kCtrl = 2;
    struct SCase
    {
        const char* text;
        int32_t cursor;
        int32_t selectionStart;
        int32_t selectionLength;
        int32_t key;
        int32_t modifiers;
        int32_t wantCursor;
        int32_t wantStart;
        int32_t wantLength;
    };
    // Ctrl+Left from 11 in "hello world" passes the word and the space before it and stops at 5;
    // Ctrl+Right from 0 stops at 5 too, before the space. A plain arrow on a selection drops it
    // and goes to its edge: Left on 2 to 5 gives 2, Right gives 5, also when the selection was
    // made backwards. Home and End stay within the line, so in "ab\ncd" Home goes from 4 to 3 and
    // End from 1 to 2, unless Ctrl is held. Shift+Left from 3 with (1, 2) selected leaves (1, 1).
    const SCase cases[] = {
        {"hello world", 11, 0, 0, SDLK_LEFT, kCtrl, 5, 0, 0},
        {"hello world", 5, 0, 0, SDLK_LEFT, kCtrl, 0, 0, 0},
        {"hello world", 0, 0, 0, SDLK_RIGHT, kCtrl, 5, 0, 0},
        {"hello world", 5, 0, 0, SDLK_RIGHT, kCtrl, 11, 0, 0},
        {"\xC3\xA4\xC3\xB6 x", 0, 0, 0, SDLK_RIGHT, kCtrl, 2, 0, 0},
        {"abcdef", 5, 2, 3, SDLK_LEFT, 0, 2, 0, 0},
        {"abcdef", 5, 2, 3, SDLK_RIGHT, 0, 5, 0, 0},
        {"abcdef", 2, 5, -3, SDLK_RIGHT, 0, 5, 0, 0},
        {"abcdef", 0, 0, 0, SDLK_LEFT, 0, 0, 0, 0},
        {"abcdef", 6, 0, 0, SDLK_RIGHT, 0, 6, 0, 0},
        {"abcdef", 1, 0, 0, SDLK_RIGHT, kShift, 2, 1, 1},
        {"abcdef", 3, 1, 2, SDLK_LEFT, kShift, 2, 1, 1},
        {"abcdef", 3, 3, 0, SDLK_LEFT, kShift | kCtrl, 0, 3, -3},
        {"ab\ncd", 4, 0, 0, SDLK_HOME, 0, 3, 0, 0},
        {"ab\ncd", 1, 0, 0, SDLK_END, 0, 2, 0, 0},
        {"ab\ncd", 4, 0, 0, SDLK_HOME, kCtrl, 0, 0, 0},
        {"ab\ncd", 1, 0, 0, SDLK_END, kCtrl | kShift, 5, 1, 4},
        {"abc", 1, 0, 0, SDLK_a, kCtrl, 3, 0, 3},
    };
    for (const SCase& c : cases)
    {
        widget->SetText(c.text);
        widget->SetCursorPosition(c.cursor);
        // The selection is set last, so a row begins with its own selection whatever the row
        // before left behind.
        widget->SetSelection(c.selectionStart, c.selectionLength);
        // The key counts as handled even where nothing can move, as with Left at position 0.
        EXPECT_TRUE(
            widget->HandleNavigationKey(CVlmGuiKeyEvent(VlmGui::EVENT_KEY_PRESS, c.key, 0, c.modifiers)));
        const std::string where = std::string(c.text) + " at " + std::to_string(c.cursor);
        EXPECT_EQ(widget->GetCursorPosition(), c.wantCursor) << where;
        EXPECT_EQ(widget->GetSelectionStart(), c.wantStart) << where;
        EXPECT_EQ(widget->GetSelectionLength(), c.wantLength) << where;
    }

    widget->SetText("abc");
    widget->SetCursorPosition(1);
    EXPECT_TRUE(widget->HandleNavigationKey(CVlmGuiKeyEvent(VlmGui::EVENT_KEY_PRESS, SDLK_a, 0, 0)));
    EXPECT_EQ(widget->GetCursorPosition(), 1) << "a plain 'a' is taken and does nothing";
    // The result tells the caller whether the key was taken; Ctrl+B is not a navigation key and is
    // left to others.
    EXPECT_FALSE(widget->HandleNavigationKey(CVlmGuiKeyEvent(VlmGui::EVENT_KEY_PRESS, SDLK_b, 0, kCtrl)));
}

TEST_F(TextWidgetTest, PropertiesLimitValidateAndRefuseWrongTypes)
{
    EXPECT_TRUE(widget->SetProperty(GuiProperty("text", CString("abcdef"))));
    // The limit arrives after the longer text, so this checks that the stored text is cut, not
    // just later ones.
    EXPECT_TRUE(widget->SetProperty(GuiProperty("maxcharacters", uint32_t(3))));
    EXPECT_EQ(widget->GetText(), "abc") << "a lower limit shortens the text at once";

    // The test holds its own reference, so the list of asked texts can be read whatever the widget
    // does with the validator.
    CVlmPtr<CRefusingValidator> validator(new CRefusingValidator);
    // The cast matters: the property stores the type it is given, and the widget expects the base
    // class pointer, not one to the test's class.
    EXPECT_TRUE(
        widget->SetProperty(GuiProperty("text_validator", static_cast<CVlmGuiValidator*>(validator.Get()))));
    // Three characters fit the limit of 3, so only the validator can have kept "abc" in place.
    widget->SetText("xyz");
    EXPECT_EQ(widget->GetText(), "abc");
    EXPECT_EQ(validator->asked, (std::vector<std::string>{"xyz"}));
    widget->SetValidator(nullptr);

    // The first number fills entries 0 and 1 and the second fills 2 and 3, giving 4, 4, 2, 2; the
    // single margin then replaces just the last entry with 7.
    EXPECT_TRUE(widget->SetProperty(GuiProperty("margin", CVector2f(4.0f, 2.0f))));
    EXPECT_TRUE(widget->SetProperty(GuiProperty("margin_bottom", 7.0f)));
    const float* margins = widget->GetMargins();
    EXPECT_EQ((std::vector<float>{margins[0], margins[1], margins[2], margins[3]}),
              (std::vector<float>{4.0f, 4.0f, 2.0f, 7.0f}));
    EXPECT_TRUE(widget->SetProperty(GuiProperty("texttooltip", CString("Hint"))));
    EXPECT_EQ(widget->GetTextTooltip().tooltipText->text, "Hint");
    EXPECT_TRUE(widget->SetProperty(GuiProperty("align", int32_t(17))));
    EXPECT_EQ(widget->GetAlignment(), 17);

    // A string holding a number is not converted: the property fails, is logged and leaves the
    // limit as it was.
    EXPECT_FALSE(widget->SetProperty(GuiProperty("maxcharacters", CString("3"))));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "property has wrong type"));
    EXPECT_FALSE(widget->SetProperty(GuiProperty("fontsize", uint32_t(3)))) << "no text look to take it";

    // The direct setter cuts the stored text as the property does, so "abc" shows up as "ab" in
    // the debug text.
    widget->SetMaxCharacters(2);
    CString debug;
    widget->GetDebugText(debug);
    EXPECT_NE(debug.find("Text: ab\nAutoresize: No\nMax Characters: 2\n"), CString::npos) << debug;
}

// ---- On a real layout

class TextWidgetLayoutTest : public TextWidgetFixture
{
};

// The tag's own characters get no records in the layout, so the shown "ab cd" has a and b at
// records 0 and 1, the space at 2 and c at 3.
TEST_F(TextWidgetLayoutTest, LinksRunOnAPressAndReleaseOnThem)
{
    CTestTextWidget* label = MakeLabel("^onclick:TextLinkModel.Count ab^! cd", {300.0f, 40.0f});
    const CVector2f link = CharacterCenter(label, 0);
    const CVector2f plain = CharacterCenter(label, 3);

    // A press on the link that ends elsewhere is no click, and it does not place the cursor
    // either.
    Press(label, link);
    Release(label, plain);
    EXPECT_EQ(model.clicks, 0);
    EXPECT_EQ(label->GetCursorPosition(), 0);

    Press(label, link);
    Release(label, link);
    EXPECT_EQ(model.clicks, 1);

    std::vector<std::string> offered;
    // The handler is offered the tag's value before the statement runs. Returning true takes the
    // click, so the model's count stays at 1.
    context->AddTextClickHandler(
        [&](CVlmGuiWidget*, const CString& value)
        {
            offered.push_back(value);
            return true;
        });
    Press(label, link);
    Release(label, link);
    EXPECT_EQ(model.clicks, 1);
    EXPECT_EQ(offered, (std::vector<std::string>{"TextLinkModel.Count"}));

    DoubleClick(label, link);
    EXPECT_EQ(label->GetSelectionLength(), 0) << "a double click on a link selects nothing";
    DoubleClick(label, plain);
    // The whole stored text is selected, the tag's characters included, which is more than the
    // five characters shown.
    EXPECT_EQ(label->GetSelectionLength(), CountCodePoints(label->GetText()));
}

TEST_F(TextWidgetLayoutTest, TextChangedCallbacksRunTheirStatementOnEachChange)
{
    CTestTextWidget* label = MakeLabel("a", {100.0f, 40.0f});
    SVlmGuiCallback callback;
    callback.tokenId = LookupToken("ontextchanged");
    const char* statement = "TextLinkModel.Count";
    // The statement is parsed up front and travels inside the callback, which the token ties to
    // the text change.
    ASSERT_TRUE(dataFactory->BuildStatement(statement, static_cast<int>(strlen(statement)),
                                            callback.statement, true));
    EXPECT_TRUE(label->SetCallbackProperty(callback));
    label->SetText("b");
    // An equal text returns from ApplyText before the listeners run, so three calls make two
    // changes.
    label->SetText("b");
    label->SetText("c");
    EXPECT_EQ(model.clicks, 2);
}

TEST_F(TextWidgetLayoutTest, LocalizedTextsConvertTagsAndShareOneContextList)
{
    CreateLocalizationState(true);
    // A single # becomes byte 0x15 and a single @ byte 0x16, while ## stands for one plain #. The
    // expected literal is split because b and c are hex digits and would otherwise be read as part
    // of the escapes before them.
    EXPECT_EQ(ConvertTextTags("a#b@c##"), "a\x15"
                                          "b\x16"
                                          "c#");
    // A long text without tags comes through at its full length.
    EXPECT_EQ(ConvertTextTags(CString(2000, 'x')).size(), 2000u);
    SVlmGuiLocalizedText record;
    const CString text = "Clicks [TextLinkModel.Count] and [TextLinkModel.Count]";
    ASSERT_TRUE(ParseLocalizedText(record, text));
    EXPECT_EQ(record.source, text);
    ASSERT_GE(record.pieces.GetSize(), 2);
    EXPECT_EQ(record.pieces[0].text, "Clicks ");
    // Both statements start from the same type, so they share one context entry where a list per
    // statement would hold two.
    ASSERT_EQ(record.contextRefs.GetSize(), 1);
    EXPECT_EQ(record.contextRefs[0].typeId, GetDataTypeId<STextLinkModel>());
    // An opening bracket without its closing one makes the whole parse fail.
    EXPECT_FALSE(ParseLocalizedText(record, "open [TextLinkModel.Count"));
    DestroyLocalizationState();
}

TEST_F(TextWidgetLayoutTest, MouseSelectsBetweenPressAndRelease)
{
    CTestTextWidget* label = MakeLabel("abcdef", {300.0f, 40.0f});
    // Two units left of the middle of b puts the selection start before it, at 1. The move to the
    // middle of d counts as 3, and the release right of the middle of e counts as 5, behind it,
    // which makes the range (1, 4).
    Press(label, CharacterCenter(label, 1) - CVector2f(2.0f, 0.0f));
    // The 1 says that the left button is still held, the 0 that no button changed with this event.
    CVlmGuiMouseEvent move(VlmGui::EVENT_MOUSE_MOVE, Root(label, CharacterCenter(label, 3)), 1, 0, 0, label);
    label->OnMouseMove(move);
    EXPECT_TRUE(move.IsAccepted());
    EXPECT_EQ(Range(label), std::make_pair(1, 2));
    Release(label, CharacterCenter(label, 4) + CVector2f(3.0f, 0.0f));
    EXPECT_EQ(Range(label), std::make_pair(1, 4));
    EXPECT_EQ(label->GetCursorPosition(), 5);

    // Both numbers are 2 here: the right button, held and just pressed.
    CVlmGuiMouseEvent right(VlmGui::EVENT_MOUSE_PRESS, Root(label, CharacterCenter(label, 0)), 2, 2, 0,
                            label);
    label->OnMousePress(right);
    EXPECT_FALSE(right.IsAccepted()) << "only the left button selects";
}

TEST_F(TextWidgetLayoutTest, TooltipTagsFillTheRequestUnlessAHandlerTakesThem)
{
    CTestTextWidget* label = MakeLabel("^tooltip:Inner ab^! cd", {300.0f, 40.0f});
    int callbacks = 0;
    // The callback sees the tag's value and cannot take the event, so the request is still filled
    // afterwards.
    label->GetTextTooltipCallbacks().Add(this,
                                         [&](CVlmGuiWidget*, CVlmGuiTooltipEvent&, const CString& value)
                                         {
                                             EXPECT_EQ(value, "Inner");
                                             ++callbacks;
                                         });
    SVlmGuiTooltipRequest request;
    CVlmGuiTooltipEvent event(Root(label, CharacterCenter(label, 0)), &request);
    label->OnTooltip(event);
    EXPECT_EQ(callbacks, 1);
    ASSERT_TRUE(request.text);
    EXPECT_EQ(request.text->text, "Inner");

    // Returning true marks the tooltip as handled, and the request then keeps its null text.
    context->AddTextTooltipHandler([](CVlmGuiWidget*, CVlmGuiTooltipEvent&, const CString&) { return true; });
    SVlmGuiTooltipRequest taken;
    CVlmGuiTooltipEvent second(Root(label, CharacterCenter(label, 1)), &taken);
    label->OnTooltip(second);
    EXPECT_FALSE(taken.text);
}

TEST_F(TextWidgetLayoutTest, ATooltipTagIsALocalisedTextOfTheWidgetsData)
{
    CTestTextWidget* label = MakeLabel("^tooltip:[TextLinkModel.Clicks] ab^! cd", {300.0f, 40.0f});
    // Uses a new request each time, so no text from an earlier call can show through; "none"
    // stands for a request left without a text.
    const auto ask = [&]
    {
        SVlmGuiTooltipRequest request;
        CVlmGuiTooltipEvent event(Root(label, CharacterCenter(label, 0)), &request);
        label->OnTooltip(event);
        return request.text ? std::string(request.text->text.c_str()) : std::string("none");
    };
    EXPECT_EQ(ask(), "0");
    // Each rest of the mouse evaluates the statement again.
    model.clicks = 3;
    EXPECT_EQ(ask(), "3");

    // A value that does not parse is shown as it stands.
    CLogCapture log;
    label->SetText(MarkupUtf8("^tooltip:[TextLinkModel.Clicks ab^! cd"));
    Draw(label);
    EXPECT_EQ(ask(), "[TextLinkModel.Clicks");
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Failed parsing localized text: [TextLinkModel.Clicks"));
    // Changing the count proves the point: had the old statement survived the new text, the answer
    // would now be "4".
    model.clicks = 4;
    EXPECT_EQ(ask(), "[TextLinkModel.Clicks") << "the earlier statement no longer runs";
}

TEST_F(TextWidgetLayoutTest, LiteralTextKeepsMarkupInert)
{
    const std::string markup = "^onclick:TextLinkModel.Count go^! ^size:5000 big^! @icon!";
    CTestTextWidget* box = MakeLabel("", {600.0f, 40.0f});
    box->SetMarkupEnabled(false);
    box->SetText(MarkupUtf8(markup));
    Draw(box);
    // A reference, not a copy, so the check after the second draw reads the new layout through it.
    SVlmTextLayout& layout = box->GetTextGfxType()->GetLayout();
    EXPECT_TRUE(layout.tagRanges.IsEmpty());
    // With markup off the tags are plain characters, and each code point of the stored text has
    // its record.
    EXPECT_EQ(layout.characters.GetSize(), CountCodePoints(box->GetText()));
    EXPECT_EQ(box->GetText(), MarkupUtf8(markup)) << "the stored text keeps the bytes as set";
    for (int i : {0, 5, 30})
    {
        Press(box, CharacterCenter(box, i));
        Release(box, CharacterCenter(box, i));
    }
    EXPECT_EQ(model.clicks, 0);

    // The text is not set again: drawing alone has to turn the same bytes into tags. Record 0 is
    // now the g of the link, so the point is worked out anew after the draw.
    box->SetMarkupEnabled(true);
    Draw(box);
    EXPECT_FALSE(layout.tagRanges.IsEmpty());
    const CVector2f link = CharacterCenter(box, 0);
    Press(box, link);
    Release(box, link);
    EXPECT_EQ(model.clicks, 1);
}

} // namespace

namespace
{

// Adds nothing to the fixture; its tests go through the context's Render, where the layout tests
// draw a label directly.
class TextWidgetThreadTest : public TextWidgetFixture
{
};

// The main thread fits the label to a new text each frame while the render thread's draw job lays
// it out and draws it; the job's hand-over orders the two.
TEST_F(TextWidgetThreadTest, AutoresizedLabelDrawsInTheRenderJob)
{
    context->SetScreenSize({1920.0f, 1080.0f});
    CTestTextWidget* label = MakeLabel("start", {10.0f, 10.0f});
    label->SetAutoresize(true);
    std::string text;
    for (int frame = 0; frame < 200; ++frame)
    {
        text += static_cast<char>('a' + frame % 26);
        // In frames 49, 99, 149 and 199 the text becomes empty, so the label also has to shrink,
        // and it must still draw one text, with 0 quads.
        if (frame % 50 == 49)
            text.clear();
        label->SetText(CString(text));
        // Fits the label to the new text on this thread before Render hands the frame over; with
        // the order turned round, the frame would draw in the old size.
        label->UpdateTextLayout(label->GetMinimumSize(), label->GetMaximumSize());
        // Emptied each frame, so that the single entry expected below belongs to this frame.
        drawer->texts.clear();
        context->Render();
        ASSERT_EQ(drawer->texts.size(), 1u) << frame;
        EXPECT_EQ(drawer->texts[0].quads, static_cast<int>(text.size())) << frame;
    }
}

// Glyphs made between draws are uploaded to a page the frame's earlier draws read, which a device
// must finish first: a frame lays out what it draws, and only that, before its first draw.
TEST_F(TextWidgetThreadTest, AFrameLaysOutTheTextsItDrawsBeforeItsFirstDraw)
{
    context->SetScreenSize({1920.0f, 1080.0f});
    // MakeLabel draws each label once, so the glyphs of a and b exist and each layout holds two
    // records before the frame under test.
    CTestTextWidget* first = MakeLabel("ab", {200.0f, 40.0f});
    CTestTextWidget* later = MakeLabel("ab", {200.0f, 40.0f});
    CTestTextWidget* hidden = MakeLabel("ab", {200.0f, 40.0f});
    hidden->SetVisible(false);
    CVlmGuiWidget* clip = new CVlmGuiWidget(context);
    clip->SetParent(context->GetDefaultLayer());
    clip->Resize({50.0f, 50.0f}, kGuiAnchorTopLeft, false, false);
    clip->SetClipsChildren(true);
    CTestTextWidget* clipped = MakeLabel("ab", {200.0f, 40.0f});
    clipped->SetParent(clip);
    // Moved to (300, 300) inside a parent of 50 by 50 that clips its children, the label lies
    // wholly outside the visible part.
    clipped->Move({300.0f, 300.0f});
    struct SCase
    {
        CTestTextWidget* label;
        const char* text;
        bool drawn;
    };
    // The texts differ in length, so a record count tells which text a layout holds: the labels
    // not drawn must still have the 2 records of "ab" where 4 or 5 would mean that the new text
    // was laid out.
    const SCase cases[] = {
        {first, "ab", true}, {later, "xyz", true}, {hidden, "pqrs", false}, {clipped, "klmno", false}};
    for (const SCase& c : cases)
        c.label->SetText(CString(c.text));

    const uint32_t made = drawer->GetGlyphCache()->GetRasterizeCount();
    drawer->texts.clear();
    context->Render();
    for (const SCase& c : cases)
        EXPECT_EQ(c.label->GetTextGfxType()->GetLayout().characters.GetSize() == int(std::strlen(c.text)),
                  c.drawn)
            << c.text;
    ASSERT_EQ(drawer->texts.size(), 2u);
    EXPECT_EQ(drawer->texts[0].quads, 2);
    // The first text is "ab" and needs no new glyph, so the three counted when it was drawn belong
    // to the label after it.
    EXPECT_EQ(drawer->texts[0].glyphsMade, made + 3u) << "x, y and z before the first text";
    // The total has not grown since: nothing was made between the draws, nor for the hidden and
    // the clipped text.
    EXPECT_EQ(drawer->GetGlyphCache()->GetRasterizeCount(), made + 3u);
}
} // namespace
