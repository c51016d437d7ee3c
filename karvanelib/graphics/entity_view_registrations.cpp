#include "karvanelib/graphics/entity_view_registrations.h"

#include "karvanelib/graphics/gui_camera_control_widget.h"
#include "karvanelib/graphics/gui_gfx_entity_view.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_effects.h"
#include "vlm_gui/vlm_gui_type_registry.h"

namespace
{

// Predefined keyword ids.
constexpr int kTokenEntityGfx = 1027;
constexpr int kTokenCameraControlWidget = 1028;
constexpr int kTokenEntityInstance = 1029;
constexpr int kTokenEntityEnableSound = 1030;
constexpr int kTokenCameraPosition = 1031;
constexpr int kTokenCameraZoomLimits = 1032;
constexpr int kTokenCameraLookAt = 1033;
constexpr int kTokenCameraNearFar = 1034;
constexpr int kTokenRealtime = 1035;
constexpr int kTokenCameraFovYDegrees = 1036;
constexpr int kTokenCameraIndex = 1281;

} // namespace

void RegisterEntityViewGuiTypes(CVlmGuiFactory& factory)
{
    SVlmGuiGfxTypeRegistration look;
    look.key = SVlmGuiRegistryKey(kTokenEntityGfx);
    look.create = &CreateGuiGfxType<CGuiGfxEntityView>;
    look.prepare = &CreateDefaultGfxTypeEffects;
    factory.RegisterGfxType(look);

    RegisterGuiProperty<bool>(factory, kTokenEntityEnableSound);
    RegisterGuiProperty<CVector3f>(factory, kTokenCameraPosition);
    RegisterGuiProperty<CVector3f>(factory, kTokenCameraLookAt);
    // A GUI file names the entity type; an instance pointer reaches the view only from code.
    RegisterGuiProperty<CString>(factory, kTokenEntityInstance);
    RegisterGuiProperty<CVector2f>(factory, kTokenCameraNearFar);
    RegisterGuiProperty<float>(factory, kTokenCameraFovYDegrees);
    RegisterGuiProperty<int32_t>(factory, kTokenCameraIndex);
    RegisterGuiProperty<bool>(factory, kTokenRealtime);

    SVlmGuiWidgetRegistration widget;
    widget.key = SVlmGuiRegistryKey(kTokenCameraControlWidget);
    widget.create = &CreateGuiWidget<CGuiCameraControlWidget>;
    widget.widgetClassId = GetWidgetTypeId<CGuiCameraControlWidget>();
    factory.RegisterWidgetType(widget);
    RegisterGuiProperty<CVector2f>(factory, kTokenCameraZoomLimits);
}

void RegisterEntityViewEditorTypes(CGuiEditor* editor)
{
    // The GUI editor's palette offers `entitygfx` once the editor exists:
    // WidgetPalette::RegisterType<CGuiGfxEntityView>("entitygfx") with a default description named
    // "entitygfx" that SetDefaultEffectSpriteProperties fills.
    if (!editor)
        return;
}
