// The mouse tools of the curve editor's work area: a selection of point ids with pending operations
// (so a rubber band can select live and still fall back to where it started), and the filter that
// selects by click and band, drags the selected points and records each drag as one undo frame.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_vector.h"
#include "vlm_gui/tools_gui/tools_undo_stack.h"
#include "vlm_gui/vlm_gui_event.h"

#include <boost/function.hpp>

#include <cstdint>
#include <optional>

class CVlmGuiWidget;

class CSelectionMutator
{
public:
    // False: the widget is no point widget.
    using PointIdOf = boost::function<bool(CVlmGuiWidget* widget, uint32_t& id)>;
    // False: no widget shows the point.
    using WidgetOf = boost::function<bool(uint32_t id, CVlmGuiWidget*& widget)>;

    struct SOperation
    {
        uint32_t id = 0;
        bool select = false;
    };

    // While it lives its point's widget shows the state "selected"; its end plays "default".
    class CSelected : public CVlmRefCounted
    {
    public:
        CSelected(uint32_t id, CSelectionMutator* selection);
        ~CSelected() override;
        uint32_t GetId() const { return m_id; }

    private:
        uint32_t m_id;
        CSelectionMutator* m_selection;
    };

    CSelectionMutator(const PointIdOf& pointIdOf, const WidgetOf& widgetOf);
    CSelectionMutator(const CSelectionMutator&) = delete;
    CSelectionMutator& operator=(const CSelectionMutator&) = delete;
    ~CSelectionMutator();

    // Active gives the id a pending operation (or changes its flag); inactive removes it.
    void SetOperation(uint32_t id, bool active, bool select);
    void GetEffectiveSelection(CVlmArray<uint32_t>& out) const;
    void Apply();
    // Keep makes the pending operations permanent; without it the selection is cleared.
    void Commit(bool keep);
    void SelectOnly(const CVlmArray<uint32_t>& ids);
    // Drops the markers without touching widgets, for when the widgets are gone.
    void ForgetMarkers();

    bool GetPointId(CVlmGuiWidget* widget, uint32_t& id) const
    {
        return m_pointIdOf && m_pointIdOf(widget, id);
    }
    bool FindWidget(uint32_t id, CVlmGuiWidget*& widget) const
    {
        return m_widgetOf && m_widgetOf(id, widget);
    }
    const CVlmArray<uint32_t>& GetCommitted() const { return m_committed; }
    const CVlmArray<SOperation>& GetPending() const { return m_pending; }
    const CVlmArray<uint32_t>& GetCurrent() const { return m_current; }
    bool IsCommitted(uint32_t id) const { return m_committed.Find(id) >= 0; }

private:
    PointIdOf m_pointIdOf;
    WidgetOf m_widgetOf;
    CVlmArray<uint32_t> m_committed;
    CVlmArray<SOperation> m_pending;
    CVlmArray<uint32_t> m_current;
    CVlmArray<CVlmPtr<CSelected>> m_markers;
};

class CMoveFilter : public CVlmGuiEventFilter
{
public:
    enum EMode : int32_t
    {
        MODE_PRESSED_POINT = 0,
        MODE_DRAGGING = 1,
        MODE_PRESSED_EMPTY = 2,
        MODE_BAND_ADD = 3,
        MODE_BAND_TOGGLE = 4,
    };

    // Pixels the pointer must move from a press on a point before it drags; a band needs more.
    static constexpr float kDragThreshold = 4.0f;

    struct SCallbacks
    {
        boost::function<void(CVlmGuiWidget* widget, const CVector2f& topLeft)> movePointWidget;
        boost::function<CVector2f(CVlmGuiWidget* widget)> pointWidgetPosition;
        boost::function<void()> update;
    };

    struct SDraggedPoint
    {
        uint32_t id = 0;
        float x = 0.0f;
        float y = 0.0f;
    };

    struct SDragState
    {
        int32_t mode = MODE_PRESSED_POINT;
        CVector2f pressPoint;
        CVector2f currentPoint;
        std::optional<CVlmArray<SDraggedPoint>> points;
    };

    CMoveFilter(VlmTools::CUndoStack* undoStack, CSelectionMutator* selection, CVlmGuiWidget* selectionRect,
                CVlmGuiWidget* workArea, const SCallbacks& callbacks);

    bool Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t handle) override;
    void UpdateBand(const CVector2f& pressPoint, const CVector2f& currentPoint);
    void SelectInBand();

    const std::optional<SDragState>& GetDrag() const { return m_drag; }

private:
    bool OnPress(CVlmGuiMouseEvent& event);
    bool OnMove(CVlmGuiMouseEvent& event);
    bool OnRelease(CVlmGuiMouseEvent& event);

    VlmTools::CUndoStack* m_undoStack;
    CSelectionMutator* m_selection;
    std::optional<SDragState> m_drag;
    CVlmGuiWidget* m_selectionRect;
    CVlmGuiWidget* m_workArea;
    SCallbacks m_callbacks;
};

// One finished drag: every dragged point's total displacement, replayed backwards or forwards.
struct SMoveUndoFrame : public VlmTools::SUndoFrame
{
    SMoveUndoFrame(CSelectionMutator* selection, const CVlmArray<CMoveFilter::SDraggedPoint>& points,
                   const CMoveFilter::SCallbacks& callbacks)
        : selection(selection), points(points), callbacks(callbacks)
    {
    }

    void Undo() override { Replay(-1.0f); }
    void Redo() override { Replay(1.0f); }
    void Replay(float sign);

    CSelectionMutator* selection;
    CVlmArray<CMoveFilter::SDraggedPoint> points;
    CMoveFilter::SCallbacks callbacks;
};
