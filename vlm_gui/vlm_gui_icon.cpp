/*
 * Hands a property to the base widget and then its look; either one accepting counts as success.
 */
#include "vlm_gui/vlm_gui_icon.h"

#include "vlm_gui/vlm_gui_gfxtype.h"

bool CVlmGuiIcon::SetProperty(const SVlmGuiProperty& property)
{
    const bool taken = CVlmGuiWidget::SetProperty(property);
    CVlmGuiGfxType* gfxType = GetGfxType();
    const bool lookTook = gfxType && gfxType->SetProperty(property);
    return taken || lookTook;
}
