// The readers of .font description files and LoadFonts, which registers what they read in a font
// context; also the reload-dispatcher base of GUI asset reloaders.
#pragma once

#include "vlm_core/parser/persistent.h"
#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_reload_manager.h"
#include "vlm_core/vlm_string.h"
#include "vlm_font/vlm_font.h"

#include <cstdint>
#include <vector>

// One fontfiles block: sets of font files per language.
struct SFontFilesReader : CPersistent
{
    struct SGroup
    {
        CVlmArray<CString> languages;
        CVlmArray<CString> files;
    };

    void ReadStatement(CReader& reader, int keyId) override;

    CString name;
    CVlmArray<SGroup> groups;
    bool alwaysLoad = false;
    bool enableSubpixelHinting = true;
    bool useNewInterpreter = true;
};

// One font block: its styles and underline metrics.
struct SFontReader : CPersistent
{
    struct SFontStyleReader : CPersistent
    {
        void ReadStatement(CReader& reader, int keyId) override;

        CString fontFiles;
        uint32_t styleFlags = 0;
    };

    struct SUnderlineFormatReader : CPersistent
    {
        void ReadStatement(CReader& reader, int keyId) override;

        // All-ones and the largest float mean "not given".
        uint32_t start = UINT32_MAX;
        uint32_t end = UINT32_MAX;
        uint32_t thickness = UINT32_MAX;
        float offset = 3.4028235e38f;
    };

    struct SUnderlineFormatsReader : CPersistent
    {
        explicit SUnderlineFormatsReader(SFontDesc& desc) : m_Desc(desc) {}
        void ReadStatement(CReader& reader, int keyId) override;

    private:
        SFontDesc& m_Desc;
    };

    void ReadStatement(CReader& reader, int keyId) override;

    // Name, styles and underline metrics, as registered.
    SFontDesc desc;
};

// Style flags: the weight in the low bits, italic above them.
constexpr uint32_t kFontStyleWeightMask = 0x0F;
constexpr uint32_t kFontStyleItalic = 0x10;

// Every block of every .font file read, in file order.
class CAssetFactoryFont : public CPersistent
{
public:
    void ReadStatement(CReader& reader, int keyId) override;

    CVlmHybridArray<SFontFilesReader, 64> fontFiles;
    CVlmHybridArray<SFontReader, 64> fonts;
};

// The registration record of one fontfiles block: one entry per language of each group, in order.
SFontFilesDesc MakeFontFilesDesc(const SFontFilesReader& reader);

// Reads one .font file into the factory; a file that cannot be opened adds nothing.
void ReadFontDescriptionFile(CAssetFactoryFont& factory, const CString& path);

// Reads every .font file under "fonts" and registers its sets and fonts in the context. With reload
// the folder is listed afresh and the context's font listeners are told afterwards.
void LoadFonts(FontContextFONT* context, bool reload, const std::vector<CString>& listingPatterns = {});

// Base of the GUI asset reloaders, which give the hooks their meaning.
class CAssetReloadDispatcher : public CReloadDispatcher, public CVlmRefCounted
{
public:
    explicit CAssetReloadDispatcher(const CString& name) : m_Name(name) {}

    const CString& GetName() const { return m_Name; }

protected:
    CString m_Name;
};
