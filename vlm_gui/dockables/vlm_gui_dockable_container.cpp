/*
 * Lays out child widgets one after another along one axis, with dividers between them that the
 * mouse can drag. Each child is a section with a size that is scaled to the container's length; a
 * section that hides gives its size to a visible neighbour and takes it back when it shows again.
 * Most changes only mark the layout as pending, and the callback before the context's data update
 * carries it out, while a drag or a new direction lays out at once. Containers can nest, and a
 * change of visibility climbs from the inner to the outer one. Section indices shift when a
 * section is removed or moved, so both end a running drag.
 */
#include "vlm_gui/dockables/vlm_gui_dockable_container.h"

#include <algorithm>
#include <cmath>

#include "vlm_core/parser/token.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/vlm_gui_state_registry.h"

namespace
{

// The name and share of a child that arrives without a layout.
constexpr const char* kUntitledSection = "untitled";
// A share rather than a fixed length: `ResetSizes` copies it into the size, which `LayoutSections`
// then scales.
constexpr float kUntitledInitialSize = 10.0f;

float Along(const CVector2f& vector, int axis)
{
    return axis == 0 ? vector.x : vector.y;
}

// The inverse of `Along`: `Make(1, 30, 200)` gives (200, 30), that is 30 along y.
CVector2f Make(int axis, float along, float across)
{
    return axis == 0 ? CVector2f(along, across) : CVector2f(across, along);
}

} // namespace

CVlmGuiDockableContainer::CVlmGuiDockableContainer(CVlmGuiContext* context, SVlmGuiDebugData* debugData)
    : CVlmGuiWidget(context, debugData)
{
    SetClipsChildren(true);
    context->GetDataUpdate().beforeUpdate.Add(this, [this] { OnContextUpdate(); });
}

// The registered callbacks capture `this`, so they have to go before the container does; the
// sections' widgets may live longer.
CVlmGuiDockableContainer::~CVlmGuiDockableContainer()
{
    GetContext()->GetDataUpdate().beforeUpdate.RemoveOwner(this);
    for (SSection& section : m_sections)
    {
        section.widget->GetDestroyedCallbacks().RemoveOwner(this);
        section.widget->GetVisibilityCallbacks().RemoveOwner(this);
    }
}

CVlmGuiDockableContainer* CVlmGuiDockableContainer::GetParentContainer() const
{
    return dynamic_cast<CVlmGuiDockableContainer*>(GetParent());
}

// Returns -1 for a widget that is no section, which includes the container's own dividers.
int CVlmGuiDockableContainer::FindSection(const CVlmGuiWidget* widget) const
{
    for (int i = 0; i < m_sections.GetSize(); ++i)
        if (m_sections[i].widget == widget)
            return i;
    return -1;
}

// Reparenting the widget and creating its divider both add children, and added children lead back
// here through `HandleEvent`. `m_building` stops that, so a divider never becomes a section and
// the widget is not added twice.
void CVlmGuiDockableContainer::AddSection(CVlmGuiWidget* widget, const SSectionDesc& description)
{
    if (m_building || !widget || FindSection(widget) >= 0)
        return;
    m_building = true;
    widget->SetParent(this);
    SSection section;
    section.name = description.name;
    section.initialSize = description.initialSize;
    section.lock = description.lock;
    section.widget = widget;
    // The reference holds only while the array does not grow; `m_building` blocks nested additions
    // until it is no longer used.
    SSection& added = *m_sections.Add(section);
    // Destroys only the divider; the section entry itself is taken out by `RemoveSection`.
    widget->GetDestroyedCallbacks().Add(this,
                                        [this](CVlmGuiWidget* gone)
                                        {
                                            const int index = FindSection(gone);
                                            if (index >= 0)
                                                DestroyDivider(m_sections[index]);
                                        });
    if (!added.lock)
        CreateDivider(added);
    widget->GetVisibilityCallbacks().Add(this,
                                         [this](CVlmGuiWidget* child) { OnChildVisibilityChanged(child); });
    // Set directly instead of through `HandOverSize`, so a new section takes nothing from its
    // neighbours.
    added.visible = IsSectionVisible(added);
    m_layoutPending = true;
    m_building = false;
    PassVisibilityUp();
}

void CVlmGuiDockableContainer::RemoveSection(CVlmGuiWidget* widget)
{
    if (m_building)
        return;
    const int index = FindSection(widget);
    if (index < 0)
        return;
    // The indices of a running drag would name other sections now.
    EndDrag();
    SSection& section = m_sections[index];
    widget->GetDestroyedCallbacks().RemoveOwner(this);
    widget->GetVisibilityCallbacks().RemoveOwner(this);
    // Must come before the erase, after which the reference no longer names this section. The
    // removed size is not handed on; the next layout stretches the rest, so 100 and 100 in a
    // length of 400 become 200 each.
    DestroyDivider(section);
    m_sections.EraseRange(index, index + 1);
    m_layoutPending = true;
    PassVisibilityUp();
}

// The index counts positions after the section has been taken out: with A, B, C, placing A at 1
// gives B, A, C. Values out of range are clamped to the first or last place.
void CVlmGuiDockableContainer::PlaceSection(CVlmGuiWidget* widget, int index, float size)
{
    const int from = FindSection(widget);
    if (from < 0)
        return;
    EndDrag();
    // A copy, since the erase below removes the original.
    SSection section = m_sections[from];
    section.size = size;
    m_sections.EraseRange(from, from + 1);
    index = std::clamp(index, 0, m_sections.GetSize());
    m_sections.Insert(index, section);
    // The child order follows the sections' order.
    if (index + 1 < m_sections.GetSize())
    {
        // A divider is stacked directly under its own widget, so getting below the next section
        // means getting below its divider if it has one. The moved widget goes first, then its own
        // divider under it.
        const SSection& next = m_sections[index + 1];
        widget->StackUnder(next.divider ? next.divider : next.widget);
        if (section.divider)
            section.divider->StackUnder(widget);
    }
    m_layoutPending = true;
}

void CVlmGuiDockableContainer::SetDirection(VlmGui::EDirection direction)
{
    if (direction == m_direction)
        return;
    // Set before the dividers are remade, because `CreateDivider` picks the divider's description
    // by direction.
    m_direction = direction;
    RecreateDividers();
    LayoutSections();
}

bool CVlmGuiDockableContainer::SetProperty(const SVlmGuiProperty& property)
{
    static const int32_t kDirection = LookupToken("direction");
    static const int32_t kInitialSize = LookupToken("initial_size");
    if (property.tokenId == kDirection)
    {
        VlmGui::EDirection direction = m_direction;
        if (!GetGuiPropertyValue(property, direction))
            return false;
        SetDirection(direction);
        return true;
    }
    // Only stores the value; no layout is requested.
    if (property.tokenId == kInitialSize)
        return GetGuiPropertyValue(property, m_initialSize);
    return CVlmGuiWidget::SetProperty(property);
}

// ---- Dividers

void CVlmGuiDockableContainer::CreateDivider(SSection& section)
{
    // Also resets the pointer and thickness, so a section whose divider cannot be made is laid out
    // as one without a divider.
    DestroyDivider(section);
    const bool vertical = m_direction == VlmGui::DIRECTION_VERTICAL;
    CVlmGuiWidget* divider = GetContext()->GetFactory().CreateWidgetFromFile(
        kDividerFile, vertical ? "vdivider" : "hdivider", this);
    if (!divider)
        return;
    section.divider = divider;
    // The space the layout reserves comes from the divider's own minimum size.
    section.dividerThickness = Along(divider->GetMinimumSize(), Axis());
    divider->StackUnder(section.widget);
}

void CVlmGuiDockableContainer::DestroyDivider(SSection& section)
{
    CVlmGuiWidget* divider = section.divider;
    // Cleared before the widget is destroyed, so code that runs during the destruction finds no
    // pointer to it in the section.
    section.divider = nullptr;
    section.dividerThickness = 0.0f;
    CVlmGuiWidget::Destroy(divider);
}

void CVlmGuiDockableContainer::RecreateDividers()
{
    // Saved and restored rather than set to false, so a call made while `m_building` is already
    // set does not end that state early.
    const bool wasBuilding = m_building;
    m_building = true;
    for (SSection& section : m_sections)
        if (!section.lock)
            CreateDivider(section);
    m_building = wasBuilding;
}

// A divider shows only when its section is visible and a visible one follows. With the middle one
// of three sections hidden, the first divider shows and the third does not.
void CVlmGuiDockableContainer::ShowDividers()
{
    for (int i = 0; i < m_sections.GetSize(); ++i)
    {
        SSection& section = m_sections[i];
        if (!section.divider)
            continue;
        section.divider->SetVisible(section.visible && FindVisible(i, 1) >= 0);
    }
}

// ---- Visibility

bool CVlmGuiDockableContainer::IsSectionVisible(const SSection& section) const
{
    if (!section.widget || section.widget->IsHiddenBySelf())
        return false;
    // A nested container counts as visible only while one of its own sections is, checked
    // recursively, so an empty one counts as hidden. This asks the widgets themselves, not the
    // stored `visible` flags.
    const CVlmGuiDockableContainer* nested = dynamic_cast<const CVlmGuiDockableContainer*>(section.widget);
    if (!nested)
        return true;
    for (const SSection& inner : nested->m_sections)
        if (nested->IsSectionVisible(inner))
            return true;
    return false;
}

// Searches from the place next to `index` in the direction of `step`, by the stored flags; -1 when
// there is none.
int CVlmGuiDockableContainer::FindVisible(int index, int step) const
{
    for (int i = index + step; i >= 0 && i < m_sections.GetSize(); i += step)
        if (m_sections[i].visible)
            return i;
    return -1;
}

// Prefers the next visible section, then the previous one. With sizes 100, 200, 100, hiding the
// middle makes the last 300; the hidden section keeps its 200, so showing it again brings the last
// back to 100. Without a visible neighbour no size changes hands.
void CVlmGuiDockableContainer::HandOverSize(int index, bool nowVisible)
{
    SSection& section = m_sections[index];
    section.visible = nowVisible;
    int neighbour = FindVisible(index, 1);
    if (neighbour < 0)
        neighbour = FindVisible(index, -1);
    if (neighbour >= 0)
    {
        SSection& other = m_sections[neighbour];
        // After a drag the neighbour may hold less than it once gave up; it keeps at least its
        // divider rather than a negative share.
        other.size = nowVisible ? std::max(other.size - section.size, other.dividerThickness)
                                : other.size + section.size;
    }
    m_layoutPending = true;
}

void CVlmGuiDockableContainer::OnChildVisibilityChanged(CVlmGuiWidget* child)
{
    const int index = FindSection(child);
    if (index < 0)
        return;
    const bool now = IsSectionVisible(m_sections[index]);
    // A repeated notice must not hand over the size twice.
    if (now == m_sections[index].visible)
        return;
    HandOverSize(index, now);
    PassVisibilityUp();
}

// Brings the stored flags up to date one section at a time, so sizes pass along. With 100, 100,
// 200 and the first two newly hidden, the second first grows to 200 and then gives that to the
// third, which ends at 400.
void CVlmGuiDockableContainer::SyncVisibility()
{
    bool changed = false;
    for (int i = 0; i < m_sections.GetSize(); ++i)
    {
        const bool now = IsSectionVisible(m_sections[i]);
        if (now != m_sections[i].visible)
        {
            HandOverSize(i, now);
            changed = true;
        }
    }
    if (changed)
        PassVisibilityUp();
}

// The parent goes on upwards only if its own view of this container changed, so the climb stops at
// the first container that stays as it was. A container without sections counts as all hidden.
void CVlmGuiDockableContainer::PassVisibilityUp()
{
    m_allHidden = true;
    for (const SSection& section : m_sections)
        m_allHidden &= !section.visible;
    if (CVlmGuiDockableContainer* parent = GetParentContainer())
        parent->OnChildVisibilityChanged(this);
}

// ---- Sizes and layout

void CVlmGuiDockableContainer::ResetSizes()
{
    for (SSection& section : m_sections)
    {
        // A nested container's own initial size takes precedence over the one its section was
        // added with.
        if (const auto* nested = dynamic_cast<const CVlmGuiDockableContainer*>(section.widget))
            section.initialSize = nested->GetInitialSize();
        section.size = section.initialSize;
    }
}

void CVlmGuiDockableContainer::OnContextUpdate()
{
    // Sizes are reset first, so a layout pending in the same pass already uses them.
    if (m_sizesPending)
    {
        ResetSizes();
        m_sizesPending = false;
    }
    if (m_layoutPending)
    {
        LayoutSections();
        // Cleared after the layout, because handing over sizes or resizing can set the flag again,
        // and that would cause another layout at the next update.
        m_layoutPending = false;
    }
}

void CVlmGuiDockableContainer::LayoutSections()
{
    // The totals below depend on the flags, and the space kept for dividers depends on which ones
    // are shown, so both are settled first. Ancestors are included because a change here can alter
    // which of their dividers show.
    SyncVisibility();
    for (CVlmGuiDockableContainer* container = this; container; container = container->GetParentContainer())
        container->ShowDividers();

    const int axis = Axis();
    const float length = Along(GetSize(), axis);
    const float breadth = Along(GetSize(), 1 - axis);
    float total = 0.0f;
    int visibleCount = 0;
    int last = -1;
    for (int i = 0; i < m_sections.GetSize(); ++i)
        if (m_sections[i].visible)
        {
            total += m_sections[i].size;
            ++visibleCount;
            last = i;
        }
    // Sizes 1 and 3 in a length of 400 become 100 and 300. Hidden sections are left out and keep
    // their size for their return.
    for (SSection& section : m_sections)
        if (section.visible)
            // Sections that all start from 0 share the length equally.
            section.size = total > 0.0f ? section.size / total * length : length / float(visibleCount);

    float position = 0.0f;
    for (int i = 0; i < m_sections.GetSize(); ++i)
    {
        SSection& section = m_sections[i];
        if (!section.widget || !section.visible)
            continue;
        const bool dividerShown = section.divider && !section.divider->IsHiddenBySelf();
        float extent = section.size - (dividerShown ? section.dividerThickness : 0.0f);
        // Whole extents, with the last visible section taking what remains so that no gap is left.
        // In a length of 100 with three equal sections and dividers of 4, the extents are 29, 29
        // and 34.
        extent = i == last ? length - position : std::floor(extent);
        // A share smaller than its divider would otherwise give a negative extent.
        extent = std::max(extent, 0.0f);
        CVlmGuiWidget* widget = section.widget;
        widget->Resize(Make(axis, extent, breadth), widget->GetWidgetAnchor(), true, false);
        widget->Move(Make(axis, position, 0.0f));
        position += extent;
        if (dividerShown)
        {
            CVlmGuiWidget* divider = section.divider;
            divider->Resize(Make(axis, section.dividerThickness, breadth), divider->GetWidgetAnchor(), true,
                            false);
            divider->Move(Make(axis, position, 0.0f));
            position += section.dividerThickness;
        }
    }
}

// ---- Events and dragging

bool CVlmGuiDockableContainer::HandleEvent(CVlmGuiEvent& event)
{
    switch (event.GetType())
    {
    // A child already added through `AddSection` is found there and ignored, so the default name
    // and share apply only to other children.
    case VlmGui::EVENT_CHILD_ADDED:
        AddSection(static_cast<CVlmGuiChildEvent&>(event).child,
                   {kUntitledSection, kUntitledInitialSize, false});
        break;
    case VlmGui::EVENT_CHILD_REMOVED:
        RemoveSection(static_cast<CVlmGuiChildEvent&>(event).child);
        break;
    case VlmGui::EVENT_RESIZE:
    // Only marks the layout, so several events before the next update cost a single pass.
    case VlmGui::EVENT_SHOW:
        m_layoutPending = true;
        break;
    default:
        break;
    }
    return CVlmGuiWidget::HandleEvent(event);
}

void CVlmGuiDockableContainer::EndDrag()
{
    m_dragging = false;
    m_dragSection = -1;
    m_dragNeighbour = -1;
}

void CVlmGuiDockableContainer::OnMousePress(CVlmGuiMouseEvent& event)
{
    if (event.button != VlmGui::MOUSE_LEFT || !event.hit)
        return;
    for (int i = 0; i < m_sections.GetSize(); ++i)
    {
        CVlmGuiWidget* divider = m_sections[i].divider;
        // The press may land on a widget inside the divider, which counts as the divider.
        if (!divider || (event.hit != divider && !event.hit->IsDescendantOf(divider, true)))
            continue;
        // Hidden sections in between are skipped, so the drag trades size between the two visible
        // sections beside the divider.
        const int neighbour = FindVisible(i, 1);
        if (neighbour < 0)
            return;
        m_dragSection = i;
        m_dragNeighbour = neighbour;
        m_dragging = true;
        event.Accept();
        return;
    }
}

void CVlmGuiDockableContainer::OnMouseMove(CVlmGuiMouseEvent& event)
{
    if (!m_dragging)
        return;
    // Both indices still fit during a drag: removing or placing a section ends it, and new
    // sections go to the end of the array.
    SSection& first = m_sections[m_dragSection];
    SSection& second = m_sections[m_dragNeighbour];
    const int axis = Axis();
    const float total = first.size + second.size;
    const float want = Along(MapFromGlobal(event.position), axis) - Along(first.widget->GetPosition(), axis);
    // The sum of both sizes stays the same, so the other sections do not move. With 200 and 100
    // and a divider of 4, a wish of 250 gives 250 and 50, a wish of 350 stops at 296 and 4, and a
    // wish of 1 stops at 4 and 296.
    first.size = want < first.dividerThickness ? first.dividerThickness
                                               : std::min(want, total - first.dividerThickness);
    second.size = total - first.size;
    LayoutSections();
    if (first.divider)
        StartWidgetState(FindWidgetStateByName(first.divider, "moving"), 1.0f);
    event.Accept();
}

void CVlmGuiDockableContainer::OnMouseRelease(CVlmGuiMouseEvent& event)
{
    // The index stays set after a release or a leave, so it is checked against the current
    // sections before use.
    if (m_dragSection >= 0 && m_dragSection < m_sections.GetSize() && m_sections[m_dragSection].divider)
        TriggerWidgetState(m_sections[m_dragSection].divider, GUI_STATE_MOUSE_LEAVE);
    if (m_dragging)
        event.Accept();
    m_dragging = false;
}

void CVlmGuiDockableContainer::OnMouseLeave(CVlmGuiMouseLeaveEvent&)
{
    // Keeps `m_dragSection`, so a later release can still take the divider out of its dragged
    // look.
    m_dragging = false;
}
