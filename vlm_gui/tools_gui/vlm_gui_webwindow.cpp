/*
 * Shows a browser inside a GUI widget by passing input one way and painted frames the other.
 * UpdateBrowser creates the browser through the global factory once one is set, and later calls
 * only resize it. Input handlers accept their event, convert positions and flags to the browser's
 * form and forward them; without a browser they stop after accepting. The browser paints through
 * PaintEntry into OnPaint, which uploads the frame to the texture of the widget's image sprite
 * look, at once when the thread has a render context and otherwise through a posted task.
 */
#include "vlm_gui/tools_gui/vlm_gui_webwindow.h"

#include <cstring>
#include <memory>

#include "vlm_core/parser/token.h"
#include "vlm_core/vlm_gui_property.h"
#include "vlm_core/vlm_gui_records.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_image_sprite.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_event.h"
#include "vlm_gui/widgets/vlm_gui_icon.h"

// While this is null no browser is created; UpdateBrowser tries again on its next call, so the
// factory may be set late.
IVlmGuiWebBrowserFactory* g_vlmGuiWebBrowserFactory = nullptr;

namespace
{
constexpr int32_t kWheelAmountPerStep = 60;
// These go into the kind argument of SendKey. Typed characters use the same call as keys, with a
// UTF-16 unit in place of the key code.
constexpr int32_t kKeyPress = 0;
constexpr int32_t kKeyRelease = 2;
constexpr int32_t kKeyCharacter = 3;
constexpr int32_t kKeyC = 99;
constexpr int32_t kKeyV = 118;
constexpr int32_t kKeyX = 120;
constexpr int32_t kModifierCtrl = 2;
// The engine's 32-bit colour format, which browsers paint in.
constexpr EGfxFormat kFrameFormat = GFX_FORMAT_B8G8R8A8_UNORM;

struct SFlagBit
{
    int32_t source;
    int32_t flag;
};
// The flags of both tables are distinct bits, so their results can be joined with a plain OR.
// Modifiers 3 give 2 | 4 = 6, and buttons 5 give 16 | 32 = 48.
constexpr SFlagBit kModifierFlags[] = {{1, 2}, {2, 4}, {4, 8}, {8, 128}};
constexpr SFlagBit kButtonFlags[] = {{1, 16}, {2, 64}, {4, 32}};

// Source bits that have no table entry are dropped. The count must not exceed the table's length.
int32_t MapBits(const SFlagBit* table, int count, int32_t bits)
{
    int32_t flags = 0;
    for (int i = 0; i < count; ++i)
        if (bits & table[i].source)
            flags |= table[i].flag;
    return flags;
}

// The user data must be the widget itself, as UpdateBrowser registers it; the cast cannot check
// this.
void PaintEntry(void*, void* userData, const void* pixels, int32_t width, int32_t height)
{
    static_cast<CVlmGuiWebWindow*>(userData)->OnPaint(pixels, width, height);
}

// Builds the properties both for creating a texture and for testing whether the present one still
// fits, so the two cannot drift apart.
SGfxPixelBufferProperties FrameProperties(int32_t width, int32_t height)
{
    return SGfxPixelBufferProperties(uint32_t(width), uint32_t(height), kFrameFormat,
                                     kGfxUsageShaderResource);
}

bool SameProperties(const SGfxPixelBufferProperties& a, const SGfxPixelBufferProperties& b)
{
    return a.width == b.width && a.height == b.height && a.depth == b.depth && a.mipCount == b.mipCount &&
           a.arraySize == b.arraySize && a.sampleCount == b.sampleCount && a.format == b.format &&
           a.type == b.type && a.usage == b.usage;
}

// Decodes one code point; false on an ill-formed sequence.
bool NextCodePoint(const unsigned char*& at, const unsigned char* end, uint32_t& code)
{
    const unsigned char lead = *at;
    int extra = lead < 0x80             ? 0
                : (lead & 0xE0) == 0xC0 ? 1
                : (lead & 0xF0) == 0xE0 ? 2
                : (lead & 0xF8) == 0xF0 ? 3
                                        : -1;
    // Refuses a continuation byte in lead position and a sequence cut off by the end of the text,
    // so the loop below never reads past end.
    if (extra < 0 || end - at <= extra)
        return false;
    static constexpr uint32_t kLeadMask[] = {0x7F, 0x1F, 0x0F, 0x07};
    static constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    code = lead & kLeadMask[extra];
    for (int i = 1; i <= extra; ++i)
    {
        if ((at[i] & 0xC0) != 0x80)
            return false;
        code = (code << 6) | (at[i] & 0x3F);
    }
    // Refuses overlong forms, values beyond Unicode and lone surrogates. The bytes C0 80 decode to
    // 0, which is below the smallest two-byte value 0x80, so they fail.
    if (code < kSmallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return false;
    // The position moves only on success. For C3 A9 the code is (3 << 6) | 0x29 = 0xE9 and the
    // position advances by 2.
    at += extra + 1;
    return true;
}
} // namespace

int32_t WebBrowserEventFlags(int32_t modifiers, int32_t buttons)
{
    return MapBits(kModifierFlags, 4, modifiers) | MapBits(kButtonFlags, 3, buttons);
}

// Takes a single button bit, not a mask of several: 2 gives 2, 4 gives 1, and anything else gives
// 0.
int32_t WebBrowserButtonKind(int32_t button)
{
    return button == 2 ? 2 : button == 4 ? 1 : 0;
}

void UploadWebWindowFrame(CVlmGuiGfxType* gfxType, CGfxRenderContext* context, const void* pixels,
                          int32_t width, int32_t height)
{
    // A look of another type, or none, ends the upload quietly, so callers may pass whatever the
    // widget has.
    auto* look = dynamic_cast<CVlmGuiGfxTypeImageSprite*>(gfxType);
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    if (!look || !gfx || !context || width <= 0 || height <= 0)
        return;
    const SGfxPixelBufferProperties wanted = FrameProperties(width, height);
    CVlmGuiImageSprite& sprite = look->GetSprite();
    const CVlmPtr<SVlmGuiTexture>& current = sprite.GetMainSprite().texture;
    CGfxTexture* texture = current ? current->skinned.texture.Get() : nullptr;
    const CGfxPixelBuffer* buffer = texture ? texture->GetPixelBuffer() : nullptr;
    // The texture is reused while size and format stay the same and replaced otherwise, for
    // instance after the browser was resized. If creation fails, the old texture stays and this
    // frame is skipped.
    if (!buffer || !SameProperties(buffer->GetProperties(), wanted))
    {
        CVlmPtr<CGfxTexture> made = gfx->CreateTexture(wanted, nullptr, 0, SGfxTextureView{}, CString());
        if (!made)
            return;
        sprite.SetTexture(made.Get());
        texture = made.Get();
    }
    SGfxPixelBufferData data;
    data.width = uint32_t(width);
    data.height = uint32_t(height);
    data.depth = 1;
    data.byteSize = uint32_t(width) * uint32_t(height) * 4;
    data.data = pixels;
    // Rows must be packed without padding: at width 640 a row is 640 * 32 / 8 = 2560 bytes. The
    // whole frame is replaced, not just a changed region.
    const uint32_t rowPitch = uint32_t(width) * GetFormatBitsPerPixel(kFrameFormat) / 8;
    context->GetBackEnd()->UpdateTexture(texture, data, SGfxOffset{},
                                         SGfxExtent{uint32_t(width), uint32_t(height), 1}, rowPitch,
                                         rowPitch * uint32_t(height));
}

CVlmGuiWebWindow::CVlmGuiWebWindow(CVlmGuiContext* context, SVlmGuiDebugData* debugData)
    : CVlmGuiWidget(context, debugData)
{
}

CVlmGuiWebWindow::~CVlmGuiWebWindow()
{
    // The widget owns the browser the factory returned.
    delete m_browser;
}

bool CVlmGuiWebWindow::SetProperty(const SVlmGuiProperty& property)
{
    static const int kUrl = LookupToken("url");
    static const int kUserAgent = LookupToken("useragent");
    bool taken = false;
    if (property.tokenId == kUrl)
        taken = GetGuiPropertyValue(property, m_url);
    else if (property.tokenId == kUserAgent)
        taken = GetGuiPropertyValue(property, m_userAgent);
    else
        taken = CVlmGuiWidget::SetProperty(property);
    // The look is offered every property, even one the widget took, and the result is true if
    // either accepted it.
    CVlmGuiGfxType* look = GetGfxType();
    const bool lookTook = look && look->SetProperty(property);
    return taken || lookTook;
}

void CVlmGuiWebWindow::UpdateBrowser()
{
    // Fractions are cut off, so a width of 300.7 gives the browser 300 pixels.
    const int32_t width = int32_t(GetSize().x);
    const int32_t height = int32_t(GetSize().y);
    if (m_browser)
    {
        m_browser->Resize(width, height);
        return;
    }
    if (!g_vlmGuiWebBrowserFactory)
        return;
    SVlmGuiWebBrowserDesc description;
    description.width = width;
    description.height = height;
    // The address and user agent are read only here, so they have to be set before the browser is
    // created; a later change of either property does not reach it.
    description.url = m_url;
    description.userAgent = m_userAgent;
    description.paint = &PaintEntry;
    // The browser keeps a bare pointer to this widget, which therefore must not paint after the
    // widget's destructor has deleted it.
    description.paintUserData = this;
    m_browser = g_vlmGuiWebBrowserFactory->CreateBrowser(description);
}

void CVlmGuiWebWindow::OnPaint(const void* pixels, int32_t width, int32_t height)
{
    if (!pixels || width <= 0 || height <= 0)
        return;
    CVlmGuiGfxType* look = GetGfxType();
    // On a thread with a render context the upload finishes before returning, so the caller's
    // pixels can be used without a copy.
    if (CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext())
    {
        UploadWebWindowFrame(look, context, pixels, width, height);
        return;
    }
    // The job owns its copy and a reference to the look, which outlives a widget destroyed meanwhile.
    const size_t bytes = size_t(width) * size_t(height) * 4;
    std::shared_ptr<unsigned char[]> copy(new unsigned char[bytes]);
    std::memcpy(copy.get(), pixels, bytes);
    CVlmPtr<CVlmGuiGfxType> keep(look);
    // The task captures the look and the pixels but not the widget itself.
    PostRenderContextTask([keep, copy, width, height](CGfxRenderContext* context)
                          { UploadWebWindowFrame(keep.Get(), context, copy.get(), width, height); });
    GetContext()->RequestRedraw();
}

float CVlmGuiWebWindow::GetMouseScale() const
{
    return GetParent() ? GetScale() * GetInheritedScale() : GetScale();
}

// Takes the offset from the widget's global origin and removes the scale. With the origin at (200,
// 100) and scale 2, (260, 140) becomes (30, 20). The result is not clamped, so a position left of
// or above the widget can be negative.
CVector2i CVlmGuiWebWindow::ToBrowser(const CVector2f& position) const
{
    const CVector2f origin = MapToGlobal(CVector2f(0.0f, 0.0f));
    const float scale = GetMouseScale();
    return CVector2i(int32_t((position.x - origin.x) / scale), int32_t((position.y - origin.y) / scale));
}

void CVlmGuiWebWindow::SendButton(const CVlmGuiMouseEvent& event, int32_t released, int32_t clicks)
{
    if (!m_browser)
        return;
    const CVector2i at = ToBrowser(event.position);
    m_browser->SendMouseButton(at.x, at.y, WebBrowserButtonKind(event.button), released, clicks,
                               WebBrowserEventFlags(event.modifiers, event.buttons));
}

void CVlmGuiWebWindow::OnResize(CVlmGuiResizeEvent& event)
{
    CVlmGuiWidget::OnResize(event);
    event.Ignore();
    UpdateBrowser();
}

void CVlmGuiWebWindow::OnMouseMove(CVlmGuiMouseEvent& event)
{
    event.Accept();
    if (!m_browser)
        return;
    const CVector2i at = ToBrowser(event.position);
    m_browser->SendMouseMove(at.x, at.y, 0, WebBrowserEventFlags(event.modifiers, event.buttons));
}

void CVlmGuiWebWindow::OnMousePress(CVlmGuiMouseEvent& event)
{
    event.Accept();
    SendButton(event, 0, 1);
}

void CVlmGuiWebWindow::OnMouseRelease(CVlmGuiMouseEvent& event)
{
    event.Accept();
    SendButton(event, 1, 1);
}

void CVlmGuiWebWindow::OnMouseDoubleClick(CVlmGuiMouseEvent& event)
{
    event.Accept();
    SendButton(event, 1, 2);
}

void CVlmGuiWebWindow::OnMouseWheel(CVlmGuiMouseWheelEvent& event)
{
    event.Accept();
    if (!m_browser)
        return;
    const CVector2i at = ToBrowser(event.position);
    // Scales wheel steps to the browser's amount: 2 steps give 120 and -1 gives -60.
    m_browser->SendMouseWheel(at.x, at.y, event.wheel * kWheelAmountPerStep, 0, 0);
}

void CVlmGuiWebWindow::OnFocusIn(CVlmGuiFocusEvent& event)
{
    event.Accept();
    if (!m_browser)
        return;
    m_browser->SetFocus(true);
    const CVector2f position = MapToGlobal(CVector2f(0.0f, 0.0f));
    const CVector2f size = GetSize() * GetScale();
    // Tells the text services where the widget lies on screen; OnFocusOut ends the text input
    // again.
    GetContext()->GetTextServices().StartTextInput(int(position.x), int(position.y), int(size.x),
                                                   int(size.y));
}

void CVlmGuiWebWindow::OnFocusOut(CVlmGuiFocusEvent& event)
{
    event.Accept();
    if (!m_browser)
        return;
    m_browser->SetFocus(false);
    GetContext()->GetTextServices().StopTextInput();
}

void CVlmGuiWebWindow::OnKeyPress(CVlmGuiKeyEvent& event)
{
    event.Accept();
    if (!m_browser)
        return;
    // Ctrl with C, V or X becomes a clipboard command and returns, so the browser gets no key
    // press for it. Other Ctrl combinations go on as ordinary keys with the modifier in their
    // flags.
    if (event.modifiers & kModifierCtrl)
    {
        switch (event.keyCode)
        {
        case kKeyC:
            m_browser->Copy();
            return;
        case kKeyV:
            m_browser->Paste();
            return;
        case kKeyX:
            m_browser->Cut();
            return;
        default:
            break;
        }
    }
    m_browser->SendKey(event.keyCode, kKeyPress, WebBrowserEventFlags(event.modifiers, 0));
}

void CVlmGuiWebWindow::OnKeyRelease(CVlmGuiKeyEvent& event)
{
    event.Accept();
    if (m_browser)
        m_browser->SendKey(event.keyCode, kKeyRelease, WebBrowserEventFlags(event.modifiers, 0));
}

void CVlmGuiWebWindow::OnTextInput(CVlmGuiTextInputEvent& event)
{
    event.Accept();
    if (!m_browser)
        return;
    const auto* at = reinterpret_cast<const unsigned char*>(event.text.c_str());
    const unsigned char* end = at + event.text.size();
    uint32_t code = 0;
    // Decoding stops at the first ill-formed sequence: characters before it have already been sent
    // and the rest of the text is dropped.
    while (at < end && NextCodePoint(at, end, code))
    {
        if (code < 0x10000)
        {
            m_browser->SendKey(int32_t(code), kKeyCharacter, 0);
            continue;
        }
        // A code point above 0xFFFF goes out as a UTF-16 surrogate pair, high half first. For
        // 0x1F600 the remainder is 0xF600, which gives 0xD83D and then 0xDE00.
        code -= 0x10000;
        m_browser->SendKey(int32_t(0xD800 + (code >> 10)), kKeyCharacter, 0);
        m_browser->SendKey(int32_t(0xDC00 + (code & 0x3FF)), kKeyCharacter, 0);
    }
}
