// CVlmGuiIcon: a widget that only shows its look.
#pragma once

#include "vlm_gui/vlm_gui_widget.h"

class CVlmGuiIcon : public CVlmGuiWidget
{
public:
    using CVlmGuiWidget::CVlmGuiWidget;

    // Offered to the widget and to the look; taken when either took it.
    bool SetProperty(const SVlmGuiProperty& property) override;
};

// The property offered to the widget's own base handling and then to its look; taken when either
// took it. Widgets whose look carries their data share it.
bool SetWidgetAndLookProperty(CVlmGuiWidget& widget, const SVlmGuiProperty& property);
