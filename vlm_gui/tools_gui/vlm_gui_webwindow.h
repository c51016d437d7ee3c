// CVlmGuiWebWindow (`webwindow`): shows a page an embedded browser renders and hands it the user's
// input; the browser and its factory are reached only through the two interfaces below. Nothing in
// this engine installs a factory, so a web window normally holds no browser and shows nothing.
#pragma once

#include <cstdint>

#include "vlm_core/vlm_string.h"
#include "vlm_gui/vlm_gui_widget.h"

class CGfxRenderContext;
class CVlmGuiGfxType;

// The browser calls it with a word of its own, the description's user data, the pixels (4 bytes
// each, rows packed), the width and the height.
using VlmGuiWebPaintFunction = void (*)(void* browserWord, void* userData, const void* pixels, int32_t width,
                                        int32_t height);

struct SVlmGuiWebBrowserDesc
{
    int32_t width = 0;
    int32_t height = 0;
    CString url;
    CString userAgent;
    VlmGuiWebPaintFunction paint = nullptr;
    void* paintUserData = nullptr;
    bool flag = false;
};

class IVlmGuiWebBrowser
{
public:
    virtual ~IVlmGuiWebBrowser() = default;
    virtual void Resize(int32_t width, int32_t height) = 0;
    virtual void SendMouseMove(int32_t x, int32_t y, int32_t reserved, int32_t flags) = 0;
    virtual void SendMouseButton(int32_t x, int32_t y, int32_t kind, int32_t released, int32_t clicks,
                                 int32_t flags) = 0;
    virtual void SendMouseWheel(int32_t x, int32_t y, int32_t amount, int32_t reserved0,
                                int32_t reserved1) = 0;
    // kind: 0 press, 2 release, 3 character (a UTF-16 unit).
    virtual void SendKey(int32_t code, int32_t kind, int32_t flags) = 0;
    virtual void SetFocus(bool focus) = 0;
    virtual void Copy() = 0;
    virtual void Cut() = 0;
    virtual void Paste() = 0;
};

class IVlmGuiWebBrowserFactory
{
public:
    virtual ~IVlmGuiWebBrowserFactory() = default;
    virtual void Initialise() = 0;
    // Called by the application just before it deletes the factory.
    virtual void Shutdown() = 0;
    virtual void Update() = 0;
    virtual void Reserved() = 0;
    // An owned browser, or null.
    virtual IVlmGuiWebBrowser* CreateBrowser(const SVlmGuiWebBrowserDesc& description) = 0;
};

// The process-wide factory; null unless the application sets one.
extern IVlmGuiWebBrowserFactory* g_vlmGuiWebBrowserFactory;

// The browser's event flags of GUI modifier bits and held mouse-button bits.
int32_t WebBrowserEventFlags(int32_t modifiers, int32_t buttons);
// The browser's button kind of a GUI mouse button: 0 left, 1 middle, 2 right.
int32_t WebBrowserButtonKind(int32_t button);

class CVlmGuiWebWindow : public CVlmGuiWidget
{
public:
    explicit CVlmGuiWebWindow(CVlmGuiContext* context, SVlmGuiDebugData* debugData = nullptr);
    ~CVlmGuiWebWindow() override;

    // "url" and "useragent", then every property also goes to the look. A file gives both before
    // "size": the first resize makes the browser with what was read so far.
    bool SetProperty(const SVlmGuiProperty& property) override;

    // Resizes the browser to the widget, or asks the factory for one.
    void UpdateBrowser();
    // One painted frame, from any thread.
    void OnPaint(const void* pixels, int32_t width, int32_t height);

    bool HasBrowser() const { return m_browser != nullptr; }
    IVlmGuiWebBrowser* GetBrowser() const { return m_browser; }
    const CString& GetUrl() const { return m_url; }
    const CString& GetUserAgent() const { return m_userAgent; }
    // The widget's own scale times the inherited one under a parent.
    float GetMouseScale() const;

protected:
    void OnResize(CVlmGuiResizeEvent& event) override;
    void OnMouseMove(CVlmGuiMouseEvent& event) override;
    void OnMousePress(CVlmGuiMouseEvent& event) override;
    void OnMouseRelease(CVlmGuiMouseEvent& event) override;
    void OnMouseDoubleClick(CVlmGuiMouseEvent& event) override;
    void OnMouseWheel(CVlmGuiMouseWheelEvent& event) override;
    void OnFocusIn(CVlmGuiFocusEvent& event) override;
    void OnFocusOut(CVlmGuiFocusEvent& event) override;
    void OnKeyPress(CVlmGuiKeyEvent& event) override;
    void OnKeyRelease(CVlmGuiKeyEvent& event) override;
    void OnTextInput(CVlmGuiTextInputEvent& event) override;

private:
    // Widget pixels of a root-space point, truncated towards zero.
    CVector2i ToBrowser(const CVector2f& position) const;
    void SendButton(const CVlmGuiMouseEvent& event, int32_t released, int32_t clicks);

    IVlmGuiWebBrowser* m_browser = nullptr;
    CString m_userAgent;
    CString m_url;
};

// The frame upload on the render thread: into the look's sprite when it is an image-sprite look,
// keeping its texture when the size matches. Nothing happens for any other look.
void UploadWebWindowFrame(CVlmGuiGfxType* gfxType, CGfxRenderContext* context, const void* pixels,
                          int32_t width, int32_t height);
