// About 1,000 textured quads a frame through the front end and the OpenGL back end, in a real
// window (run it under xvfb-run with LIBGL_ALWAYS_SOFTWARE=1): the render thread's CPU time per
// frame, the GL calls and the front end's state calls per frame, once with the same state for every
// quad and once with the state changing every quad, so the state shadow's saving shows.
#include "platform/wgl.h"
#include "tests/test_paths.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_command_line.h"
#include "vlm_gfx2/gfx_backend_factory.h"
#include "vlm_gfx2/gfx_effect.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gfx2/gfx_render_thread.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <ctime>

namespace
{

constexpr int kQuads = 1000;
constexpr int kFrames = 30;
constexpr int kWidth = 480;
constexpr int kHeight = 320;

// The blit effect's vertex form: (x, y, corner, 0) as signed 16-bit integers.
const int16_t kQuad[4][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {-1, 1, 2, 0}, {1, 1, 3, 0}};

// Counts only the calling thread's processor time, so time spent blocked is left out. Both
// readings of a span must come from the same thread, which is why they are taken inside the render
// task.
double ThreadSeconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Holds sums while the frames run and per-frame averages once RunFrames returns.
struct SFigures
{
    double milliseconds = 0;
    double glCalls = 0;
    double stateCalls = 0;
};

// Draws the frames one at a time, each as a task on the render context. The swap chain must
// already be current there. With `changing` false every quad uses the first blend state; with true
// the two alternate, and nothing else differs between the runs.
SFigures RunFrames(CGfxSwapChain* swapChain, CGfxEffect* effect, CGfxVertexBuffer* vertices,
                   CGfxBlendState* const blends[2], bool changing)
{
    SFigures figures;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        // Capturing by reference is sound because the caller waits for the task before its locals
        // go or figures is touched again.
        PostRenderContextTask(
            [&](CGfxRenderContext* context)
            {
                SGfxRenderStatistics& statistics = context->GetStatistics();
                // The counters keep running across frames, so their values are noted here and
                // subtracted after the last quad.
                const uint32_t glCalls = statistics.deviceCalls;
                const uint32_t stateCalls = statistics.stateCalls;
                const double start = ThreadSeconds();
                // Asked for again each frame, since the previous one ended with a present.
                CGfxRenderTarget* targets[1] = {swapChain->GetBackBuffer()};
                context->SetRenderTargets(targets, 1, nullptr);
                const float clear[4] = {0.2f, 0.2f, 0.2f, 1.0f};
                context->ClearRenderTarget(targets[0], clear);
                SGfxViewport viewport;
                viewport.width = kWidth;
                viewport.height = kHeight;
                viewport.maxDepth = 1.0f;
                for (int quad = 0; quad < kQuads; ++quad)
                {
                    // Moves by a pixel from quad to quad, 0 to 39 and round again, so the viewport
                    // differs from the last one even in the repeated-state run.
                    viewport.x = float(quad % 40);
                    context->SetViewport(viewport);
                    // Effect, blend state, buffers and topology are all set again for every quad,
                    // though mostly unchanged: these repeats are what the state shadow can keep
                    // from reaching GL.
                    context->SetEffect(effect, kGfxEffectAll);
                    const float factor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
                    // When changing, quads 0, 1, 2 take states 0, 1, 0, so no two neighbours in a
                    // frame share one.
                    context->SetBlendState(blends[changing ? quad % 2 : 0], factor);
                    CGfxVertexBuffer* buffers[1] = {vertices};
                    context->SetVertexBuffers(0, buffers, 1, nullptr, nullptr);
                    context->SetPrimitiveTopology(GFX_TOPOLOGY_TRIANGLE_STRIP, 0);
                    // Four vertices of a strip make the two triangles of one quad.
                    context->Draw(4, 0);
                }
                // Read inside the task, so the figure covers the target setup, the clear and the
                // quads, but not the present.
                figures.milliseconds += (ThreadSeconds() - start) * 1000.0;
                figures.glCalls += statistics.deviceCalls - glCalls;
                figures.stateCalls += statistics.stateCalls - stateCalls;
            })
            ->Wait();
        // Follows the wait, so the frame's task has finished before its back buffer is presented.
        PresentSwapChain(swapChain);
    }
    // Every frame counts, the first included; there is no warm-up here.
    figures.milliseconds /= kFrames;
    figures.glCalls /= kFrames;
    figures.stateCalls /= kFrames;
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    CreateCommandLine(argc, argv);
    InitVirtualFileSystem();
    MountVfsDirectory(SourcePath("/data/karvane"));
    RefreshVfsSearchPath();
    SDL_Init(SDL_INIT_VIDEO);
    // SDL reads the GL attributes when it creates the window, so they must be set before that
    // call.
    SetWglWindowAttributes();
    SDL_Window* window =
        SDL_CreateWindow("gl4 quads", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SGfxInitProperties properties;
    properties.renderType = GFX_RENDER_TYPE_OPENGL;
    properties.window = window;
    // Without a window the back end is not tried. Either failure ends the bench with exit code 0,
    // so a machine with no display does not count as an error.
    if (!window || !CreateBackEndMasterContext(properties))
    {
        std::fprintf(stderr, "No OpenGL window: run under xvfb-run with LIBGL_ALWAYS_SOFTWARE=1.\n");
        return 0;
    }
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    {
        // This scope releases the swap chain, effect, buffer and blend states before the graphics
        // system is destroyed.
        SGfxSwapChainProperties swapChainProperties;
        swapChainProperties.window = window;
        swapChainProperties.width = kWidth;
        swapChainProperties.height = kHeight;
        CVlmPtr<CGfxSwapChain> swapChain = gfx->CreateSwapChain(swapChainProperties);
        SGfxInputLayoutElement position;
        // Matches a row of kQuad: four signed 16-bit integers, 8 bytes, which is also the stride
        // below; the whole buffer is 32 bytes.
        position.format = GFX_FORMAT_R16G16B16A16_SINT;
        CVlmPtr<CGfxEffect> effect =
            gfx->GetEffect("gfx/FX/kv/gl_blit.shader", "blit", &position, 1, CVlmArray<CString>());
        SGfxVertexBufferProperties vertexProperties;
        vertexProperties.byteSize = sizeof(kQuad);
        vertexProperties.stride = sizeof(kQuad[0]);
        CVlmPtr<CGfxVertexBuffer> vertices = gfx->CreateVertexBuffer(vertexProperties, kQuad, sizeof(kQuad));
        SGfxBlendStateProperties additive;
        // Differs from the default state beside it, so alternating the two is a real change of
        // state for each quad.
        additive.renderTargets[0].blendEnabled = true;
        additive.renderTargets[0].destinationColor = GFX_BLEND_ONE;
        CVlmPtr<CGfxBlendState> blends[2] = {gfx->GetBlendState(SGfxBlendStateProperties()),
                                             gfx->GetBlendState(additive)};
        if (swapChain && effect && vertices)
        {
            CGfxSwapChain* current = swapChain.Get();
            // Set on the render context and waited for, so it is in place before the first frame's
            // task.
            PostRenderContextTask([current](CGfxRenderContext* context)
                                  { context->SetCurrentSwapChain(current); })
                ->Wait();
            // Plain pointers for the tasks; the owning ones above stay alive through both runs.
            CGfxBlendState* const blendStates[2] = {blends[0].Get(), blends[1].Get()};
            const SFigures same = RunFrames(current, effect.Get(), vertices.Get(), blendStates, false);
            const SFigures changing = RunFrames(current, effect.Get(), vertices.Get(), blendStates, true);
            std::printf("%d quads a frame, %d frames each\n", kQuads, kFrames);
            std::printf("%-22s %12s %14s %18s\n", "", "CPU ms/frame", "GL calls/frame", "state calls/frame");
            std::printf("%-22s %12.3f %14.0f %18.0f\n", "repeated state", same.milliseconds, same.glCalls,
                        same.stateCalls);
            std::printf("%-22s %12.3f %14.0f %18.0f\n", "state every quad", changing.milliseconds,
                        changing.glCalls, changing.stateCalls);
            // Takes the swap chain off the context while it still exists, before the end of the
            // scope releases it.
            PostRenderContextTask([](CGfxRenderContext* context) { context->SetCurrentSwapChain(nullptr); })
                ->Wait();
        }
        else
            std::fprintf(stderr, "Could not make the swap chain, the blit effect or the quad.\n");
    }
    // Graphics goes first, while the window it was created on still exists; the file system and
    // command line follow in reverse order of their setup.
    DestroyGfxSystem();
    SDL_DestroyWindow(window);
    ShutdownVirtualFileSystem();
    DeleteCommandLine();
    return 0;
}
