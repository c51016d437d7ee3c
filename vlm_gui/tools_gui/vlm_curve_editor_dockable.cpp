/*
 * Edits a curve through a list of points that carry ids, and derives the curve from that list.
 * Double clicks, moved point widgets, the Configure dialog and undo frames change the points or
 * the curve's settings and then reach Update, which rebuilds the sorted curve, resamples the
 * drawing and, if asked, runs the change callback. A data model turns the points into child
 * widgets of the work area, and each widget is matched to its point by id, not by row. Work-area
 * hooks exist between OnContentCreated and OnContentDestroyed or the destructor; outside that span
 * the work area is null. The rest opens editors for curve values and registers the commands,
 * queries and dockable that the GUI finds by name.
 */
#include "vlm_gui/tools_gui/vlm_curve_editor_dockable.h"

#include "vlm_core/vlm_log.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/data/vlm_gui_data_handler.h"
#include "vlm_gui/dockables/vlm_gui_dockable_manager_gui.h"
#include "vlm_gui/tools_gui/tools_dialogs.h"
#include "vlm_gui/tools_gui/tools_gui_context.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_drawer.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/widgets/vlm_gui_line.h"

#include <algorithm>

namespace
{

using SCurvePoint = CVlmCurveEditorDockable::SCurvePoint;

// Shared by every curve editor; ids are never handed out twice.
uint32_t g_nextPointId = 0;

float Clamp01(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

} // namespace

// ---- CCurveGfxType

void CCurveGfxType::Resample()
{
    if (m_curve.GetPoints().GetSize() < 2)
        return;
    m_samples.Clear();
    // The 200 samples start at x = 0 and step by 0.005, so the last lies at about 0.995 and not at
    // 1.
    float x = 0.0f;
    for (int i = 0; i < kSampleCount; ++i)
    {
        float value = 0.0f;
        if (m_curve.GetInterpolationType() == CURVE_TYPE_LINEAR)
            value = m_curve.EvaluateLinear(x);
        else if (m_curve.GetInterpolationType() == CURVE_TYPE_CATMULL_ROM)
            value = EvaluateCatmullRom(m_curve.GetPoints(), x);
        // Nothing evaluates a Bezier curve; it lies along the bottom.
        m_samples.Add(CVector2f(x, 1.0f - value));
        x += kSampleStep;
    }
}

// Samples are fractions of the widget, so its size, scale and position enter here and not in
// Resample. With the origin at (10, 20), scale 1 and size 400 x 100, the samples (0.5, 0.25) and
// (0.505, 0.27) give a quad at (210, 45), 2 wide and 2 high. The height is a difference of flipped
// values, so it is negative where the curve rises.
void CCurveGfxType::Draw(const SVlmGuiRect&)
{
    CVlmGuiWidget* widget = GetWidget();
    if (!widget)
        return;
    CVlmGuiContext* context = widget->GetContext();
    GetOrMakeCurvedLines(context->GetScreenSize());
    CVlmGuiDrawer* drawer = context->GetDrawer();
    if (!drawer)
        return;
    drawer->BindTextures();
    const CVector2f origin = widget->MapToGlobal({0.0f, 0.0f});
    const float scale = widget->GetAccumulatedScale();
    const CVector2f size(scale * widget->GetSize().x, scale * widget->GetSize().y);
    const CColor color{m_color.x, m_color.y, m_color.z, m_color.w};
    for (int i = 0; i + 1 < m_samples.GetSize(); ++i)
    {
        const CVector2f& p0 = m_samples[i];
        const CVector2f& p1 = m_samples[i + 1];
        drawer->DrawQuad(drawer->GetDefaultEffect(), origin.x + size.x * p0.x, origin.y + size.y * p0.y,
                         size.x * (p1.x - p0.x), size.y * (p1.y - p0.y), CVector4f(0.0f, 0.0f, 1.0f, 1.0f),
                         color, 0);
    }
}

// ---- Undo frames

void CVlmCurveEditorDockable::SAddRemoveUndoFrame::ApplyAdded(bool addition)
{
    // Both branches pass false for record, so replaying a frame pushes no new frame onto the
    // stack. The stored points come back with their old ids, which lets other frames that name
    // those ids still find them.
    if (addition)
    {
        editor->AddPoints(points, false);
    }
    else
    {
        CVlmArray<uint32_t> ids;
        for (const SCurvePoint& point : points)
            ids.Add(point.id);
        editor->RemovePoints(ids, false);
    }
    // AddPoints leaves the curve stale, so the adding branch depends on this call to rebuild it
    // and report the change.
    editor->Update(true);
}

void CVlmCurveEditorDockable::SConfigureUndoFrame::Undo()
{
    // Recording stays off here and in Redo, or stepping through the stack would push another frame
    // onto it. ApplyConfiguration still runs the change callback, so an undone setting reaches the
    // curve's user as well.
    editor->ApplyConfiguration(oldType, oldClamp, false);
}

void CVlmCurveEditorDockable::SConfigureUndoFrame::Redo()
{
    editor->ApplyConfiguration(newType, newClamp, false);
}

// ---- The editor

CVlmCurveEditorDockable::CVlmCurveEditorDockable()
    : CVlmDockableType(kGuiType),
      m_selection([this](CVlmGuiWidget* widget, uint32_t& id) { return GetPointId(widget, id); },
                  [this](uint32_t id, CVlmGuiWidget*& widget) { return FindPointWidget(id, widget); })
{
}

CVlmCurveEditorDockable::~CVlmCurveEditorDockable()
{
    // The callback runs while all members are still intact. An editor destroyed before a callback
    // was set tells nobody.
    if (m_onClose)
        m_onClose();
    RemoveFilters();
    // The frames refer to the selection and to this editor.
    m_undoStack.Clear();
    m_selection.ForgetMarkers();
}

// Undoes the work-area hooks of OnContentCreated. Both OnContentDestroyed and the destructor call
// it, and clearing m_workArea at the end makes the second call return at once.
void CVlmCurveEditorDockable::RemoveFilters()
{
    if (!m_workArea)
        return;
    m_workArea->RemoveEventFilter(this, m_ownFilterHandle);
    if (m_moveFilter)
        m_workArea->RemoveEventFilter(m_moveFilter.get(), m_moveFilterHandle);
    // The callbacks given with the model capture this editor, so the work area must let go of them
    // before the editor dies.
    m_workArea->SetDataModel(nullptr);
    m_workArea = nullptr;
}

void CVlmCurveEditorDockable::OnContentCreated(CVlmGuiWidget* content)
{
    // The model refers to m_points itself and holds no copy, so the array member has to outlive
    // it.
    m_model = MakeGuiArrayDataModel(&m_points);
    // The pointer handed over is of the editor's own type. EditorCallback and StackState cast it
    // straight back from void*, so a pointer to one of the base classes must not be passed
    // instead.
    SetWidgetDataContext(content, this, nullptr, GetDataTypeId<CVlmCurveEditorDockable>(), true);
    m_workArea = content->FindChildRecursive("workarea");
    // Without a work area the editor lives on with m_workArea null. The points can still be set,
    // and the methods that need the work area test for it.
    if (!m_workArea)
    {
        VLM_LOG_ERROR("Curve editor content '%s' has no 'workarea'", content->GetName().c_str());
        return;
    }
    CVlmGuiWidget* selectionRect = m_workArea->FindChildRecursive("selection");
    CMoveFilter::SCallbacks callbacks;
    callbacks.movePointWidget = [this](CVlmGuiWidget* widget, const CVector2f& topLeft)
    { MovePointWidget(widget, topLeft); };
    callbacks.pointWidgetPosition = [this](CVlmGuiWidget* widget) { return GetPointWidgetPosition(widget); };
    // MovePointWidget updates without notifying, so this is the callback through which the move
    // filter reports the edited curve.
    callbacks.update = [this] { Update(true); };
    m_moveFilter =
        std::make_unique<CMoveFilter>(&m_undoStack, &m_selection, selectionRect, m_workArea, callbacks);
    m_gfxType = new CCurveGfxType(m_workArea);
    m_workArea->SetGfxType(m_gfxType.Get());
    // The handles are kept because RemoveFilters needs them to take the same two filters off
    // again.
    m_ownFilterHandle = m_workArea->AddEventFilter(this);
    m_moveFilterHandle = m_workArea->AddEventFilter(m_moveFilter.get());
    // The item type is the point's id, so a row that comes to hold another point gets a new widget
    // with that point's id in its user data.
    m_workArea->SetDataModel(
        m_model.Get(), [this](int32_t, int32_t row) { return CreatePointWidget(row); },
        [this](int32_t, int32_t row)
        {
            // The mask clears the top bit so that the id fits a non-negative int32_t; id
            // 0x80000005 would give 5.
            return row >= 0 && row < m_points.GetSize() ? static_cast<int32_t>(m_points[row].id & 0x7fffffff)
                                                        : SVlmGuiDataHandler::kNoItem;
        });
    // Points may have been set before the content existed. This hands their curve to the new
    // drawing type, and since nothing was edited the change callback is not run.
    Update(false);
}

// The points, the curve and the undo stack stay; what goes is the link to the widgets.
void CVlmCurveEditorDockable::OnContentDestroyed(CVlmGuiWidget*)
{
    RemoveFilters();
    m_selection.ForgetMarkers();
}

CVlmGuiWidget* CVlmCurveEditorDockable::CreatePointWidget(int32_t row)
{
    if (!m_workArea || row < 0 || row >= m_points.GetSize())
        return nullptr;
    CVlmGuiWidget* widget =
        m_workArea->GetContext()->GetFactory().CreateWidgetOfType("curve_point", m_workArea);
    if (!widget)
        return nullptr;
    SCurvePoint& point = m_points[row];
    // The data context is the address of the array element, so the Position query reads the
    // coordinates the point has now and not those it had when the widget was made.
    SetWidgetDataContext(widget, &point, nullptr, GetDataTypeId<SCurvePoint>(), true);
    // The id is stored by value, so the widget can still be matched to its point after removals
    // have shifted the rows.
    widget->GetExtensionData().Set(SCurvePoint::SUserData{point.id});
    return widget;
}

// Returns false for a null widget and for one without point data, and then leaves id untouched.
// FindPointWidget relies on this to pass over children of the work area that are not points.
bool CVlmCurveEditorDockable::GetPointId(CVlmGuiWidget* widget, uint32_t& id) const
{
    const SCurvePoint::SUserData* data =
        widget ? widget->GetExtensionData().Find<SCurvePoint::SUserData>() : nullptr;
    if (!data)
        return false;
    id = data->id;
    return true;
}

bool CVlmCurveEditorDockable::FindPointWidget(uint32_t id, CVlmGuiWidget*& widget) const
{
    if (!m_workArea)
        return false;
    for (CVlmGuiWidget* child : m_workArea->GetChildren())
    {
        uint32_t childId = 0;
        if (GetPointId(child, childId) && childId == id)
        {
            widget = child;
            return true;
        }
    }
    return false;
}

// The result points into m_points, so it must not be used after points are added or erased.
SCurvePoint* CVlmCurveEditorDockable::FindPoint(uint32_t id)
{
    for (SCurvePoint& point : m_points)
        if (point.id == id)
            return &point;
    return nullptr;
}

bool CVlmCurveEditorDockable::Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t)
{
    if (event.GetType() == VlmGui::EVENT_RESIZE && widget == m_workArea)
    {
        if (m_gfxType)
            m_gfxType->Resample();
        return false;
    }
    if (event.GetType() != VlmGui::EVENT_MOUSE_DOUBLE_CLICK)
        return false;
    // The cast rests on the event type tested just above.
    const auto& mouse = static_cast<CVlmGuiMouseEvent&>(event);
    // Turns the global mouse position into unscaled widget coordinates. A click at (310, 150) with
    // the origin at (100, 50) and scale 2 gives (105, 50); in a work area of 210 x 200 this
    // becomes the curve point (0.5, 0.75), because screen y grows downwards and curve y upwards.
    const CVector2f origin = widget->MapToGlobal({0.0f, 0.0f});
    const float scale = widget->GetAccumulatedScale();
    const CVector2f local((mouse.position.x - origin.x) / scale, (mouse.position.y - origin.y) / scale);
    const CVector2f size = GetWorkAreaSize();
    // An area without extent would mean dividing by zero, so the click adds no point.
    if (size.x <= 0.0f || size.y <= 0.0f)
        return true;
    AddPoint(CVector2f(local.x / size.x, (size.y - local.y) / size.y), true);
    // AddPoint changes only the point list and the undo stack; the curve follows here.
    Update(true);
    return true;
}

void CVlmCurveEditorDockable::SetCurve(const CVlmCurve& curve)
{
    // The whole curve is copied first to take over its interpolation type and clamp flag. Its
    // point list is then replaced by Update from m_points, so points outside the unit square end
    // up clamped in the curve too.
    m_curve = curve;
    m_points.Clear();
    for (const CVlmCurve::Point& point : curve.GetPoints())
        AddPoint(point, false);
    Update(false);
}

// Gives the point a fresh id and limits both coordinates to 0..1, so (1.5, -0.2) is stored as (1,
// 0). The curve is not rebuilt; the caller must call Update after its last point.
void CVlmCurveEditorDockable::AddPoint(const CVector2f& position, bool record)
{
    SCurvePoint point;
    point.x = Clamp01(position.x);
    point.y = Clamp01(position.y);
    point.owner = this;
    point.id = g_nextPointId++;
    CVlmArray<SCurvePoint> points;
    points.Add(point);
    AddPoints(points, record);
}

// Appends the points with the ids and owners they already carry, which undo needs to restore a
// point under its old id. Like AddPoint, it leaves Update to the caller.
void CVlmCurveEditorDockable::AddPoints(const CVlmArray<SCurvePoint>& points, bool record)
{
    for (const SCurvePoint& point : points)
        m_points.Add(point);
    if (record)
        m_undoStack.Push(new SAddRemoveUndoFrame(true, points, this));
}

// Ids without a point are skipped, and the undo frame gets just the points that really went. With
// four points and three valid ids, the first two are removed and the third stays.
void CVlmCurveEditorDockable::RemovePoints(const CVlmArray<uint32_t>& ids, bool record)
{
    CVlmArray<SCurvePoint> removed;
    for (uint32_t id : ids)
    {
        SCurvePoint* point = FindPoint(id);
        // A curve keeps two points; the ids that would take it below are skipped.
        if (!point || m_points.GetSize() <= 2)
            continue;
        // Copied before the erase, after which the pointer no longer refers to this point.
        removed.Add(*point);
        const int index = static_cast<int>(point - m_points.GetData());
        m_points.EraseRange(index, index + 1);
    }
    if (record)
        m_undoStack.Push(new SAddRemoveUndoFrame(false, removed, this));
    Update(true);
}

void CVlmCurveEditorDockable::DeleteSelected()
{
    // A copy, so the list of ids stays whole whatever the Commit below does to the selection.
    const CVlmArray<uint32_t> ids = m_selection.GetCurrent();
    if (!ids.IsEmpty())
    {
        m_selection.Commit(false);
        RemovePoints(ids, true);
    }
    Update(true);
}

void CVlmCurveEditorDockable::ApplyConfiguration(int type, bool clamp, bool record)
{
    // The old settings must be read before they are overwritten, since the undo frame stores both
    // states.
    const int oldType = m_curve.GetInterpolationType();
    const bool oldClamp = m_curve.IsYLimited();
    m_curve.SetInterpolationType(type);
    m_curve.SetYLimited(clamp);
    if (record)
        m_undoStack.Push(new SConfigureUndoFrame(this, oldType, oldClamp, type, clamp));
    Update(true);
}

// The dialog works on stored copies of the two settings, so the curve stays as it is until OK. The
// function passed for OK holds references to both values and keeps them alive for as long as it
// exists itself.
void CVlmCurveEditorDockable::OpenConfigureDialog()
{
    CVlmArray<CString> texts;
    GetCurveTypeNames(texts);
    // No change callback is given, because the choice is read from the list on confirmation.
    const CVlmPtr<VlmTools::SSearchList> list = VlmTools::SSearchList::Create(
        GetCurveTypeName(m_curve.GetInterpolationType()), texts, {}, VlmTools::CSearch::DENSITY_COMPACT);
    const CVlmPtr<VlmTools::CVlmStoredValue<bool>> clamp =
        VlmTools::CVlmStoredValue<bool>::Create(m_curve.IsYLimited());
    const CVlmPtr<VlmTools::CVlmStoredValue<CVlmPtr<VlmTools::SSearchList>>> listValue =
        VlmTools::CVlmStoredValue<CVlmPtr<VlmTools::SSearchList>>::Create(list);
    CVlmArray<VlmTools::CVlmProperty> rows;
    rows.Add(
        VlmTools::CVlmProperty(clamp.Get(), "Clamp Y axis", "Should Y values be clamped between 0 and 1"));
    rows.Add(VlmTools::CVlmProperty(listValue.Get(), "Label", "What type of curve is this"));
    // Before the content exists, or after it is gone, the dialog falls back to the tools GUI
    // context.
    CVlmGuiContext* context = m_workArea ? m_workArea->GetContext() : ToolsGuiContext;
    VlmTools::OpenPropertiesDialog(context, "Configure", rows,
                                   [this, clamp, listValue]
                                   { return OnConfigureConfirmed(clamp, listValue); });
}

bool CVlmCurveEditorDockable::OnConfigureConfirmed(
    const CVlmPtr<VlmTools::CVlmStoredValue<bool>>& clamp,
    const CVlmPtr<VlmTools::CVlmStoredValue<CVlmPtr<VlmTools::SSearchList>>>& list)
{
    // The stored value holds a pointer, so this is the same list the row showed, and its
    // selectedText is what Choose last wrote.
    const CVlmPtr<VlmTools::SSearchList> chosen = list->Get();
    const int type = GetCurveTypeFromName(chosen ? chosen->selectedText : CString());
    // Type and clamp flag go into one undo frame, so a single undo takes both back.
    ApplyConfiguration(type, clamp->Get(), true);
    return true;
}

// Rebuilds the curve's points from m_points, which keeps its own order so that rows and their
// widgets do not move. Points at x = 0.8, 0.2 and 0.5 reach the curve as 0.2, 0.5 and 0.8.
void CVlmCurveEditorDockable::Update(bool notify)
{
    CVlmArray<CVlmCurve::Point>& points = m_curve.GetPoints();
    points.Clear();
    for (const SCurvePoint& point : m_points)
        points.Add(CVlmCurve::Point(point.x, point.y));
    // Being stable, the sort keeps points of equal x in the order of m_points, so repeated updates
    // give the same curve.
    std::stable_sort(points.begin(), points.end(),
                     [](const CVlmCurve::Point& a, const CVlmCurve::Point& b) { return a.x < b.x; });
    if (m_gfxType)
    {
        // The drawing type samples its own copy of the curve, so the copy has to be refreshed
        // before resampling.
        m_gfxType->SetCurve(m_curve);
        m_gfxType->Resample();
    }
    // Comes last so that the callback sees the finished curve.
    if (notify && m_onChange)
        m_onChange(m_curve);
}

// Gives a zero size without a work area. Code that divides by the size must test it first, as
// Filter and MovePointWidget do.
CVector2f CVlmCurveEditorDockable::GetWorkAreaSize() const
{
    return m_workArea ? m_workArea->GetSize() : CVector2f();
}

// Flips y, since 0 is the top of the widget: the point (0.25, 0.75) in an area of 400 x 200 lies
// at (100, 50).
CVector2f CVlmCurveEditorDockable::GetPointPosition(const SCurvePoint& point) const
{
    const CVector2f size = GetWorkAreaSize();
    return CVector2f(point.x * size.x, (1.0f - point.y) * size.y);
}

// The inverse of GetPointWidgetPosition: takes the widget's top-left corner in work-area pixels
// and stores its centre as curve coordinates. A 10 x 10 widget at (95, 45) in an area of 400 x 200
// has its centre at (100, 50), which gives (0.25, 0.75). No undo frame is pushed here and the
// change callback is not run.
void CVlmCurveEditorDockable::MovePointWidget(CVlmGuiWidget* widget, const CVector2f& topLeft)
{
    uint32_t id = 0;
    SCurvePoint* point = GetPointId(widget, id) ? FindPoint(id) : nullptr;
    const CVector2f size = GetWorkAreaSize();
    if (point && size.x > 0.0f && size.y > 0.0f)
    {
        widget->StackTop();
        const CVector2f half(widget->GetSize().x / 2.0f, widget->GetSize().y / 2.0f);
        point->x = Clamp01((topLeft.x + half.x) / size.x);
        point->y = Clamp01((size.y - (topLeft.y + half.y)) / size.y);
    }
    Update(false);
}

CVector2f CVlmCurveEditorDockable::GetPointWidgetPosition(CVlmGuiWidget* widget) const
{
    uint32_t id = 0;
    if (!GetPointId(widget, id))
        return CVector2f();
    for (const SCurvePoint& point : m_points)
    {
        if (point.id != id)
            continue;
        // Shifts from the centre to the corner by half the widget's size. A point without an owner
        // counts as lying at (0, 0).
        const CVector2f centre = point.owner ? point.owner->GetPointPosition(point) : CVector2f();
        return CVector2f(centre.x - widget->GetSize().x / 2.0f, centre.y - widget->GetSize().y / 2.0f);
    }
    return CVector2f();
}

CVlmCurveEditorDockable* OpenCurveEditor(const CVlmCurve& curve,
                                         const CVlmCurveEditorDockable::ChangeCallback& onChange,
                                         const CVlmCurveEditorDockable::CloseCallback& onClose)
{
    if (!ToolsGuiContext)
        return nullptr;
    CVlmGuiDockableManager& manager = ToolsGuiContext->GetDockableManager();
    const CVlmGuiDockableManager::SRegisteredDockable* record =
        manager.FindDockableType(CVlmCurveEditorDockable::kDockableName);
    if (!record || !record->creator)
        return nullptr;
    if (!manager.GetCurrentLayout())
        manager.ShowLayout(nullptr);
    // The cast also catches a null result and a dockable of another type registered under the same
    // name.
    auto* editor = dynamic_cast<CVlmCurveEditorDockable*>(manager.CreateDockable(*record));
    if (!editor)
        return nullptr;
    // The callbacks follow the curve, so loading it cannot be taken for an edit.
    editor->SetCurve(curve);
    editor->SetChangeCallback(onChange);
    editor->SetCloseCallback(onClose);
    return editor;
}

namespace VlmTools
{
// The value must be a heap object managed by CVlmPtr, because the callbacks take a counted
// reference to it. In its extension data the value keeps a plain pointer to the editor as the mark
// that one is open; the close callback removes the mark, so the two do not own each other in a
// circle.
void OpenCurveEditor(CVlmValue<CVlmCurve>& value)
{
    if (HasCurveEditor(value))
        return;
    // Both callbacks keep the value alive: the editor runs its close callback from its destructor,
    // which may come after the row that showed the value is gone.
    const CVlmPtr<CVlmValue<CVlmCurve>> self(&value);
    CVlmCurveEditorDockable* editor = ::OpenCurveEditor(
        value.Get(), [self](const CVlmCurve& edited) { self->Set(CVlmCurve(edited)); },
        [self] { self->GetExtensionData().Remove<CVlmCurveEditorDockable*>(); });
    // Keeping none would block every later open.
    if (editor)
        value.GetExtensionData().Set(editor);
}

// Looks for the mark that OpenCurveEditor leaves. A clone of a value starts without extension
// data, so it reports no editor even while the original has one.
bool HasCurveEditor(const CVlmValue<CVlmCurve>& value)
{
    return value.GetExtensionData().Find<CVlmCurveEditorDockable*>() != nullptr;
}

bool OpenPropertiesDialog(CVlmGuiContext* context, const CString& title, const CVlmArray<CVlmProperty>& rows,
                          const boost::function<bool()>& onOk)
{
    if (!context)
        return false;
    // Success is read from the number of open dialogs: if it does not grow across ShowDialog, say
    // from 0 to 1, nothing was shown.
    const int32_t before = GetOpenDialogCount();
    ShowDialog(context, title, SDialog::SButtons(onOk), MakePropertiesDialogContents(context, rows));
    return GetOpenDialogCount() > before;
}
} // namespace VlmTools

// ---- Data-system vocabulary and the dockable registration

namespace
{

using CEditor = CVlmCurveEditorDockable;

// Wraps a plain function on the editor in the signature the data system calls, one instance per
// action. A null object is refused by returning false before the action runs.
template <void (*Action)(CEditor&)>
bool EditorCallback(void* object, void*, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    Action(*static_cast<CEditor*>(object));
    return true;
}

void Undo(CEditor& editor)
{
    editor.GetUndoStack().Undo();
}
void Redo(CEditor& editor)
{
    editor.GetUndoStack().Redo();
}
void Configure(CEditor& editor)
{
    editor.OpenConfigureDialog();
}
void Delete(CEditor& editor)
{
    editor.DeleteSelected();
}

// One body serves IsUndoable and IsRedoable, chosen by the template argument. On a null object the
// result is left unset.
template <bool Redoable>
bool StackState(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    // The stack's queries are const; the editor hands out its stack only as changeable.
    auto& stack = const_cast<CEditor*>(static_cast<const CEditor*>(object))->GetUndoStack();
    result.Set<bool>(Redoable ? stack.CanRedo() : stack.CanUndo());
    return true;
}

// Computes the position at each call from the work area's current size, so it follows a resize. A
// point without an owner yields (0, 0) and still counts as success.
bool Position(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    const SCurvePoint* point = static_cast<const SCurvePoint*>(object);
    result.Set(point->owner ? point->owner->GetPointPosition(*point) : CVector2f());
    return true;
}

CVlmDockable* CreateCurveEditor()
{
    return new CVlmCurveEditorDockable;
}

bool RegisterCurveEditor()
{
    // The results are joined with &=, which does not short-circuit, so every later registration
    // still runs after one has failed.
    bool registered = RegisterDataType<CEditor>("CurveEditor");
    registered &=
        RegisterTypeDataFunction<CEditor, void>("Undo", nullptr, nullptr, nullptr, &EditorCallback<&Undo>, 0);
    registered &=
        RegisterTypeDataFunction<CEditor, void>("Redo", nullptr, nullptr, nullptr, &EditorCallback<&Redo>, 0);
    registered &= RegisterTypeDataFunction<CEditor, void>("Configure", nullptr, nullptr, nullptr,
                                                          &EditorCallback<&Configure>, 0);
    registered &= RegisterTypeDataFunction<CEditor, bool>("IsUndoable", &StackState<false>, nullptr, nullptr,
                                                          nullptr, 0);
    registered &= RegisterTypeDataFunction<CEditor, bool>("IsRedoable", &StackState<true>, nullptr, nullptr,
                                                          nullptr, 0);
    registered &= RegisterTypeDataFunction<CEditor, void>("Delete", nullptr, nullptr, nullptr,
                                                          &EditorCallback<&Delete>, 0);
    RequestValueRecords<const CEditor*>();
    registered &= RegisterDataType<SCurvePoint>("CurvePoint");
    registered &=
        RegisterTypeDataFunction<SCurvePoint, CVector2f>("Position", &Position, nullptr, nullptr, nullptr, 0);
    RequestPointerRecords<SCurvePoint>();
    RequestValueRecords<SCurvePoint::SUserData>();
    // Adds the record that OpenCurveEditor looks up by kDockableName and whose creator it
    // requires. It is added whatever the registrations above returned.
    CVlmGuiDockableManager::GetRegisteredDockables().Add({CVlmCurveEditorDockable::kDockableName,
                                                          CVlmCurveEditorDockable::kDockableName, true,
                                                          &CreateCurveEditor});
    return registered;
}

// Initializing this constant is what runs the registration, during static initialization; its
// value is not read here.
[[maybe_unused]] const bool g_curveEditorRegistered = RegisterCurveEditor();

} // namespace
