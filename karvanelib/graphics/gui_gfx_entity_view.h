// CGuiGfxEntityView, the look `entitygfx`: renders an entity instance through a camera of its own
// into a multisampled target of the widget's pixel size, resolves it into a texture and draws that
// texture as an image sprite.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "karvanelib/graphics/gui_updatable_registry.h"
#include "vlm_core/vlm_camera.h"
#include "vlm_core/vlm_matrix.h"
#include "vlm_core/vlm_string.h"
#include "vlm_core/vlm_vector.h"
#include "vlm_gfx2/gfx_format.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_image_sprite.h"

class CGfxTexture;
class CVlmGuiContext;
// The root node of an entity instance, made and destroyed by the entity code.
struct EntityInstanceENTITY;

// Predefined keyword ids of the entity view's vocabulary.
namespace EntityViewToken
{
constexpr int kTexture = 415;
constexpr int kEntityGfx = 1027;
constexpr int kCameraControlWidget = 1028;
constexpr int kEntityInstance = 1029;
constexpr int kEntityEnableSound = 1030;
constexpr int kCameraPosition = 1031;
constexpr int kCameraZoomLimits = 1032;
constexpr int kCameraLookAt = 1033;
constexpr int kCameraNearFar = 1034;
constexpr int kRealtime = 1035;
constexpr int kCameraFovYDegrees = 1036;
constexpr int kCameraIndex = 1281;
} // namespace EntityViewToken

class CGuiGfxEntityView : public CVlmGuiGfxTypeImageSprite, public CGuiUpdatable
{
public:
    // The per-camera records of the 3D layer: indices 0, 1 and 2.
    static constexpr int32_t kCameraCount = 3;

    // Enters the process's registry; without one (a test context, an editor preview, after
    // teardown) the view registers nowhere, gets no depth target and renders nothing. With the
    // widget's GUI context it starts a timer of every update, through which a realtime view asks
    // for its next frame.
    explicit CGuiGfxEntityView(CVlmGuiWidget* widget);
    ~CGuiGfxEntityView() override;

    // The entity and camera properties; `texture` is refused, as the sprite always shows the
    // resolve texture; the rest go to the sprite.
    bool SetProperty(const SVlmGuiProperty& property) override;
    // Render thread: shows the resolve texture as the sprite does its texture; a realtime view notes
    // that it was drawn, and the next update on the widgets' thread asks its GUI context for the next
    // frame of its area.
    void Draw(const SVlmGuiRect& rect) override;

    // Render thread: does nothing while the widget is hidden, or unless realtime or dirty.
    void Update(CGfxRenderContext* context, int32_t frame) override;
    void OnRegistryDestroyed() override { ClearEntityInstance(); }

    // Render thread, with the context bound: makes the instance from the type name, binds, clears,
    // sets the viewport, draws the instance and resolves.
    virtual void Render();
    virtual void ResolveRenderTarget();
    virtual void OnRenderTargetsCreated() {}
    virtual SGfxPixelBufferProperties GetRenderTargetProperties() const;

    void SetCameraPosition(CVector3f position);
    void SetCameraLookAt(CVector3f target);
    void SetCameraNearFar(CVector2f nearFar);
    void SetCameraFovYDegrees(float degrees);
    // False, keeping the old index, for anything but 0, 1 or 2.
    bool SetCameraIndex(int32_t index);
    void SetRealtime(bool realtime) { m_realtime = realtime; }
    // Also the held instance's sound factor: 1 or 0.
    void SetEnableSound(bool enable);
    void SetEntityTypeName(CString name);
    // Held, never destroyed by the view.
    void SetEntityInstance(EntityInstanceENTITY* instance);
    // Destroys the instance when the view made it.
    void ClearEntityInstance();

    // Takes the widget's truncated pixel size; a new size remakes the targets.
    void UpdateRenderTargetSize();
    // Also what a change of SETTING_MULTI_SAMPLING runs. Nothing below 1 x 1.
    void CreateRenderTargets();

    void SetClearColor(const CVector4f& color) { m_clearColor = color; }
    const CCamera& GetCamera() const { return m_camera; }
    int32_t GetCameraIndex() const { return m_cameraIndex; }
    bool IsRealtime() const { return m_realtime; }
    bool IsDirty() const { return m_dirty; }
    bool IsEnableSound() const { return m_enableSound; }
    const CString& GetEntityTypeName() const { return m_entityTypeName; }
    EntityInstanceENTITY* GetEntityInstance() const { return m_entityInstance; }
    int32_t GetTargetWidth() const { return m_targetWidth; }
    int32_t GetTargetHeight() const { return m_targetHeight; }
    CGfxRenderTarget* GetRenderTarget() const { return m_renderTarget.Get(); }
    CGfxTexture* GetResolveTexture() const { return m_resolveTexture.Get(); }
    CGfxRenderTarget* GetDepthTarget() const { return m_depthTarget.Get(); }

private:
    // The camera was changed: rebuild it and render again.
    void CameraChanged();
    // The camera constants, then the instance submitted and its passes drawn.
    void DrawEntity(CGfxRenderContext* context);
    // Ends the frame of the camera index's mesh collection, batch table and particle list.
    void EndCameraFrame();
    void ApplySoundFactor();
    // The timer step of every update, on the widgets' thread: the redraw a drawn realtime view needs.
    void AskForNextFrame();

    SMatrix4x4 m_cameraExtraMatrix;
    int32_t m_targetWidth = 0;
    int32_t m_targetHeight = 0;
    CVlmPtr<CGfxRenderTarget> m_renderTarget;
    CVlmPtr<CGfxTexture> m_resolveTexture;
    CVlmPtr<CGfxRenderTarget> m_depthTarget;
    CVector4f m_clearColor;
    CString m_entityTypeName;
    EntityInstanceENTITY* m_entityInstance = nullptr;
    bool m_ownsInstance = false;
    bool m_enableSound = false;
    CCamera m_camera;
    int32_t m_cameraIndex = 0;
    bool m_realtime = true;
    bool m_dirty = true;
    // The render target's pixels seen as a texture, which the resolve reads from.
    CVlmPtr<CGfxTexture> m_resolveSource;
    // What the sprite was last given: handing it a texture allocates, so only a change does.
    CGfxTexture* m_spriteTexture = nullptr;
    CVlmGuiContext* m_context = nullptr;
    int32_t m_redrawTimer = 0;
    // The timer reaches the view only through this link, cleared as the view goes: a step that is
    // running still calls a timer removed during it, and the view may be gone by then.
    std::shared_ptr<CGuiGfxEntityView*> m_timerLink;
    // Set by Draw on the render thread, taken by the timer step: the redraw state is the widgets'
    // thread's alone.
    std::atomic<bool> m_drawnRealtime{false};
};
