/*
 * Fonts, styles and sets of font files are kept in a context, and FreeType measures and renders
 * their glyphs. Callers get a size handle from AcquireFontSize and pass it to the metrics, kerning
 * and render functions. A set opens its faces when first needed, or at registration if so marked,
 * and all styles and sizes using the set share them, so a face's pixel size must be set again
 * before use. The render functions report the size they need when called without a destination,
 * and draw when given one.
 */
#include "vlm_font/vlm_font.h"

#include "vlm_core/virtualfilesystem.h"
#include "vlm_core/vlm_log.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Distance fields are rendered this many times larger and reduced cell by cell.
constexpr int kDistanceFieldScale = 5;
// How far (a quarter of the size) the field reaches on either side of the outline.
constexpr float kDistanceFieldSpread = 0.25f;
constexpr FT_Int32 kUnhintedLoadFlags = FT_LOAD_NO_HINTING | FT_LOAD_NO_AUTOHINT;

void CloseFaces(SFontFiles* files)
{
    for (SFontFace* face : files->faces)
    {
        // The face must be closed before its record is deleted, because FreeType reads from the
        // bytes stored there for as long as the face is open.
        FT_Done_Face(face->face);
        delete face;
    }
    files->faces.Clear();
    files->hasKerning = false;
}

void DropFontFilesReference(SFontFiles* files)
{
    // Undoes one increment of FindFontFiles. At a count of one only the faces are closed; the set
    // stays registered and can load them again.
    if (--files->referenceCount == 1)
        CloseFaces(files);
}

SFontFace* LoadFace(FontContextFONT* context, const CString& path)
{
    CVfsFile file(path, 0);
    SFontFace* face = new SFontFace;
    // Read straight into the face's own bytes: a font file is large, and a second copy would only
    // raise the peak.
    if (!file.IsOpen() || !file.ReadAll(face->bytes))
    {
        VLM_LOG_ERROR("Could not read font file '%s'", path.c_str());
        delete face;
        return nullptr;
    }
    face->path = path;
    // FreeType doesn't copy this memory, so the bytes must neither move nor change while the face
    // is open. A nonzero result means failure, and then there is no face to close.
    if (FT_New_Memory_Face(context->library, reinterpret_cast<const FT_Byte*>(face->bytes.GetData()),
                           face->bytes.GetSize(), 0, &face->face))
    {
        VLM_LOG_ERROR("Could not read font file '%s'", path.c_str());
        delete face;
        return nullptr;
    }
    face->hasKerning = FT_HAS_KERNING(face->face);
    return face;
}

void SetFacePixelSize(SFontFace* face, int32_t size)
{
    if (face->pixelSize == size)
        return;
    // A width of 0 means the same as the height. If FreeType refuses the size, pixelSize keeps its
    // old value, and LoadGlyph detects the failure by that.
    if (FT_Set_Pixel_Sizes(face->face, 0, static_cast<FT_UInt>(size)) == 0)
        face->pixelSize = size;
}

// The face that holds the character and its glyph index; the first face's missing-glyph shape when
// none does, and null without faces.
SFontFace* FindGlyphFace(SFontFiles* files, uint32_t character, FT_UInt* glyph)
{
    // Faces stand in the order of the language's file list, so the earlier file wins when several
    // hold the character. Index 0 is FreeType's missing glyph.
    for (SFontFace* face : files->faces)
    {
        *glyph = FT_Get_Char_Index(face->face, character);
        if (*glyph != 0)
            return face;
    }
    *glyph = 0;
    return files->faces.IsEmpty() ? nullptr : files->faces[0];
}

// Sets the face to the size and loads the glyph with the set's hinting; the slot, or null.
FT_GlyphSlot LoadGlyph(SFontSize* handle, uint32_t character, int32_t pixelSize)
{
    SFontFiles* files = handle->style->files;
    FT_UInt glyph = 0;
    SFontFace* face = FindGlyphFace(files, character, &glyph);
    // A size FreeType refused would render at whatever size the face had before.
    if (!face || pixelSize <= 0)
        return nullptr;
    SetFacePixelSize(face, pixelSize);
    if (face->pixelSize != pixelSize)
        return nullptr;
    // The interpreter version belongs to the whole library, not to a face. It is set before each
    // load because the previous glyph may have come from a set with the other setting.
    FT_UInt version = files->useNewInterpreter ? TT_INTERPRETER_VERSION_38 : TT_INTERPRETER_VERSION_35;
    FT_Property_Set(handle->style->font->context->library, "truetype", "interpreter-version", &version);
    const FT_Int32 flags = files->enableSubpixelHinting ? FT_LOAD_DEFAULT : kUnhintedLoadFlags;
    if (FT_Load_Glyph(face->face, glyph, flags))
        return nullptr;
    // The slot belongs to the face and is overwritten by the next load on it, so callers must
    // finish with it before loading another glyph.
    return face->face->glyph;
}

const unsigned char* BitmapRow(const FT_Bitmap& bitmap, int row)
{
    const int pitch = bitmap.pitch;
    // A negative pitch is taken as rows stored bottom up: with 3 rows and a pitch of -4, row 0
    // starts at byte 8 and row 2 at byte 0.
    return pitch >= 0 ? bitmap.buffer + static_cast<ptrdiff_t>(row) * pitch
                      : bitmap.buffer + static_cast<ptrdiff_t>(bitmap.rows - 1 - row) * -pitch;
}

bool MonoPixel(const FT_Bitmap& bitmap, int column, int row)
{
    if (column < 0 || row < 0 || column >= static_cast<int>(bitmap.width) ||
        row >= static_cast<int>(bitmap.rows))
        return false;
    // Eight pixels share a byte, the leftmost in the highest bit. Column 10 is byte 1, mask 0x20.
    return (BitmapRow(bitmap, row)[column >> 3] & (0x80 >> (column & 7))) != 0;
}

// Coverage bits of a distance-field cell.
constexpr unsigned char kCellClear = 1;
// A cell with both bits is crossed by the outline, and only its pixels can tell on which side its
// centre lies.
constexpr unsigned char kCellSet = 2;

// Least squared distance from (cx, cy) to a pixel of the wanted kind in the 5 x 5 block of cell
// (x, y); pixels outside the bitmap are clear.
float NearestInBlock(const FT_Bitmap& bitmap, int x, int y, float cx, float cy, bool wantSet, float best)
{
    // Goes from cells to bitmap pixels by taking off the border. Border cells get coordinates
    // outside the bitmap, which MonoPixel reports as clear.
    const int left = (x - kGlyphBorder) * kDistanceFieldScale;
    const int top = (y - kGlyphBorder) * kDistanceFieldScale;
    for (int r = top; r < top + kDistanceFieldScale; ++r)
        for (int c = left; c < left + kDistanceFieldScale; ++c)
        {
            if (MonoPixel(bitmap, c, r) != wantSet)
                continue;
            // Distances run to pixel centres, hence the half.
            const float dx = c + 0.5f - cx;
            const float dy = r + 0.5f - cy;
            best = std::min(best, dx * dx + dy * dy);
        }
    return best;
}

// Gives the signed distance, in enlarged pixels, from the centre of a cell to the nearest pixel of
// the opposite kind, positive inside the glyph. It looks at the cell itself if that is mixed, then
// at square rings of cells around it, until a whole ring is too far away to improve the result.
float CellDistance(const FT_Bitmap& bitmap, const std::vector<unsigned char>& coverage, int W, int H, int x,
                   int y, float spread)
{
    const float scale = static_cast<float>(kDistanceFieldScale);
    const float border = static_cast<float>(kGlyphBorder * kDistanceFieldScale);
    const float cx = scale * x - border + scale * 0.5f;
    const float cy = scale * y - border + scale * 0.5f;
    // From the centre of a 5 x 5 cell to its corner: 2.5 squared twice is 12.5, so about 3.54.
    const float halfDiagonal = std::sqrt(12.5f);
    const unsigned char cell = coverage[y * W + x];
    bool inside;
    // Nothing beyond the spread matters, so the search starts with that as its best. At size 16
    // the spread is 20, and the search ends after four rings because the fifth is at least 21.46
    // away.
    float best = spread * spread;
    if (cell == (kCellClear | kCellSet))
    {
        // Five is odd, so the centre of the cell is also the centre of a pixel. One of the two
        // distances is therefore 0, and the other is the one wanted.
        const float toSet = NearestInBlock(bitmap, x, y, cx, cy, true, std::numeric_limits<float>::max());
        const float toClear = NearestInBlock(bitmap, x, y, cx, cy, false, std::numeric_limits<float>::max());
        inside = toClear > toSet;
        best = inside ? toClear : toSet;
    }
    else
        inside = cell == kCellSet;
    const bool wantSet = !inside;
    const unsigned char wantedBit = wantSet ? kCellSet : kCellClear;
    for (int k = 1;; ++k)
    {
        bool reached = false;
        for (int ny = y - k; ny <= y + k; ++ny)
            for (int nx = x - k; nx <= x + k; ++nx)
            {
                // Leaves only the ring itself; the cells within it were handled in earlier rounds.
                if (std::max(std::abs(nx - x), std::abs(ny - y)) != k)
                    continue;
                const float D =
                    scale * std::sqrt(static_cast<float>((nx - x) * (nx - x) + (ny - y) * (ny - y)));
                // No pixel of that cell can be nearer than the distance between the centres less
                // half a diagonal, so the cell is skipped if even that is no improvement.
                if ((D - halfDiagonal) * (D - halfDiagonal) >= best)
                    continue;
                // Set even when the cell holds no wanted pixel, since a ring still in range means
                // that the next one has to be tried too.
                reached = true;
                const bool onMap = nx >= 0 && ny >= 0 && nx < W && ny < H;
                // Cells off the map count as clear: they are searched when a clear pixel is wanted
                // and passed over otherwise.
                if (onMap ? (coverage[ny * W + nx] & wantedBit) != 0 : !wantSet)
                    best = NearestInBlock(bitmap, nx, ny, cx, cy, wantSet, best);
            }
        if (!reached)
            break;
    }
    const float distance = std::sqrt(best);
    return inside ? distance : -distance;
}

void ClearResult(int32_t* width, int32_t* height)
{
    // A size of -1 tells the caller that nothing was rendered. It stands until SetResult replaces
    // it, so early returns need no handling of their own.
    if (width)
        *width = -1;
    if (height)
        *height = -1;
}

void SetResult(int32_t* width, int32_t* height, int32_t w, int32_t h)
{
    if (width)
        *width = w;
    if (height)
        *height = h;
}

int32_t RoundVerticalMetric(FT_Long units, FT_Fixed scale)
{
    // Font units times a 16.16 scale can exceed 32 bits. The product has 22 fractional bits: the
    // addition rounds it to 1/64 pixel, and the shift then goes down to the whole pixel below, so
    // 12.8 gives 12 and -3.2 gives -4.
    const int64_t product = static_cast<int64_t>(units) * scale;
    return static_cast<int32_t>((product + (product < 0 ? 32767 : 32768)) >> 22);
}
} // namespace

FontContextFONT* CreateFontContext(const CString& language)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library))
    {
        VLM_LOG_ERROR("Could not start the FreeType library");
        return nullptr;
    }
    FontContextFONT* context = new FontContextFONT;
    // The context owns the library from here on, and DestroyFontContext shuts it down.
    context->library = library;
    context->language = language;
    return context;
}

void DestroyFontContext(FontContextFONT* context)
{
    if (!context)
        return;
    for (auto& [name, font] : context->fonts)
    {
        // The size handles given out by AcquireFontSize are deleted here, so none may be used once
        // the context is gone.
        for (SFontStyle* style : font->styles)
        {
            for (SFontSize* size : style->sizes)
                delete size;
            delete style;
        }
        delete font;
    }
    for (auto& [name, files] : context->fontfiles)
    {
        CloseFaces(files);
        delete files;
    }
    // Comes after all faces are closed, because FreeType frees the faces it still has along with
    // the library, and closing them later would touch freed memory.
    FT_Done_FreeType(context->library);
    delete context;
}

bool LoadFacesForLanguage(SFontFiles* files, FontContextFONT* context, const CString& language)
{
    const SFontLanguageFiles* entry = nullptr;
    for (const SFontLanguageFiles& candidate : files->languages)
        if (candidate.language == language)
        {
            entry = &candidate;
            break;
        }
    if (!entry)
    {
        VLM_LOG_ERROR("Could not find fontfiles in '%s' for language '%s'", files->name.c_str(),
                      language.c_str());
        // A set without languages fails before CloseFaces, so the faces it has open stay. In other
        // cases the first language stands in for the missing one.
        if (files->languages.IsEmpty())
            return false;
        entry = &files->languages[0];
        VLM_LOG_ERROR("Will use fontfiles '%s' for language '%s'", files->name.c_str(),
                      entry->language.c_str());
    }
    CloseFaces(files);
    for (const CString& path : entry->files)
    {
        SFontFace* face = LoadFace(context, path);
        if (!face)
            return false;
        files->faces.Add(face);
        files->hasKerning = files->hasKerning || face->hasKerning;
    }
    return true;
}

void SetFontContextLanguage(FontContextFONT* context, const CString& language)
{
    if (!context || context->language == language)
        return;
    context->language = language;
    // This loads all sets, also those that had no face open before.
    for (auto& [name, files] : context->fontfiles)
        LoadFacesForLanguage(files, context, language);
    // A listener may add or remove listeners; run over the list as it stood.
    CVlmArray<SFontLanguageListener> listeners = context->listeners;
    // Runs after the loading, so that a callback that renders or measures already gets the faces
    // of the new language.
    for (const SFontLanguageListener& listener : listeners)
        if (listener.callback)
            listener.callback();
}

void RegisterFontFiles(FontContextFONT* context, const SFontFilesDesc& desc, bool replace)
{
    const int count = desc.languages.GetSize();
    // Duplicates are only logged. LoadFacesForLanguage stops at the first entry of a language, so
    // later ones have no effect.
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < count; ++j)
            if (i != j && desc.languages[i].language == desc.languages[j].language)
                VLM_LOG_ERROR("fontfiles '%s' contains duplicates for language '%s'", desc.name.c_str(),
                              desc.languages[i].language.c_str());

    auto existing = context->fontfiles.find(desc.name);
    if (existing != context->fontfiles.end())
    {
        if (!replace)
        {
            VLM_LOG_ERROR("fontfiles '%s' is already registered", desc.name.c_str());
            return;
        }
        // The set is changed in place and keeps its address and id, because styles point to it and
        // the keys of size handles contain the id.
        SFontFiles* files = existing->second;
        files->languages = desc.languages;
        files->enableSubpixelHinting = desc.enableSubpixelHinting;
        files->useNewInterpreter = desc.useNewInterpreter;
        // Faces are reopened only if some were open or the set is always loaded; other sets wait
        // for their first use.
        if (desc.alwaysLoad || !files->faces.IsEmpty())
            LoadFacesForLanguage(files, context, context->language);
        return;
    }
    SFontFiles* files = new SFontFiles;
    files->id = context->nextFontFilesId++;
    files->name = desc.name;
    files->languages = desc.languages;
    files->enableSubpixelHinting = desc.enableSubpixelHinting;
    files->useNewInterpreter = desc.useNewInterpreter;
    context->fontfiles[desc.name] = files;
    if (desc.alwaysLoad)
        LoadFacesForLanguage(files, context, context->language);
}

void RegisterFont(FontContextFONT* context, const SFontDesc& desc, bool replace)
{
    // Looking up an unknown name creates a null slot, and that is how a new font is recognised.
    SFont*& slot = context->fonts[desc.name];
    const bool created = slot == nullptr;
    if (created)
    {
        slot = new SFont;
        slot->context = context;
        slot->name = desc.name;
    }
    else if (!replace)
        VLM_LOG_ERROR("font '%s' is already registered", desc.name.c_str());
    SFont* font = slot;
    // Without replace a known font keeps its underline metrics, but the loop below still adds
    // styles it doesn't have yet.
    if (created || replace)
    {
        font->defaultUnderlineThickness = static_cast<int32_t>(desc.defaultUnderlineThickness);
        font->defaultUnderlineOffset = desc.defaultUnderlineOffset;
        font->thicknessRanges = desc.thicknessRanges;
        font->offsetRanges = desc.offsetRanges;
    }

    for (const SFontStyleDesc& styleDesc : desc.styles)
    {
        // A hit takes a reference on the set. Further down it is either kept by a style or given
        // back.
        SFontFiles* files = FindFontFiles(context, styleDesc.fontFiles);
        if (!files)
        {
            VLM_LOG_ERROR("No fontfiles registered for '%s'", styleDesc.fontFiles.c_str());
            continue;
        }
        SFontStyle* style = nullptr;
        for (SFontStyle* candidate : font->styles)
            if (candidate->styleId == styleDesc.styleId)
            {
                style = candidate;
                break;
            }
        if (!style)
        {
            style = new SFontStyle;
            style->font = font;
            // The new style takes over the reference from the lookup. Its faces stay closed until
            // the first size is acquired.
            style->files = files;
            style->styleId = styleDesc.styleId;
            font->styles.Add(style);
            continue;
        }
        if (!replace)
        {
            VLM_LOG_ERROR("Font '%s' of style '%d' already exists, using the current one", font->name.c_str(),
                          static_cast<int>(styleDesc.styleId));
            DropFontFilesReference(files);
            break;
        }
        // If the old set has faces open, the new one must have them too before it takes over,
        // because AcquireFontSize returns existing sizes without loading anything. When loading
        // fails, the style keeps its old set.
        if (!style->files->faces.IsEmpty() && files->faces.IsEmpty() &&
            !LoadFacesForLanguage(files, context, context->language))
        {
            DropFontFilesReference(files);
            continue;
        }
        // If both are the same set, this gives back the reference just taken and the count ends as
        // it began.
        DropFontFilesReference(style->files);
        style->files = files;
    }
}

SFont* FindFont(FontContextFONT* context, const CString& name)
{
    auto found = context->fonts.find(name);
    return found == context->fonts.end() ? nullptr : found->second;
}

SFontFiles* FindFontFiles(FontContextFONT* context, const CString& name)
{
    auto found = context->fontfiles.find(name);
    if (found == context->fontfiles.end())
        return nullptr;
    // Each hit adds a reference, which the caller must either store or return through
    // DropFontFilesReference.
    ++found->second->referenceCount;
    return found->second;
}

void GetFontNames(FontContextFONT* context, const CString** names, int* count)
{
    *count = static_cast<int>(context->fonts.size());
    // A first call without an array asks for the count, and a second passes an array of at least
    // that many entries. The pointers refer to names inside the fonts and last as long as those
    // do.
    if (!names)
        return;
    int i = 0;
    for (const auto& [name, font] : context->fonts)
        names[i++] = &font->name;
}

SFontSize* AcquireFontSize(SFont* font, int32_t size, uint32_t styleId)
{
    SFontStyle* style = nullptr;
    for (SFontStyle* candidate : font->styles)
        if (candidate->styleId == styleId)
        {
            style = candidate;
            break;
        }
    if (!style)
        return nullptr;
    for (SFontSize* handle : style->sizes)
        if (handle->size == size)
        {
            // A size is created once per style, so callers asking for the same one share a handle.
            ++handle->referenceCount;
            return handle;
        }
    if (style->files->faces.IsEmpty() &&
        !LoadFacesForLanguage(style->files, font->context, font->context->language))
        return nullptr;
    SFontSize* handle = new SFontSize;
    handle->style = style;
    handle->size = size;
    // The set's id fills the upper half and the size the lower: id 3 at size 24 gives 0x30018.
    // Only the low 16 bits of a size take part.
    handle->key = (style->files->id << 16) | (static_cast<uint32_t>(size) & 0xFFFF);
    style->sizes.Add(handle);
    return handle;
}

SFontLineMetrics GetFontLineMetrics(SFontSize* size)
{
    // Without faces the three vertical values stay 0 and only the requested size is filled in.
    SFontLineMetrics metrics = {0, 0, 0, static_cast<uint16_t>(size->size)};
    SFontFiles* files = size->style->files;
    if (files->faces.IsEmpty())
        return metrics;
    // The first face alone sets the line metrics; a glyph taken from a later face doesn't change
    // them.
    SFontFace* face = files->faces[0];
    SetFacePixelSize(face, size->size);
    // The scale depends on the face's current pixel size, so it is read only after the size was
    // set.
    const FT_Fixed scale = face->face->size->metrics.y_scale;
    metrics.height = static_cast<uint16_t>(RoundVerticalMetric(face->face->height, scale));
    metrics.ascender = static_cast<uint16_t>(RoundVerticalMetric(face->face->ascender, scale));
    // FreeType normally gives a negative descender, which wraps in the unsigned field: -4 is
    // stored as 65532, and converting to int16_t brings the sign back.
    metrics.descender = static_cast<uint16_t>(RoundVerticalMetric(face->face->descender, scale));
    return metrics;
}

int32_t GetKerning(SFontSize* size, uint32_t character, uint32_t previous)
{
    SFontFiles* files = size->style->files;
    if (!files->hasKerning)
        return 0;
    FT_UInt glyph = 0;
    FT_UInt previousGlyph = 0;
    SFontFace* face = FindGlyphFace(files, character, &glyph);
    SFontFace* previousFace = FindGlyphFace(files, previous, &previousGlyph);
    // A kerning table covers only glyphs of its own face, so a pair from two faces, or with a
    // missing glyph, gets no kerning.
    if (!face || glyph == 0 || previousGlyph == 0 || face != previousFace || !face->hasKerning)
        return 0;
    SetFacePixelSize(face, size->size);
    FT_Vector kerning = {0, 0};
    if (FT_Get_Kerning(face->face, previousGlyph, glyph, FT_KERNING_DEFAULT, &kerning))
        return 0;
    // The default mode gives grid-fitted values in 1/64 pixel, so the shift leaves whole pixels.
    return static_cast<int32_t>(kerning.x >> 6);
}

void RenderGlyph(SFontSize* size, uint32_t character, unsigned char* destination, int32_t destinationWidth,
                 int32_t destinationHeight, int32_t* width, int32_t* height, SGlyphMetrics* metrics)
{
    ClearResult(width, height);
    FT_GlyphSlot slot = LoadGlyph(size, character, size->size);
    if (!slot)
        return;
    // Filled before rendering, so a call that only asks for the size gets the metrics too.
    if (metrics)
        *metrics = {static_cast<int16_t>(slot->metrics.width >> 6),
                    static_cast<int16_t>(slot->metrics.height >> 6),
                    static_cast<int16_t>(slot->metrics.horiAdvance >> 6),
                    static_cast<int16_t>(slot->metrics.horiBearingX >> 6),
                    static_cast<int16_t>(slot->metrics.horiBearingY >> 6)};
    // Only outlines are rendered; a glyph stored as a ready bitmap ends here with the size still
    // -1.
    if (slot->format == FT_GLYPH_FORMAT_BITMAP || FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL))
        return;
    const FT_Bitmap& bitmap = slot->bitmap;
    const int32_t border = 2 * kGlyphBorder;
    const int32_t fullWidth = static_cast<int32_t>(bitmap.width) + border;
    const int32_t fullHeight = static_cast<int32_t>(bitmap.rows) + border;
    if (!destination || destinationWidth <= 0 || destinationHeight <= 0)
    {
        SetResult(width, height, fullWidth, fullHeight);
        return;
    }
    // A glyph larger than the destination is cut at the right and bottom. A destination that can't
    // even hold the border is left untouched.
    const int32_t w = std::min(destinationWidth, fullWidth);
    const int32_t h = std::min(destinationHeight, fullHeight);
    if (w < border || h < border)
        return;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.pixel_mode != FT_PIXEL_MODE_MONO)
        return;
    for (int32_t row = 0; row < h; ++row)
    {
        unsigned char* out = destination + static_cast<ptrdiff_t>(row) * destinationWidth;
        std::fill(out, out + w, 0);
        // The border is counted from the cut height, so the last rows stay empty even when the
        // glyph is cut off.
        if (row < kGlyphBorder || row >= h - kGlyphBorder)
            continue;
        const unsigned char* in = BitmapRow(bitmap, row - kGlyphBorder);
        for (int32_t column = 0; column < w - border; ++column)
            out[kGlyphBorder + column] = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY
                                             ? in[column]
                                             : ((in[column >> 3] & (0x80 >> (column & 7))) ? 255 : 0);
    }
    SetResult(width, height, w, h);
}

void RenderGlyphDistanceField(SFontSize* size, uint32_t character, unsigned char* destination,
                              int32_t destinationWidth, int32_t destinationHeight, int32_t* width,
                              int32_t* height, SGlyphMetrics* metrics)
{
    ClearResult(width, height);
    FT_GlyphSlot slot = LoadGlyph(size, character, size->size * kDistanceFieldScale);
    if (!slot)
        return;
    if (metrics)
    {
        // Drops the 1/64 fraction first, then divides by the scale and rounds up: 23 enlarged
        // pixels give 5, and -7 give -1.
        auto reduce = [](FT_Pos value)
        { return static_cast<int16_t>(std::ceil(static_cast<double>(value >> 6) / kDistanceFieldScale)); };
        *metrics = {reduce(slot->metrics.width), reduce(slot->metrics.height),
                    reduce(slot->metrics.horiAdvance), reduce(slot->metrics.horiBearingX),
                    reduce(slot->metrics.horiBearingY)};
    }
    // The distance search needs to know only whether a pixel is set, so one bit per pixel is
    // enough.
    if (slot->format == FT_GLYPH_FORMAT_BITMAP || FT_Render_Glyph(slot, FT_RENDER_MODE_MONO))
        return;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO)
        return;
    const int bw = static_cast<int>(bitmap.width);
    const int bh = static_cast<int>(bitmap.rows);
    // Partly used cells count as whole ones: a bitmap 23 pixels wide takes 5 cells, and the border
    // is added on both sides.
    const int W = (bw + kDistanceFieldScale - 1) / kDistanceFieldScale + 2 * kGlyphBorder;
    const int H = (bh + kDistanceFieldScale - 1) / kDistanceFieldScale + 2 * kGlyphBorder;
    if (!destination || destinationWidth <= 0 || destinationHeight <= 0)
    {
        SetResult(width, height, W, H);
        return;
    }

    // Records for each cell which kinds of pixel it holds, so that the search can pass over cells
    // without the wanted kind instead of testing their 25 pixels.
    std::vector<unsigned char> coverage(static_cast<size_t>(W) * H, 0);
    for (int r = 0; r < bh; ++r)
        for (int c = 0; c < bw; ++c)
            coverage[(r / kDistanceFieldScale + kGlyphBorder) * W + c / kDistanceFieldScale + kGlyphBorder] |=
                MonoPixel(bitmap, c, r) ? kCellSet : kCellClear;
    // A partly covered last cell also holds clear pixels beyond the bitmap.
    if (bw % kDistanceFieldScale)
        for (int y = 0; y < H; ++y)
            coverage[y * W + bw / kDistanceFieldScale + kGlyphBorder] |= kCellClear;
    if (bh % kDistanceFieldScale)
        for (int x = 0; x < W; ++x)
            coverage[(bh / kDistanceFieldScale + kGlyphBorder) * W + x] |= kCellClear;
    // Border cells not reached above are still 0, which the search would take for holding neither
    // kind. Here they all become clear.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (x < kGlyphBorder || x >= W - kGlyphBorder || y < kGlyphBorder || y >= H - kGlyphBorder)
                coverage[y * W + x] = kCellClear;

    // Measured in enlarged pixels, like the distances: size 16 gives 20, which is four cells.
    const float spread = size->size * kDistanceFieldSpread * kDistanceFieldScale;
    std::vector<float> values(static_cast<size_t>(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            values[y * W + x] = CellDistance(bitmap, coverage, W, H, x, y, spread);

    const int rows = std::min(H, destinationHeight);
    const int columns = std::min(W, destinationWidth);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
        {
            // An edge cell's own block can be farther than the spread at tiny sizes: keep it a byte.
            const float level = (values[y * W + x] + spread) / (2.0f * spread) * 255.0f;
            // A distance of 0, the outline, becomes 127; the full spread outside becomes 0 and the
            // full spread inside 255.
            destination[static_cast<ptrdiff_t>(y) * destinationWidth + x] =
                static_cast<unsigned char>(std::clamp(level, 0.0f, 255.0f));
        }
    SetResult(width, height, W, rows);
}

int32_t GetUnderlineThickness(const SFont* font, int32_t size)
{
    // The first matching range wins, and its end is exclusive: 10 to 20 covers sizes 10 to 19.
    // Comparing in 64 bits keeps a negative size from turning into a large unsigned one.
    for (const SFontThicknessRange& range : font->thicknessRanges)
        if (static_cast<int64_t>(range.first) <= size && size < static_cast<int64_t>(range.end))
            return static_cast<int32_t>(range.thickness);
    return font->defaultUnderlineThickness;
}

int32_t GetUnderlineOffset(const SFont* font, int32_t size)
{
    float factor = font->defaultUnderlineOffset;
    for (const SFontOffsetRange& range : font->offsetRanges)
        if (static_cast<int64_t>(range.first) <= size && size < static_cast<int64_t>(range.end))
        {
            factor = range.factor;
            break;
        }
    // The offset is a fraction of the size, rounded to the nearest pixel: 0.1 at size 24 gives 2.
    return static_cast<int32_t>(std::lround(factor * static_cast<float>(size)));
}

void AddFontLanguageListener(FontContextFONT* context, uint32_t id, const boost::function<void()>& callback)
{
    // Ids are not checked for duplicates, and a removal takes out only the first listener with the
    // given id.
    context->listeners.Add({id, callback});
}

bool RemoveFontLanguageListener(FontContextFONT* context, uint32_t id)
{
    for (int i = 0; i < context->listeners.GetSize(); ++i)
        if (context->listeners[i].id == id)
        {
            // Erasing moves the later entries down, so the loop must not go on with its index; it
            // returns at once.
            context->listeners.EraseRange(i, i + 1);
            return true;
        }
    return false;
}
