// VlmGui::EElide: where a text that does not fit is shortened with "...", shared by the GUI
// vocabulary and the text layout.
#pragma once

#include <cstdint>

namespace VlmGui
{
enum EElide : int32_t
{
    ELIDE_NONE = 0,
    ELIDE_RIGHT = 1,
    ELIDE_LEFT = 2,
    ELIDE_MIDDLE = 3,
};
} // namespace VlmGui
