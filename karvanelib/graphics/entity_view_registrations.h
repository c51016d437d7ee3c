// The entity view's vocabulary: `entitygfx`, `cameracontrolwidget` and their properties in a GUI
// context's factory, and `entitygfx` in the GUI editor's palette.
#pragma once

class CGuiEditor;
class CVlmGuiFactory;

// A second registration of an id is refused and logged by the factory.
void RegisterEntityViewGuiTypes(CVlmGuiFactory& factory);
// Nothing without an editor.
void RegisterEntityViewEditorTypes(CGuiEditor* editor);
