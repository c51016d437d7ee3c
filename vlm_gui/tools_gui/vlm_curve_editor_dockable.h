// The curve editor: a dockable tool window that edits one CVlmCurve as points over a work area,
// draws it with CCurveGfxType, sets its type and clamp flag in a Configure dialog and records every
// edit on its own undo stack. Registered as the dockable "CurveEditor"; tool code opens one for a
// curve with OpenCurveEditor.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_curve.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_vector.h"
#include "vlm_gui/dockables/vlm_gui_dockable_manager.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype.h"
#include "vlm_gui/tools_gui/tools_undo_stack.h"
#include "vlm_gui/tools_gui/tools_values.h"
#include "vlm_gui/tools_gui/vlm_curve_point_tools.h"
#include "vlm_gui/vlm_gui_event.h"

#include <boost/function.hpp>

#include <cstdint>
#include <memory>

class CVlmGuiDataModel;
class CVlmGuiWidget;

// Draws a curve as one coloured rectangle between each two consecutive samples.
class CCurveGfxType : public CVlmGuiGfxTypeWidget<CVlmGuiWidget>
{
public:
    static constexpr int kSampleCount = 200;
    static constexpr float kSampleStep = 0.005f;

    explicit CCurveGfxType(CVlmGuiWidget* widget) : CVlmGuiGfxTypeWidget<CVlmGuiWidget>(widget) {}
    ~CCurveGfxType() override = default;

    void Draw(const SVlmGuiRect& drawRect) override;
    void SetCurve(const CVlmCurve& curve) { m_curve = curve; }
    // With fewer than two points the samples stay as they were.
    void Resample();

    const CVlmArray<CVector2f>& GetSamples() const { return m_samples; }
    const CVector4f& GetColor() const { return m_color; }

private:
    CVlmCurve m_curve;
    CVector4f m_color{0.95f, 0.4f, 0.05f, 1.0f};
    // (x, 1 - value): value 0 lies at the bottom of the widget.
    CVlmArray<CVector2f> m_samples;
};

class CVlmCurveEditorDockable : public CVlmDockableType, public CVlmGuiEventFilter
{
public:
    using ChangeCallback = boost::function<void(const CVlmCurve&)>;
    using CloseCallback = boost::function<void()>;

    static constexpr const char* kGuiType = "curve_editor";
    static constexpr const char* kDockableName = "CurveEditor";

    struct SCurvePoint
    {
        // The point's id kept in its widget's typed user data.
        struct SUserData
        {
            uint32_t id = 0;
        };

        float x = 0.0f;
        float y = 0.0f;
        CVlmCurveEditorDockable* owner = nullptr;
        uint32_t id = 0;
    };

    struct SAddRemoveUndoFrame : public VlmTools::SUndoFrame
    {
        SAddRemoveUndoFrame(bool added, const CVlmArray<SCurvePoint>& points, CVlmCurveEditorDockable* editor)
            : added(added), points(points), editor(editor)
        {
        }
        void Undo() override { ApplyAdded(!added); }
        void Redo() override { ApplyAdded(added); }
        void ApplyAdded(bool addition);

        bool added;
        CVlmArray<SCurvePoint> points;
        CVlmCurveEditorDockable* editor;
    };

    struct SConfigureUndoFrame : public VlmTools::SUndoFrame
    {
        SConfigureUndoFrame(CVlmCurveEditorDockable* editor, int oldType, bool oldClamp, int newType,
                            bool newClamp)
            : editor(editor), oldType(oldType), oldClamp(oldClamp), newType(newType), newClamp(newClamp)
        {
        }
        void Undo() override;
        void Redo() override;

        CVlmCurveEditorDockable* editor;
        int oldType;
        bool oldClamp;
        int newType;
        bool newClamp;
    };

    CVlmCurveEditorDockable();
    // Runs the close callback first.
    ~CVlmCurveEditorDockable() override;

    void OnContentCreated(CVlmGuiWidget* content) override;
    void OnContentDestroyed(CVlmGuiWidget* content) override;
    // The work area's resizes and double clicks.
    bool Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t handle) override;

    // Replaces curve and points, with new ids; records nothing and tells nobody.
    void SetCurve(const CVlmCurve& curve);
    void AddPoint(const CVector2f& position, bool record);
    void AddPoints(const CVlmArray<SCurvePoint>& points, bool record);
    // Never leaves fewer than two points.
    void RemovePoints(const CVlmArray<uint32_t>& ids, bool record);
    void DeleteSelected();
    void OpenConfigureDialog();
    // What the Configure dialog's OK runs with its two values.
    bool OnConfigureConfirmed(const CVlmPtr<VlmTools::CVlmStoredValue<bool>>& clamp,
                              const CVlmPtr<VlmTools::CVlmStoredValue<CVlmPtr<VlmTools::SSearchList>>>& list);
    void ApplyConfiguration(int type, bool clamp, bool record);
    void Update(bool notify);
    void MovePointWidget(CVlmGuiWidget* widget, const CVector2f& topLeft);
    CVector2f GetPointWidgetPosition(CVlmGuiWidget* widget) const;

    void SetChangeCallback(const ChangeCallback& callback) { m_onChange = callback; }
    void SetCloseCallback(const CloseCallback& callback) { m_onClose = callback; }

    // The point's centre in work-area pixels.
    CVector2f GetPointPosition(const SCurvePoint& point) const;
    CVector2f GetWorkAreaSize() const;
    const CVlmArray<SCurvePoint>& GetPoints() const { return m_points; }
    const CVlmCurve& GetCurve() const { return m_curve; }
    CVlmGuiWidget* GetWorkArea() const { return m_workArea; }
    CCurveGfxType* GetGfxType() const { return m_gfxType.Get(); }
    CSelectionMutator& GetSelection() { return m_selection; }
    CMoveFilter* GetMoveFilter() const { return m_moveFilter.get(); }
    VlmTools::CUndoStack& GetUndoStack() { return m_undoStack; }

private:
    bool GetPointId(CVlmGuiWidget* widget, uint32_t& id) const;
    bool FindPointWidget(uint32_t id, CVlmGuiWidget*& widget) const;
    SCurvePoint* FindPoint(uint32_t id);
    CVlmGuiWidget* CreatePointWidget(int32_t row);
    void RemoveFilters();

    CVlmGuiWidget* m_workArea = nullptr;
    CVlmArray<SCurvePoint> m_points;
    CVlmCurve m_curve;
    CVlmPtr<CVlmGuiDataModel> m_model;
    std::unique_ptr<CMoveFilter> m_moveFilter;
    CVlmPtr<CCurveGfxType> m_gfxType;
    CSelectionMutator m_selection;
    ChangeCallback m_onChange;
    CloseCallback m_onClose;
    VlmTools::CUndoStack m_undoStack;
    uint64_t m_ownFilterHandle = 0;
    uint64_t m_moveFilterHandle = 0;
};

// Opens a new curve editor through the dockable manager of the tools GUI context; null when none
// could be opened.
CVlmCurveEditorDockable* OpenCurveEditor(const CVlmCurve& curve,
                                         const CVlmCurveEditorDockable::ChangeCallback& onChange,
                                         const CVlmCurveEditorDockable::CloseCallback& onClose);

namespace VlmTools
{
// A curve row's editor: opens one for the value's curve unless one is open already; its edits reach
// the value's setter. Without a layout to open it in nothing is opened or kept.
void OpenCurveEditor(CVlmValue<CVlmCurve>& value);
// Whether an editor opened for the value is open.
bool HasCurveEditor(const CVlmValue<CVlmCurve>& value);

// A modal tool dialog of the title over the property rows whose one button, OK, runs the function;
// false when tool dialogs cannot be shown.
bool OpenPropertiesDialog(CVlmGuiContext* context, const CString& title, const CVlmArray<CVlmProperty>& rows,
                          const boost::function<bool()>& onOk);
} // namespace VlmTools
