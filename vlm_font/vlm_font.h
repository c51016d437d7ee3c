// The font context over FreeType: font-file sets per language, fonts with their styles and size
// handles, glyph rendering as coverage bitmaps or distance fields, and line, kerning and underline
// metrics.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"

#include <boost/function.hpp>

#include <cstdint>
#include <map>

struct FT_LibraryRec_;
struct FT_FaceRec_;

// Blank columns and rows around every rendered glyph, on each side.
constexpr int kGlyphBorder = 6;

struct SFontLanguageFiles
{
    CString language;
    CVlmArray<CString> files;
};

// What a .font file's fontfiles block registers.
struct SFontFilesDesc
{
    CString name;
    CVlmArray<SFontLanguageFiles> languages;
    bool alwaysLoad = false;
    bool enableSubpixelHinting = true;
    bool useNewInterpreter = true;
};

// A range covers the sizes s with first <= s < end.
struct SFontThicknessRange
{
    uint32_t first;
    uint32_t end;
    uint32_t thickness;
};

struct SFontOffsetRange
{
    uint32_t first;
    uint32_t end;
    float factor;
};

struct SFontStyleDesc
{
    CString fontFiles;
    uint32_t styleId = 0;
};

// What a .font file's font block registers.
struct SFontDesc
{
    CString name;
    uint32_t defaultUnderlineThickness = 1;
    float defaultUnderlineOffset = 0.1f;
    CVlmArray<SFontThicknessRange> thicknessRanges;
    CVlmArray<SFontOffsetRange> offsetRanges;
    CVlmArray<SFontStyleDesc> styles;
};

struct SFontFace
{
    FT_FaceRec_* face = nullptr;
    // The FreeType size is changed only when a different one is asked for.
    int32_t pixelSize = -1;
    bool hasKerning = false;
    // FreeType reads the face from these bytes for as long as it lives.
    CVlmArray<char> bytes;
    CString path;
};

struct SFontFiles
{
    bool hasKerning = false;
    CVlmArray<SFontFace*> faces;
    // 1 while only the registry holds the set.
    int32_t referenceCount = 1;
    uint32_t id = 0;
    CString name;
    CVlmArray<SFontLanguageFiles> languages;
    bool enableSubpixelHinting = true;
    bool useNewInterpreter = true;
};

struct FontContextFONT;
struct SFontStyle;

struct SFont
{
    FontContextFONT* context = nullptr;
    CVlmArray<SFontStyle*> styles;
    CString name;
    int32_t defaultUnderlineThickness = 1;
    float defaultUnderlineOffset = 0.1f;
    CVlmArray<SFontThicknessRange> thicknessRanges;
    CVlmArray<SFontOffsetRange> offsetRanges;
};

struct SFontSize
{
    SFontStyle* style = nullptr;
    int32_t size = 0;
    // (fontfiles id << 16) | (size & 0xFFFF)
    uint32_t key = 0;
    int32_t referenceCount = 1;
};

struct SFontStyle
{
    SFont* font = nullptr;
    // Holds one reference of the set.
    SFontFiles* files = nullptr;
    uint32_t styleId = 0;
    CVlmArray<SFontSize*> sizes;
};

struct SFontLanguageListener
{
    uint32_t id;
    boost::function<void()> callback;
};

struct FontContextFONT
{
    FT_LibraryRec_* library = nullptr;
    CString language;
    std::map<CString, SFont*> fonts;
    std::map<CString, SFontFiles*> fontfiles;
    CVlmArray<SFontLanguageListener> listeners;
    uint32_t nextFontFilesId = 0;
};

// In whole pixels.
struct SGlyphMetrics
{
    int16_t width;
    int16_t height;
    int16_t advance;
    int16_t bearingX;
    int16_t bearingY;
};

struct SFontLineMetrics
{
    uint16_t height;
    uint16_t ascender;
    uint16_t descender;
    uint16_t size;
};

FontContextFONT* CreateFontContext(const CString& language);
void DestroyFontContext(FontContextFONT* context);
// Reloads every set's faces for the new language, then tells the listeners in order.
void SetFontContextLanguage(FontContextFONT* context, const CString& language);

void RegisterFontFiles(FontContextFONT* context, const SFontFilesDesc& desc, bool replace);
void RegisterFont(FontContextFONT* context, const SFontDesc& desc, bool replace);

SFont* FindFont(FontContextFONT* context, const CString& name);
// Adds a reference to the set it finds.
SFontFiles* FindFontFiles(FontContextFONT* context, const CString& name);
// Writes the number of fonts into count and, when names is given, each font's name in name order.
void GetFontNames(FontContextFONT* context, const CString** names, int* count);

// A shared handle (its count raised on each call), or null when the style is unknown or its faces
// cannot be loaded. The users of the handle decide how the count is given back.
SFontSize* AcquireFontSize(SFont* font, int32_t size, uint32_t styleId);

// Closes the set's faces and loads the files of the language (or of the first entry as a fallback).
bool LoadFacesForLanguage(SFontFiles* files, FontContextFONT* context, const CString& language);

SFontLineMetrics GetFontLineMetrics(SFontSize* size);
// In pixels, 0 when the two characters have no kerning pair in one face.
int32_t GetKerning(SFontSize* size, uint32_t character, uint32_t previous);

// Without a destination (or with a 0 width or height) only sizes the glyph: its bitmap plus the
// border. Width and height stay -1 when the glyph cannot be rendered. metrics may be null.
void RenderGlyph(SFontSize* size, uint32_t character, unsigned char* destination, int32_t destinationWidth,
                 int32_t destinationHeight, int32_t* width, int32_t* height, SGlyphMetrics* metrics);
// The same as a signed distance field made from a rendering at five times the size; 128 is the
// outline, 255 a quarter of the size inside or deeper, 0 as far outside.
void RenderGlyphDistanceField(SFontSize* size, uint32_t character, unsigned char* destination,
                              int32_t destinationWidth, int32_t destinationHeight, int32_t* width,
                              int32_t* height, SGlyphMetrics* metrics);

int32_t GetUnderlineThickness(const SFont* font, int32_t size);
int32_t GetUnderlineOffset(const SFont* font, int32_t size);

void AddFontLanguageListener(FontContextFONT* context, uint32_t id, const boost::function<void()>& callback);
// False when no listener has that id.
bool RemoveFontLanguageListener(FontContextFONT* context, uint32_t id);
