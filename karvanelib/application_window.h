// The application window: its description, listeners and native SDL window, and the window runner
// that pumps the window's events once per frame.
#pragma once

#include "karvanelib/runner.h"
#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"
#include "vlm_input/vlm_events.h"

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

    virtual void RequestClose();
    // Input events reach the GUI through the window's queue, which comes with the GUI context.
    void OnInputEvent(const SVlmInputEvent&) override {}
    void OnAltTab() override;
    void OnMinimizeShortcut() override;
    // Stores the new size before any listener hears of it.
    void OnResize(int width, int height) override;
    void OnToggleFullscreen() override;
    void OnFocusChanged(bool focused) override;
    // Destroys the native window, then tells the listeners.
    void OnClose() override;

    virtual void Create() = 0;
    virtual void Destroy() = 0;

    const SVlmApplicationWindowDesc& GetDesc() const { return m_desc; }
    int GetWidth() const { return m_desc.width; }
    int GetHeight() const { return m_desc.height; }

    // Not owned; notified in array order.
    CVlmArray<IVlmApplicationWindowListener*> listeners;

protected:
    SVlmApplicationWindowDesc m_desc;
};

class CVlmApplicationWindowSDL : public CVlmApplicationWindow
{
public:
    using CVlmApplicationWindow::CVlmApplicationWindow;
    ~CVlmApplicationWindowSDL() override;

    // Makes the native window, centred on the description's display; nothing without video.
    void Create() override;
    void Destroy() override;

    SDL_Window* GetSdlWindow() const { return m_window; }

private:
    SDL_Window* m_window = nullptr;
};

// Pumps the window's events once per frame; ticks after the runners that draw the window.
class CVlmWindowRunner : public CVlmRunner
{
public:
    explicit CVlmWindowRunner(CVlmApplicationWindow* window) : m_window(window) {}

    void Start() override {}
    void Stop() override {}
    void Tick(double seconds) override;

private:
    CVlmApplicationWindow* m_window;
};
