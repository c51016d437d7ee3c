// Any bytes as one .gui file read with the real vocabulary, resolved, optimised and turned into
// widgets in one GUI context kept across inputs; the files, types and templates read are forgotten
// after each input, so that no input sees another's. AddressSanitizer and the leak checker catch any
// stray access or lost description.
#include "fuzz_support.h"

#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/file/vlm_gui_file_reader.h"
#include "vlm_gui/file/vlm_gui_templates.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_widget.h"
#include "vlm_input/vlminput.h"

namespace
{
CVlmGuiContext* g_context = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QuietFuzzLog();
    SetDataFactory(new CVlmDataFactory);
    static CNullMouse mouse;
    static CNullKeyBoard keyboard;
    g_context = new CVlmGuiContext(nullptr, &mouse, &keyboard);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CVlmGuiFactory& factory = g_context->GetFactory();
    ReadGuiText(g_context, CString(reinterpret_cast<const char*>(data), size), "gui/fuzz.gui", false);
    if (const CVlmGuiFactory::SGuiAsset* asset = factory.FindGuiAsset("gui/fuzz.gui"))
    {
        SVlmGuiOptimizedDesc optimized;
        factory.ResolveDesc(asset->root, optimized);
        for (const SVlmGuiOptimizedDesc& widget : optimized.children)
            CVlmGuiWidget::Destroy(factory.CreateWidget(widget, nullptr));
        g_context->ProcessDeferredDeletions();
    }
    factory.ForgetGuiFiles();
    return 0;
}
