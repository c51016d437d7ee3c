/*
 * Turns a layout description into live widgets and keeps the panels in step with the types the
 * manager knows. Building walks the node tree: inner nodes become containers, leaves open docked
 * panels inside them, and the description's separate panel list opens as windows. An open panel is
 * a reference-counted internal that owns the panel object, while the widgets under it can be torn
 * down and remade by a GUI file reload or a type change. Callbacks capture raw pointers, so they
 * have to be removed before what they point to is freed. Focus events arrive through the filter
 * and repaint the frames.
 */
#include "vlm_gui/dockables/vlm_gui_dockable_manager_gui.h"

#include "vlm_core/parser/token.h"
#include "vlm_core/vlm_log.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/dockables/vlm_gui_dockable_container.h"
#include "vlm_gui/layouts/vlm_gui_box_layout.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/vlm_gui_widget.h"

namespace
{

// The types GUI files define for layouts.
constexpr const char* kLayoutType = "dockable_layout";
constexpr const char* kContainerNodeType = "dockable_container_node";
constexpr const char* kFrameType = "dockable_widget";
constexpr const char* kSpacerType = "dockable_spacer";
constexpr const char* kWindowType = "dockable_window";
constexpr const char* kContentBox = "content_vbox";
// The section a container node takes in its parent.
constexpr const char* kNodeSectionName = "untitled";
constexpr float kNodeSectionSize = 10.0f;
// Mouse buttons a docked panel's frame takes: all of them; a window's frame leaves them to the window.
constexpr uint8_t kDockedMouseFilter = 255;
constexpr uint8_t kWindowedMouseFilter = 0;

template <typename T>
SVlmGuiProperty MakeProperty(const char* name, const T& value)
{
    SVlmGuiProperty property;
    property.tokenId = LookupToken(name);
    property.value.Set(value);
    return property;
}

// A widget of the named type that must be a dockable container; any other is destroyed.
CVlmGuiDockableContainer* CreateContainerOfType(CVlmGuiContext* context, const char* type)
{
    // Made without a parent, so the caller has to place the container.
    CVlmGuiWidget* widget = context->GetFactory().CreateWidgetOfType(type, nullptr);
    if (!widget)
        return nullptr;
    if (auto* container = dynamic_cast<CVlmGuiDockableContainer*>(widget))
        return container;
    VLM_LOG_ERROR("The type '%s' does not make a dockable container", type);
    CVlmGuiWidget::Destroy(widget);
    return nullptr;
}

// ---- The panel as a data type

const CDockableInternal& Internal(const void* object)
{
    return *static_cast<const CDockableInternal*>(object);
}

// The title comes from the registered type, not from the panel object, so it changes when SetType
// switches the internal to another type.
bool GetTitle(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object || !Internal(object).GetType())
        return false;
    result.SetValue(Internal(object).GetType()->title);
    return true;
}

bool IsCloseable(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.SetValue(true);
    return true;
}

bool GetWindowFrame(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.SetValue(Internal(object).IsActive() ? CDockableInternal::kFrameActive
                                                : CDockableInternal::kFrameInactive);
    return true;
}

bool GetMouseFilter(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.SetValue(Internal(object).IsWindowed() ? kWindowedMouseFilter : kDockedMouseFilter);
    return true;
}

// True means that Close was called, not that the panel closed: CanClose may have declined.
bool CloseDockable(void* object, void*, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    static_cast<CDockableInternal*>(object)->Close();
    return true;
}

// The &= operator does not short-circuit, so each registration is attempted even after an earlier
// one failed, and the result is true only when all succeeded.
bool RegisterDockableDataType()
{
    bool registered = RegisterDataType<CDockableInternal>("Dockable");
    registered &= RegisterTypeDataFunction<CDockableInternal, CString>("Title", &GetTitle, nullptr, nullptr,
                                                                       nullptr, 0);
    registered &= RegisterTypeDataFunction<CDockableInternal, bool>("IsCloseable", &IsCloseable, nullptr,
                                                                    nullptr, nullptr, 0);
    registered &= RegisterTypeDataFunction<CDockableInternal, int32_t>("GetWindowFrame", &GetWindowFrame,
                                                                       nullptr, nullptr, nullptr, 0);
    registered &= RegisterTypeDataFunction<CDockableInternal, uint8_t>("MouseFilter", &GetMouseFilter,
                                                                       nullptr, nullptr, nullptr, 0);
    registered &= RegisterTypeDataFunction<CDockableInternal, void>("Close", nullptr, nullptr, nullptr,
                                                                    &CloseDockable, 0);
    return registered;
}

// The initializer is what matters: it registers the type during static initialization.
[[maybe_unused]] const bool g_dockableDataTypeRegistered = RegisterDockableDataType();

} // namespace

// ---- The reload holder

CDockableInternal::CReloadableDockable::CReloadableDockable(CVlmGuiContext* context, const CString& fileName,
                                                            const CString& widgetName,
                                                            CDockableInternal* internal)
    : CVlmGuiReloadableWidgetBase(context, fileName, widgetName), m_internal(internal)
{
}

// CDockableInternal::Destroy resets the holder before it destroys the widgets, so the widget has
// to be let go here and left to DestroyWidgets.
CDockableInternal::CReloadableDockable::~CReloadableDockable()
{
    SetWidget(nullptr);
}

// Second half of a reload. CreateWidgets sets the internal's new widget, which then returns to the
// section DestroyWidget noted: a panel that sat at index 2 with size 30 goes back to index 2 with
// size 30. With no noted section it stays where CreateWidgets parented it.
bool CDockableInternal::CReloadableDockable::CreateWidget()
{
    m_internal->CreateWidgets();
    CVlmGuiWidget* widget = m_internal->GetWidget();
    CVlmGuiDockableContainer* parent = m_internal->GetParent();
    if (widget && parent && m_sectionIndex >= 0)
        parent->PlaceSection(widget, m_sectionIndex, m_sectionSize);
    m_sectionIndex = -1;
    return widget != nullptr;
}

void CDockableInternal::CReloadableDockable::DestroyWidget()
{
    m_sectionIndex = -1;
    if (CVlmGuiDockableContainer* parent = m_internal->GetParent())
    {
        // Looked up before DestroyWidgets, because the search needs the widget that DestroyWidgets
        // drops.
        m_sectionIndex = parent->FindSection(m_internal->GetWidget());
        if (m_sectionIndex >= 0)
            m_sectionSize = parent->GetSections()[m_sectionIndex].size;
    }
    m_internal->DestroyWidgets();
}

// ---- One open panel

CDockableInternal::CDockableInternal(CVlmGuiContext* context, const SRegisteredDockable* type, bool windowed,
                                     CVlmGuiDockableContainer* parent)
    : m_context(context), m_parent(parent), m_type(type), m_windowed(windowed)
{
    // A container destroyed under the panel is not the place to rebuild it in.
    if (parent)
        parent->GetDestroyedCallbacks().Add(this, [this](CVlmGuiWidget*) { m_parent = nullptr; });
}

// The parent's callback captures this, so it must not outlive the internal.
CDockableInternal::~CDockableInternal()
{
    Destroy();
    if (m_parent)
        m_parent->GetDestroyedCallbacks().RemoveOwner(this);
}

void CDockableInternal::SetWidget(CVlmGuiWidget* widget)
{
    // Left in place, the old widget's callback would run SetWidget(nullptr) on its destruction and
    // so forget the new widget.
    if (m_widget)
        m_widget->GetDestroyedCallbacks().RemoveOwner(this);
    m_widget = widget;
    if (widget)
        widget->GetDestroyedCallbacks().Add(this, [this](CVlmGuiWidget*) { SetWidget(nullptr); });
    if (m_reloadHolder)
        m_reloadHolder->Hold(widget);
}

CVlmDockable* CDockableInternal::Create()
{
    // A null type yields no panel, so an internal can wait until SetType gives it a type.
    if (m_created || !m_type)
        return nullptr;
    m_dockable = m_type->creator ? m_type->creator() : nullptr;
    if (!m_dockable)
    {
        VLM_LOG_ERROR("The dockable type '%s' made no panel", m_type->name.c_str());
        return nullptr;
    }
    // This callback turns a close into destruction: Close itself only runs the callbacks and frees
    // what Destroy set aside.
    m_dockable->GetCloseCallbacks().Add(this, [this] { Destroy(); });
    // The holder exists before CreateWidgets runs, so SetWidget can hand it the first widget.
    // Destroy resets it, so after a type change Create makes one for the new panel's file, or none
    // when that panel names no file.
    if (!m_reloadHolder && !m_dockable->GetGuiFile().empty())
        m_reloadHolder =
            new CReloadableDockable(m_context, m_dockable->GetGuiFile(), m_dockable->GetWidgetName(), this);
    CreateWidgets();
    m_created = true;
    return m_dockable;
}

void CDockableInternal::Destroy()
{
    if (!m_created)
        return;
    m_reloadHolder.Reset();
    // Runs while m_dockable is still set, because DestroyWidgets tells the panel through it.
    DestroyWidgets();
    // A panel whose close callbacks are running is freed once they returned.
    if (m_closing)
        m_closedDockable = m_dockable;
    else
        delete m_dockable;
    m_dockable = nullptr;
    m_created = false;
}

void CDockableInternal::DestroyWidgets()
{
    // Kept in a local because SetWidget(nullptr) clears the member first. That call also removes
    // the destroyed callback, so destroying the widget does not call back into this internal.
    CVlmGuiWidget* widget = m_widget;
    if (!widget)
        return;
    if (m_dockable)
        m_dockable->OnContentDestroyed(widget);
    SetWidget(nullptr);
    widget->SetVisible(false);
    CVlmGuiWidget::Destroy(widget);
}

bool PlaceDockableContent(CVlmGuiFactory& factory, CVlmGuiWidget* frame, CVlmGuiWidget* content)
{
    auto* box = dynamic_cast<CVlmGuiVBoxLayout*>(frame->FindChildRecursive(kContentBox));
    if (!box)
        return false;
    content->SetProperty(MakeProperty("layoutpolicy_horizontal", VlmGui::LAYOUT_POLICY_PREFERRED));
    content->SetParent(box);
    factory.CreateWidgetOfType(kSpacerType, box);
    return true;
}

// Works from the inside out: the content, then a frame when the type asks for one or the panel
// floats, then a window around a floating panel. The outermost widget is the one recorded, so
// section lookup, focus tests and destruction act on it. For an unframed docked panel that is the
// content itself.
void CDockableInternal::CreateWidgets()
{
    if (!m_dockable)
        return;
    CVlmGuiWidget* content = m_dockable->CreateContent(m_context);
    if (!content)
        return;
    // Read before the content is shrunk to 0 by 0, since a window takes this size: content of 400
    // by 300 gives a 400 by 300 window, while a zero width or height leaves the window at the size
    // it was created with.
    const CVector2f contentSize = content->GetSize();
    content->Resize({0.0f, 0.0f}, content->GetWidgetAnchor(), false, false);
    m_dockable->OnContentCreated(content);
    CVlmGuiWidget* widget = content;
    CVlmGuiFactory& factory = m_context->GetFactory();
    if (m_type->framed || m_windowed)
    {
        if (CVlmGuiWidget* frame = factory.CreateWidgetOfType(kFrameType, m_parent))
        {
            // Binds the frame to this internal, which then reaches the "Dockable" functions above
            // as their object.
            SetWidgetDataContext(frame, this, nullptr, GetDataTypeId<CDockableInternal>(), true);
            frame->StackBottom();
            PlaceDockableContent(factory, frame, content);
            widget = frame;
        }
    }
    else
    {
        content->SetParent(m_parent ? m_parent : m_context->GetRoot());
    }
    if (m_windowed)
    {
        if (CVlmGuiWidget* window = factory.CreateWidgetOfType(kWindowType, m_parent))
        {
            if (contentSize.x > 0.0f && contentSize.y > 0.0f)
                window->Resize(contentSize, window->GetWidgetAnchor(), false, false);
            widget->SetParent(window);
            // Nothing else sizes a windowed panel's frame; at 0 by 0 it would take no clicks.
            widget->Resize(window->GetSize(), widget->GetWidgetAnchor(), false, false);
            widget = window;
        }
    }
    SetWidget(widget);
}

void CDockableInternal::SetActiveFrame(int32_t frame)
{
    CVlmGuiWidget* widget = m_widget;
    // A windowed panel's recorded widget is the window, so the frame to mark is its first child.
    if (widget && m_windowed)
        widget = widget->GetChildren().IsEmpty() ? nullptr : widget->GetChildren()[0];
    if (!widget)
        return;
    const SVlmGuiProperty property = MakeProperty("frame", frame);
    for (CVlmPtr<CVlmGuiGfxType>& background : widget->GetBackgrounds())
        background->SetProperty(property);
}

void CDockableInternal::Close()
{
    // The m_closing test also stops a nested Close made by one of the callbacks.
    if (!m_dockable || m_closing || !m_dockable->CanClose())
        return;
    // A callback may release the last reference to this internal (a layout cleared from a panel).
    const CVlmPtr<CDockableInternal> keep(this);
    // The object stays alive while its callbacks run: with m_closing set, Destroy clears
    // m_dockable but moves the pointer to m_closedDockable instead of deleting it.
    CVlmDockable* dockable = m_dockable;
    m_closing = true;
    dockable->GetCloseCallbacks().Invoke();
    m_closing = false;
    delete m_closedDockable;
    m_closedDockable = nullptr;
}

// ---- The layout GUI

CVlmDockableManagerGui::CVlmDockableManagerGui(SLayoutDesc* description, CVlmGuiDockableManager* manager,
                                               CVlmGuiContext* context)
    : m_context(context), m_manager(manager), m_description(description)
{
    m_filterHandle = context->AddGlobalEventFilter(this);
}

CVlmDockableManagerGui::~CVlmDockableManagerGui()
{
    m_context->RemoveGlobalEventFilter(this, kGuiAllFilterHandles);
    // The manager's callbacks hold raw internal pointers, so they go before the array releases the
    // internals.
    for (const CVlmPtr<CDockableInternal>& internal : m_openDockables)
    {
        m_manager->GetTypeRegisteredCallbacks().RemoveOwner(internal.Get());
        m_manager->GetTypeRemovedCallbacks().RemoveOwner(internal.Get());
    }
    m_openDockables.Clear();
    if (m_layoutWidget)
        m_layoutWidget->GetDestroyedCallbacks().RemoveOwner(this);
}

bool CVlmDockableManagerGui::Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t)
{
    if (event.GetType() == VlmGui::EVENT_FOCUS_IN || event.GetType() == VlmGui::EVENT_FOCUS_OUT)
        OnFocusWidgetChanged(widget);
    return false;
}

void CVlmDockableManagerGui::EnsureBuilt()
{
    if (m_built)
        return;
    BuildLayout(m_description.Get());
    m_built = true;
}

// Clears nothing that is already open; SetLayout calls ClearLayout first for that reason. A null
// description gives an empty layout widget.
void CVlmDockableManagerGui::BuildLayout(SLayoutDesc* description)
{
    m_layoutWidget = CreateContainerOfType(m_context, kLayoutType);
    if (m_layoutWidget)
        m_layoutWidget->GetDestroyedCallbacks().Add(this,
                                                    [this](CVlmGuiWidget*) { OnLayoutWidgetDestroyed(); });
    if (!description)
        return;
    if (description->root)
        BuildContainer(*description->root, m_layoutWidget);
    for (const CVlmPtr<SLayoutDesc::CDockable>& dockable : description->dockables)
        OpenDockable(dockable->id, true, nullptr);
}

void CVlmDockableManagerGui::OnLayoutWidgetDestroyed()
{
    m_layoutWidget = nullptr;
}

void CVlmDockableManagerGui::BuildContainer(const SLayoutDesc::CNode& node, CVlmGuiDockableContainer* parent)
{
    if (node.keyword == kLayoutKeywordDockable)
    {
        OpenDockable(static_cast<const SLayoutDesc::CDockable&>(node).id, false, parent);
        return;
    }
    // Any node whose keyword is not the dockable one is cast to a container, so a node's keyword
    // must match its real class.
    const auto& description = static_cast<const SLayoutDesc::CContainer&>(node);
    CVlmGuiDockableContainer* container = CreateContainerOfType(m_context, kContainerNodeType);
    // Without a container the whole subtree is left out, its panels included.
    if (!container)
        return;
    container->SetInitialSize(description.size);
    container->SetDirection(description.horizontal ? VlmGui::DIRECTION_HORIZONTAL
                                                   : VlmGui::DIRECTION_VERTICAL);
    if (parent)
        parent->AddSection(container, {kNodeSectionName, kNodeSectionSize, description.lock});
    for (const CVlmPtr<SLayoutDesc::CNode>& child : description.children)
        BuildContainer(*child, container);
}

void CVlmDockableManagerGui::ClearLayout()
{
    for (const CVlmPtr<CDockableInternal>& internal : m_openDockables)
    {
        internal->Destroy();
        m_manager->GetTypeRegisteredCallbacks().RemoveOwner(internal.Get());
        m_manager->GetTypeRemovedCallbacks().RemoveOwner(internal.Get());
    }
    if (m_layoutWidget)
    {
        // Removed first, so this destruction does not reach OnLayoutWidgetDestroyed; the pointer
        // is cleared by hand below.
        m_layoutWidget->GetDestroyedCallbacks().RemoveOwner(this);
        CVlmGuiWidget::Destroy(m_layoutWidget);
        m_layoutWidget = nullptr;
    }
    m_openDockables.Clear();
}

void CVlmDockableManagerGui::SetLayout(SLayoutDesc* description)
{
    m_description = description;
    // Before the first build only the description is stored, and EnsureBuilt uses it later.
    if (!m_built)
        return;
    ClearLayout();
    BuildLayout(description);
    m_built = true;
}

// An unknown name opens the placeholder type and waits. When a type of exactly that name is
// registered, the internal switches to it and is rebuilt with the same parent and windowed flag.
// The callback stays afterwards, so registering the name again rebuilds the panel again.
CDockableInternal* CVlmDockableManagerGui::OpenDockable(const CString& name, bool windowed,
                                                        CVlmGuiDockableContainer* parent)
{
    if (const CVlmGuiDockableManager::SRegisteredDockable* type = m_manager->FindDockableType(name))
        return AddDockable(type, windowed, parent);
    CDockableInternal* internal = AddDockable(
        m_manager->FindDockableType(CVlmGuiDockableManager::kNotRegisteredType), windowed, parent);
    if (auto* placeholder = dynamic_cast<CVlmNonRegisteredDockable*>(internal->GetDockable()))
        placeholder->SetRequestedName(name);
    m_manager->GetTypeRegisteredCallbacks().Add(
        internal,
        [internal, name](const CVlmGuiDockableManager::SRegisteredDockable& type)
        {
            if (type.name != name)
                return;
            internal->SetType(&type);
            internal->Destroy();
            internal->Create();
        });
    return internal;
}

CDockableInternal*
CVlmDockableManagerGui::AddDockable(const CVlmGuiDockableManager::SRegisteredDockable* type, bool windowed,
                                    CVlmGuiDockableContainer* parent)
{
    CDockableInternal* internal = new CDockableInternal(m_context, type, windowed, parent);
    // The array's reference keeps the internal alive, so the raw pointer returned and captured
    // below holds at least until the internal leaves m_openDockables.
    m_openDockables.Add(CVlmPtr<CDockableInternal>(internal));
    internal->Create();
    // Captured as a pointer, so this entry has to stay valid as long as the callback does. If it
    // is null, removing the type leaves the internal without a panel.
    const CVlmGuiDockableManager::SRegisteredDockable* placeholder =
        m_manager->FindDockableType(CVlmGuiDockableManager::kNotRegisteredType);
    m_manager->GetTypeRemovedCallbacks().Add(
        internal,
        [internal, placeholder](const CVlmGuiDockableManager::SRegisteredDockable& removed)
        {
            // Compared with the internal's current type, so a placeholder that has since become a
            // real panel reacts to the removal of that real type.
            if (!internal->GetType() || internal->GetType()->name != removed.name)
                return;
            internal->SetType(placeholder);
            internal->Destroy();
            internal->Create();
        });
    return internal;
}

void CVlmDockableManagerGui::OnFocusWidgetChanged(CVlmGuiWidget* widget)
{
    if (widget == m_lastFocusWidget)
        return;
    m_lastFocusWidget = widget;
    for (const CVlmPtr<CDockableInternal>& internal : m_openDockables)
    {
        CVlmGuiWidget* own = internal->GetWidget();
        // A panel is active when the focus widget is its outermost widget or lies below it; a null
        // widget makes all panels inactive.
        internal->SetActive(own && widget && (own == widget || widget->IsDescendantOf(own, true)));
        internal->SetActiveFrame(internal->IsActive() ? CDockableInternal::kFrameActive
                                                      : CDockableInternal::kFrameInactive);
    }
}
