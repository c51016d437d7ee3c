// The reporter's dialog over the GUI: fonts and GUI files, the dialog made from gui/tollbeck.gui,
// its buttons and edit box, and the frame.
#pragma once

#include "vlm_core/vlm_string.h"

#include <boost/function.hpp>

class CVlmApplicationWindow;
class CVlmGuiWidget;
struct ContextOwner;

// Makes the GUI drawer, sets the 480 by 320 reference size, reads the dialog's .gui files of gui
// (the others wait in the factory until first needed) with its reloader, watches all of the
// folder's files and sizes the GUI to the window.
void LoadReporterGui(ContextOwner& owner, CVlmApplicationWindow& window);
// Makes the widget tollbeck_window of gui/tollbeck.gui under the GUI context, held process-wide.
void CreateReporterDialog(ContextOwner& owner);
bool HasReporterDialog();
// The dialog's root widget; null without one.
CVlmGuiWidget* GetReporterDialog();
// Lets the holder go, destroying the dialog; for the end of a test.
void ReleaseReporterDialog();
// Adds the callback to the clicks of the dialog's push button of that name, owned by owner;
// false when the dialog has no such button.
bool BindReporterButton(const char* name, const void* owner, const boost::function<void()>& onClick);
void HideReporterButton(const char* name);
// Called whenever the dialog is made anew from its file.
void AddReporterDialogReloadCallback(const void* owner, const boost::function<void()>& callback);
// The text of description_editbox; false when the dialog has no such edit box.
bool GetReporterDescription(CString& text);
void SetReporterGuiScreenSize(ContextOwner& owner, int width, int height);
// Reloads the changed GUI files (CheckReporterGuiFiles), updates the GUI and hands it the window's
// queued input events.
void UpdateReporterGui(ContextOwner& owner, CVlmApplicationWindow& window);
// How often, in seconds, the .gui files are looked at for changes.
constexpr double kGuiFileCheckInterval = 0.5;
// The monotonic clock of the file checks, in seconds.
double GetReporterGuiClock();
// Once LoadReporterGui noted the modification time of every .gui file of gui, and when the interval
// has passed since the last look: reloads each file whose time differs (or that appeared) through
// the reload manager's "gui" target and answers how many were reloaded.
int CheckReporterGuiFiles(double now);
// Render thread, inside the frame: draws the GUI and, when enabled, the GUI editor's overlay.
void DrawReporterGui(ContextOwner& owner);
// Unregisters the GUI reloader, stops watching the files and forgets the owner's reload callbacks.
void StopReporterGui(const void* owner);
