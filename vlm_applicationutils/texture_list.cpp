/*
 * Shows the textures of the texture cache in a dockable panel that can be filtered, sorted and
 * clicked. UpdateTextureList rebuilds the rows from the cache's keys, applies the filter and ends
 * in SortRows; a new filter or sort column goes through it, and auto update runs it from the GUI
 * context's beforeUpdate callbacks. A press on the grid is mapped back to a row and passed on as a
 * texture key. Static initialisation at the end registers the panel, its console command and the
 * functions GUI files call.
 */
#include "vlm_applicationutils/texture_list.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "vlm_applicationutils/texture_viewer.h"
#include "vlm_applicationutils/tool_window.h"
#include "vlm_core/console_command.h"
#include "vlm_gfx2/gfx_format.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/layouts/vlm_gui_gridbox.h"
#include "vlm_gui/vlm_gui_context.h"

namespace
{
// Indexed by the number of divisions made in TextureListFormatSize, so kLastSizeUnit has to stay
// the index of the last entry.
constexpr const char* kSizeUnits[] = {"B", "kB", "MB", "GB"};
constexpr int kLastSizeUnit = 3;
constexpr double kKibibyte = 1024.0;

// A row without a texture counts as 0 wide, and likewise 0 high, so it can still be printed and
// sorted.
uint32_t Width(const CTextureList::STextureData& row)
{
    return row.texture ? row.texture->GetWidth() : 0;
}

uint32_t Height(const CTextureList::STextureData& row)
{
    return row.texture ? row.texture->GetHeight() : 0;
}

} // namespace

// An empty text contains nothing, not even an empty pattern; for other texts an empty pattern
// matches. "Stone_Wall" contains "wall".
bool ContainsIgnoreCase(const CString& text, const CString& pattern)
{
    if (text.empty())
        return false;
    // tolower is undefined for negative values other than EOF, which a plain char above 127 can
    // become, hence the cast. Folding works byte by byte and not on whole multi-byte characters.
    const auto lower = [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); };
    const auto found = std::search(text.begin(), text.end(), pattern.begin(), pattern.end(),
                                   [&](char a, char b) { return lower(a) == lower(b); });
    return found != text.end() || pattern.empty();
}

CString TextureListFormatSize(uint64_t bytes)
{
    double value = double(bytes);
    int unit = 0;
    // The comparison is strict, so 1024 bytes stay "1024.0 B" while 1536 become "1.5 kB". Division
    // stops at the last unit, so two tebibytes read "2048.0 GB".
    while (value > kKibibyte && unit < kLastSizeUnit)
    {
        value *= 1.0 / kKibibyte;
        ++unit;
    }
    // Ample for the largest input: the highest uint64_t is about 17179869184.0 GB.
    char text[64];
    std::snprintf(text, sizeof(text), "%.1f %s", value, kSizeUnits[unit]);
    return text;
}

const char* CTextureList::STextureData::GetFormatName() const
{
    // The leading :: selects the global function. Without it the name would find this member,
    // which takes no argument.
    return ::GetFormatName(texture ? texture->GetFormat() : GFX_FORMAT_UNKNOWN);
}

CString CTextureList::STextureData::GetResolution() const
{
    // Two ints of at most 11 characters, the x and the terminator need 24 bytes.
    char text[32];
    std::snprintf(text, sizeof(text), "%dx%d", int(Width(*this)), int(Height(*this)));
    return text;
}

uint64_t CTextureList::STextureData::GetSize() const
{
    // Both the texture and its pixel buffer may be missing, and either case gives a size of 0.
    const CGfxPixelBuffer* buffer = texture ? texture->GetPixelBuffer() : nullptr;
    return buffer ? GetPixelBufferByteSize(buffer->GetProperties()) : 0;
}

int32_t CTextureList::STextureData::GetRefcount() const
{
    return texture ? texture->GetRefCount() : 0;
}

CTextureList::CTextureList() : CVlmDockableStatic<CTextureList>(kTextureListGuiFile, "texture_list")
{
    // Rows exist from the start, before there is any content widget to show them.
    UpdateTextureList();
}

CTextureList::~CTextureList()
{
    // The auto-update callback captures this list, so it must be gone before the list is. The
    // context is null if no content was ever created, and then nothing was subscribed.
    if (m_guiContext)
        m_guiContext->GetDataUpdate().beforeUpdate.RemoveOwner(this);
}

void CTextureList::OnContentCreated(CVlmGuiWidget* content)
{
    SetWidgetDataContext(content, this, nullptr, GetDataTypeId<CTextureList>(), true);
    // Kept for SetAutoUpdate and the destructor, which reach the update callbacks through it.
    m_guiContext = content->GetContext();
    if (auto* grid = FindTypedWidget<CVlmGuiGridBox>(content, "list"))
        grid->GetItemPressedCallbacks().Add(this, [this](CVlmGuiWidget*, const CVector2i& cell)
                                            { OnItemPressed(cell); });
}

void CTextureList::UpdateTextureList()
{
    m_rows.Clear();
    CVlmArray<SGfxGetTextureProperties> keys;
    GetTextureCache().CollectKeys(keys);
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    for (const SGfxGetTextureProperties& key : keys)
    {
        // Without a graphics context the pointer stays null, so the keys are skipped and the list
        // ends up empty.
        CVlmPtr<CGfxTexture> texture = gfx ? gfx->GetTexture(key) : CVlmPtr<CGfxTexture>();
        // The filter is matched against the path alone, and an empty filter lets every texture
        // through.
        if (!texture || (!m_filter.empty() && !ContainsIgnoreCase(key.path, m_filter)))
            continue;
        STextureData row;
        // The row keeps just the path of the key. The other properties are what this constructor
        // gives them, so keys that differ only in those produce rows with equal properties.
        row.properties = SGfxGetTextureProperties(key.path);
        row.texture = texture;
        m_rows.Add(row);
    }
    SortRows();
}

void CTextureList::SortRows()
{
    const bool descending = m_descending;
    // Descending order swaps the operands instead of negating the result. A negated "less" would
    // be true for equal keys, and the sort requires a comparison that is false for them.
    const auto ordered = [descending](const auto& a, const auto& b) { return descending ? b < a : a < b; };
    switch (m_sortColumn)
    {
    // Texts compare byte by byte, a shorter prefix first, as std::string orders them.
    case SortName:
        // The views point into the rows' own paths, which is fine because the rows do not move
        // until sorting is over.
        SortRowsByKey([](const STextureData& row) { return std::string_view(row.properties.path); }, ordered);
        break;
    case SortFormat:
        SortRowsByKey([](const STextureData& row) { return std::string_view(row.GetFormatName()); }, ordered);
        break;
    // Larger first, by the major dimension (the height when descending) and then the other one.
    case SortResolution:
        // Both directions put the larger first; they differ in which dimension leads. Of 512x1024
        // and 1024x256, the normal order compares widths and starts with 1024x256, while
        // descending compares heights and starts with 512x1024.
        SortRowsByKey(
            [descending](const STextureData& row)
            { return descending ? std::pair(Height(row), Width(row)) : std::pair(Width(row), Height(row)); },
            [](const auto& a, const auto& b) { return a > b; });
        break;
    case SortSize:
        SortRowsByKey([](const STextureData& row) { return row.GetSize(); }, ordered);
        break;
    case SortRefCount:
        SortRowsByKey([](const STextureData& row) { return row.GetRefcount(); }, ordered);
        break;
    }
}

// The rows are reached only through keyOf, so a new column needs just a key and an ordering. The
// key type is deduced from m_rows[0] without evaluating it, so an empty list is fine.
template <typename KeyOf, typename Before>
void CTextureList::SortRowsByKey(KeyOf keyOf, Before before)
{
    // Each row's key is read once into one array, which is sorted and then gives the rows' order:
    // comparing rows would reach into their textures at every step, and those lookups grow costlier
    // than the count once the textures no longer fit the caches.
    using Key = decltype(keyOf(m_rows[0]));
    std::vector<std::pair<Key, int>> keys;
    keys.reserve(size_t(m_rows.GetSize()));
    for (int i = 0; i < m_rows.GetSize(); ++i)
        keys.emplace_back(keyOf(m_rows[i]), i);
    // Stable, so rows with equal keys keep the order in which the cache listed them, in descending
    // order as well. This stops them from changing places between updates as long as that order
    // holds.
    std::stable_sort(keys.begin(), keys.end(),
                     [&](const std::pair<Key, int>& a, const std::pair<Key, int>& b)
                     { return before(a.first, b.first); });
    CVlmArray<STextureData> sorted;
    // Each index occurs once, so no row is moved from twice. Keys that are views may become
    // invalid as the rows move, which does no harm because only the index is read from here on.
    for (const std::pair<Key, int>& key : keys)
        sorted.Emplace(sorted.GetSize(), std::move(m_rows[key.second]));
    m_rows = std::move(sorted);
}

void CTextureList::SortBy(ESortColumn column)
{
    // Choosing the current column again reverses the direction, and a new column starts with
    // m_descending false. Sorting by size twice therefore ends with the largest texture first.
    if (m_sortColumn == column)
        m_descending = !m_descending;
    else
    {
        m_sortColumn = column;
        m_descending = false;
    }
    // Rebuilds instead of just sorting, so a click on a column also picks up textures loaded or
    // released since.
    UpdateTextureList();
}

void CTextureList::SetFilterString(const CString& filter)
{
    m_filter = filter;
    UpdateTextureList();
}

void CTextureList::SetAutoUpdate(bool on)
{
    m_autoUpdate = on;
    if (!m_guiContext)
        return;
    CVlmCallbackList<void()>& callbacks = m_guiContext->GetDataUpdate().beforeUpdate;
    // While on, the rows are rebuilt and sorted at every beforeUpdate run, so the cost grows with
    // the cache. The owner key is the one the destructor removes.
    if (on)
        callbacks.Add(this, [this] { UpdateTextureList(); });
    else
        callbacks.RemoveOwner(this);
}

void CTextureList::OnItemPressed(const CVector2i& cell)
{
    // The column is ignored, since a press anywhere in a row selects its texture. A cell beyond
    // the present rows is dropped.
    if (cell.y < 0 || cell.y >= m_rows.GetSize())
        return;
    // A copy: a viewer's texture change may rebuild nothing here, but the key must outlive the call.
    const SGfxGetTextureProperties key = m_rows[cell.y].properties;
    GetTextureSelectedCallbacks().Invoke(key);
}

// ---- Data types and console command

namespace
{
using L = CTextureList;
using Row = CTextureList::STextureData;

bool GetTextures(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    // The model is made from the address of the rows and not from a copy, so the list has to
    // outlive it.
    result.Set(MakeToolArrayModel(&static_cast<const L*>(object)->GetRows()));
    return true;
}

bool SetFilter(void* object, void* callbackWord, const SVlmDataCallArguments&)
{
    // The new text comes in the callback word and not as an argument, which is why this function
    // is registered with none. A word that is null or holds another type makes the call fail.
    const CString* text =
        callbackWord ? static_cast<const CVlmDataValue*>(callbackWord)->Get<CString>() : nullptr;
    if (!object || !text)
        return false;
    static_cast<L*>(object)->SetFilterString(*text);
    return true;
}

bool FormatSize(const void*, CVlmDataValue& result, const SVlmDataCallArguments& arguments)
{
    // The argument must be stored as uint64_t, the type the row's GetSize returns; otherwise Get
    // gives null and the call fails.
    const uint64_t* bytes = arguments[0].Get<uint64_t>();
    if (!bytes)
        return false;
    result.Set(TextureListFormatSize(*bytes));
    return true;
}

SConsoleCommandResult OpenTextureList(const ConsoleArguments&)
{
    SConsoleCommandResult result;
    // The text is set on success alone; on failure the result goes back as OpenToolDockable left
    // it.
    if (OpenToolDockable<CTextureList>(kTextureListType, result))
        result.output = "Created texture list gui";
    return result;
}

// Gives the table of dockables a plain function that returns the base class pointer.
CVlmDockable* CreateTextureList()
{
    return CTextureList::Create();
}

bool RegisterTextureList()
{
    // Registered under the same type name that the console command opens.
    CVlmGuiDockableManager::GetRegisteredDockables().Add(
        {kTextureListType, kTextureListType, true, &CreateTextureList});
    RegisterConsoleCommand(MakeConsoleCommandDesc("texturelist", "Texture List", &OpenTextureList));

    // As the results are combined with &=, one failed registration does not keep the rest from
    // running.
    bool ok = RegisterDataType<L>("TextureList");
    ok &= RegisterTypeDataFunction<L, SVlmGuiDataModelCreation>("GetTextures", &GetTextures, nullptr, nullptr,
                                                                nullptr, 0);
    // These actions take no arguments and share one function pointer type, so a single loop can
    // register them.
    for (const auto& [name, action] : {std::pair{"SortByName", &ToolAction<L, &L::SortByName>},
                                       std::pair{"SortByFormat", &ToolAction<L, &L::SortByFormat>},
                                       std::pair{"SortByResolution", &ToolAction<L, &L::SortByResolution>},
                                       std::pair{"SortBySize", &ToolAction<L, &L::SortBySize>},
                                       std::pair{"SortByRefCount", &ToolAction<L, &L::SortByRefCount>},
                                       std::pair{"UpdateTextureList", &ToolAction<L, &L::UpdateTextureList>}})
        ok &= RegisterTypeDataFunction<L, void>(name, nullptr, nullptr, nullptr, action, 0);
    ok &= RegisterTypeDataFunction<L, bool>("GetAutoUpdate", &ToolGetter<L, bool, &L::GetAutoUpdate>, nullptr,
                                            nullptr, nullptr, 0);
    // Unlike the actions above, this one takes one argument, the new state.
    ok &= RegisterTypeDataFunction<L, void>("SetAutoUpdate", nullptr, nullptr, nullptr,
                                            &ToolBoolSetter<L, &L::SetAutoUpdate>, 1);
    ok &= RegisterTypeDataFunction<L, void>("SetFilterString", nullptr, nullptr, nullptr, &SetFilter, 0);
    ok &= RegisterTypeDataFunction<L, CString>(
        "GetFilterString", &ToolGetter<L, CString, &L::GetFilterString>, nullptr, nullptr, nullptr, 0);

    // The type of the items in the model that GetTextures returns. Its functions read the row at
    // the time of the call, so size and reference count can change between rebuilds while the sort
    // order stays.
    ok &= RegisterDataType<Row>("TextureListTexture");
    ok &= RegisterTypeDataFunction<Row, CString>("GetName", &ToolGetter<Row, CString, &Row::GetName>, nullptr,
                                                 nullptr, nullptr, 0);
    ok &= RegisterTypeDataFunction<Row, CString>("GetFormat", &ToolGetter<Row, CString, &Row::GetFormat>,
                                                 nullptr, nullptr, nullptr, 0);
    ok &= RegisterTypeDataFunction<Row, CString>(
        "GetResolution", &ToolGetter<Row, CString, &Row::GetResolution>, nullptr, nullptr, nullptr, 0);
    ok &= RegisterTypeDataFunction<Row, uint64_t>("GetSize", &ToolGetter<Row, uint64_t, &Row::GetSize>,
                                                  nullptr, nullptr, nullptr, 0);
    ok &= RegisterTypeDataFunction<Row, int32_t>("GetRefcount", &ToolGetter<Row, int32_t, &Row::GetRefcount>,
                                                 nullptr, nullptr, nullptr, 0);
    // A global function, so that GUI files can format any byte count and not just a row's size.
    ok &= RegisterGlobalDataFunction<CString>("TextureListFormatSize", &FormatSize, nullptr, nullptr, nullptr,
                                              1);
    return ok;
}

// Initialising this variable is what runs the registration. Static objects of other source files
// may not be initialised yet, so the registration must not rely on them.
[[maybe_unused]] const bool g_textureListRegistered = RegisterTextureList();
} // namespace
