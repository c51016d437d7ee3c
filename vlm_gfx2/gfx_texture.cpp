#include "vlm_gfx2/gfx_texture.h"

#include "vlm_core/murmur_hash3.h"
#include "vlm_core/vlm_log.h"
#include "vlm_gfx2/gfx_hash.h"

#include <algorithm>

SGfxGetTextureProperties::SGfxGetTextureProperties(const CString& givenPath) : path(givenPath)
{
    std::replace(path.begin(), path.end(), '\\', '/');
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
