// Any bytes as one .gui file read with the real vocabulary, then resolved and optimised;
// AddressSanitizer and the leak checker catch any stray access or lost description.
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/file/vlm_gui_file_reader.h"
#include "vlm_gui/file/vlm_gui_templates.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_input/vlminput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CNullMouse mouse;
    static CNullKeyBoard keyboard;
    // A context of its own per input, so that no type or template of an earlier input is known.
    CVlmGuiContext* context = new CVlmGuiContext(nullptr, &mouse, &keyboard);
    ReadGuiText(context, CString(reinterpret_cast<const char*>(data), size), "gui/fuzz.gui", false);
    CVlmGuiFactory& factory = context->GetFactory();
    if (const CVlmGuiFactory::SGuiAsset* asset = factory.FindGuiAsset("gui/fuzz.gui"))
    {
        SVlmGuiOptimizedDesc optimized;
        factory.ResolveDesc(asset->root, optimized);
    }
    DestroyGuiContext(context);
    return 0;
}
