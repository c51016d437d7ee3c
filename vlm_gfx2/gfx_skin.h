// Gfx skins: the registry of skins that each replace every skinnable interface texture (the image
// files under the skinned base folder) with files of their own, the active skin, and the texture
// reference that follows it.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_paths.h"
#include "vlm_core/vlm_string.h"
#include "vlm_gfx2/gfx_resource.h"

#include <cstdint>

constexpr const char* kDefaultGfxSkinsFolder = "gfx/skins";
constexpr const char* kDefaultGfxSkinnedBaseFolder = "gfx/skinned";
constexpr const char* kDefaultGfxSkinName = "default";

struct SGfxSkin
{
    SGfxSkin() = default;
    SGfxSkin(const SGfxSkin& other) = default;
    SGfxSkin(SGfxSkin&& other) = default;
    SGfxSkin& operator=(const SGfxSkin& other);
    SGfxSkin& operator=(SGfxSkin&& other) = default;

    // 0 for the default skin, then 1, 2, ... for valid skin files in reading order.
    uint32_t id = 0;
    CString name;
    // The .skin file; empty for the default skin.
    CString file;
    // Skinnable index to the file this skin shows for it.
    TTokenPathTable overrides;
    // The skinnable paths covered and this skin's files covering them, each sorted by bytes.
    CVlmArray<CString> overriddenPaths;
    CVlmArray<CString> skinFiles;
    // Searched for the skin's files; the default skin's is the skinned base folder.
    CVlmArray<CString> folders;
};

// A texture reference that shows the active skin's file for its path.
struct SGfxSkinnedTexture
{
    // No texture, following no skin.
    SGfxSkinnedTexture() = default;
    // The path's texture, and its skinnable index (-1 when the path is not skinnable).
    explicit SGfxSkinnedTexture(const CString& path);

    // The texture, first resolved again when another skin became active since the last call.
    const CVlmPtr<CGfxTexture>& GetTexture();

    CVlmPtr<CGfxTexture> texture;
    // The active skin id the texture was resolved for.
    uint32_t generation = 0;
    int32_t index = -1;
};

// The start of the start-up module "vlm_skin": lists the skinnable files, registers the default
// skin and activates it, then reads and registers every valid .skin file.
void InitGfxSkins();
// Its stop: forgets every skin and skinnable file, so that a new start begins as the first did.
void ShutdownGfxSkins();

// Skins are selected on the main thread between frames, never while drawing code resolves skinned
// textures, so the registry takes no lock.
// False when no skin has the name.
bool SelectGfxSkin(const CString& name);
// Nothing happens when no skin has the id.
void SelectGfxSkinById(uint32_t id);
bool IsActiveGfxSkin(const CString& name);

// The texture of the active skin's file for a skinnable index; empty when it has none.
CVlmPtr<CGfxTexture> GetSkinnedTexture(int32_t index);

// The skinnable index of a path (compared byte for byte), or -1.
int32_t GetSkinnableIndex(const CString& path);
uint32_t GetActiveGfxSkinId();
const SGfxSkin& GetActiveGfxSkin();
// In registration order; skin n has id n.
const CVlmArray<SGfxSkin>& GetGfxSkins();
