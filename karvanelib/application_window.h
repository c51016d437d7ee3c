// The application window: its description, frame input queue, listeners, swap chain and native SDL
// window, and the window runner that pumps the window's events once per frame.
#pragma once

#include "karvanelib/runner.h"
#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_string.h"
#include "vlm_gfx2/gfx_interfaces.h"
#include "vlm_input/vlm_events.h"
#include "vlm_input/vlm_input_list.h"

#include <cstdint>

struct SDL_Window;

struct SVlmApplicationWindowDesc
{
    CString title;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Index of the display the window is centred on.
    std::int32_t display = 0;
    bool fullscreen = false;
    bool borderless = false;
    bool resizable = false;
    bool opengl = false;
};

// Objects that follow a window; every operation does nothing unless overridden.
class IVlmApplicationWindowListener
{
public:
    virtual ~IVlmApplicationWindowListener() = default;
    virtual void OnWindowClosed() {}
    virtual void OnCloseRequested() {}
    virtual void OnAltTab() {}
    virtual void OnMinimizeShortcut() {}
    virtual void OnWindowResized(int, int) {}
    virtual void OnToggleFullscreen() {}
    virtual void OnFocusChanged(bool) {}
};

class CVlmApplicationWindow : public CVlmEventHandler
{
public:
    explicit CVlmApplicationWindow(const SVlmApplicationWindowDesc& desc) : m_desc(desc) {}
    CVlmApplicationWindow(const CVlmApplicationWindow&) = delete;
    CVlmApplicationWindow& operator=(const CVlmApplicationWindow&) = delete;

    // Nothing in the engine calls it; the listeners hear OnCloseRequested.
    virtual void RequestClose();
    // Queues a copy for the GUI, which reads the queue in the next frame.
    void OnInputEvent(const SVlmInputEvent& event) override;
    void OnAltTab() override;
    void OnMinimizeShortcut() override;
    // Stores the new size before any listener hears of it.
    void OnResize(int width, int height) override;
    void OnToggleFullscreen() override;
    void OnFocusChanged(bool focused) override;
    // Destroys the native window, then tells the listeners.
    void OnClose() override;
    void OnExpose() override { m_redrawRequested = true; }

    // True once after the window was made, resized, exposed or changed focus: what it shows must be
    // drawn and presented again, even when the frame is the same as the last one.
    bool TakeRedrawRequest()
    {
        const bool requested = m_redrawRequested;
        m_redrawRequested = false;
        return requested;
    }

    virtual void Create() = 0;
    virtual void Destroy() = 0;

    const SVlmApplicationWindowDesc& GetDesc() const { return m_desc; }
    int GetWidth() const { return m_desc.width; }
    int GetHeight() const { return m_desc.height; }

    // The events of the frame, freed by the window runner at the start of the next one.
    CVlmInputList& GetInputEvents() { return m_inputEvents; }

    CGfxSwapChain* GetSwapChain() const { return m_swapChain.Get(); }
    // Replaces any earlier swap chain.
    void SetSwapChain(CGfxSwapChain* swapChain) { m_swapChain = swapChain; }

    // Not owned; notified in array order.
    CVlmArray<IVlmApplicationWindowListener*> listeners;

protected:
    SVlmApplicationWindowDesc m_desc;
    CVlmInputList m_inputEvents;
    CVlmPtr<CGfxSwapChain> m_swapChain;
    bool m_redrawRequested = true;
};

class CVlmApplicationWindowSDL : public CVlmApplicationWindow
{
public:
    using CVlmApplicationWindow::CVlmApplicationWindow;
    ~CVlmApplicationWindowSDL() override;

    // Makes the native window, centred on the description's display; nothing without video.
    void Create() override;
    // Destroys the native window once; the process-wide holder forgets it too.
    void Destroy() override;

    // The BMP file of the virtual file system as the window's icon. A missing, oversized or broken
    // file leaves the window without an icon, silently.
    void SetIcon(const CString& path);

    SDL_Window* GetSdlWindow() const { return m_window; }

private:
    SDL_Window* m_window = nullptr;
};

// Posts the render-thread task that makes the swap chain the render context's target, and lets the
// handle go without waiting; the task keeps the swap chain alive until it ran.
void PostCurrentSwapChain(CGfxSwapChain* swapChain);

// Pumps the window's events once per frame; ticks after the runners that draw the window.
class CVlmWindowRunner : public CVlmRunner
{
public:
    explicit CVlmWindowRunner(CVlmApplicationWindow* window) : m_window(window) {}

    void Start() override {}
    void Stop() override {}
    // Frees the events the GUI saw this frame, pumps the next ones and updates the mouse.
    void Tick(double seconds) override;

private:
    CVlmApplicationWindow* m_window;
};
