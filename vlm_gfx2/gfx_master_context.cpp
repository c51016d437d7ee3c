/*
 * Routes resource creation to the back end and decides what is shared and when dead objects may be
 * destroyed. State, sampler, shader state, effect and texture requests go through process-wide
 * caches first, while buffers, swap chains and render targets are made anew on every call.
 * Released resources gather in per-kind lists, which are swapped out and handed to the back end at
 * the end of a frame or destroyed during shutdown. The code needs its order kept: Init,
 * StartDeferredCalls, frames closed by EndFrame, Shutdown, and destruction last.
 */
#include "vlm_gfx2/gfx_master_context.h"

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_command_line.h"
#include "vlm_core/vlm_log.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gfx2/gfx_texture.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

namespace
{

// Set by the constructor and cleared by the destructor. Shutdown leaves it set, so resources
// released while it runs still reach the release lists.
CGfxMasterContext* s_gfxSystem = nullptr;

// Room for the samplers SetMaxAnisotropy collects without allocating.
constexpr int kCollectedSamplerRoom = 128;

// Find; on a miss create through the back end and store a non-empty result, answering what the cache
// then holds. The ticket ends the creation in every case, so threads waiting for it look again.
template <typename TCache, typename TProps, typename T, typename TCreate>
CVlmPtr<T> GetCached(TCache& cache, const TProps& properties, CVlmPtr<T>& found, TCreate create)
{
    // The ticket lives until this function returns, so it spans both the creation and the store.
    // Narrowing its scope to the Find would let waiting threads look again before the object is in
    // the cache.
    typename TCache::CTicket ticket;
    found = cache.Find(properties, ticket);
    if (found)
        return found;
    // A failed creation leaves found empty, nothing is stored, and the next request for the same
    // properties tries again.
    create(found);
    if (found)
        found = cache.Insert(properties, found.Get(), ticket);
    return found;
}

// Shared by all texture types, so two unnamed textures of equal format and size still get
// different names.
std::atomic<int32_t> s_unnamedTextureCounter{0};

// Builds the cache key for a texture without a name from its shape and a running number. With the
// counter at 7, a 256 by 128 2D texture becomes "_unnamed_/", the format name, then "/256x128/7";
// a 2D array of 6 slices reads "/256x128[6]/7" at the end. The number keeps equal shapes apart, as
// the name is what the texture cache looks up.
CString MakeUnnamedTextureName(const SGfxPixelBufferProperties& p)
{
    // fetch_add returns the value before the increment, so the first name carries 0 and two
    // threads cannot draw the same number.
    const int32_t counter = s_unnamedTextureCounter.fetch_add(1);
    const char* format = GetFormatName(p.format);
    const int width = static_cast<int>(p.width);
    const int height = static_cast<int>(p.height);
    char buffer[256];
    switch (p.type)
    {
    case GFX_TEXTURE_1D:
        std::snprintf(buffer, sizeof(buffer), "_unnamed_/%s/%d/%d", format, width, counter);
        break;
    case GFX_TEXTURE_2D:
        std::snprintf(buffer, sizeof(buffer), "_unnamed_/%s/%dx%d/%d", format, width, height, counter);
        break;
    case GFX_TEXTURE_2D_ARRAY:
        std::snprintf(buffer, sizeof(buffer), "_unnamed_/%s/%dx%d[%d]/%d", format, width, height,
                      static_cast<int>(p.arraySize), counter);
        break;
    case GFX_TEXTURE_3D:
        std::snprintf(buffer, sizeof(buffer), "_unnamed_/%s/%dx%dx%d/%d", format, width, height,
                      static_cast<int>(p.depth), counter);
        break;
    case GFX_TEXTURE_CUBE:
        std::snprintf(buffer, sizeof(buffer), "_unnamed_/%s/%d_cube/%d", format, width, counter);
        break;
    default:
        std::snprintf(buffer, sizeof(buffer), "_unnamed_/");
        break;
    }
    return CString(buffer);
}

} // namespace

// A function-local static is constructed once even when two threads arrive together. The four
// accessors here do not depend on a gfx system, so the caches and the references they hold outlast
// Shutdown.
CGfxBlendStateCache& GetBlendStateCache()
{
    static CGfxBlendStateCache cache;
    return cache;
}

CGfxDepthStencilStateCache& GetDepthStencilStateCache()
{
    static CGfxDepthStencilStateCache cache;
    return cache;
}

CGfxRasterizerStateCache& GetRasterizerStateCache()
{
    static CGfxRasterizerStateCache cache;
    return cache;
}

CGfxSamplerCache& GetSamplerCache()
{
    static CGfxSamplerCache cache;
    return cache;
}

// Without a gfx system there is no list to queue on and no frame end to wait for, so the resource
// is deleted at once. That case is real: the state caches live until the process ends and can let
// go of objects after the gfx system is gone.
void QueueReleasedGfxResource(EGfxResourceKind kind, CVlmResource* resource)
{
    if (s_gfxSystem)
        s_gfxSystem->QueueReleasedResource(kind, resource);
    else
        delete resource;
}

bool CreateGfxSystem(CGfxMasterContextInterface* backEnd, const SGfxInitProperties& properties)
{
    // The constructor already publishes the object, so code reached from Init can find it through
    // CGfxMasterContext::Get.
    CGfxMasterContext* gfx = new CGfxMasterContext(backEnd, properties.renderType);
    if (!gfx->Init(properties))
    {
        // The destructor copes with a half-finished Init: the render context and the deferred call
        // runner are still null, and deleting null does nothing. It also withdraws the published
        // pointer.
        delete gfx;
        return false;
    }
    gfx->StartDeferredCalls();
    return true;
}

CGfxMasterContext::CGfxMasterContext(CGfxMasterContextInterface* backEnd, EGfxRenderType renderType)
    : m_backEnd(backEnd), m_renderType(renderType)
{
    s_gfxSystem = this;
}

CGfxMasterContext::~CGfxMasterContext()
{
    // Cleared before the references below are dropped: a resource that dies from here on is
    // deleted directly, not queued in member lists that are themselves about to go.
    s_gfxSystem = nullptr;
    m_mainSwapChain.Reset();
    m_defaultBlendState.Reset();
    m_defaultDepthStencilState.Reset();
    m_defaultRasterizerState.Reset();
    // The render thread was given the render context as its own in Init, so it has to stop before
    // that context is deleted.
    m_renderThread.Stop();
    // Only left by a gfx system that was never shut down.
    delete m_renderContext;
    m_renderContext = nullptr;
    delete m_deferredCallRunner;
    m_deferredCallRunner = nullptr;
}

CGfxMasterContext* CGfxMasterContext::Get()
{
    return s_gfxSystem;
}

bool CGfxMasterContext::Init(const SGfxInitProperties& properties)
{
    // Both flags are set before the back end's Init, so they are in place while it runs. Without a
    // command line they keep the values the back end came with.
    if (g_commandLine)
    {
        m_backEnd->m_gfxDebug = g_commandLine->HasCommandLineOption("gfxdebug");
        m_backEnd->m_nsight = g_commandLine->HasCommandLineOption("nsight");
    }
    if (!m_backEnd->Init(&properties))
        return false;
    m_renderContext = new CGfxRenderContext(m_backEnd->CreateRenderContext(), this);
    m_backEnd->GetCaps(m_caps);
    // Default-constructed properties go through the normal cache, so a later request with equal
    // properties gets this same object, not a second one.
    m_defaultBlendState = GetBlendState(SGfxBlendStateProperties());
    m_defaultDepthStencilState = GetDepthStencilState(SGfxDepthStencilStateProperties());
    m_defaultRasterizerState = GetRasterizerState(SGfxRasterizerStateProperties());
    m_renderThread.Start();
    // The task captures a copy of the pointer instead of this, and it is posted after the start so
    // that the render thread itself registers the context as its own.
    CGfxRenderContext* context = m_renderContext;
    PostRenderThreadTask([context]() { CGfxRenderContext::SetThreadRenderContext(context); });
    return true;
}

void CGfxMasterContext::StartDeferredCalls()
{
    m_deferredCallRunner = new CGfxDeferredCallRunner;
}

// Each step removes a user of what the later steps destroy: first the deferred calls, then the
// render thread, then the references held here. The draining comes after them to catch what they
// released, and the back end goes last because the queued resources were made by it.
void CGfxMasterContext::Shutdown()
{
    delete m_deferredCallRunner;
    m_deferredCallRunner = nullptr;
    m_renderThread.Stop();
    m_defaultBlendState.Reset();
    m_defaultDepthStencilState.Reset();
    m_defaultRasterizerState.Reset();
    m_mainSwapChain.Reset();
    delete m_renderContext;
    m_renderContext = nullptr;
    DrainReleasedResources();
    m_backEnd->Shutdown();
}

void CGfxMasterContext::DrainReleasedResources()
{
    // Destroying a resource can release the ones it holds (a texture its pixel buffer); they land in
    // the pending lists and go in the next pass.
    SwapReleasedResources(m_releaseLists, m_drainingLists);
    // Takes as many passes as resources are nested. A queued texture goes in the first pass and
    // its pixel buffer, released by that, in the second; the swap after it brings back empty lists
    // and the loop ends.
    while (!HasNoReleasedResources(m_drainingLists))
    {
        DestroyReleasedResources(m_drainingLists);
        SwapReleasedResources(m_releaseLists, m_drainingLists);
    }
}

void CGfxMasterContext::QueueReleasedResource(EGfxResourceKind kind, CVlmResource* resource)
{
    // Each kind has its own list and lock, so threads releasing different kinds do not wait for
    // each other.
    SGfxReleaseList& list = m_releaseLists.lists[kind];
    CScopedSpinLock lock(list.lock);
    list.resources.Add(resource);
}

namespace
{
using CReleasedSet = std::vector<const CVlmResource*>;

// Clears the table's entries that name a released object; true when one was cleared.
template <typename T, int N>
bool ForgetInTable(T* (&table)[N], const CReleasedSet& released)
{
    // Lets the caller mark a table dirty only when an entry was really cleared, so untouched
    // tables are not sent again.
    bool changed = false;
    for (T*& entry : table)
    {
        // The cast to the base comes first because the released set holds base pointers; both
        // sides then compare the same address even if the base does not sit at the start of the
        // object.
        if (entry &&
            std::binary_search(released.begin(), released.end(), static_cast<const CVlmResource*>(entry)))
        {
            entry = nullptr;
            changed = true;
        }
    }
    return changed;
}

// The binding tables outlive ResetState; an entry naming an object the back end is about to destroy
// would be handed to it again by the next flush. Cleared tables are sent again. The cached pipeline
// state needs nothing: presentation resets it before every frame's end.
void ForgetReleasedBindings(CGfxRenderContext& context, const SGfxReleaseLists& lists)
{
    // Gathers all kinds into one set, so each table is checked against a single list whatever kind
    // its entries are.
    CReleasedSet released;
    for (const SGfxReleaseList& list : lists.lists)
        released.insert(released.end(), list.resources.begin(), list.resources.end());
    if (released.empty())
        return;
    // binary_search in ForgetInTable needs sorted input. One sort serves all five tables and
    // spares a linear scan of the released objects for each bound entry.
    std::sort(released.begin(), released.end());
    if (ForgetInTable(context.m_constantBuffers, released))
        context.m_dirtyTables |= kGfxDirtyConstantBuffers;
    if (ForgetInTable(context.m_textures, released))
        context.m_dirtyTables |= kGfxDirtyTextures;
    if (ForgetInTable(context.m_samplers, released))
        context.m_dirtyTables |= kGfxDirtySamplers;
    if (ForgetInTable(context.m_bufferTextures, released))
        context.m_dirtyTables |= kGfxDirtyBufferTextures;
    if (ForgetInTable(context.m_rwBufferTextures, released))
        context.m_dirtyTables |= kGfxDirtyRWBufferTextures;
}
} // namespace

void CGfxMasterContext::EndFrame()
{
    // There is no render context before Init has made it or after Shutdown, and then nothing is
    // swapped, so queued resources stay queued.
    if (!m_renderContext)
        return;
    // The swap fixes the set for this frame. Bindings are cleared from exactly that set while its
    // objects still exist, and only then does the back end get it. Whatever is released meanwhile
    // lands in m_releaseLists and waits for the next frame's end.
    SwapReleasedResources(m_releaseLists, m_drainingLists);
    ForgetReleasedBindings(*m_renderContext, m_drainingLists);
    m_renderContext->GetBackEnd()->EndFrame(m_drainingLists);
}

CVlmPtr<CGfxSwapChain> CGfxMasterContext::CreateSwapChain(const SGfxSwapChainProperties& properties)
{
    CVlmPtr<CGfxSwapChain> result;
    m_backEnd->CreateSwapChain(result, properties);
    return result;
}

CVlmPtr<CGfxPixelBuffer> CGfxMasterContext::CreatePixelBuffer(const SGfxPixelBufferProperties& properties,
                                                              const SGfxPixelBufferData* data, uint32_t count)
{
    CVlmPtr<CGfxPixelBuffer> result;
    m_backEnd->CreatePixelBuffer(result, properties, data, count);
    return result;
}

CVlmPtr<CGfxRenderTarget>
CGfxMasterContext::CreateRenderTargetWithBuffer(const SGfxPixelBufferProperties& properties,
                                                const SGfxRenderTargetView& view)
{
    CVlmPtr<CGfxRenderTarget> result;
    CVlmPtr<CGfxPixelBuffer> pixelBuffer = CreatePixelBuffer(properties, nullptr, 0);
    // A failed pixel buffer gives an empty result without asking the back end for a render target.
    if (pixelBuffer)
        m_backEnd->CreateRenderTarget(result, pixelBuffer.Get(), view);
    return result;
}

CVlmPtr<CGfxRenderTarget> CGfxMasterContext::CreateDepthTarget(uint32_t width, uint32_t height,
                                                               uint32_t sampleCount)
{
    SGfxPixelBufferProperties properties(width, height, GFX_FORMAT_D24_UNORM_S8_UINT, kGfxUsageDepthStencil);
    properties.sampleCount = sampleCount;
    properties.access = 1;
    return CreateRenderTargetWithBuffer(properties, SGfxRenderTargetView());
}

CVlmPtr<CGfxTexture> CGfxMasterContext::CreateTexture(const SGfxPixelBufferProperties& properties,
                                                      const SGfxPixelBufferData* data, uint32_t count,
                                                      const SGfxTextureView& view, const CString& name)
{
    CVlmPtr<CGfxPixelBuffer> pixelBuffer = CreatePixelBuffer(properties, data, count);
    if (!pixelBuffer)
        return CVlmPtr<CGfxTexture>();
    // A view may reinterpret the pixel buffer, so its format decides when it has one; an unknown
    // view format falls back to the buffer's own. The srgb flag in the key therefore describes how
    // the texture is sampled, not how the pixels were declared.
    const EGfxFormat format = view.format != GFX_FORMAT_UNKNOWN ? view.format : properties.format;
    SGfxGetTextureProperties key(name.empty() ? MakeUnnamedTextureName(properties) : name);
    key.srgb = IsFormatSrgb(format);
    CVlmPtr<CGfxTexture> texture;
    // The pixel buffer is made before this lookup. When the key is already cached, the existing
    // texture is returned and the new pixel buffer is dropped with its data, so different contents
    // need different names.
    return GetCached(GetTextureCache(), key, texture,
                     [&](CVlmPtr<CGfxTexture>& out)
                     { m_backEnd->CreateTexture(out, pixelBuffer.Get(), view); });
}

CVlmPtr<CGfxVertexBuffer> CGfxMasterContext::CreateVertexBuffer(const SGfxVertexBufferProperties& properties,
                                                                const void* data, uint32_t dataSize)
{
    CVlmPtr<CGfxVertexBuffer> result;
    m_backEnd->CreateVertexBuffer(result, properties, data, dataSize);
    return result;
}

CVlmPtr<CGfxIndexBuffer> CGfxMasterContext::CreateIndexBuffer(const SGfxIndexBufferProperties& properties,
                                                              const void* data, uint32_t dataSize)
{
    CVlmPtr<CGfxIndexBuffer> result;
    m_backEnd->CreateIndexBuffer(result, properties, data, dataSize);
    return result;
}

CVlmPtr<CGfxConstantBuffer>
CGfxMasterContext::CreateConstantBuffer(const SGfxConstantBufferProperties& properties, const void* data,
                                        uint32_t dataSize)
{
    CVlmPtr<CGfxConstantBuffer> result;
    m_backEnd->CreateConstantBuffer(result, properties, data, dataSize);
    return result;
}

CVlmPtr<CGfxConstantBuffer> CGfxMasterContext::CreateConstantBufferOfSize(uint32_t byteSize)
{
    SGfxConstantBufferProperties properties;
    properties.byteSize = byteSize;
    properties.access = 0;
    properties.processorAccess = 1;
    return CreateConstantBuffer(properties, nullptr, 0);
}

CVlmPtr<CGfxBlendState> CGfxMasterContext::GetBlendState(const SGfxBlendStateProperties& properties)
{
    CVlmPtr<CGfxBlendState> state;
    return GetCached(GetBlendStateCache(), properties, state,
                     [&](CVlmPtr<CGfxBlendState>& out) { m_backEnd->CreateBlendState(out, properties); });
}

CVlmPtr<CGfxDepthStencilState>
CGfxMasterContext::GetDepthStencilState(const SGfxDepthStencilStateProperties& properties)
{
    CVlmPtr<CGfxDepthStencilState> state;
    return GetCached(GetDepthStencilStateCache(), properties, state,
                     [&](CVlmPtr<CGfxDepthStencilState>& out)
                     { m_backEnd->CreateDepthStencilState(out, properties); });
}

CVlmPtr<CGfxRasterizerState>
CGfxMasterContext::GetRasterizerState(const SGfxRasterizerStateProperties& properties)
{
    CVlmPtr<CGfxRasterizerState> state;
    return GetCached(GetRasterizerStateCache(), properties, state,
                     [&](CVlmPtr<CGfxRasterizerState>& out)
                     { m_backEnd->CreateRasterizerState(out, properties); });
}

// Follows the pattern of GetCached but adds a check at the store, because a sampler also depends
// on the anisotropy level, which is not part of its properties.
CVlmPtr<CGfxSampler> CGfxMasterContext::GetSampler(const SGfxSamplerProperties& properties)
{
    CGfxSamplerCache& cache = GetSamplerCache();
    CGfxSamplerCache::CTicket ticket;
    CVlmPtr<CGfxSampler> sampler = cache.Find(properties, ticket);
    // A change of the level between this creation and its store may have recreated the cached
    // samplers before this one was among them; made again, it reads the new level.
    while (!sampler)
    {
        // Read before the creation, so any change that begins to count during it is noticed. With
        // 3 read here and SetMaxAnisotropy raising the count to 4 meanwhile, the check at the
        // store sees 4 != 3, the sampler stays empty and the loop makes a new one.
        const uint32_t changes = m_anisotropyChanges.load();
        m_backEnd->CreateSampler(sampler, properties);
        // A back end failure ends the loop with an empty result; only a changed level leads to
        // another attempt.
        if (!sampler)
            break;
        sampler = cache.InsertUnless(properties, sampler.Get(), ticket,
                                     [&] { return m_anisotropyChanges.load() != changes; });
    }
    return sampler;
}

CVlmPtr<CGfxShaderState> CGfxMasterContext::GetShaderState(const SGfxCreateShaderStateProperties& properties)
{
    CVlmPtr<CGfxShaderState> state;
    return GetCached(GetShaderStateCache(), properties, state,
                     [&](CVlmPtr<CGfxShaderState>& out) { m_backEnd->CreateShaderState(out, properties); });
}

// Null strings become empty ones, and a null input layout leaves the layout empty whatever the
// count says. The file, effect name, defines and layout together form the key, so a different set
// of defines asks for its own effect.
CVlmPtr<CGfxEffect> CGfxMasterContext::GetEffect(const char* shaderFile, const char* effect,
                                                 const SGfxInputLayoutElement* inputLayout,
                                                 uint32_t inputLayoutCount, const CVlmArray<CString>& defines)
{
    SGfxEffectProperties properties;
    properties.shaderFile = shaderFile ? shaderFile : "";
    properties.effect = effect ? effect : "";
    properties.defines = defines;
    if (inputLayout)
        properties.inputLayout.Assign(inputLayout, static_cast<int>(inputLayoutCount));
    CVlmPtr<CGfxEffect> found;
    return GetCached(GetEffectCache(), properties, found,
                     [&](CVlmPtr<CGfxEffect>& out) { out = CGfxEffect::Create(properties); });
}

CVlmPtr<CGfxTexture> CGfxMasterContext::GetTexture(const SGfxGetTextureProperties& properties)
{
    CVlmPtr<CGfxTexture> texture;
    return GetCached(GetTextureCache(), properties, texture,
                     [&](CVlmPtr<CGfxTexture>& out) { out = CreateTextureFromFile(properties); });
}

// A null path is treated as an empty one and still goes through the cache lookup. The srgb flag
// belongs to the key, so callers should ask for a file with the same flag to share its texture.
CVlmPtr<CGfxTexture> CGfxMasterContext::GetTexture(const char* path, bool srgb)
{
    SGfxGetTextureProperties properties(CString(path ? path : ""));
    properties.srgb = srgb;
    return GetTexture(properties);
}

void CGfxMasterContext::SetMaxAnisotropy(uint32_t level)
{
    // One change of the level at a time, so two callers' recreations do not interleave.
    static std::mutex s_anisotropyMutex;
    const std::lock_guard<std::mutex> serial(s_anisotropyMutex);
    // Samplers made from here on read the new level themselves; one made before and stored after
    // the collection below sees the count change and is made again.
    m_maxAnisotropy.store(level);
    // Must follow the store of the level. Counted first, GetSampler could read the new count,
    // create with the old level, pass its check and be stored after the collection, keeping the
    // old level unnoticed.
    m_anisotropyChanges.fetch_add(1);
    CGfxSamplerCache& cache = GetSamplerCache();
    // Holds references, so every collected sampler stays alive through the loop even if its other
    // holders let go.
    CVlmHybridArray<CVlmPtr<CGfxSampler>, kCollectedSamplerRoom> samplers;
    cache.CollectAll(samplers);
    // Made without the cache lock: a back end that makes its objects on the render thread waits for
    // it, and the render thread may itself be waiting for that lock in the middle of a frame.
    for (CVlmPtr<CGfxSampler>& sampler : samplers)
    {
        CVlmPtr<CGfxSampler> recreated;
        m_backEnd->CreateSampler(recreated, sampler->GetProperties());
        // A sampler that cannot be made for the new level keeps sampling with the old one.
        if (!recreated)
        {
            VLM_LOG_ERROR("Could not recreate a sampler for anisotropy %u; it keeps the previous one.",
                          level);
            continue;
        }
        // Exchanges the contents of the two objects, so pointers held by the cache and by callers
        // remain valid and use the new level. The previous contents leave with recreated at the
        // end of the pass.
        sampler->Swap(*recreated);
    }
}
