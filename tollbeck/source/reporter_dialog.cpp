#include "tollbeck/source/reporter_dialog.h"

// No GUI yet: no dialog, no buttons, no edit box, nothing to draw.
bool HasReporterDialog()
{
    return false;
}

bool BindReporterButton(const char*, const void*, const boost::function<void()>&)
{
    return false;
}

bool GetReporterDescription(CString&)
{
    return false;
}

// clang-format off
void LoadReporterGui(ContextOwner&, CVlmApplicationWindow&) {}
void CreateReporterDialog(ContextOwner&) {}
void HideReporterButton(const char*) {}
void AddReporterDialogReloadCallback(const void*, const boost::function<void()>&) {}
void SetReporterGuiScreenSize(ContextOwner&, int, int) {}
void UpdateReporterGui(ContextOwner&, CVlmApplicationWindow&) {}
void DrawReporterGui(ContextOwner&) {}
void StopReporterGui(const void*) {}
// clang-format on
