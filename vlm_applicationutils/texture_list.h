// The texture list: a dockable panel of every live texture of the texture cache as a sortable,
// filterable table whose rows open in every texture viewer; and the console command `texturelist`.
#pragma once

#include <cstdint>

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_string.h"
#include "vlm_core/vlm_vector.h"
#include "vlm_gfx2/gfx_texture.h"
#include "vlm_gui/dockables/vlm_gui_dockable_manager.h"

class CVlmGuiContext;

constexpr const char* kTextureListType = "TextureList";
constexpr const char* kTextureListGuiFile = "gui/applicationutils/texture_list.gui";

// True when the pattern occurs in the text, ASCII letters compared without case; false for an
// empty text.
bool ContainsIgnoreCase(const CString& text, const CString& pattern);
// "%.1f %s" of the byte count in B, kB, MB or GB, dividing by 1024 while above 1024.
CString TextureListFormatSize(uint64_t bytes);

class CTextureList : public CVlmDockableStatic<CTextureList>
{
public:
    enum ESortColumn : int32_t
    {
        SortName = 0,
        SortFormat = 1,
        SortResolution = 2,
        SortSize = 3,
        SortRefCount = 4,
    };

    struct STextureData
    {
        SGfxGetTextureProperties properties{CString()};
        // The row's own reference.
        CVlmPtr<CGfxTexture> texture;

        CString GetName() const { return properties.path; }
        CString GetFormat() const { return GetFormatName(); }
        const char* GetFormatName() const;
        CString GetResolution() const;
        uint64_t GetSize() const;
        int32_t GetRefcount() const;
    };

    // Filled at once, sorted by name ascending.
    CTextureList();
    ~CTextureList() override;

    void OnContentCreated(CVlmGuiWidget* content) override;

    void UpdateTextureList();
    void SetAutoUpdate(bool on);
    void OnItemPressed(const CVector2i& cell);
    // The column again inverts the direction; another column sorts ascending.
    void SortBy(ESortColumn column);
    void SortByName() { SortBy(SortName); }
    void SortByFormat() { SortBy(SortFormat); }
    void SortByResolution() { SortBy(SortResolution); }
    void SortBySize() { SortBy(SortSize); }
    void SortByRefCount() { SortBy(SortRefCount); }
    void SetFilterString(const CString& filter);

    const CString& GetFilterString() const { return m_filter; }
    bool GetAutoUpdate() const { return m_autoUpdate; }
    ESortColumn GetSortColumn() const { return m_sortColumn; }
    bool IsDescending() const { return m_descending; }
    const CVlmArray<STextureData>& GetRows() const { return m_rows; }

private:
    void SortRows();
    // Sorts the rows stably by the key each gives, in the order the comparison of two keys says.
    template <typename KeyOf, typename Before>
    void SortRowsByKey(KeyOf keyOf, Before before);

    CVlmArray<STextureData> m_rows;
    ESortColumn m_sortColumn = SortName;
    CString m_filter;
    CVlmGuiContext* m_guiContext = nullptr;
    bool m_descending = false;
    bool m_autoUpdate = false;
};
