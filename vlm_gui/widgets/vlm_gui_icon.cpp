/*
 * Lets one property reach both a widget's base and its look, for icons and lines alike.
 */
#include "vlm_gui/widgets/vlm_gui_icon.h"

#include "vlm_gui/gfxtypes/vlm_gui_gfxtype.h"

bool SetWidgetAndLookProperty(CVlmGuiWidget& widget, const SVlmGuiProperty& property)
{
    // Qualified to skip virtual dispatch: the icon's override calls this function, so a virtual
    // call would recurse endlessly.
    const bool taken = widget.CVlmGuiWidget::SetProperty(property);
    CVlmGuiGfxType* gfxType = widget.GetGfxType();
    const bool lookTook = gfxType && gfxType->SetProperty(property);
    return taken || lookTook;
}

bool CVlmGuiIcon::SetProperty(const SVlmGuiProperty& property)
{
    return SetWidgetAndLookProperty(*this, property);
}
