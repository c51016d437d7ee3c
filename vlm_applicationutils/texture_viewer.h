// The texture viewer: a dockable panel showing one cached texture at a zoom, panned by dragging
// and zoomed around the pointer, with channel, sampling, gamma and flip toggles and a menu of every
// cached texture by folder; the texture-selected list through which the texture list reaches every
// viewer; and the console command `textureviewer`.
#pragma once

#include <cstdint>

#include "vlm_core/vlm_callback_list.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_string.h"
#include "vlm_core/vlm_vector.h"
#include "vlm_gfx2/gfx_texture.h"
#include "vlm_gui/dockables/vlm_gui_dockable_manager.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_effects.h"
#include "vlm_gui/gfxtypes/vlm_gui_image_sprite.h"
#include "vlm_gui/vlm_gui_event.h"

class CGfxConstantBuffer;
class CVlmGuiContext;
class CVlmGuiContextMenu;
class CVlmGuiScrollArea;

// The layout of the viewer's constant buffer at sprite slot 2.
struct STextureViewerConstants
{
    // Row i: how input channel i (red, green, blue, alpha) adds to output red, green, blue, alpha.
    float matrix[4][4];
    float addend[4];
    // 1 mirrors the vertical texture coordinate.
    float flip;
};
static_assert(sizeof(STextureViewerConstants) == 84);

using TextureSelectedCallbacks = CVlmCallbackList<void(const SGfxGetTextureProperties&)>;
// Every live viewer holds one entry; a press on a texture list row invokes it.
TextureSelectedCallbacks& GetTextureSelectedCallbacks();

constexpr const char* kTextureViewerType = "TextureViewer";
constexpr const char* kTextureViewerGuiFile = "gui/applicationutils/texture_viewer.gui";
constexpr const char* kTextureViewerShaderFile = "gfx/FX/kv/applicationutils/texture_viewer.shader";

class CTextureViewer : public CVlmGuiEventFilter, public CVlmDockableStatic<CTextureViewer>
{
public:
    static constexpr int32_t kConstantBufferSlot = 2;
    static constexpr float kMinimumZoom = 0.01f;

    CTextureViewer();
    ~CTextureViewer() override;

    void OnContentCreated(CVlmGuiWidget* content) override;
    void OnContentDestroyed(CVlmGuiWidget* content) override;
    // Pans and zooms the scroll area's image.
    bool Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t handle) override;

    void SetTexture(const SGfxGetTextureProperties& key);
    void SetTexture(const CString& path);
    // Recomputes the constants and posts their upload without waiting.
    void UpdateConstants();
    // The menu of the cached textures under the prefix, or null when the menu type made none.
    CVlmGuiContextMenu* CreateContextMenu(const CString& prefix);
    // Opens the menu of every cached texture at the mouse; the one menu it opened before goes.
    void ShowFileList();
    void Fit();
    void OriginalSize() { m_zoom = 1.0f; }
    void ScrollTo(CVlmGuiScrollArea* area, const CVector2f& wanted, const CVector2f& contentSize);
    void OnTextureEdited(CVlmGuiWidget* editbox);
    void OnZoomEdited(CVlmGuiWidget* editbox);
    // The zoom of a text in percent, never below the minimum.
    static float ZoomFromPercentText(const CString& text);
    // The constants of the channel flags and flip.
    static STextureViewerConstants ComputeConstants(const int32_t channels[4], bool flipV);

    // ---- What the GUI file binds

    CVlmGuiGfxType::SDefaultEffects GetEffect() const;
    const SVlmGuiSpriteConstantBuffers& GetConstantBuffers() const { return m_constantBuffers; }
    CGfxTexture* GetTexture() const { return m_texture.Get(); }
    const CString& GetTextureString() const { return m_texturePath; }
    CVector2f GetTextureSize() const;
    CString GetTextureZoom() const;
    bool GetRed() const { return m_channels[0] == 1; }
    bool GetGreen() const { return m_channels[1] == 1; }
    bool GetBlue() const { return m_channels[2] == 1; }
    bool GetAlpha() const { return m_channels[3] == 1; }
    bool GetPointSampling() const { return m_pointSampling; }
    bool GetToGamma() const { return m_toGamma; }
    bool GetFlipV() const { return m_flipV; }
    void SetRed(bool on) { SetChannel(0, on); }
    void SetGreen(bool on) { SetChannel(1, on); }
    void SetBlue(bool on) { SetChannel(2, on); }
    void SetAlpha(bool on) { SetChannel(3, on); }
    void SetFlipV(bool on);
    void SetPointSampling(bool on) { m_pointSampling = on; }
    void SetToGamma(bool on) { m_toGamma = on; }

    float GetZoom() const { return m_zoom; }
    void SetZoom(float zoom) { m_zoom = zoom; }
    bool IsDragging() const { return m_dragging; }
    CVlmGuiScrollArea* GetScrollArea() const { return m_scrollArea; }
    CVlmGuiContextMenu* GetFileList() const { return m_fileList; }
    const CVlmPtr<CGfxConstantBuffer>& GetConstantsBuffer() const { return m_constantsBuffer; }

private:
    void SetChannel(int index, bool on);
    void CreateEffectSets();
    void ForgetFileList();

    CString m_texturePath;
    CVlmPtr<CGfxTexture> m_texture;
    float m_zoom = 1.0f;
    CVector2f m_dragStart{0.0f, 0.0f};
    CVector2f m_dragStartScroll{0.0f, 0.0f};
    bool m_dragging = false;
    int32_t m_channels[4] = {1, 1, 1, 1};
    bool m_pointSampling = false;
    bool m_toGamma = false;
    bool m_flipV = false;
    CVlmGuiContext* m_guiContext = nullptr;
    CVlmGuiScrollArea* m_scrollArea = nullptr;
    // [0] without, [1] with the gamma conversion.
    CVlmGuiGfxType::SDefaultEffects m_linearEffects[2];
    CVlmGuiGfxType::SDefaultEffects m_pointEffects[2];
    SVlmGuiSpriteConstantBuffers m_constantBuffers;
    CVlmPtr<CGfxConstantBuffer> m_constantsBuffer;
    // The top-level menu ShowFileList opened last, while it exists.
    CVlmGuiContextMenu* m_fileList = nullptr;
};
