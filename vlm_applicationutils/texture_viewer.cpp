/*
 * Shows one texture of the texture cache in a scroll area and lets the user zoom, pan and recolour
 * it. A texture arrives by key from the selection callbacks, the edit box, the file menu or the
 * console command, and each route ends in SetTexture. The GUI file pulls size, effect and texture
 * through the getters registered at the end, so most setters only store state. Channel and flip
 * changes are different: they also post new shader constants to the render context. Mouse input
 * reaches the viewer as an event filter on the scroll area, whose pointer is valid only between
 * OnContentCreated and OnContentDestroyed.
 */
#include "vlm_applicationutils/texture_viewer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vlm_applicationutils/tool_window.h"
#include "vlm_core/console_command.h"
#include "vlm_core/vlm_array.h"
#include "vlm_gfx2/gfx_format.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/tools_gui/tools_gui_context.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/widgets/vlm_gui_contextmenu.h"
#include "vlm_gui/widgets/vlm_gui_editbox.h"
#include "vlm_gui/widgets/vlm_gui_icon.h"
#include "vlm_gui/widgets/vlm_gui_scrollarea.h"
#include "vlm_input/vlminput.h"

namespace
{
constexpr const char* kContextMenuType = "texture_viewer_contextmenu";
constexpr const char* kLinearEffect = "VlmGuiDefaultLinear";
constexpr const char* kPointEffect = "VlmGuiDefaultPoint";
constexpr const char* kDisabledSuffix = "Disabled";
constexpr const char* kGammaDefine = "TO_GAMMA";
// A wheel value of 1 changes the zoom by a tenth of the step: from 1.0 to 1.1, and from 4.0 to
// 4.4.
constexpr float kWheelShare = 0.1f;
// Below this zoom the wheel step is a constant 1; from here on it equals the zoom itself, so the
// change grows with the magnification.
constexpr float kLargeZoomStep = 2.0f;
// The menu builder's stack room before its lists move to the heap.
constexpr int kMenuKeys = 512;
constexpr int kMenuFolders = 64;
constexpr int kMenuFiles = 256;

// Orders by unsigned byte value, so upper case sorts before lower case. When one string is the
// start of the other, the shorter comes first: "ab" before "abc".
bool ByteLess(const CString& a, const CString& b)
{
    const size_t common = std::min(a.size(), b.size());
    const int order = std::memcmp(a.c_str(), b.c_str(), common);
    return order != 0 ? order < 0 : a.size() < b.size();
}

CVlmGuiWidget* ImageOf(CVlmGuiScrollArea* area)
{
    return area ? area->FindChild<CVlmGuiIcon>("texture") : nullptr;
}
} // namespace

// The list is built on the first call, so it can be used from static initialisers in other files
// whatever order they run in.
TextureSelectedCallbacks& GetTextureSelectedCallbacks()
{
    static TextureSelectedCallbacks callbacks;
    return callbacks;
}

// The buffer must exist before UpdateConstants, which does nothing without one. When there is no
// graphics context the viewer is still built, with an empty constant buffer list.
CTextureViewer::CTextureViewer() : CVlmDockableStatic<CTextureViewer>(kTextureViewerGuiFile, "texture_viewer")
{
    if (CGfxMasterContext* gfx = CGfxMasterContext::Get())
        m_constantsBuffer = gfx->CreateConstantBufferOfSize(sizeof(STextureViewerConstants));
    // The entry refers to the buffer, not to its contents, so later uploads need no change here.
    if (m_constantsBuffer)
        m_constantBuffers.entries.Add({m_constantsBuffer, kConstantBufferSlot});
    UpdateConstants();
    GetTextureSelectedCallbacks().Add(this, [this](const SGfxGetTextureProperties& key) { SetTexture(key); });
}

// The selection callback captures this viewer and must go with it. The menu's destroyed callback
// is removed before the menu is destroyed, so that ForgetFileList does not run on a viewer that is
// being torn down.
CTextureViewer::~CTextureViewer()
{
    GetTextureSelectedCallbacks().RemoveOwner(this);
    if (m_fileList)
    {
        m_fileList->GetDestroyedCallbacks().RemoveOwner(this);
        CVlmGuiWidget::Destroy(m_fileList);
    }
}

// Each widget is optional: a GUI file without one of them loses that control and nothing else.
void CTextureViewer::OnContentCreated(CVlmGuiWidget* content)
{
    m_guiContext = content->GetContext();
    if (auto* box = FindTypedWidget<CVlmGuiEditbox>(content, "texture"))
        box->GetEditingFinishedCallbacks().Add(this,
                                               [this](CVlmGuiWidget* edited) { OnTextureEdited(edited); });
    if (auto* box = FindTypedWidget<CVlmGuiEditbox>(content, "zoom"))
        box->GetEditingFinishedCallbacks().Add(this, [this](CVlmGuiWidget* edited) { OnZoomEdited(edited); });
    m_scrollArea = FindTypedWidget<CVlmGuiScrollArea>(content, "scrollarea");
    if (m_scrollArea)
        m_scrollArea->AddEventFilter(this);
    SetWidgetDataContext(content, this, nullptr, GetDataTypeId<CTextureViewer>(), true);
    CreateEffectSets();
}

// Fit and Filter test this pointer, so clearing it turns them into no-ops once the widgets are
// gone.
void CTextureViewer::OnContentDestroyed(CVlmGuiWidget*)
{
    m_scrollArea = nullptr;
}

// Fills four effect pairs, each with a normal and a disabled variant. Index 1 of either array is
// compiled with the gamma define and index 0 without it, which is the order GetEffect relies on.
void CTextureViewer::CreateEffectSets()
{
    const CVlmArray<CString> plain;
    CVlmArray<CString> gamma;
    gamma.Add(kGammaDefine);
    struct SPlace
    {
        CVlmGuiGfxType::SDefaultEffects* pair;
        const char* effect;
        const CVlmArray<CString>* defines;
    };
    const SPlace places[] = {{&m_linearEffects[0], kLinearEffect, &plain},
                             {&m_linearEffects[1], kLinearEffect, &gamma},
                             {&m_pointEffects[0], kPointEffect, &plain},
                             {&m_pointEffects[1], kPointEffect, &gamma}};
    for (const SPlace& place : places)
    {
        CVlmGuiDrawer::CreateEffects(place.pair->normal, kTextureViewerShaderFile, place.effect, nullptr,
                                     *place.defines);
        CVlmGuiDrawer::CreateEffects(place.pair->disabled, kTextureViewerShaderFile, place.effect,
                                     kDisabledSuffix, *place.defines);
    }
}

// The path is kept even when no texture comes back, so the edit box still shows what was asked
// for. The zoom carries over from the previous texture.
void CTextureViewer::SetTexture(const SGfxGetTextureProperties& key)
{
    m_texturePath = key.path;
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    m_texture = gfx ? gfx->GetTexture(key) : CVlmPtr<CGfxTexture>();
    // A texture that is found overrides the user's gamma toggle with what its format calls for; a
    // failed lookup leaves the toggle alone.
    if (m_texture)
        m_toGamma = IsFormatSrgb(m_texture->GetFormat());
}

void CTextureViewer::SetTexture(const CString& path)
{
    SetTexture(SGfxGetTextureProperties(path));
}

// With red alone, row 0 is (1, 1, 1, 0) and the alpha addend is 1, so a red of 0.3 gives (0.3,
// 0.3, 0.3, 1). With red, green and alpha, the rows are diagonal, blue comes out as 0 and alpha is
// the texture's own. With no channel on, everything stays 0.
STextureViewerConstants CTextureViewer::ComputeConstants(const int32_t channels[4], bool flipV)
{
    STextureViewerConstants constants{};
    constants.flip = flipV ? 1.0f : 0.0f;
    // The sum is a count only because SetChannel stores nothing but 0 and 1.
    const int32_t shown = channels[0] + channels[1] + channels[2] + channels[3];
    for (int i = 0; i < 4; ++i)
    {
        if (channels[i] != 1)
            continue;
        if (shown <= 1)
        {
            // One channel shows as opaque grey.
            constants.matrix[i][0] = constants.matrix[i][1] = constants.matrix[i][2] = 1.0f;
            constants.addend[3] = 1.0f;
        }
        else
            constants.matrix[i][i] = 1.0f;
    }
    // With alpha hidden no row feeds the output alpha, so the addend supplies 1; otherwise the
    // colours would come out with an alpha of 0.
    if (shown >= 2 && channels[3] != 1)
        constants.addend[3] = 1.0f;
    return constants;
}

void CTextureViewer::UpdateConstants()
{
    if (!m_constantsBuffer)
        return;
    // The task owns its bytes and a reference to the buffer: the viewer may be gone when it runs.
    const STextureViewerConstants constants = ComputeConstants(m_channels, m_flipV);
    const CVlmPtr<CGfxConstantBuffer> buffer = m_constantsBuffer;
    PostRenderContextTask(
        [constants, buffer](CGfxRenderContext* context)
        {
            if (context)
                context->GetBackEnd()->UpdateConstantBuffer(buffer.Get(), &constants, sizeof(constants));
        });
}

// The index is not checked and must be 0 to 3, in the order red, green, blue, alpha.
void CTextureViewer::SetChannel(int index, bool on)
{
    m_channels[index] = on ? 1 : 0;
    UpdateConstants();
}

void CTextureViewer::SetFlipV(bool on)
{
    m_flipV = on;
    UpdateConstants();
}

// The choice is made on each read, which is why the sampling and gamma setters need no upload.
// Point sampling with gamma on gives m_pointEffects[1].
CVlmGuiGfxType::SDefaultEffects CTextureViewer::GetEffect() const
{
    const CVlmGuiGfxType::SDefaultEffects* pairs = m_pointSampling ? m_pointEffects : m_linearEffects;
    return pairs[m_toGamma ? 1 : 0];
}

// The displayed size, not the stored one: 256 by 128 at zoom 1.5 gives 384 by 192. Filter takes a
// zero size as the sign that there is nothing to zoom around.
CVector2f CTextureViewer::GetTextureSize() const
{
    if (!m_texture)
        return CVector2f(0.0f, 0.0f);
    return CVector2f(float(m_texture->GetWidth()) * m_zoom, float(m_texture->GetHeight()) * m_zoom);
}

CString CTextureViewer::GetTextureZoom() const
{
    char text[64];
    // Rounded to whole percent, so the text can differ slightly from the zoom. Even the largest
    // float gives 41 digits, which fits the buffer.
    std::snprintf(text, sizeof(text), "%.0f", double(m_zoom) * 100.0);
    return text;
}

float CTextureViewer::ZoomFromPercentText(const CString& text)
{
    // Parsing stops at the first character that is not part of a number, so "250" gives 2.5 and
    // "50%" gives 0.5. The text "inf" ends as FLT_MAX below.
    const float zoom = float(std::strtod(text.c_str(), nullptr)) * 0.01f;
    // NaN fails every comparison, so it lands on the minimum like text that is no number.
    if (!(zoom >= kMinimumZoom))
        return kMinimumZoom;
    return std::min(zoom, FLT_MAX);
}

void CTextureViewer::OnTextureEdited(CVlmGuiWidget* editbox)
{
    if (auto* box = dynamic_cast<CVlmGuiEditbox*>(editbox))
        SetTexture(CString(box->GetText().c_str()));
}

void CTextureViewer::OnZoomEdited(CVlmGuiWidget* editbox)
{
    if (auto* box = dynamic_cast<CVlmGuiEditbox*>(editbox))
        m_zoom = ZoomFromPercentText(CString(box->GetText().c_str()));
}

// Takes the smaller of the two ratios so that both sides fit: a 1600 by 600 texture in an 800 by
// 600 area gives min(0.5, 1.0), hence 800 by 300.
void CTextureViewer::Fit()
{
    if (!m_scrollArea || !m_texture)
        return;
    const CVector2f area = m_scrollArea->GetSize();
    const uint32_t width = m_texture->GetWidth();
    const uint32_t height = m_texture->GetHeight();
    // Guards the divisions below.
    if (width == 0 || height == 0)
        return;
    m_zoom = std::min(area.x / float(width), area.y / float(height));
    ScrollTo(m_scrollArea, CVector2f(0.0f, 0.0f), area);
}

// Clamps the wanted offset to the range the content allows, then asks for a rectangle as large as
// the viewport to be visible, which leaves one possible offset. With content 1000 and view 400, a
// wanted 700 becomes 600 and -20 becomes 0; content smaller than the view gives 0. The caller
// passes the content size because it may have just changed.
void CTextureViewer::ScrollTo(CVlmGuiScrollArea* area, const CVector2f& wanted, const CVector2f& contentSize)
{
    if (!area)
        return;
    CVlmGuiWidget* view = area->GetViewportWidget() ? area->GetViewportWidget() : area;
    const CVector2f viewSize = view->GetSize();
    const float x = wanted.x < 0.0f ? 0.0f : std::min(std::max(contentSize.x - viewSize.x, 0.0f), wanted.x);
    const float y = wanted.y < 0.0f ? 0.0f : std::min(std::max(contentSize.y - viewSize.y, 0.0f), wanted.y);
    area->EnsureRectVisible(SVlmGuiRect{x, y, viewSize.x, viewSize.y}, 0.0f, 0.0f, 0.0f, 0.0f);
}

// Returning true consumes the event. Events of other widgets, and any that arrive while the
// viewport or image is absent, pass through.
bool CTextureViewer::Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t)
{
    if (widget != m_scrollArea || !m_scrollArea)
        return false;
    CVlmGuiWidget* view = m_scrollArea->GetViewportWidget();
    CVlmGuiWidget* image = ImageOf(m_scrollArea);
    if (!view || !image)
        return false;
    switch (event.GetType())
    {
    case VlmGui::EVENT_MOUSE_WHEEL:
    {
        // A drag measures from the offset taken at the press, which a zoom change would
        // invalidate, so the wheel is swallowed meanwhile.
        if (m_dragging)
            return true;
        const auto& wheel = static_cast<CVlmGuiMouseWheelEvent&>(event);
        // Must be read before the zoom changes, since it is the size the pointer position is
        // measured against.
        const CVector2f s0 = GetTextureSize();
        const float step = m_zoom < kLargeZoomStep ? 1.0f : m_zoom;
        m_zoom = std::max(m_zoom + float(wheel.wheel) * step * kWheelShare, kMinimumZoom);
        // Without a texture there is no point to keep under the pointer.
        if (s0.x <= 0.0f || s0.y <= 0.0f)
            return true;
        // The share of the image under the pointer stays fixed. If the width grows from 400 to 440
        // with the pointer at 100 in the image and 60 in the view, the share is 0.25, the point
        // moves to 110 and the new offset is 50.
        const CVector2f p = image->MapFromGlobal(wheel.position);
        const CVector2f r(p.x / s0.x, p.y / s0.y);
        const CVector2f s1 = GetTextureSize();
        // The image takes its new size now rather than at the next data pass, so that the scroll
        // area does not clamp the new offset to the old size.
        image->Resize(s1, kGuiAnchorTopLeft, false, false);
        const CVector2f v = view->MapFromGlobal(wheel.position);
        ScrollTo(m_scrollArea, CVector2f(s1.x * r.x - v.x, s1.y * r.y - v.y), s1);
        return true;
    }
    case VlmGui::EVENT_MOUSE_PRESS:
    // Treated as a press, so the second press of a quick pair can start a drag too.
    case VlmGui::EVENT_MOUSE_DOUBLE_CLICK:
    {
        const auto& mouse = static_cast<CVlmGuiMouseEvent&>(event);
        m_dragStart = view->MapFromGlobal(mouse.position);
        // The viewport's origin in image coordinates is the current scroll offset.
        m_dragStartScroll = image->MapFromGlobal(view->MapToGlobal(CVector2f(0.0f, 0.0f)));
        m_dragging = true;
        return true;
    }
    case VlmGui::EVENT_MOUSE_MOVE:
    {
        if (!m_dragging)
            return false;
        const CVector2f p = view->MapFromGlobal(static_cast<CVlmGuiMouseEvent&>(event).position);
        // Computed from the press rather than from the last move, so clamping at an edge does not
        // build up error. A press at 300 with offset 100 and the pointer now at 250 gives 150.
        ScrollTo(
            m_scrollArea,
            CVector2f(m_dragStart.x - p.x + m_dragStartScroll.x, m_dragStart.y - p.y + m_dragStartScroll.y),
            image->GetSize());
        return true;
    }
    case VlmGui::EVENT_MOUSE_RELEASE:
        m_dragging = false;
        return true;
    default:
        return false;
    }
}

// Builds a single folder level. Under the prefix "a/", the path "a/b/c" yields the folder "b/" and
// "a/d" yields the file "d". Deeper levels are built by calling this again from the item's
// creator. The caller owns the returned menu.
CVlmGuiContextMenu* CTextureViewer::CreateContextMenu(const CString& prefix)
{
    if (!ToolsGuiContext)
        return nullptr;
    CVlmGuiWidget* made = ToolsGuiContext->GetFactory().CreateWidgetOfType(kContextMenuType, nullptr);
    auto* menu = dynamic_cast<CVlmGuiContextMenu*>(made);
    if (!menu)
    {
        // A widget of another type has no owner after this point, so it is destroyed here.
        if (made)
            CVlmGuiWidget::Destroy(made);
        return nullptr;
    }
    CVlmHybridArray<SGfxGetTextureProperties, kMenuKeys> keys;
    GetTextureCache().CollectKeys(keys);
    CVlmHybridArray<CString, kMenuFolders> folders;
    // These point into keys, which must not change while they are in use.
    CVlmHybridArray<const SGfxGetTextureProperties*, kMenuFiles> files;
    for (const SGfxGetTextureProperties& key : keys)
    {
        if (key.path.compare(0, prefix.size(), prefix) != 0)
            continue;
        const size_t slash = key.path.find('/', prefix.size());
        if (slash == CString::npos)
        {
            files.Add(&key);
            continue;
        }
        // The folder keeps its trailing slash, so prefix plus folder is directly the prefix of the
        // next level.
        const CString folder = key.path.substr(prefix.size(), slash + 1 - prefix.size());
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.Add(folder);
    }
    std::sort(folders.begin(), folders.end(), &ByteLess);
    std::sort(files.begin(), files.end(),
              [](const SGfxGetTextureProperties* a, const SGfxGetTextureProperties* b)
              { return ByteLess(a->path, b->path); });
    CVlmArray<SContextMenuItem>& items = menu->GetItems();
    for (const CString& folder : folders)
    {
        SContextMenuItem item;
        item.label = folder;
        const CString subPrefix = prefix + folder;
        item.subMenuCreator = [this, subPrefix] { return CreateContextMenu(subPrefix); };
        item.subMenuReleaser = [](CVlmGuiContextMenu* subMenu) { CVlmGuiWidget::Destroy(subMenu); };
        items.Add(item);
    }
    for (const SGfxGetTextureProperties* file : files)
    {
        // Copied because the file pointer refers to a local array that is gone by the time the
        // item is picked.
        const SGfxGetTextureProperties key = *file;
        items.Add(SContextMenuItem(key.path.substr(prefix.size()), [this, key] { SetTexture(key); }));
    }
    SetWidgetDataContext(menu, ToolsGuiContext, nullptr, GetDataTypeId<CVlmGuiContext>(), true);
    return menu;
}

// Runs when the menu is destroyed from elsewhere, so that neither the destructor nor ShowFileList
// destroys it a second time.
void CTextureViewer::ForgetFileList()
{
    m_fileList = nullptr;
}

void CTextureViewer::ShowFileList()
{
    // One menu per viewer: every click would otherwise leave the last one behind.
    if (m_fileList)
    {
        m_fileList->GetDestroyedCallbacks().RemoveOwner(this);
        CVlmGuiWidget::Destroy(m_fileList);
        m_fileList = nullptr;
    }
    CVlmGuiContextMenu* menu = CreateContextMenu(CString());
    if (!menu)
        return;
    m_fileList = menu;
    menu->GetDestroyedCallbacks().Add(this, [this](CVlmGuiWidget*) { ForgetFileList(); });
    // Stays at the origin when there is no GUI context or no mouse.
    CVector2f at(0.0f, 0.0f);
    if (m_guiContext && m_guiContext->GetMouse())
    {
        const CVector2i mouse = m_guiContext->GetMouse()->GetPosition();
        at = CVector2f(float(mouse.x), float(mouse.y));
    }
    menu->OpenAt(at);
}

// ---- Data type and console command

namespace
{
// Only the first argument is used, as a texture path. The success text reports the panel, not
// whether the texture was found.
SConsoleCommandResult OpenTextureViewer(const ConsoleArguments& arguments)
{
    SConsoleCommandResult result;
    CTextureViewer* viewer = OpenToolDockable<CTextureViewer>(kTextureViewerType, result);
    if (!viewer)
        return result;
    if (!arguments.empty())
        viewer->SetTexture(CString(arguments[0].c_str()));
    result.output = "Created texture viewer gui";
    return result;
}

CVlmDockable* CreateTextureViewer()
{
    return CTextureViewer::Create();
}

// The registered names are what GUI files bind to, so renaming one breaks its bindings. The &=
// does not short-circuit: a failed registration turns the result false but the remaining ones
// still run.
bool RegisterTextureViewer()
{
    CVlmGuiDockableManager::GetRegisteredDockables().Add(
        {kTextureViewerType, kTextureViewerType, true, &CreateTextureViewer});
    RegisterConsoleCommand(MakeConsoleCommandDesc("textureviewer", "Texture Viewer", &OpenTextureViewer));

    using V = CTextureViewer;
    using Effects = CVlmGuiGfxType::SDefaultEffects;
    bool ok = RegisterDataType<V>("TextureViewer");
    ok &= RegisterTypeDataFunction<V, Effects>("GetEffect", &ToolGetter<V, Effects, &V::GetEffect>, nullptr,
                                               nullptr, nullptr, 0);
    ok &= RegisterTypeDataFunction<V, SVlmGuiSpriteConstantBuffers>(
        "GetConstantBuffers", &ToolGetter<V, SVlmGuiSpriteConstantBuffers, &V::GetConstantBuffers>, nullptr,
        nullptr, nullptr, 0);
    ok &= RegisterTypeDataFunction<V, CGfxTexture*>(
        "GetTexture", &ToolGetter<V, CGfxTexture*, &V::GetTexture>, nullptr, nullptr, nullptr, 0);
    ok &= RegisterTypeDataFunction<V, CString>(
        "GetTextureString", &ToolGetter<V, CString, &V::GetTextureString>, nullptr, nullptr, nullptr, 0);
    ok &= RegisterTypeDataFunction<V, CVector2f>(
        "GetTextureSize", &ToolGetter<V, CVector2f, &V::GetTextureSize>, nullptr, nullptr, nullptr, 0);
    ok &= RegisterTypeDataFunction<V, CString>("GetTextureZoom", &ToolGetter<V, CString, &V::GetTextureZoom>,
                                               nullptr, nullptr, nullptr, 0);
    struct SFlag
    {
        const char* getter;
        VlmDataConstFunction get;
        const char* setter;
        VlmDataCallback set;
    };
    const SFlag flags[] = {
        {"GetRed", &ToolGetter<V, bool, &V::GetRed>, "SetRed", &ToolBoolSetter<V, &V::SetRed>},
        {"GetGreen", &ToolGetter<V, bool, &V::GetGreen>, "SetGreen", &ToolBoolSetter<V, &V::SetGreen>},
        {"GetBlue", &ToolGetter<V, bool, &V::GetBlue>, "SetBlue", &ToolBoolSetter<V, &V::SetBlue>},
        {"GetAlpha", &ToolGetter<V, bool, &V::GetAlpha>, "SetAlpha", &ToolBoolSetter<V, &V::SetAlpha>},
        {"GetPointSampling", &ToolGetter<V, bool, &V::GetPointSampling>, "SetPointSampling",
         &ToolBoolSetter<V, &V::SetPointSampling>},
        {"GetToGamma", &ToolGetter<V, bool, &V::GetToGamma>, "SetToGamma",
         &ToolBoolSetter<V, &V::SetToGamma>},
        {"GetFlipV", &ToolGetter<V, bool, &V::GetFlipV>, "SetFlipV", &ToolBoolSetter<V, &V::SetFlipV>},
    };
    for (const SFlag& flag : flags)
    {
        ok &= RegisterTypeDataFunction<V, bool>(flag.getter, flag.get, nullptr, nullptr, nullptr, 0);
        ok &= RegisterTypeDataFunction<V, void>(flag.setter, nullptr, nullptr, nullptr, flag.set, 1);
    }
    // The braced list needs one element type, so an action added here must have the same function
    // type as the others.
    for (const auto& [name, action] : {std::pair{"OriginalSize", &ToolAction<V, &V::OriginalSize>},
                                       std::pair{"Fit", &ToolAction<V, &V::Fit>},
                                       std::pair{"ShowFileList", &ToolAction<V, &V::ShowFileList>}})
        ok &= RegisterTypeDataFunction<V, void>(name, nullptr, nullptr, nullptr, action, 0);
    return ok;
}

// Its initialiser performs the registration during static initialisation, before anything can open
// the panel by name or command.
[[maybe_unused]] const bool g_textureViewerRegistered = RegisterTextureViewer();
} // namespace
