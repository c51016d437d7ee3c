/*
 * Caches rasterized glyphs in shared texture pages and hands out the quad, texture coordinates and
 * texture needed to draw them. A request goes from GetGlyph to a lookup in sorted buckets and, on
 * a miss, to RasterizeGlyph, which renders into a scratch bitmap, packs it into a page and stores
 * the record. One process-wide mutex guards every atlas, with a flag per thread that lets nested
 * locks pass. Pixels are uploaded at once on a thread with a render context and posted to the
 * render thread otherwise. Waiting for the render thread has to happen before the lock is taken.
 */
#include "vlm_gui/text/vlm_font_atlas.h"

#include "vlm_core/vlm_log.h"
#include "vlm_font/vlm_font.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gfx2/gfx_render_thread.h"

#include <algorithm>
#include <boost/bind/bind.hpp>
#include <tuple>

namespace
{
// The font layer reports 2 x 6 border pixels around a bitmap; 12 or less holds nothing to see.
constexpr int32_t kEmptyBitmapExtent = 2 * kGlyphBorder;

// True while this thread holds the atlas mutex. Being per thread, it can be read without
// synchronisation.
thread_local bool t_lockHeld = false;
std::atomic<uint32_t> s_nextListenerId{1};

// Orders glyphs by font, then code point, then mode. Searching and inserting both use this key;
// with different orders the binary search would miss stored glyphs.
auto GlyphKey(uint32_t fontKey, uint32_t codePoint, uint8_t glyphMode)
{
    return std::make_tuple(fontKey, codePoint, glyphMode);
}

auto GlyphKey(const CVlmFontAtlas::SGlyph& glyph)
{
    return GlyphKey(glyph.fontKey, glyph.codePoint, glyph.glyphMode);
}

// Gives the first glyph not below the key, which may be the end or another glyph. FindGlyph
// therefore compares the key again, while StoreGlyph takes the result as the place to insert.
const CVlmFontAtlas::SGlyph* LowerBound(const CVlmArray<CVlmFontAtlas::SGlyph>& bucket, uint32_t fontKey,
                                        uint32_t codePoint, uint8_t glyphMode)
{
    const auto key = GlyphKey(fontKey, codePoint, glyphMode);
    return std::lower_bound(bucket.begin(), bucket.end(), key,
                            [](const CVlmFontAtlas::SGlyph& glyph, const auto& wanted)
                            { return GlyphKey(glyph) < wanted; });
}

// Posts an empty task and blocks until it is done, relying on the render thread to run its tasks
// in order. Without a graphics context there is nothing to wait for.
void WaitForRenderThread()
{
    if (!CGfxMasterContext::Get())
        return;
    CVlmPtr<CGfxTask> task = PostRenderThreadTask([] {});
    task->Wait();
}

void UploadToPage(CGfxRenderContext* context, CGfxTexture* texture, const int32_t rectangle[4],
                  const uint8_t* pixels)
{
    SGfxPixelBufferData data;
    data.width = static_cast<uint32_t>(rectangle[2]);
    data.height = static_cast<uint32_t>(rectangle[3]);
    data.depth = 1;
    // One byte per pixel, matching the single-channel format of the pages.
    data.byteSize = data.width * data.height;
    data.data = pixels;
    SGfxOffset offset;
    offset.x = static_cast<uint32_t>(rectangle[0]);
    offset.y = static_cast<uint32_t>(rectangle[1]);
    context->UpdateTexture(texture, data, offset);
}

// A posted upload keeps its page texture and its copy of the pixels until it has run (or is dropped
// unrun by a stopping render thread).
struct SPostedUpload
{
    CVlmPtr<CGfxTexture> texture;
    int32_t rectangle[4];
    std::shared_ptr<std::vector<uint8_t>> pixels;

    void operator()() const
    {
        // On a thread without a render context the upload does nothing.
        if (CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext())
            UploadToPage(context, texture.Get(), rectangle, pixels->data());
    }
};
} // namespace

CVlmFontAtlas::SPage::SPage(CGfxTexture* texture, int32_t width, int32_t height)
    : texture(texture), width(width), height(height), packer(width, height)
{
}

// Reserves a place in the page and sends the pixels there. False means the page has no room, and
// the rectangle is then left untouched.
bool CVlmFontAtlas::SPage::Insert(int32_t w, int32_t h, const uint8_t* pixels, int32_t rectangle[4])
{
    if (w > width || h > height)
        return false;
    const RectanglePacker::SNode* node = packer.Insert(packer.GetRoot(), w, h);
    if (!node)
        return false;
    rectangle[0] = node->x;
    rectangle[1] = node->y;
    rectangle[2] = w;
    rectangle[3] = h;
    if (CGfxRenderContext::HasThreadRenderContext())
    {
        UploadToPage(CGfxRenderContext::GetThreadRenderContext(), texture.Get(), rectangle, pixels);
        return true;
    }
    SPostedUpload upload;
    upload.texture = texture;
    std::copy(rectangle, rectangle + 4, upload.rectangle);
    // The caller reuses its bitmap for the next glyph, so a posted upload needs its own copy. The
    // shared pointer lets copies of the task share these pixels.
    upload.pixels = std::make_shared<std::vector<uint8_t>>(pixels, pixels + static_cast<size_t>(w) * h);
    PostRenderThreadTask(upload);
    return true;
}

// The id is unique to each atlas, so the destructor removes just its own listener. That removal is
// needed because the callback is bound to the bare pointer.
CVlmFontAtlas::CVlmFontAtlas(FontContextFONT* fontContext)
    : m_fontContext(fontContext), m_listenerId(s_nextListenerId.fetch_add(1))
{
    if (m_fontContext)
        AddFontLanguageListener(m_fontContext, m_listenerId, boost::bind(&CVlmFontAtlas::Clear, this));
}

CVlmFontAtlas::~CVlmFontAtlas()
{
    Clear();
    if (m_fontContext)
        RemoveFontLanguageListener(m_fontContext, m_listenerId);
}

std::recursive_mutex& CVlmFontAtlas::GetMutex()
{
    // Never destroyed: an atlas of a static owner may still lock it at exit.
    static std::recursive_mutex* mutex = new std::recursive_mutex;
    return *mutex;
}

bool CVlmFontAtlas::IsLockHeld()
{
    return t_lockHeld;
}

// Only the outermost lock of a thread takes the mutex. A nested one sees the flag, sets m_locked
// to false and leaves both flag and mutex alone when it ends.
CVlmFontAtlasLock::CVlmFontAtlasLock() : m_locked(!t_lockHeld)
{
    if (!m_locked)
        return;
    CVlmFontAtlas::GetMutex().lock();
    t_lockHeld = true;
}

CVlmFontAtlasLock::~CVlmFontAtlasLock()
{
    if (!m_locked)
        return;
    t_lockHeld = false;
    CVlmFontAtlas::GetMutex().unlock();
}

void CVlmFontAtlas::Clear()
{
    // A draw job on the render thread takes the lock for its passes: waiting for it while holding
    // the lock would never end, so the wait comes first.
    if (!t_lockHeld)
        WaitForRenderThread();
    CVlmFontAtlasLock lock;
    // Glyph pointers and page indices obtained earlier are invalid from here on. Uploads still
    // queued hold their own reference to the page texture.
    m_pages.clear();
    for (CVlmArray<SGlyph>& bucket : m_buckets)
        bucket.Clear();
    m_generation.store(NextFontAtlasGeneration(m_generation.load(std::memory_order_relaxed)),
                       std::memory_order_relaxed);
}

// Steps to the next generation and leaves out 0: 5 gives 6, while 0xFFFFFFFF would wrap to 0 and
// gives 1 instead.
uint32_t NextFontAtlasGeneration(uint32_t generation)
{
    return generation + 1 == 0 ? 1 : generation + 1;
}

int CVlmFontAtlas::GetGlyphCount() const
{
    CVlmFontAtlasLock lock;
    int count = 0;
    for (const CVlmArray<SGlyph>& bucket : m_buckets)
        count += bucket.GetSize();
    return count;
}

// False means there is nothing to draw, not that the advance is missing: a glyph without a bitmap,
// such as a space, still reports its advance. The record is reset first, so it never keeps values
// from an earlier glyph.
bool CVlmFontAtlas::GetGlyph(SFontSize* font, uint32_t codePoint, uint8_t glyphMode,
                             CVlmTextFormatter::SMeasuredGlyph& record, int32_t& advance)
{
    CVlmFontAtlasLock lock;
    record = CVlmTextFormatter::SMeasuredGlyph();
    advance = 0;
    const SGlyph* glyph = font ? FindOrAddGlyph(font, codePoint, glyphMode) : nullptr;
    if (!glyph)
        return false;
    advance = glyph->advance;
    if (glyph->page < 0)
        return false;
    // The bearing is measured upwards while the box runs downwards, hence the sign: a bearingY of
    // 10 puts the top at -10.
    record.box = {static_cast<float>(glyph->bearingX), static_cast<float>(-glyph->bearingY),
                  static_cast<float>(glyph->width), static_cast<float>(glyph->height)};
    record.texCoords = glyph->texCoords;
    record.quad = glyph->quad;
    record.texture = m_pages[glyph->page]->texture;
    return true;
}

// The result points into a bucket, so it holds only until that bucket is changed or cleared. A
// caller should keep the lock while using it.
const CVlmFontAtlas::SGlyph* CVlmFontAtlas::FindGlyph(uint32_t fontKey, uint32_t codePoint,
                                                      uint8_t glyphMode) const
{
    CVlmFontAtlasLock lock;
    // The mask picks the bucket from the low bits of the code point and needs a power of two as
    // the bucket count. StoreGlyph must choose the bucket the same way.
    const CVlmArray<SGlyph>& bucket = m_buckets[codePoint & (kFontAtlasBucketCount - 1)];
    const SGlyph* found = LowerBound(bucket, fontKey, codePoint, glyphMode);
    if (found == bucket.end() || GlyphKey(*found) != GlyphKey(fontKey, codePoint, glyphMode))
        return nullptr;
    return found;
}

const CVlmFontAtlas::SGlyph* CVlmFontAtlas::FindOrAddGlyph(SFontSize* font, uint32_t codePoint,
                                                           uint8_t glyphMode)
{
    // Held across both steps, so two threads missing the same glyph cannot both store it.
    CVlmFontAtlasLock lock;
    if (const SGlyph* glyph = FindGlyph(font->key, codePoint, glyphMode))
        return glyph;
    return RasterizeGlyph(font, codePoint, glyphMode);
}

// Inserting at the lower bound keeps the bucket sorted. The caller holds the lock and has already
// found the key absent.
const CVlmFontAtlas::SGlyph* CVlmFontAtlas::StoreGlyph(const SGlyph& glyph)
{
    CVlmArray<SGlyph>& bucket = m_buckets[glyph.codePoint & (kFontAtlasBucketCount - 1)];
    const SGlyph* place = LowerBound(bucket, glyph.fontKey, glyph.codePoint, glyph.glyphMode);
    return bucket.Insert(static_cast<int>(place - bucket.begin()), glyph);
}

void CVlmFontAtlas::ReserveFirstPage()
{
    CVlmFontAtlasLock lock;
    if (m_pages.empty())
        CreatePage();
}

// Returns null, with the page list unchanged, when there is no graphics context or the texture
// cannot be made.
CVlmFontAtlas::SPage* CVlmFontAtlas::CreatePage()
{
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    CVlmPtr<CGfxTexture> texture;
    if (gfx)
    {
        SGfxPixelBufferProperties properties(static_cast<uint32_t>(m_pageWidth),
                                             static_cast<uint32_t>(m_pageHeight), GFX_FORMAT_R8_UNORM,
                                             kGfxUsageShaderResource);
        // Written by the device through updates; fixed contents without data cannot be made.
        properties.access = 1;
        texture = gfx->CreateTexture(properties, nullptr, 0, SGfxTextureView(), CString());
    }
    if (!texture)
    {
        VLM_LOG_ERROR("Could not create a %dx%d glyph atlas page", m_pageWidth, m_pageHeight);
        return nullptr;
    }
    m_pages.push_back(std::make_unique<SPage>(texture.Get(), m_pageWidth, m_pageHeight));
    return m_pages.back().get();
}

// Renders in two passes: the first call has no buffer and only reports the bitmap size and
// metrics, the second draws. Glyphs without a visible bitmap are stored as well, so the next
// request for them is a plain lookup.
const CVlmFontAtlas::SGlyph* CVlmFontAtlas::RasterizeGlyph(SFontSize* font, uint32_t codePoint,
                                                           uint8_t glyphMode)
{
    CVlmFontAtlasLock lock;
    SGlyph glyph;
    glyph.fontKey = font->key;
    glyph.codePoint = codePoint;
    glyph.glyphMode = glyphMode;
    using RenderFunction =
        void (*)(SFontSize*, uint32_t, unsigned char*, int32_t, int32_t, int32_t*, int32_t*, SGlyphMetrics*);
    RenderFunction render = glyphMode == 0   ? RenderGlyph
                            : glyphMode == 1 ? RenderGlyphDistanceField
                                             : nullptr;
    if (!render)
        return StoreGlyph(glyph);

    int32_t w = -1;
    int32_t h = -1;
    SGlyphMetrics metrics = {};
    render(font, codePoint, nullptr, 0, 0, &w, &h, &metrics);
    glyph.width = metrics.width;
    glyph.height = metrics.height;
    glyph.advance = metrics.advance;
    glyph.bearingX = metrics.bearingX;
    glyph.bearingY = metrics.bearingY;
    // The metrics are already filled in, so a blank glyph keeps its advance but takes no room in a
    // page. A 12x20 bitmap, for example, is nothing but border in its width.
    if (w <= kEmptyBitmapExtent || h <= kEmptyBitmapExtent)
        return StoreGlyph(glyph);
    // No page can ever take it: not stored, so each request costs a sizing call and gets nothing.
    if (w > m_pageWidth || h > m_pageHeight)
        return nullptr;

    const int32_t margin = kFontAtlasGlyphMargin;
    glyph.quad = {
        static_cast<float>(metrics.bearingX - margin), static_cast<float>(-metrics.bearingY - margin),
        static_cast<float>(metrics.width + 2 * margin), static_cast<float>(metrics.height + 2 * margin)};
    // The scratch bitmap is shared by all calls on this atlas, which the lock makes possible. It
    // is zeroed each time, so nothing of the previous glyph remains.
    m_bitmap.assign(static_cast<size_t>(w) * h, 0);
    int32_t renderedWidth = -1;
    int32_t renderedHeight = -1;
    render(font, codePoint, m_bitmap.data(), w, h, &renderedWidth, &renderedHeight, nullptr);
    ++m_rasterizeCount;

    int32_t rectangle[4] = {};
    int page = -1;
    // Takes the first page with room, so gaps in older pages are filled before a new page is made.
    for (size_t i = 0; i < m_pages.size() && page < 0; ++i)
        if (m_pages[i]->Insert(w, h, m_bitmap.data(), rectangle))
            page = static_cast<int>(i);
    if (page < 0)
    {
        // The size was checked against the page above, so a fresh page is large enough. If
        // creating it fails nothing is stored, and the next request tries again.
        SPage* created = CreatePage();
        if (!created || !created->Insert(w, h, m_bitmap.data(), rectangle))
            return nullptr;
        page = static_cast<int>(m_pages.size()) - 1;
    }

    const SPage& target = *m_pages[page];
    const float pageWidth = static_cast<float>(target.width);
    const float pageHeight = static_cast<float>(target.height);
    glyph.page = page;
    // Offsets and sizes are fractions of the page, trimmed by the margin on each side. With a
    // margin of 3, a rectangle at x 100 and 40 wide on a page 1024 wide would give 103/1024 and
    // 34/1024.
    glyph.texCoords = {static_cast<float>(rectangle[0] + margin) / pageWidth,
                       static_cast<float>(rectangle[1] + margin) / pageHeight,
                       static_cast<float>(rectangle[2] - 2 * margin) / pageWidth,
                       static_cast<float>(rectangle[3] - 2 * margin) / pageHeight};
    return StoreGlyph(glyph);
}

void ChangeFontLanguage(FontContextFONT* fontContext, const CString& language)
{
    if (!fontContext)
        return;
    // Waits before locking, as Clear does. A Clear called by a language listener inside the change
    // finds the lock held and skips its own wait, so it has to be done here. The calling thread
    // must not hold the lock already.
    WaitForRenderThread();
    CVlmFontAtlasLock lock;
    SetFontContextLanguage(fontContext, language);
}
