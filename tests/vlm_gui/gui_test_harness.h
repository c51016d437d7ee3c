// The GUI tests' shared harness: a context on null devices with scripted mouse and keyboard state, a
// widget that records every event it is handed, and a look that records what it is asked to draw.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vlm_core/vlm_clock.h"
#include "vlm_gfx2/gfx_named_index.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype.h"
#include "vlm_gui/gfxtypes/vlm_gui_image_sprite.h"
#include "vlm_gui/text/vlm_font_atlas.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_drawer.h"
#include "vlm_gui/vlm_gui_widget.h"
#include "vlm_input/vlm_events.h"
#include "vlm_input/vlm_input_list.h"
#include "vlm_input/vlminput.h"

// The null mouse with the button state and position a test sets.
class CScriptedMouse : public CNullMouse
{
public:
    bool IsLeftButtonDown() override { return left; }
    bool IsRightButtonDown() override { return right; }
    bool IsMiddleButtonDown() override { return middle; }
    CVector2i GetPosition() override { return position; }
    void SetCursor(int type) override
    {
        cursor = type;
        cursors.push_back(type);
    }

    bool left = false;
    bool right = false;
    bool middle = false;
    CVector2i position;
    int cursor = 0;
    // Every cursor set, in order.
    std::vector<int> cursors;
};

// A clock that reads what the test sets; the context takes it over with SetClock.
class CManualClock : public CClock
{
public:
    void Start() override {}
    void Reset() override {}
    void Stop() override {}
    void Resume() override {}
    double GetTime() override { return now; }
    bool IsRunning() override { return true; }

    double now = 0.0;
};

// The null keyboard with the modifier keys a test holds down.
class CScriptedKeyboard : public CNullKeyBoard
{
public:
    bool IsShiftDown() override { return shift; }
    bool IsAltDown() override { return alt; }
    bool IsControlDown() override { return ctrl; }
    bool IsSystemKeyDown() override { return os; }

    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool os = false;
};

// Text input and clipboard without a platform: records the text input calls as "start x y w h",
// "rect x y w h" and "stop", and keeps the clipboard in a string.
class CRecordingTextServices : public CVlmGuiTextServices
{
public:
    void StartTextInput(int x, int y, int w, int h) override { calls.push_back(Rect("start", x, y, w, h)); }
    void SetTextInputRect(int x, int y, int w, int h) override { calls.push_back(Rect("rect", x, y, w, h)); }
    void StopTextInput() override { calls.push_back("stop"); }
    CString GetClipboardText() override { return clipboard; }
    void SetClipboardText(const CString& text) override
    {
        clipboard = text;
        ++clipboardWrites;
    }

    std::vector<std::string> calls;
    CString clipboard;
    int clipboardWrites = 0;

private:
    static std::string Rect(const char* kind, int x, int y, int w, int h)
    {
        return std::string(kind) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
               std::to_string(w) + " " + std::to_string(h);
    }
};

// The window's side of the event pump: appends every input event to a queue, ignores the rest.
class CQueueingHandler : public CVlmEventHandler
{
public:
    explicit CQueueingHandler(CVlmInputList& queue) : m_queue(queue) {}
    void OnInputEvent(const SVlmInputEvent& event) override { m_queue.Append(event); }
    void OnAltTab() override {}
    void OnMinimizeShortcut() override {}
    void OnResize(int, int) override {}
    void OnToggleFullscreen() override {}
    void OnFocusChanged(bool) override {}
    void OnClose() override {}

private:
    CVlmInputList& m_queue;
};

// One delivered event as "name:type", with the focus reason or stack indices in brackets.
struct SRecordedEvent
{
    std::string widget;
    int type;
    std::string detail;

    std::string Text() const
    {
        return widget + ":" + std::to_string(type) + (detail.empty() ? "" : "(" + detail + ")");
    }
};

// Shared by the recording widgets of one test, in delivery order.
class CEventJournal
{
public:
    void Add(const SRecordedEvent& event) { m_events.push_back(event); }
    void Clear() { m_events.clear(); }
    const std::vector<SRecordedEvent>& GetEvents() const { return m_events; }

    // Every entry as text; only those of the listed types when types is not empty.
    std::vector<std::string> Texts(std::initializer_list<int> types = {}) const
    {
        std::vector<std::string> texts;
        for (const SRecordedEvent& event : m_events)
            if (types.size() == 0 || std::find(types.begin(), types.end(), event.type) != types.end())
                texts.push_back(event.Text());
        return texts;
    }

    // Texts, then empties the journal.
    std::vector<std::string> Take(std::initializer_list<int> types = {})
    {
        std::vector<std::string> texts = Texts(types);
        Clear();
        return texts;
    }

private:
    std::vector<SRecordedEvent> m_events;
};

// Records each event HandleEvent is given, then dispatches as the base does. A hook runs after the
// base handler and may look at or accept the event, or destroy widgets.
class CRecordingWidget : public CVlmGuiWidget
{
public:
    using Hook = std::function<void(CRecordingWidget& widget, CVlmGuiEvent& event)>;

    CRecordingWidget(CVlmGuiContext* context, CEventJournal* journal, const char* name)
        : CVlmGuiWidget(context), m_journal(journal)
    {
        SetName(name);
    }
    ~CRecordingWidget() override
    {
        if (deletedFlag)
            *deletedFlag = true;
    }

    bool HandleEvent(CVlmGuiEvent& event) override
    {
        if (m_journal)
            m_journal->Add({GetName(), event.GetType(), Detail(event)});
        const bool handled = CVlmGuiWidget::HandleEvent(event);
        if (acceptAll)
            event.Accept();
        if (hook)
            hook(*this, event);
        return handled;
    }

    // Records the property after the base has seen it; the property hook may then act on it.
    bool SetProperty(const SVlmGuiProperty& property) override
    {
        const bool taken = CVlmGuiWidget::SetProperty(property);
        properties.push_back(property);
        if (propertyHook)
            propertyHook(*this, property);
        return taken;
    }

    Hook hook;
    std::function<void(CRecordingWidget& widget, const SVlmGuiProperty& property)> propertyHook;
    // Every property SetProperty was given, in order.
    std::vector<SVlmGuiProperty> properties;
    // Takes every event, so nothing bubbles past it.
    bool acceptAll = false;
    // Set when the widget's memory is freed.
    bool* deletedFlag = nullptr;

private:
    static std::string Detail(CVlmGuiEvent& event)
    {
        switch (event.GetType())
        {
        case VlmGui::EVENT_FOCUS_IN:
        case VlmGui::EVENT_FOCUS_OUT:
            return std::to_string(static_cast<CVlmGuiFocusEvent&>(event).reason);
        case VlmGui::EVENT_STACK_CHANGED:
        {
            const auto& stack = static_cast<CVlmGuiStackChangedEvent&>(event);
            return std::to_string(stack.oldIndex) + "," + std::to_string(stack.secondIndex);
        }
        default:
            return {};
        }
    }

    CEventJournal* m_journal;
};

// A look that records its draw rectangles and the scales it is given.
class CRecordingGfxType : public CVlmGuiGfxType
{
public:
    using CVlmGuiGfxType::CVlmGuiGfxType;

    void Draw(const SVlmGuiRect& rect) override { draws.push_back(rect); }
    void SetScale(float scale) override { scales.push_back(scale); }

    std::vector<SVlmGuiRect> draws;
    std::vector<float> scales;
};

// One DrawBackgrounds ('B') or Draw ('D') call, with the drawer's scissor as it stood.
struct SDrawRecord
{
    std::string widget;
    char kind;
    SVlmGuiRect rect;
    bool scissorOn;
    SGfxScissorRect scissor;

    std::string Text() const { return widget + ":" + kind; }
};

// A recording widget that also records its draw calls into a shared list.
class CDrawRecordingWidget : public CRecordingWidget
{
public:
    CDrawRecordingWidget(CVlmGuiContext* context, CEventJournal* journal, const char* name,
                         std::vector<SDrawRecord>* draws)
        : CRecordingWidget(context, journal, name), m_draws(draws)
    {
    }

    void DrawBackgrounds(const SVlmGuiRect& rect) override { Record('B', rect); }
    void Draw(const SVlmGuiRect& rect) override { Record('D', rect); }

private:
    void Record(char kind, const SVlmGuiRect& rect)
    {
        const CVlmGuiDrawer* drawer = GetContext()->GetDrawer();
        m_draws->push_back({GetName(), kind, rect, drawer->IsScissorActive(), drawer->GetScissorRect()});
    }

    std::vector<SDrawRecord>* m_draws;
};

// The names of the widget's children in child order, separated by blanks.
inline std::string ChildNames(const CVlmGuiWidget* widget)
{
    std::string names;
    for (const CVlmGuiWidget* child : widget->GetChildren())
        names += (names.empty() ? "" : " ") + child->GetName();
    return names;
}

// Input records as the event pump makes them.
inline SVlmInputEvent MouseInput(int32_t type, int32_t button, int x, int y, int wheelDelta = 0)
{
    SVlmMousePart mouse;
    mouse.type = type;
    mouse.button = button;
    mouse.wheelDelta = wheelDelta;
    mouse.x = x;
    mouse.y = y;
    return SVlmInputEvent(mouse);
}

inline SVlmInputEvent KeyInput(int32_t keyCode, int32_t modifiers, bool released = false)
{
    return SVlmInputEvent(SVlmKeyPart{keyCode, modifiers, released ? 1 : 0});
}

inline SVlmInputEvent TextInput(const char* text)
{
    return SVlmInputEvent(SVlmTextPart{text, 0, 0}, INPUT_EVENT_TEXT_INPUT);
}

// The GUI scale and reference size as a fresh program has them.
inline void ResetGuiTestScale()
{
    SetGuiReferenceScreenSize({1920.0f, 1080.0f});
    CVlmFloatSetting& setting = GetGuiScalingSetting();
    setting.SetMaximum(4.0f);
    setting.SetValue(1.0f);
}

// A context on null devices, with the GUI scale and reference size as a fresh program has them, and
// helpers to make recording widgets in its tree and to feed it a frame's input.
class CGuiTest : public ::testing::Test
{
protected:
    CGuiTest()
    {
        ResetGuiScale();
        context = new CVlmGuiContext(nullptr, &mouse, &keyboard);
    }
    ~CGuiTest() override
    {
        DestroyGuiContext(context);
        ResetGuiScale();
    }

    static void ResetGuiScale() { ResetGuiTestScale(); }

    // Hands the context a clock standing at the time; the test moves it through the pointer.
    CManualClock* UseManualClock(double now = 1.0)
    {
        CManualClock* clock = new CManualClock;
        clock->now = now;
        context->SetClock(clock);
        return clock;
    }

    // A recording widget of that name and size under the parent (the default layer when null).
    CRecordingWidget* Make(const char* name, CVlmGuiWidget* parent = nullptr,
                           CVector2f size = {100.0f, 100.0f}, CVector2f position = {})
    {
        CRecordingWidget* widget = new CRecordingWidget(context, &journal, name);
        widget->SetParent(parent ? parent : context->GetDefaultLayer());
        widget->Resize(size, kGuiAnchorTopLeft, false, false);
        widget->Move(position);
        return widget;
    }

    // One frame: the events go into the emptied queue, which the context then processes; what it
    // did not take stays there until the next frame.
    void Feed(std::initializer_list<SVlmInputEvent> events)
    {
        inputs.Clear();
        for (const SVlmInputEvent& event : events)
            inputs.Append(event);
        context->ProcessInput(inputs);
    }

    CScriptedMouse mouse;
    CScriptedKeyboard keyboard;
    CEventJournal journal;
    // The window's queue: what the GUI did not take stays in it.
    CVlmInputList inputs;
    CVlmGuiContext* context = nullptr;
};

// A drawer that records the textured and sprite quads it is asked for, with the texture of the
// first VlmTexture slot of the calling thread's render context as it stood.
class CRecordingDrawer : public CVlmGuiDrawer
{
public:
    struct SQuad
    {
        // 'T' a textured quad, 'S' a sprite quad with a constant block, 'L' a line.
        char kind = 0;
        CGfxEffect* effect = nullptr;
        SVlmGuiRect rect;
        CVector4f texRect;
        SVlmGuiSpriteConstants constants{};
        CColor color;
        uint32_t mirror = 0;
        CGfxTexture* firstTexture = nullptr;
    };

    // One DrawText call: its quad count, position and colour, and how many glyphs the atlas had
    // made by then.
    struct SText
    {
        int quads = 0;
        CVector2f position;
        CColor color;
        uint32_t glyphsMade = 0;
    };

    // With a font context the drawer's text formatter lays real text out.
    explicit CRecordingDrawer(FontContextFONT* fonts = nullptr) : CVlmGuiDrawer(fonts) {}

    void DrawTexturedRect(CGfxEffect* effect, const SVlmGuiRect& rect, const CVector4f& texRect,
                          const CColor& color, uint32_t mirror) override
    {
        SQuad quad = Record('T', effect, rect, color, mirror);
        quad.texRect = texRect;
        quads.push_back(quad);
    }
    void DrawSpriteRect(CGfxEffect* effect, const SVlmGuiRect& rect, const SVlmGuiSpriteConstants& constants,
                        const CColor& color, uint32_t mirror) override
    {
        SQuad quad = Record('S', effect, rect, color, mirror);
        quad.constants = constants;
        quads.push_back(quad);
    }

    void DrawRectOutline(const SVlmGuiRect& rect, const CColor& color) override
    {
        outlines.push_back({rect, color});
    }
    void DrawQuad(CGfxEffect* effect, float x, float y, float width, float height, const CVector4f& texRect,
                  const CColor& color, uint32_t mirror) override
    {
        SQuad quad = Record('Q', effect, {x, y, width, height}, color, mirror);
        quad.texRect = texRect;
        plainQuads.push_back(quad);
    }
    void DrawLine(CGfxEffect* effect, const SVlmGuiRect& rect, const CVector4f& texRect,
                  const CColor& color) override
    {
        SQuad line = Record('L', effect, rect, color, 0);
        line.texRect = texRect;
        lines.push_back(line);
    }

    void DrawText(const CVlmArray<SVlmTextBatch>&, const CVlmArray<SVlmTextQuad>& textQuads,
                  const CVector2f& position, const CColor& color) override
    {
        texts.push_back({textQuads.GetSize(), position, color, GetGlyphCache()->GetRasterizeCount()});
    }

    // Records the look's constants as floats, then binds them as the drawer does.
    void SetGfxTypeConstants(const void* data, uint32_t byteSize) override
    {
        const float* values = static_cast<const float*>(data);
        gfxTypeConstants.assign(values, values + byteSize / sizeof(float));
        CVlmGuiDrawer::SetGfxTypeConstants(data, byteSize);
    }

    std::vector<SQuad> quads;
    // Outlines and the quads drawn directly, apart from the looks' quads above.
    struct SOutline
    {
        SVlmGuiRect rect;
        CColor color;
    };
    std::vector<SOutline> outlines;
    std::vector<SQuad> plainQuads;
    // DrawLine calls, kind 'L'.
    std::vector<SQuad> lines;
    std::vector<SText> texts;
    // The floats of the last SetGfxTypeConstants.
    std::vector<float> gfxTypeConstants;

private:
    static SQuad Record(char kind, CGfxEffect* effect, const SVlmGuiRect& rect, const CColor& color,
                        uint32_t mirror)
    {
        SQuad quad;
        quad.kind = kind;
        quad.effect = effect;
        quad.rect = rect;
        quad.color = color;
        quad.mirror = mirror;
        if (CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext())
            quad.firstTexture = context->m_textures[g_namedTextureVlmTexture];
        return quad;
    }
};
