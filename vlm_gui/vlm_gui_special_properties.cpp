// Readers, converters and writers of the GUI's special properties.
#include "vlm_gui/vlm_gui_special_properties.h"

#include "vlm_core/vlm_log.h"
#include "vlm_gui/vlm_gui_desc.h"

bool ReadGuiTextureProperty(const SVlmGuiProperty& property, CVlmPtr<SVlmGuiTexture>& out)
{
    if (const CVlmPtr<SVlmGuiTexture>* texture = property.value.Get<CVlmPtr<SVlmGuiTexture>>())
    {
        if (out != *texture)
            out = *texture;
        return true;
    }
    if (CGfxTexture* const* texture = property.value.Get<CGfxTexture*>())
    {
        out = new SVlmGuiTexture(*texture);
        return true;
    }
    if (const CVlmPtr<CGfxTexture>* texture = property.value.Get<CVlmPtr<CGfxTexture>>())
    {
        out = new SVlmGuiTexture(texture->Get());
        return true;
    }
    return false;
}

bool ConvertGuiTextureProperty(CVlmGuiContext*, const SVlmGuiProperty& property, const SVlmGuiResolvedDesc&,
                               SVlmGuiOptimizedDesc& optimized, bool mayRepeat)
{
    const CString* path = GetGuiPropertyPointer<CString>(property);
    if (!path)
    {
        VLM_GUI_ERROR(property, "Missing CString property for texture");
        return false;
    }
    if (path->empty())
    {
        VLM_GUI_ERROR(property, "Empty texture path");
        return false;
    }
    const CVlmPtr<SVlmGuiTexture> texture(new SVlmGuiTexture(*path));
    return AddConvertedGuiProperty(optimized, property, texture, mayRepeat);
}
