// The skin editor: a dockable panel of the loaded gfx skins, each with its file, textures and
// folders and a button making it the active skin; its data functions and the command `tools.skins`.
#pragma once

#include "vlm_gui/dockables/vlm_gui_dockable_manager.h"

constexpr const char* kSkinEditorGuiFile = "gui/tools/gfx_skin_editor.gui";

// The panel has no behaviour of its own: its file's data functions read and change the skin state.
class CGfxSkinEditor : public CVlmDockableStatic<CGfxSkinEditor>
{
public:
    CGfxSkinEditor() : CVlmDockableStatic<CGfxSkinEditor>(kSkinEditorGuiFile, "skin_editor") {}
};

// "SkinEditor": the dockable type name the registration and the command use.
const CString& GetSkinEditorTypeName();
