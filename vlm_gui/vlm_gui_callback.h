// How GUI code wires itself to widgets' callback lists, and the helper that destroys a held widget.
#pragma once

#include "vlm_core/vlm_callback_list.h"
#include "vlm_gui/vlm_gui_widget.h"

// Appends the bound function under the owner; the owner removes its entries with RemoveOwner before
// it goes, since a list never checks that an owner still exists.
template <typename Signature, typename TFunction>
void AddWidgetCallback(CVlmCallbackList<Signature>& list, const void* owner, const TFunction& function)
{
    list.Add(owner, typename CVlmCallbackList<Signature>::Function(function));
}

// Destroys the widget the variable holds, if any, and clears the variable.
template <typename T>
void DestroyWidgetAndClear(T*& widget)
{
    CVlmGuiWidget::Destroy(widget);
    widget = nullptr;
}
