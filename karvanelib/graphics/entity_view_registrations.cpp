/*
 * Makes entity views and their camera control available to GUI files and to the GUI editor. One
 * function fills a GUI context's factory with creators and typed properties, the other adds the
 * view to the editor's palette. They are independent, so a program without an editor still gets
 * the GUI types.
 */
#include "karvanelib/graphics/entity_view_registrations.h"

#include "karvanelib/graphics/gui_camera_control_widget.h"
#include "karvanelib/graphics/gui_gfx_entity_view.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_effects.h"
#include "vlm_guieditor/gui_editor.h"
#include "vlm_guieditor/gui_editor_default_properties.h"
#include "vlm_gui/vlm_gui_type_registry.h"

void RegisterEntityViewGuiTypes(CVlmGuiFactory& factory)
{
    // Pairs the creator with a step that prepares the default effects; both belong to the one key.
    SVlmGuiGfxTypeRegistration look;
    look.key = SVlmGuiRegistryKey(EntityViewToken::kEntityGfx);
    look.create = &CreateGuiGfxType<CGuiGfxEntityView>;
    look.prepare = &CreateDefaultGfxTypeEffects;
    factory.RegisterGfxType(look);

    // The template argument fixes the property's value type; near and far, for example, share one
    // CVector2f.
    RegisterGuiProperty<bool>(factory, EntityViewToken::kEntityEnableSound);
    RegisterGuiProperty<CVector3f>(factory, EntityViewToken::kCameraPosition);
    RegisterGuiProperty<CVector3f>(factory, EntityViewToken::kCameraLookAt);
    // A GUI file names the entity type; an instance pointer reaches the view only from code.
    RegisterGuiProperty<CString>(factory, EntityViewToken::kEntityInstance);
    RegisterGuiProperty<CVector2f>(factory, EntityViewToken::kCameraNearFar);
    RegisterGuiProperty<float>(factory, EntityViewToken::kCameraFovYDegrees);
    RegisterGuiProperty<int32_t>(factory, EntityViewToken::kCameraIndex);
    RegisterGuiProperty<bool>(factory, EntityViewToken::kRealtime);

    SVlmGuiWidgetRegistration widget;
    widget.key = SVlmGuiRegistryKey(EntityViewToken::kCameraControlWidget);
    widget.create = &CreateGuiWidget<CGuiCameraControlWidget>;
    // The class id must belong to the same class the creator builds.
    widget.widgetClassId = GetWidgetTypeId<CGuiCameraControlWidget>();
    factory.RegisterWidgetType(widget);
    RegisterGuiProperty<CVector2f>(factory, EntityViewToken::kCameraZoomLimits);
}

void RegisterEntityViewEditorTypes(CGuiEditor* editor)
{
    if (!editor)
        return;
    editor->GetPalette().RegisterType<CGuiGfxEntityView>("entitygfx", &SetDefaultEffectSpriteProperties);
}
