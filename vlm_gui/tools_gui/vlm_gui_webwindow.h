// CVlmGuiWebWindow: the web-view widget of the tools. No browser factory exists in this engine, so a
// web window holds no browser, shows no page and draws only its gfx type.
#pragma once

#include "vlm_gui/vlm_gui_widget.h"

class CVlmGuiWebWindow : public CVlmGuiWidget
{
public:
    explicit CVlmGuiWebWindow(CVlmGuiContext* context, SVlmGuiDebugData* debugData = nullptr)
        : CVlmGuiWidget(context, debugData)
    {
    }

    // Always false: there is nothing that could make a browser.
    bool HasBrowser() const { return false; }
};
