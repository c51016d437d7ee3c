// CVlmFontAtlas: the cache of rasterised GUI glyphs, keyed by font face and pixel size, code point and
// glyph mode, packed into 2048 x 2048 single-channel atlas pages; and the one process-wide atlas
// lock with the thread's lock-held mark that the formatter's passes hold.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_string.h"
#include "vlm_font/rectangle_packer.h"
#include "vlm_gui/text/vlm_text_formatter.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CGfxTexture;
struct FontContextFONT;
struct SFontSize;

constexpr int32_t kFontAtlasPageSize = 2048;
constexpr int kFontAtlasBucketCount = 128;
// The font layer's bitmaps carry 6 empty pixels on every side; the picture keeps 3 of them.
constexpr int32_t kFontAtlasGlyphMargin = 3;

class CVlmFontAtlas
{
public:
    struct SPage
    {
        SPage(CGfxTexture* texture, int32_t width, int32_t height);

        // Packs the w x h bitmap (row pitch w) and uploads it: at once on the render thread,
        // otherwise posted there from a heap copy. False when the page has no room for it.
        bool Insert(int32_t w, int32_t h, const uint8_t* pixels, int32_t rectangle[4]);

        CVlmPtr<CGfxTexture> texture;
        int32_t width;
        int32_t height;
        RectanglePacker packer;
    };

    struct SGlyph
    {
        // Face id << 16 | pixel size: handles of the same face and size share glyphs.
        uint32_t fontKey = 0;
        uint32_t codePoint = 0;
        // -1: no picture.
        int32_t page = -1;
        // 0 coverage, 1 distance field.
        uint8_t glyphMode = 0;
        SVlmTextRect texCoords;
        // Relative to the pen on the baseline.
        SVlmTextRect quad;
        // The bitmap without border, in pixels.
        int16_t width = 0;
        int16_t height = 0;
        int16_t advance = 0;
        int16_t bearingX = 0;
        // Up from the baseline.
        int16_t bearingY = 0;
    };

    // Registers Clear as the font context's language listener.
    explicit CVlmFontAtlas(FontContextFONT* fontContext);
    // Clears and removes the listener.
    ~CVlmFontAtlas();
    CVlmFontAtlas(const CVlmFontAtlas&) = delete;
    CVlmFontAtlas& operator=(const CVlmFontAtlas&) = delete;

    // Forgets every glyph and page and moves the generation on (never to 0). Waits for the render
    // thread first, unless the calling thread holds the atlas lock (it has waited before locking).
    void Clear();

    // Fills the record (box, texture coordinates, quad, page texture; nothing of its old contents
    // stays) and the advance. True when the glyph has a picture; a blank gives its advance and
    // false; a glyph that cannot be held, or a null font, gives advance 0 and false.
    bool GetGlyph(SFontSize* font, uint32_t codePoint, uint8_t glyphMode,
                  CVlmTextFormatter::SMeasuredGlyph& record, int32_t& advance);

    // Makes the first page unless there is one, so that the frame drawing the first glyph need not:
    // a program posts it to the render thread while its GUI files load.
    void ReserveFirstPage();

    // Shared by every atlas; recursive.
    static std::recursive_mutex& GetMutex();
    static bool IsLockHeld();

    uint32_t GetGeneration() const { return m_generation.load(std::memory_order_relaxed); }
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CGfxTexture* GetPageTexture(int page) const { return m_pages[page]->texture.Get(); }
    int GetGlyphCount() const;
    // Glyphs rendered into a page since the atlas was made, Clear included.
    uint32_t GetRasterizeCount() const { return m_rasterizeCount; }

private:
    const SGlyph* FindOrAddGlyph(SFontSize* font, uint32_t codePoint, uint8_t glyphMode);
    const SGlyph* FindGlyph(uint32_t fontKey, uint32_t codePoint, uint8_t glyphMode) const;
    // Null when the glyph is not stored (larger than a page, or no page could be made).
    const SGlyph* RasterizeGlyph(SFontSize* font, uint32_t codePoint, uint8_t glyphMode);
    const SGlyph* StoreGlyph(const SGlyph& glyph);
    SPage* CreatePage();

    FontContextFONT* m_fontContext;
    std::vector<std::unique_ptr<SPage>> m_pages;
    int32_t m_pageWidth = kFontAtlasPageSize;
    int32_t m_pageHeight = kFontAtlasPageSize;
    std::atomic<uint32_t> m_generation{1};
    // Bucket: code point & 127, each sorted by (font key, code point, glyph mode).
    CVlmArray<SGlyph> m_buckets[kFontAtlasBucketCount];
    // The font context's listener ids are 32-bit: each atlas takes one of its own.
    uint32_t m_listenerId;
    // Bitmaps are rendered here under the lock; a glyph can be megabytes, too much for a stack.
    std::vector<uint8_t> m_bitmap;
    uint32_t m_rasterizeCount = 0;
};

// The generation after a Clear: one more, skipping 0.
uint32_t NextFontAtlasGeneration(uint32_t generation);

// Holds the atlas lock and the thread's lock-held mark for its scope, unless the thread already
// holds them; every way out restores the mark as it found it.
class CVlmFontAtlasLock
{
public:
    CVlmFontAtlasLock();
    ~CVlmFontAtlasLock();
    CVlmFontAtlasLock(const CVlmFontAtlasLock&) = delete;
    CVlmFontAtlasLock& operator=(const CVlmFontAtlasLock&) = delete;

private:
    bool m_locked;
};

// Changes the font context's language with the render thread idle and the atlas lock held, so that
// no pass renders from a face while it is replaced; the atlases then clear through their listeners.
// Language changes go through here whenever text may be laid out on the render thread.
void ChangeFontLanguage(FontContextFONT* fontContext, const CString& language);
