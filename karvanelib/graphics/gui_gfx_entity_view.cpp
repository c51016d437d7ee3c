/*
 * Renders an entity with its own camera into an off-screen target, resolves that into a texture
 * and shows it as the widget's sprite. A new entity or a moved camera marks the view dirty; Update
 * renders a visible view that is dirty or realtime, and Draw only shows the latest texture. A
 * realtime view keeps going because Draw sets a flag, and a timer step that finds it asks for the
 * next redraw. The targets follow the widget's size and the multisampling setting. An instance
 * made here from a type name is owned by the view; one handed in is not.
 */
#include "karvanelib/graphics/gui_gfx_entity_view.h"

#include <cmath>

#include "karvanelib/graphics/graphicssettings.h"
#include "karvanelib/graphics/vlm_entity.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_named_index.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gfx2/gfx_resource.h"
#include "vlm_graphics/vlm_mesh_draw.h"
#include "vlm_graphics/vlm_mesh_flush.h"
#include "vlm_graphics/vlm_mesh_object.h"
#include "vlm_graphics/vlm_mesh_passes.h"
#include "vlm_graphics/vlm_particle_object.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/file/vlm_gui_value_template.h"
#include "vlm_gui/vlm_gui_context.h"

namespace
{

constexpr float kDefaultFar = 100.0f;
constexpr float kDefaultFieldOfView = 1.0471976f;
constexpr float kDefaultNear = 0.01f;
constexpr float kRadiansPerDegree = 0.017453292f;

const SMatrix4x4 kIdentityMatrix = []
{
    SMatrix4x4 matrix;
    return SetIdentityMatrix(matrix);
}();

float AspectOf(float width, float height)
{
    // A widget made before its description sized it has no height yet; the targets set the aspect.
    return height > 0.0f ? width / height : 1.0f;
}

} // namespace

CGuiGfxEntityView::CGuiGfxEntityView(CVlmGuiWidget* widget) : CVlmGuiGfxTypeImageSprite(widget)
{
    if (g_guiUpdatableRegistry)
        g_guiUpdatableRegistry->Add(this);
    const CVector2f& size = widget->GetSize();
    m_camera.Init(kDefaultFieldOfView, AspectOf(size.x, size.y), kDefaultNear, kDefaultFar);
    m_camera.position = CVector3f(0.0f, 0.0f, -1.0f);
    m_camera.Update();
    // After Init, because making the targets writes the final aspect ratio into the camera.
    UpdateRenderTargetSize();
    // A new sample count leaves the size as it is, so UpdateRenderTargetSize would not notice it;
    // the targets are remade directly.
    g_multiSamplingSetting->GetChangeCallbacks().Add(this, [this](CVlmSetting*) { CreateRenderTargets(); });
    m_context = widget->GetContext();
    // Interval 0: a step at every update; the step asks for what it redraws itself.
    if (m_context)
    {
        // The timer's callback shares this cell, which therefore outlives the view if the callback
        // does. The destructor puts null in it, so a step that still runs afterwards finds no view
        // to call.
        m_timerLink = std::make_shared<CGuiGfxEntityView*>(this);
        m_redrawTimer = m_context->AddTimer(
            0,
            [link = m_timerLink](int32_t)
            {
                if (CGuiGfxEntityView* view = *link)
                    view->AskForNextFrame();
            },
            true);
    }
}

CGuiGfxEntityView::~CGuiGfxEntityView()
{
    if (m_context)
    {
        *m_timerLink = nullptr;
        m_context->RemoveTimer(m_redrawTimer);
    }
    // The callback holds a bare pointer to the view and must not outlive it.
    g_multiSamplingSetting->GetChangeCallbacks().RemoveOwner(this);
    ClearEntityInstance();
}

bool CGuiGfxEntityView::SetProperty(const SVlmGuiProperty& property)
{
    switch (property.tokenId)
    {
    case EntityViewToken::kEntityInstance:
        // The property takes either a pointer to an instance or, failing that, the name of an
        // entity type.
        if (EntityInstanceENTITY* const* instance = property.value.Get<EntityInstanceENTITY*>())
        {
            SetEntityInstance(*instance);
            return true;
        }
        return ApplyGuiProperty<CString>(property, *this, &CGuiGfxEntityView::SetEntityTypeName);
    case EntityViewToken::kEntityEnableSound:
        return ApplyGuiProperty<bool>(property, *this, &CGuiGfxEntityView::SetEnableSound);
    case EntityViewToken::kCameraPosition:
        return ApplyGuiProperty<CVector3f>(property, *this, &CGuiGfxEntityView::SetCameraPosition);
    case EntityViewToken::kCameraLookAt:
        return ApplyGuiProperty<CVector3f>(property, *this, &CGuiGfxEntityView::SetCameraLookAt);
    case EntityViewToken::kCameraNearFar:
        return ApplyGuiProperty<CVector2f>(property, *this, &CGuiGfxEntityView::SetCameraNearFar);
    case EntityViewToken::kRealtime:
        return ApplyGuiProperty<bool>(property, *this, &CGuiGfxEntityView::SetRealtime);
    case EntityViewToken::kCameraFovYDegrees:
        return ApplyGuiProperty<float>(property, *this, &CGuiGfxEntityView::SetCameraFovYDegrees);
    case EntityViewToken::kCameraIndex:
    {
        int32_t index = 0;
        if (!GetGuiPropertyValue<int32_t>(property, index))
            return false;
        // It indexes the per-camera records of the 3D layer, of which there are three.
        if (!SetCameraIndex(index))
        {
            VLM_GUI_ERRORF(property, "camera_index %d is outside 0 to 2; it stays %d", index, m_cameraIndex);
            return false;
        }
        return true;
    }
    // The sprite shows the view's own resolve texture, so no other is accepted here.
    case EntityViewToken::kTexture:
        return false;
    default:
        return CVlmGuiGfxTypeImageSprite::SetProperty(property);
    }
}

void CGuiGfxEntityView::Draw(const SVlmGuiRect& rect)
{
    CGfxTexture* texture = m_resolveTexture.Get();
    if (texture != m_spriteTexture)
    {
        m_sprite.SetTexture(texture);
        m_spriteTexture = texture;
    }
    CVlmGuiGfxTypeImageSprite::Draw(rect);
    // A realtime view shows a new image on every update: while it is drawn, the next frame of its
    // area is asked for, so that the host keeps updating and drawing it without input.
    if (m_realtime)
        m_drawnRealtime.store(true, std::memory_order_relaxed);
}

void CGuiGfxEntityView::AskForNextFrame()
{
    // Taking the flag back means one drawing asks for one frame at most, and a view no longer
    // drawn stops asking. The flag guards no other data, so relaxed ordering is enough.
    if (m_drawnRealtime.exchange(false, std::memory_order_relaxed) && m_realtime)
        m_context->RequestRedraw(GetWidget()->GetGlobalRect());
}

void CGuiGfxEntityView::Update(CGfxRenderContext*, int32_t)
{
    // A hidden view keeps its dirty mark and is rendered once it is visible again.
    if (!GetWidget()->IsVisible() || !(m_realtime || m_dirty))
        return;
    UpdateRenderTargetSize();
    Render();
}

void CGuiGfxEntityView::Render()
{
    if (!m_entityInstance && !m_entityTypeName.empty())
    {
        // A name not registered yet is tried again on every render.
        m_entityInstance = CreateEntityInstanceByTypeName(g_entityRegistry, m_entityTypeName.c_str());
        m_ownsInstance = true;
        ApplySoundFactor();
    }
    m_dirty = false;
    CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext();
    if (!context || !m_renderTarget)
        return;
    CGfxRenderTarget* colour = m_renderTarget.Get();
    context->SetRenderTargets(&colour, 1, m_depthTarget.Get());
    const float clear[4] = {m_clearColor.x, m_clearColor.y, m_clearColor.z, m_clearColor.w};
    context->ClearRenderTarget(colour, clear);
    // The depth target comes from the registry, so whatever it holds has to be cleared before this
    // image is drawn; 1 is the far end of the viewport's depth range.
    if (m_depthTarget)
        context->GetBackEnd()->ClearDepthStencil(m_depthTarget.Get(), 1.0f, 0,
                                                 kGfxClearDepth | kGfxClearStencil);
    SGfxViewport viewport;
    viewport.width = static_cast<float>(m_targetWidth);
    viewport.height = static_cast<float>(m_targetHeight);
    viewport.maxDepth = 1.0f;
    context->SetViewport(viewport);
    // Without an entity the cleared target is resolved all the same, so the view shows its clear
    // colour, not the last entity.
    if (m_entityInstance)
        DrawEntity(context);
    ResolveRenderTarget();
}

void CGuiGfxEntityView::DrawEntity(CGfxRenderContext* context)
{
    SCameraConstants constants = {};
    m_camera.GetMatrices(constants, m_cameraExtraMatrix);
    CVlmPtr<CGfxConstantBuffer> buffer =
        g_guiUpdatableRegistry ? g_guiUpdatableRegistry->GetConstantBuffer() : CVlmPtr<CGfxConstantBuffer>();
    if (buffer)
    {
        // Views take this buffer from the same registry, so the constants are written anew before
        // each drawing; otherwise the entity could be drawn with another view's camera.
        context->GetBackEnd()->UpdateConstantBuffer(buffer.Get(), &constants, sizeof(constants));
        CGfxConstantBuffer* bound = buffer.Get();
        if (CGfxRenderContext::SetBindingSlots(context->m_constantBuffers, g_namedConstantBufferVlmCamera, 0,
                                               &bound, 1))
            context->m_dirtyTables |= kGfxDirtyConstantBuffers;
    }
    // The camera's collections start the frame empty and are left empty for the next view.
    EndCameraFrame();
    EntityInstanceENTITY* root = m_entityInstance;
    // Order matters: transforms are brought up to date, the instance is submitted under the camera
    // index, and the passes then draw what that index has collected.
    UpdateEntityTransforms(root, kIdentityMatrix);
    root->mainObject->StampFrame();
    SubmitEntityInstance(root, m_cameraIndex, m_camera);
    DrawEntityPasses(SMeshScreenSize{m_targetWidth, m_targetHeight}, m_cameraIndex, m_camera);
    EndCameraFrame();
}

void CGuiGfxEntityView::EndCameraFrame()
{
    // The index, not the view, selects these collections: views with the same camera_index share
    // them, so entries left behind could turn up in another view's image.
    GetFlushData(m_cameraIndex).EndFrame();
    GetMeshBatchTable(m_cameraIndex).EndFrame();
    ClearParticleLists(m_cameraIndex);
    ClearStripList(m_cameraIndex);
}

// Reads the render target through the texture made over its pixel buffer and writes the
// single-sample texture that Draw shows. Does nothing until both exist.
void CGuiGfxEntityView::ResolveRenderTarget()
{
    CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext();
    if (context && m_resolveTexture && m_resolveSource)
        context->ResolveTexture(m_resolveTexture.Get(), m_resolveSource.Get());
}

SGfxPixelBufferProperties CGuiGfxEntityView::GetRenderTargetProperties() const
{
    SGfxPixelBufferProperties properties(uint32_t(m_targetWidth), uint32_t(m_targetHeight),
                                         GFX_FORMAT_R8G8B8A8_UNORM, kGfxUsageRenderTarget);
    properties.sampleCount = GetMultiSamplingSampleCount();
    properties.access = 1;
    return properties;
}

void CGuiGfxEntityView::CameraChanged()
{
    m_camera.Update();
    m_dirty = true;
}

void CGuiGfxEntityView::SetCameraPosition(CVector3f position)
{
    m_camera.position = position;
    CameraChanged();
}

void CGuiGfxEntityView::SetCameraLookAt(CVector3f target)
{
    m_camera.target = target;
    CameraChanged();
}

void CGuiGfxEntityView::SetCameraNearFar(CVector2f nearFar)
{
    m_camera.nearDistance = nearFar.x;
    m_camera.farDistance = nearFar.y;
    CameraChanged();
}

void CGuiGfxEntityView::SetCameraFovYDegrees(float degrees)
{
    // 60 degrees become 1.0472. The angle is not clamped here; the camera control widget's limits
    // of 1 and 89 apply to its pan factor alone.
    m_camera.fieldOfView = degrees * kRadiansPerDegree;
    CameraChanged();
}

bool CGuiGfxEntityView::SetCameraIndex(int32_t index)
{
    if (index < 0 || index >= kCameraCount)
        return false;
    m_cameraIndex = index;
    return true;
}

void CGuiGfxEntityView::SetEntityTypeName(CString name)
{
    // Has to come first: it empties the name and the ownership flag that are set below. The
    // instance itself is made by a later Render.
    ClearEntityInstance();
    m_entityTypeName = name;
    m_ownsInstance = true;
    m_dirty = true;
}

void CGuiGfxEntityView::SetEntityInstance(EntityInstanceENTITY* instance)
{
    // This also drops the type name and the ownership: Render will not replace a null instance by
    // one of the old type, and the view does not destroy the one handed in.
    ClearEntityInstance();
    m_entityInstance = instance;
    m_dirty = true;
    ApplySoundFactor();
}

void CGuiGfxEntityView::SetEnableSound(bool enable)
{
    m_enableSound = enable;
    ApplySoundFactor();
}

void CGuiGfxEntityView::ApplySoundFactor()
{
    // Handed-in instances are written to as well. Without an instance the choice waits in
    // m_enableSound until Render makes one.
    if (m_entityInstance)
        m_entityInstance->soundFactor = m_enableSound ? 1.0f : 0.0f;
}

void CGuiGfxEntityView::ClearEntityInstance()
{
    // Only the view's own instances are destroyed; one handed in belongs to its giver.
    if (m_ownsInstance && m_entityInstance)
    {
        DestroyEntityInstance(m_entityInstance);
        delete m_entityInstance;
    }
    // With the pointer null a second call destroys nothing, and without the name the next Render
    // creates nothing.
    m_entityInstance = nullptr;
    m_ownsInstance = false;
    m_entityTypeName.clear();
    m_dirty = true;
}

void CGuiGfxEntityView::UpdateRenderTargetSize()
{
    const CVector2f& size = GetWidget()->GetSize();
    // Fractions are cut off, so going from 200.2 to 200.9 rebuilds nothing.
    const int32_t width = static_cast<int32_t>(size.x);
    const int32_t height = static_cast<int32_t>(size.y);
    if (width == m_targetWidth && height == m_targetHeight)
        return;
    m_targetWidth = width;
    m_targetHeight = height;
    // Released even if the new size is below 1 in width or height: then no new ones are made,
    // Render stops early and the sprite gets a null texture.
    m_resolveTexture.Reset();
    m_resolveSource.Reset();
    m_renderTarget.Reset();
    CreateRenderTargets();
}

void CGuiGfxEntityView::CreateRenderTargets()
{
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    if (m_targetWidth < 1 || m_targetHeight < 1 || !gfx)
        return;
    SGfxPixelBufferProperties properties = GetRenderTargetProperties();
    m_renderTarget = gfx->CreateRenderTargetWithBuffer(properties, SGfxRenderTargetView());
    properties.sampleCount = 1;
    properties.usage = kGfxUsageShaderResource;
    m_resolveTexture = gfx->CreateTexture(properties, nullptr, 0, SGfxTextureView(), CString());
    m_resolveSource.Reset();
    if (m_renderTarget)
        gfx->GetBackEnd()->CreateTexture(m_resolveSource, m_renderTarget->GetPixelBuffer(),
                                         SGfxTextureView());
    // Both sides are at least 1 here. A size of 800 by 600 gives 1.333, in place of the 1 that
    // AspectOf returns without a height.
    m_camera.aspectRatio = static_cast<float>(m_targetWidth) / static_cast<float>(m_targetHeight);
    m_camera.Update();
    // Without a registry there is no depth target, and Render then skips the depth clear.
    m_depthTarget = g_guiUpdatableRegistry
                        ? g_guiUpdatableRegistry->GetDepthTarget(m_targetWidth, m_targetHeight)
                        : CVlmPtr<CGfxRenderTarget>();
    OnRenderTargetsCreated();
}
