// The default property sets of new widgets: for every element kind the GUI editor presents, the
// properties it offers and the value each starts as, put into a description's property list.
#pragma once

#include <variant>

#include "vlm_core/vlm_color.h"
#include "vlm_core/vlm_string.h"
#include "vlm_core/vlm_vector.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/vlm_gui_datatypes.h"

// A list property that starts without elements ("taborder").
struct SGuiDefaultEmptyList
{
};
// A nested description that starts with nothing set ("tooltipwidget").
struct SGuiDefaultEmptyDesc
{
};

using SGuiDefaultValue =
    std::variant<const char*, bool, int32_t, uint32_t, float, CVector2f, CVector2i, CColor,
                 CVlmGuiPercentValue<1, float>, CVlmGuiPercentValue<2, float>, SGuiDefaultEmptyList,
                 SGuiDefaultEmptyDesc>;

// One row of a set: the property's token text and its default.
struct SGuiDefaultProperty
{
    const char* name;
    SGuiDefaultValue value;
};

// Sets each row in order with SetGuiProperty, so a property set again moves to the end with the
// later value and a fresh node id. A name that is no token is logged and skipped.
void ApplyGuiDefaults(SVlmGuiFileDesc& description, const SGuiDefaultProperty* rows, int count);
template <int N>
void ApplyGuiDefaults(SVlmGuiFileDesc& description, const SGuiDefaultProperty (&rows)[N])
{
    ApplyGuiDefaults(description, rows, N);
}
void SetGuiDefault(SVlmGuiFileDesc& description, const char* name, const SGuiDefaultValue& value);

// The sets; each works on the description it is given and keeps no state.
void SetDefaultWidgetProperties(SVlmGuiFileDesc& description);
void SetDefaultMarginWidgetProperties(SVlmGuiFileDesc& description);
void SetDefaultPieSliceProperties(SVlmGuiFileDesc& description);
void SetDefaultSpriteProperties(SVlmGuiFileDesc& description);
void SetDefaultMaskedSpriteProperties(SVlmGuiFileDesc& description);
void SetDefaultAnimationProperties(SVlmGuiFileDesc& description);
void SetDefaultAttachToProperties(SVlmGuiFileDesc& description);
void SetDefaultStateProperties(SVlmGuiFileDesc& description);
void SetDefaultSoundProperties(SVlmGuiFileDesc& description);
void SetDefaultSoundParamProperties(SVlmGuiFileDesc& description);
void SetDefaultModifyTextureProperties(SVlmGuiFileDesc& description);
void SetDefaultButtonProperties(SVlmGuiFileDesc& description);
void SetDefaultButtonGroupProperties(SVlmGuiFileDesc& description);
void SetDefaultIconProperties(SVlmGuiFileDesc& description);
void SetDefaultWindowProperties(SVlmGuiFileDesc& description);
void SetDefaultCheckButtonProperties(SVlmGuiFileDesc& description);
void SetDefaultBoxProperties(SVlmGuiFileDesc& description);
void SetDefaultEditBoxProperties(SVlmGuiFileDesc& description);
void SetDefaultTextBoxProperties(SVlmGuiFileDesc& description);
void SetDefaultGridBoxProperties(SVlmGuiFileDesc& description);
void SetDefaultListBoxProperties(SVlmGuiFileDesc& description);
void SetDefaultProgressBarProperties(SVlmGuiFileDesc& description);
void SetDefaultScrollAreaProperties(SVlmGuiFileDesc& description);
void SetDefaultScrollBarProperties(SVlmGuiFileDesc& description);
void SetDefaultFlowContainerProperties(SVlmGuiFileDesc& description);
void SetDefaultDropDownProperties(SVlmGuiFileDesc& description);
void SetDefaultTabWidgetProperties(SVlmGuiFileDesc& description);
void SetDefaultEffectSpriteProperties(SVlmGuiFileDesc& description);
void SetDefaultWindowGfxProperties(SVlmGuiFileDesc& description);
void SetDefaultFramedButtonGfxProperties(SVlmGuiFileDesc& description);
void SetDefaultCheckButtonGfxProperties(SVlmGuiFileDesc& description);
void SetDefaultTextGfxProperties(SVlmGuiFileDesc& description);
void SetDefaultGraphGfxProperties(SVlmGuiFileDesc& description);
void SetDefaultProgressGfxProperties(SVlmGuiFileDesc& description);
void SetDefaultProgressBarGfxProperties(SVlmGuiFileDesc& description);
void SetDefaultAnimationEntryProperties(SVlmGuiFileDesc& description);
void SetDefaultStateEntryProperties(SVlmGuiFileDesc& description);
void SetDefaultSoundEntryProperties(SVlmGuiFileDesc& description);
void SetDefaultModifyTextureEntryProperties(SVlmGuiFileDesc& description);
