/*
 * Turns the word given for an anchor behavior in a GUI description into its enum value and adds
 * that to the optimized description.
 */
#include "vlm_gui/vlm_gui_enums.h"

#include <cstring>

bool ConvertAnchorBehaviorProperty(CVlmGuiContext*, const SVlmGuiProperty& property,
                                   const SVlmGuiResolvedDesc&, SVlmGuiOptimizedDesc& optimized,
                                   bool mayRepeat)
{
    const CString* word = property.value.Get<CString>();
    if (!word)
    {
        VLM_GUI_ERROR(property, "Missing CString property for EAnchorBehavior");
        return false;
    }
    // The index of a word is cast straight to the enum, so the order here must match the values of
    // EAnchorBehavior: "mirror" at index 2 becomes the value 2.
    static const char* const kWords[] = {"none", "flip", "mirror", "slide"};
    VlmGui::EAnchorBehavior behavior = VlmGui::ANCHOR_BEHAVIOR_FLIP;
    bool known = false;
    for (int i = 0; i < 4 && !known; ++i)
    {
        if (std::strcmp(word->c_str(), kWords[i]) == 0)
        {
            behavior = static_cast<VlmGui::EAnchorBehavior>(i);
            known = true;
        }
    }
    if (!known)
        VLM_GUI_ERRORF(property, "Unknown tooltip behavior '%s'", word->c_str());
    return AddConvertedGuiProperty(optimized, property, behavior, mayRepeat);
}
