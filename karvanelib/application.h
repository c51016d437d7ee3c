// CApplication: the application object that games make, with its reaction to a new window size.
// This program makes none, so its process-wide slot stays null.
#pragma once

#include "vlm_core/vlm_callback_list.h"
#include "vlm_core/vlm_checksum.h"

#include <cstdint>

struct ContextOwner;

class CApplication
{
public:
    using SizeChangedCallbacks = CVlmCallbackList<void(int, int)>;

    // After the window geometry was applied: resizes the current swap chain and the GUI, limits
    // the mouse and tells the size-changed callbacks. Nothing unless the entity-view registry
    // exists, the window-changes flag is set and the size is new.
    void OnWindowSizeChanged(int width, int height);

    SizeChangedCallbacks sizeChangedCallbacks;
    // Set by the data function Quit; the game's own loop reads it.
    bool quitRequested = false;
    // Set by the display-mode callbacks; gates the window-size handling.
    bool windowChanges = false;
    CChecksum checksum;
    std::int32_t lastWidth = 0;
    std::int32_t lastHeight = 0;
    // The set-up's, for the GUI context.
    ContextOwner* contextOwner = nullptr;
    // What GUI files ask through InDebugMode and InReleaseMode.
    bool debugMode = false;
    bool releaseMode = false;
};

// Null in this program.
CApplication* GetApplication();

// The web window's default properties in the GUI editor: the base set with its look "webwindowgfx".
struct SVlmGuiWidgetDesc;
void SetDefaultWebWindowProperties(SVlmGuiWidgetDesc& description);
void SetApplication(CApplication* application);
