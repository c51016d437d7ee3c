// CGfxGL4SwapChain: presentation on one window. The front end renders into an off-screen image;
// Begin draws it onto the window's framebuffer with the blit effect and lets go of the swap chain's
// context, Present swaps the buffers on the presenting thread, End takes the context back.
#pragma once

#include "vlm_gfx2/OpenGL4/win/gfx_gl4_win_platform.h"
#include "vlm_gfx2/gfx_interfaces.h"

struct SGfxGL4SwapChainContext
{
    SGfxGL4Context context;
    SDL_Window* window = nullptr;
};

// A context on the window sharing with the master's; the thread's current context is left as it was.
SGfxGL4SwapChainContext* CreateSwapChainGLContext(SDL_Window* window, SGfxGL4Context* master);

class CGfxGL4SwapChain : public CGfxSwapChain
{
public:
    explicit CGfxGL4SwapChain(const SGfxSwapChainProperties& properties);
    // Releases the image's texture, then its render target, then the context.
    ~CGfxGL4SwapChain() override;

    // Makes the context and the image; false when a step failed. The swap chain on the master's window
    // takes the master's context when it may: one driver context fewer, megabytes each. Made again it
    // makes its own, as a context that outlives the window's old size keeps drawing at that size.
    bool SetUp(bool mayTakeMastersContext = true);

    bool Recreate(const SGfxSwapChainProperties& properties) override;
    void Begin() override;
    void End() override;
    bool Present() override;

    // The master's context when it lent it, else the swap chain's own.
    SGfxGL4Context* GetContext() const
    {
        return m_lentContext ? m_lentContext : m_context ? &m_context->context : nullptr;
    }
    CGfxTexture* GetTexture() const { return m_texture.Get(); }

private:
    void DestroyContext();

    CVlmPtr<CGfxTexture> m_texture;
    SGfxGL4SwapChainContext* m_context = nullptr;
    SGfxGL4Context* m_lentContext = nullptr;
    bool m_appliedVsync = false;
    // Begin let go of the context; End takes it back.
    bool m_released = false;
};
