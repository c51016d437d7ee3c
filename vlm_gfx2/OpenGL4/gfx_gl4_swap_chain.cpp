/*
 * Sets up, rebuilds and presents the GL swap chain of one window. SetUp borrows the master's
 * context or makes one that shares with it, then creates a single pixel buffer that is both a
 * render target and a texture. A GL context can be current on only one thread at a time, so Begin
 * releases it after the blit, Present borrows it for the swap, and End takes it back only if
 * m_released says Begin let it go. Recreate repeats the set-up after moving the render thread off
 * the old context.
 */
#include "vlm_gfx2/OpenGL4/gfx_gl4_swap_chain.h"

#include "vlm_core/vlm_log.h"
#include "vlm_gfx2/OpenGL4/gfx_gl4_debug.h"
#include "vlm_gfx2/OpenGL4/gfx_gl4_master_context.h"
#include "vlm_gfx2/OpenGL4/gfx_gl4_render_context.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gfx2/gfx_render_thread.h"

#include <GL/glew.h>

// Uses raw WGL calls and puts the same handles back, so the thread's tracked current context stays
// true. A record is returned even when creation failed; its renderContext is then null, which
// SetUp tests.
SGfxGL4SwapChainContext* CreateSwapChainGLContext(SDL_Window* window, SGfxGL4Context* master)
{
    HGLRC previousContext = wglGetCurrentContext();
    HDC previousDC = wglGetCurrentDC();
    HDC dc = GetWindowDC(window);
    HGLRC context = CreateGLContext(dc, master ? master->renderContext : nullptr);
    if (context)
    {
        wglMakeCurrent(dc, context);
        InitGlewOnce();
    }
    SGfxGL4SwapChainContext* record = new SGfxGL4SwapChainContext;
    record->context = {false, context, dc};
    record->window = window;
    wglMakeCurrent(nullptr, nullptr);
    if (previousContext)
        wglMakeCurrent(previousDC, previousContext);
    return record;
}

CGfxGL4SwapChain::CGfxGL4SwapChain(const SGfxSwapChainProperties& properties)
    : CGfxSwapChain(nullptr, properties)
{
}

CGfxGL4SwapChain::~CGfxGL4SwapChain()
{
    m_texture.Reset();
    m_backBuffer.Reset();
    DestroyContext();
}

// Each pointer is cleared as it is released, so the destructor can run this again after Recreate
// without releasing anything twice.
void CGfxGL4SwapChain::DestroyContext()
{
    // The master's context goes back to the master, which deletes it.
    if (m_lentContext)
    {
        m_lentContext = nullptr;
        if (CGfxGL4MasterContext* master = CGfxGL4MasterContext::Get())
            master->ReturnContext();
    }
    if (!m_context)
        return;
    // The thread-local pointer must not keep naming a record about to be deleted, because the next
    // MakeGLContextCurrent writes to the record it replaces.
    if (GetCurrentGLContext() == &m_context->context)
        MakeGLContextCurrent(nullptr);
    if (m_context->context.renderContext)
        wglDeleteContext(m_context->context.renderContext);
    delete m_context;
    m_context = nullptr;
}

// On failure, whatever was already made stays in the members until DestroyContext or the
// destructor releases it.
bool CGfxGL4SwapChain::SetUp(bool mayTakeMastersContext)
{
    CGfxGL4MasterContext* master = CGfxGL4MasterContext::Get();
    if (!master)
        return false;
    m_lentContext = mayTakeMastersContext ? master->LendContext(m_properties.window) : nullptr;
    if (!m_lentContext)
    {
        m_context = CreateSwapChainGLContext(m_properties.window, master->GetContext());
        if (!m_context->context.renderContext)
            return false;
        EnableGLDebugOutput(&m_context->context);
    }

    SGfxPixelBufferProperties image(m_properties.width, m_properties.height,
                                    m_properties.format == GFX_FORMAT_UNKNOWN ? GFX_FORMAT_R8G8B8A8_UNORM
                                                                              : m_properties.format,
                                    kGfxUsageShaderResource | kGfxUsageRenderTarget);
    image.access = 1;
    CVlmPtr<CGfxPixelBuffer> pixelBuffer;
    master->CreatePixelBuffer(pixelBuffer, image, nullptr, 0);
    if (!pixelBuffer)
        return false;
    master->CreateRenderTarget(m_backBuffer, pixelBuffer.Get(), SGfxRenderTargetView());
    if (!m_backBuffer)
        return false;
    master->CreateTexture(m_texture, pixelBuffer.Get(), SGfxTextureView());
    if (!m_texture)
        return false;
    SGfxGL4Context* previous = GetCurrentGLContext();
    MakeGLContextCurrent(GetContext());
    // The image holds sRGB-encoded colours that the window shows as they are.
    if (IsFormatSrgb(image.format) && GLEW_EXT_texture_sRGB_decode)
    {
        // Without this, sampling would linearise the stored value: a byte of 188 (about 0.74)
        // would reach the blit as about 0.50.
        CGfxGL4ScopedTexture binding(GL_TEXTURE_2D,
                                     static_cast<CGfxGL4PixelBuffer*>(pixelBuffer.Get())->m_texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SRGB_DECODE_EXT, GL_SKIP_DECODE_EXT);
        // The texture is shared between contexts, so the parameter change is submitted now rather
        // than left in this context's queue.
        glFlush();
    }
    if (wglGetProcAddress("wglSwapIntervalEXT"))
        SetGLSwapInterval(m_properties.vsync);
    // Clip control is state of the context, so it has to be set while this one is current. The
    // entry point is null where the driver lacks it.
    if (glClipControl)
        glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    // A context is current on one thread at a time: the lent one is let go here for the render
    // thread to draw with.
    MakeGLContextCurrent(m_lentContext && previous == m_lentContext ? nullptr : previous);
    m_appliedVsync = m_properties.vsync;

    return true;
}

bool CGfxGL4SwapChain::Recreate(const SGfxSwapChainProperties& properties)
{
    // The render thread holds the context between frames: it lets go of it first, onto a context of
    // its own, so nothing is current on a deleted context and creations there still work.
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    CGfxGL4MasterContext* master = CGfxGL4MasterContext::Get();
    const bool renderThread = gfx && gfx->GetRenderThread().IsRunning();
    SGfxGL4Context* context = GetContext();
    // Waiting keeps the context record alive until the task has finished with it; DestroyContext
    // deletes it further down.
    if (renderThread)
        PostRenderThreadTask(
            [context, master]()
            {
                if (context && GetCurrentGLContext() == context)
                {
                    MakeGLContextCurrent(nullptr);
                    EnsureGLContextCurrent(master);
                }
            })
            ->Wait();
    // A release noted by an earlier Begin concerned the old context, so End must not act on it for
    // the new one.
    m_released = false;
    m_texture.Reset();
    m_backBuffer.Reset();
    DestroyContext();
    m_properties = properties;
    const bool ok = SetUp(false);
    // The back end may still name this same object as current although its context and image are
    // new, so it is set again.
    if (ok && renderThread)
        PostRenderContextTask(
            [this](CGfxRenderContext* renderContext)
            {
                if (renderContext && renderContext->GetBackEnd()->GetCurrentSwapChain() == this)
                    renderContext->GetBackEnd()->SetCurrentSwapChain(this);
            })
            ->Wait();
    return ok;
}

// The blit comes first because it needs a current context. If another context is current on this
// thread, nothing is released and the following End does nothing.
void CGfxGL4SwapChain::Begin()
{
    if (CGfxGL4RenderContext* renderContext = CGfxGL4RenderContext::Get())
        renderContext->DrawBlit(static_cast<CGfxGL4Texture*>(m_texture.Get()), m_properties.width,
                                m_properties.height);
    if (GetContext() && GetCurrentGLContext() == GetContext())
    {
        MakeGLContextCurrent(nullptr);
        m_released = true;
    }
}

void CGfxGL4SwapChain::End()
{
    if (!m_released)
        return;
    MakeGLContextCurrent(GetContext());
    m_released = false;
}

bool CGfxGL4SwapChain::Present()
{
    SGfxGL4Context* context = GetContext();
    if (!context)
        return true;
    // The interval applies to the current drawable, so the swap chain's context is made current first.
    SGfxGL4Context* previous = GetCurrentGLContext();
    MakeGLContextCurrent(context);
    // A vsync toggle made between frames takes effect here; comparing with the last applied value
    // spares the driver a call on every frame.
    if (m_properties.vsync != m_appliedVsync)
    {
        if (wglGetProcAddress("wglSwapIntervalEXT"))
            SetGLSwapInterval(m_properties.vsync);
        m_appliedVsync = m_properties.vsync;
    }
    CGfxGL4MasterContext* master = CGfxGL4MasterContext::Get();
    // In this mode the swap is queued on the render thread without waiting. The task copies the
    // device context handle, so it does not read the context record later.
    if (master && master->m_nsight)
    {
        MakeGLContextCurrent(previous);
        HDC dc = context->deviceContext;
        PostRenderThreadTask([dc]() { SwapBuffers(dc); });
        return true;
    }
    SwapBuffers(context->deviceContext);
    // With no previous context this releases the swap chain's own, which lets End make it current
    // on another thread.
    MakeGLContextCurrent(previous);
    return true;
}
