// Readers, converters and writers of the GUI's special properties.
#include "vlm_gui/vlm_gui_special_properties.h"

#include "vlm_core/vlm_log.h"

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
