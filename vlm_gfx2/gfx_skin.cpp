/*
 * Holds the registered skins in g_skins and switches between them at run time. InitGfxSkins has to
 * come first: it numbers the images under the base folder, builds the default skin from them, then
 * parses the .skin files and registers those that pass ValidateSkin. That number, the skinnable
 * index, joins a base path, a skin's override and a texture reference. Selecting a skin replaces
 * activeSkin and activeSkinId; SGfxSkinnedTexture compares the id with the one it last resolved
 * for and looks its file up again when they differ.
 */
#include "vlm_gfx2/gfx_skin.h"

#include "vlm_core/console_command.h"
#include "vlm_core/parser/lexer.h"
#include "vlm_core/parser/persistent.h"
#include "vlm_core/parser/reader.h"
#include "vlm_core/parser/token.h"
#include "vlm_core/virtualfilesystem_listings.h"
#include "vlm_core/vlm_log.h"
#include "vlm_core/vlm_robin_hood_table.h"
#include "vlm_gfx2/gfx_master_context.h"

#include <algorithm>
#include <cstdlib>

namespace
{

// Keyword ids of the paths file and of .skin files.
enum : int
{
    KEY_NAME = 27,
    KEY_FOLDER = 1508,
    KEY_GFX_SKINS_PATH = 1509,
    KEY_GFX_SKINS_BASE_PATH = 1510,
};

// Skinnable images, listed kind by kind in this order.
constexpr const char* kSkinnableExtensions[] = {".dds", ".png", ".bmp"};

struct SGfxSkinRegistry
{
    CString skinsFolder;
    CString baseFolder;
    // Position n holds the path with skinnable index n, as InitGfxSkins hands out the index and
    // adds the path in the same loop pass.
    CVlmArray<CString> skinnablePaths;
    CVlmRobinHoodTable<CString, int32_t> skinnableIndex;
    int32_t nextSkinnableIndex = 0;
    // Registered in id order, so a skin's id is its position.
    CVlmArray<SGfxSkin> skins;
    CVlmRobinHoodTable<CString, int32_t> skinIdsByName;
    int32_t nextSkinId = 0;
    // A copy of the selected entry of skins, replaced whole on each selection and read by
    // GetSkinnedTexture.
    SGfxSkin activeSkin;
    // Changes together with activeSkin. Its start value 0 is the default skin's id.
    uint32_t activeSkinId = 0;
};

SGfxSkinRegistry g_skins;

// Every skinnable image under a folder, as full paths.
TVfsFileList ListSkinnableFiles(const CString& folder)
{
    TVfsFileList files;
    for (const char* extension : kSkinnableExtensions)
        ListDirectoryFiles(folder.c_str(), files, TVfsFileList(), nullptr, true, extension);
    return files;
}

// Looks the key's id up in the path table and falls back to the given folder when there is no
// entry.
CString FolderOrDefault(int key, const char* fallback)
{
    const TTokenPathTable& paths = GetPathTable();
    const auto* entry = paths.Find(static_cast<uint32_t>(key));
    return entry != paths.End() ? entry->GetValue() : CString(fallback);
}

// The statements of a .skin file; other keys are passed over.
struct SGfxSkinReader : CPersistent
{
    explicit SGfxSkinReader(SGfxSkin& skin) : m_skin(skin) {}

    void ReadStatement(CReader& reader, int keyId) override
    {
        switch (keyId)
        {
        case KEY_NAME:
            reader.ReadString(m_skin.name);
            break;
        case KEY_FOLDER:
        {
            // The key may be repeated. Each folder is appended, and the order matters to
            // ValidateSkin.
            CString folder;
            reader.ReadString(folder);
            m_skin.folders.Add(folder);
            break;
        }
        default:
            // An unknown key may open a block. It is skipped whole so that a "name" nested in it
            // is not taken for the skin's own.
            if (reader.GetValueToken().m_Id == TOKEN_OPEN_BRACE)
                reader.SkipBlock();
            break;
        }
    }

    SGfxSkin& m_skin;
};

// Logs every problem of the skin and fills its overrides; true when nothing was wrong.
bool ValidateSkin(SGfxSkin& skin)
{
    bool valid = true;
    // A folder listed later in the file is scanned first, so its file wins.
    for (int folderIndex = skin.folders.GetSize() - 1; folderIndex >= 0; --folderIndex)
    {
        const CString& folder = skin.folders[folderIndex];
        for (const CString& file : ListSkinnableFiles(folder))
        {
            // Turns the skin's file into the base path it stands for: with folder "gfx/skins/red"
            // and base folder "gfx/skinned", "gfx/skins/red/ui/a.png" becomes
            // "gfx/skinned/ui/a.png". Subfolder, file name and extension must therefore match the
            // base image exactly.
            CString basePath = file;
            const size_t at = basePath.find(folder);
            if (at != CString::npos)
                basePath.replace(at, folder.size(), g_skins.baseFolder);
            const int32_t index = GetSkinnableIndex(basePath);
            if (index < 0)
            {
                VLM_LOG_ERROR("%s: %s: does not override a corresponding file in the skinned path: %s",
                              skin.file.c_str(), file.c_str(), g_skins.baseFolder.c_str());
                valid = false;
                continue;
            }
            const uint32_t key = static_cast<uint32_t>(index);
            // A folder scanned earlier already covers this image. The extra file is no error and
            // enters neither list, so overriddenPaths holds each path once.
            if (skin.overrides.Find(key) != skin.overrides.End())
                continue;
            skin.overrides.Insert(key, file);
            skin.overriddenPaths.Add(basePath);
            skin.skinFiles.Add(file);
        }
    }
    // The binary search below needs overriddenPaths sorted. The two lists are sorted separately,
    // so equal positions in them need not belong together; overrides keeps the pairing.
    std::stable_sort(skin.skinFiles.begin(), skin.skinFiles.end());
    std::stable_sort(skin.overriddenPaths.begin(), skin.overriddenPaths.end());
    // A skin has to cover the whole set: with ten skinnable images, one that replaces nine is
    // rejected.
    for (const CString& path : g_skins.skinnablePaths)
    {
        if (!std::binary_search(skin.overriddenPaths.begin(), skin.overriddenPaths.end(), path))
        {
            VLM_LOG_ERROR("%s: missing skinned file: %s", skin.file.c_str(), path.c_str());
            valid = false;
        }
    }
    if (skin.name.empty())
    {
        VLM_LOG_ERROR("%s: missing required property: name", skin.file.c_str());
        valid = false;
    }
    // Also catches the case of an empty base folder, where the loop above has no path to report.
    if (skin.overrides.GetCount() == 0)
    {
        VLM_LOG_ERROR("%s: does not override any files", skin.file.c_str());
        valid = false;
    }
    return valid;
}

void RegisterSkin(SGfxSkin&& skin)
{
    // The counter grows only here, next to the one Add, which keeps id and position equal. The
    // name is entered in the table before the move below takes it out of skin.
    skin.id = static_cast<uint32_t>(g_skins.nextSkinId++);
    g_skins.skinIdsByName.Insert(skin.name, static_cast<int32_t>(skin.id));
    g_skins.skins.Add(std::move(skin));
}

// Tries the argument as a name first, then as a number limited to the last id: with three skins,
// "7" selects skin 2. Text without leading digits reads as 0 and a negative number selects
// nothing.
SConsoleCommandResult GfxSkinCommand(const ConsoleArguments& arguments)
{
    SConsoleCommandResult result;
    if (arguments.size() != 1)
    {
        result.output = "Provide the skin id as argument to this command";
        return result;
    }
    if (!SelectGfxSkin(arguments[0]))
    {
        const long number = std::strtol(arguments[0].c_str(), nullptr, 10);
        const long last = g_skins.nextSkinId - 1;
        const long id = std::min(number, last);
        if (id >= 0)
            SelectGfxSkinById(static_cast<uint32_t>(id));
    }
    result.success = true;
    // Taken from the registry rather than the argument, so the text names the skin that is really
    // active.
    result.output = "Switched skin: " + std::to_string(g_skins.activeSkinId) + "-" + g_skins.activeSkin.name;
    return result;
}

} // namespace

SGfxSkin& SGfxSkin::operator=(const SGfxSkin& other)
{
    // The temporary is an rvalue, so this line calls the defaulted move assignment and not this
    // operator again. An exception during the copy leaves the target as it was.
    if (this != &other)
        *this = SGfxSkin(other);
    return *this;
}

// Loads the path's own file whatever skin is active. The generation stays 0, so if skin 2 is
// active the first GetTexture call sees the difference and resolves the override.
SGfxSkinnedTexture::SGfxSkinnedTexture(const CString& path) : index(GetSkinnableIndex(path))
{
    if (CGfxMasterContext* gfx = CGfxMasterContext::Get())
        texture = gfx->GetTexture(path.c_str(), false);
}

const CVlmPtr<CGfxTexture>& SGfxSkinnedTexture::GetTexture()
{
    // With index -1 the path's own texture stays through every switch. The generation is stored
    // even when the lookup gives an empty texture, so the next attempt waits for another switch.
    if (index != -1 && generation != g_skins.activeSkinId)
    {
        generation = g_skins.activeSkinId;
        texture = GetSkinnedTexture(index);
    }
    return texture;
}

void InitGfxSkins()
{
    // Both folders must be set before any listing, and ValidateSkin reads baseFolder again for
    // each skin file.
    g_skins.skinsFolder = FolderOrDefault(KEY_GFX_SKINS_PATH, kDefaultGfxSkinsFolder);
    g_skins.baseFolder = FolderOrDefault(KEY_GFX_SKINS_BASE_PATH, kDefaultGfxSkinnedBaseFolder);

    SConsoleCommandDesc command;
    command.name = "gfx.skin";
    command.help = "select active gfx skin";
    command.callback = &GfxSkinCommand;
    RegisterConsoleCommand(command);

    SGfxSkin defaultSkin;
    defaultSkin.name = kDefaultGfxSkinName;
    defaultSkin.folders.Add(g_skins.baseFolder);
    // The numbering has to be finished before the .skin files are read, because ValidateSkin finds
    // its indices in this table. In the default skin each index maps to the base path itself.
    for (const CString& path : ListSkinnableFiles(g_skins.baseFolder))
    {
        const int32_t index = g_skins.nextSkinnableIndex++;
        defaultSkin.overrides.Insert(static_cast<uint32_t>(index), path);
        g_skins.skinnableIndex.Insert(path, index);
        g_skins.skinnablePaths.Add(path);
    }
    defaultSkin.skinFiles = g_skins.skinnablePaths;
    // Registered first to get id 0, the value that activeSkinId and a new texture reference start
    // with.
    RegisterSkin(std::move(defaultSkin));
    g_skins.activeSkin = g_skins.skins[0];

    TVfsFileList skinFiles;
    ListDirectoryFiles(g_skins.skinsFolder.c_str(), skinFiles, TVfsFileList(), nullptr, true, ".skin");
    for (const CString& file : skinFiles)
    {
        SGfxSkin skin;
        skin.file = file;
        {
            // skinReader keeps a reference to skin, so this scope ends before skin may be moved
            // into the registry.
            CTextLexer lexer(file);
            CReader reader(lexer);
            SGfxSkinReader skinReader(skin);
            skinReader.ReadBlock(reader);
        }
        // A rejected skin takes no id, which leaves the ids without gaps.
        if (ValidateSkin(skin))
            RegisterSkin(std::move(skin));
    }
}

void ShutdownGfxSkins()
{
    // A fresh registry also puts both counters back to 0; otherwise the next default skin would
    // not get id 0.
    g_skins = SGfxSkinRegistry();
}

bool SelectGfxSkin(const CString& name)
{
    const auto* entry = g_skins.skinIdsByName.Find(name);
    if (entry == g_skins.skinIdsByName.End())
        return false;
    SelectGfxSkinById(static_cast<uint32_t>(entry->GetValue()));
    return true;
}

void SelectGfxSkinById(uint32_t id)
{
    if (id >= static_cast<uint32_t>(g_skins.skins.GetSize()))
        return;
    g_skins.activeSkin = g_skins.skins[static_cast<int>(id)];
    g_skins.activeSkinId = id;
}

bool IsActiveGfxSkin(const CString& name)
{
    return g_skins.activeSkin.name == name;
}

CVlmPtr<CGfxTexture> GetSkinnedTexture(int32_t index)
{
    // An index of -1 becomes 4294967295 here, which matches no key, since indices count up from 0.
    const auto* entry = g_skins.activeSkin.overrides.Find(static_cast<uint32_t>(index));
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    if (entry == g_skins.activeSkin.overrides.End() || !gfx)
        return CVlmPtr<CGfxTexture>();
    return gfx->GetTexture(entry->GetValue().c_str(), false);
}

int32_t GetSkinnableIndex(const CString& path)
{
    const auto* entry = g_skins.skinnableIndex.Find(path);
    return entry != g_skins.skinnableIndex.End() ? entry->GetValue() : -1;
}

uint32_t GetActiveGfxSkinId()
{
    return g_skins.activeSkinId;
}

// Refers to the single activeSkin object, so a reference kept by the caller shows another skin
// after the next selection.
const SGfxSkin& GetActiveGfxSkin()
{
    return g_skins.activeSkin;
}

const CVlmArray<SGfxSkin>& GetGfxSkins()
{
    return g_skins.skins;
}
