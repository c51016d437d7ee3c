#include "vlm_gfx2/gfx_texture.h"

#include "vlm_core/console_command.h"
#include "vlm_core/murmur_hash3.h"
#include "vlm_core/vlm_log.h"
#include "vlm_gfx2/gfx_hash.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_texture_loader.h"

namespace
{

// Keys a reload collects without allocating.
constexpr int kCollectedKeyRoom = 128;

// Whether the path contains the filter, ASCII letters compared without case.
bool PathMatches(const CString& path, const CString& loweredFilter)
{
    CString lowered(path);
    lowered.ToLower();
    return lowered.find(loweredFilter) != CString::npos;
}

SConsoleCommandResult ReloadTextureCommand(const ConsoleArguments& arguments)
{
    SConsoleCommandResult result;
    result.success = true;
    if (arguments.empty())
    {
        ReloadTextures(nullptr);
        result.output = "Reloaded all textures";
        return result;
    }
    for (const CString& filter : arguments)
        ReloadTextures(filter.c_str());
    result.output = "Reloaded textures";
    return result;
}

const bool s_reloadTextureCommandRegistered = []
{
    SConsoleCommandDesc command;
    command.name = "gfx.reloadtexture";
    command.help = "Reload textures";
    command.callback = &ReloadTextureCommand;
    RegisterConsoleCommand(command);
    return true;
}();

} // namespace

SGfxGetTextureProperties::SGfxGetTextureProperties(const CString& givenPath) : path(givenPath)
{
    path.ReplaceBackslashes();
    if (path != givenPath)
        VLM_LOG_ERROR("Path '%s' differs from '%s', why did you format it like this?", givenPath.c_str(),
                      path.c_str());
}

uint32_t SGfxGetTextureProperties::Hash() const
{
    return GfxHashCombine(GfxHashCombine(0, GfxHashValue(srgb)),
                          MurmurHash3(path.c_str(), static_cast<int>(path.size())));
}

CGfxTextureCache& GetTextureCache()
{
    static CGfxTextureCache cache;
    return cache;
}

CVlmPtr<CGfxTexture> CreateTextureFromFile(const SGfxGetTextureProperties& key)
{
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    if (!gfx)
        return CVlmPtr<CGfxTexture>();
    SGfxImageData image;
    // DDS and KTX subresources point into these bytes, so they live until the pixel buffer exists.
    CVlmArray<char> fileData;
    if (!LoadTextureFile(image, key.path.c_str(), fileData, 0))
        return CVlmPtr<CGfxTexture>();

    const EGfxFormat format = key.srgb ? GetFormatSrgbTwin(image.format) : image.format;
    SGfxPixelBufferProperties properties(image.width, image.height, format, kGfxUsageShaderResource);
    properties.depth = image.depth;
    properties.mipCount = image.mipCount;
    properties.arraySize = image.arraySize;
    properties.type = image.textureType;
    CVlmPtr<CGfxPixelBuffer> pixelBuffer = gfx->CreatePixelBuffer(
        properties, image.subresources.GetData(), static_cast<uint32_t>(image.subresources.GetSize()));
    if (!pixelBuffer)
        return CVlmPtr<CGfxTexture>();
    // Not registered under a generated name: the texture cache keeps it under the file's key.
    CVlmPtr<CGfxTexture> texture;
    gfx->GetBackEnd()->CreateTexture(texture, pixelBuffer.Get(), SGfxTextureView());
    return texture;
}

void ReloadTextures(const char* filter)
{
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    if (!gfx)
        return;
    // The keys are collected under the cache lock, but the textures load without it: a back end
    // that creates on the render thread waits for it there, and the render thread takes this lock
    // when a texture's last reference goes.
    CVlmHybridArray<SGfxGetTextureProperties, kCollectedKeyRoom> keys;
    GetTextureCache().CollectKeys(keys);
    CString loweredFilter(filter ? filter : "");
    loweredFilter.ToLower();
    for (const SGfxGetTextureProperties& key : keys)
    {
        if (filter && !PathMatches(key.path, loweredFilter))
            continue;
        CVlmPtr<CGfxTexture> current = gfx->GetTexture(key);
        if (!current)
            continue;
        CVlmPtr<CGfxTexture> fresh = CreateTextureFromFile(key);
        if (!fresh)
            continue;
        // Every holder references the cached object, which now carries the new pixels; the fresh
        // one goes with the old contents.
        current->Swap(*fresh);
    }
}
