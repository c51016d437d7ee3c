// The writers of the .gui language's constructs that are kept as properties: blocks, block overrides
// and template marks write themselves in their headed forms.
#pragma once

#include <cstdint>

#include "vlm_gui/vlm_gui_factory.h"

// The write function of the `block`, `blockoverride` or `template` record; none for any other token
// (`using` is carried by the using list).
SVlmGuiPropertyRegistration::WriteFunction GetGuiFileConstructWriter(int32_t tokenId);
