// The orbit camera widget: the model its description starts, what drags and the wheel do to it and
// what its entity view receives.
#include "karvanelib/graphics/gui_camera_control_widget.h"
#include "karvanelib/graphics/gui_gfx_entity_view.h"
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/gui_test_harness.h"
#include "vlm_gui/file/vlm_gui_desc.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Token ids under which the tests set properties. The two points travel as CVector3f, the zoom
// limits as CVector2f with the minimum first, and the field of view as a float in degrees.
constexpr int kCameraPosition = 1031;
constexpr int kCameraZoomLimits = 1032;
constexpr int kCameraLookAt = 1033;
constexpr int kCameraFovYDegrees = 1036;
// Rotation is measured against the height, so with 200 one pixel turns the camera by 2*pi/200,
// about 0.0314 radians. The widget is 300 wide, so a mix-up of width and height would change the
// expected angles.
constexpr float kHeight = 200.0f;

// The type of the value passed in becomes the type of the stored property. Callers must therefore
// write CVector2f or 45.0f exactly as the widget expects it; the last test passes a plain float
// for the limits to get the type error.
template <typename T>
SVlmGuiProperty Property(int tokenId, const T& value)
{
    SVlmGuiProperty property;
    property.tokenId = tokenId;
    property.value.Set(value);
    return property;
}

class CameraControlWidgetTest : public CGuiTest
{
protected:
    // The widget is parented to the default layer and the tests never delete it. Without a
    // description applied, yaw stays at 0, which the button test relies on.
    CGuiCameraControlWidget* Make(float height = kHeight)
    {
        auto* widget = new CGuiCameraControlWidget(context, nullptr);
        widget->SetParent(context->GetDefaultLayer());
        widget->Resize({300.0f, height}, kGuiAnchorTopLeft, false, false);
        return widget;
    }

    // The description's points applied, then its settings, as the factory applies a description.
    CGuiCameraControlWidget* MakeLooking(CVector3f position, CVector3f target = {}, float height = kHeight)
    {
        CGuiCameraControlWidget* widget = Make(height);
        widget->SetProperty(Property(kCameraPosition, position));
        widget->SetProperty(Property(kCameraLookAt, target));
        // Settling comes after both points because it derives yaw, pitch and distance from them.
        // Two zero points give a yaw of -pi/2 once settled, whereas a widget straight from Make
        // still reads 0.
        Settle(widget);
        return widget;
    }

    // Applies an empty description and an empty settings list, so whatever changes in the model
    // comes from properties set earlier. The expectation records a failure without ending the
    // calling test.
    static void Settle(CGuiCameraControlWidget* widget)
    {
        SVlmGuiOptimizedDesc description;
        SVlmGuiWidgetSettingsList settings;
        EXPECT_TRUE(widget->ApplyWidgetSettings(description, &settings));
    }

    // The press passes the button in both button arguments, the release only in the second and the
    // move in neither. The widget therefore has to continue a drag from the mode it stored at the
    // press. The default position is the origin, so a later move position equals the drag offset.
    static void Press(CGuiCameraControlWidget* widget, int button, int modifiers = 0, CVector2f at = {})
    {
        CVlmGuiMouseEvent event(VlmGui::EVENT_MOUSE_PRESS, at, button, button, modifiers, widget);
        widget->OnMousePress(event);
    }
    static void Move(CGuiCameraControlWidget* widget, CVector2f to)
    {
        CVlmGuiMouseEvent event(VlmGui::EVENT_MOUSE_MOVE, to, 0, 0, 0, widget);
        widget->OnMouseMove(event);
    }
    static void Release(CGuiCameraControlWidget* widget, int button)
    {
        CVlmGuiMouseEvent event(VlmGui::EVENT_MOUSE_RELEASE, {}, 0, button, 0, widget);
        widget->OnMouseRelease(event);
    }
    // Positive steps bring the eye closer, negative ones move it away.
    static void Wheel(CGuiCameraControlWidget* widget, int steps)
    {
        CVlmGuiMouseWheelEvent event({}, steps, 0, 0);
        widget->OnMouseWheel(event);
    }
    // A whole drag from the origin by the offset with the button.
    static void Drag(CGuiCameraControlWidget* widget, int button, CVector2f by, int modifiers = 0)
    {
        // The whole offset arrives in one move, so a limit is tested against the full distance at
        // once and not in small increments.
        Press(widget, button, modifiers);
        Move(widget, by);
        Release(widget, button);
    }
};

// Covers the model only: both angles, the distance and the target. The pan factor is not part of
// it and has to be checked on its own.
bool IsFinite(const CGuiCameraControlWidget& widget)
{
    const CVector3f& t = widget.GetTarget();
    return std::isfinite(widget.GetYaw()) && std::isfinite(widget.GetPitch()) &&
           std::isfinite(widget.GetDistance()) && std::isfinite(t.x) && std::isfinite(t.y) &&
           std::isfinite(t.z);
}

} // namespace

TEST_F(CameraControlWidgetTest, TheDescriptionsPointsStartTheOrbit)
{
    struct Case
    {
        CVector3f position;
        float yaw;
        float pitch;
        float distance;
    };
    // For (3, 4, 0) the distance is sqrt(9 + 16) = 5 and the pitch is -asin(4/5) = -0.9272952: an
    // eye above its target has a negative pitch.
    const Case cases[] = {
        {{0, 0, 5}, 0.0f, 0.0f, 5.0f},
        {{3, 4, 0}, -1.5707964f, -0.9272952f, 5.0f},
        // Beyond the default limits: the distance stops at 100.
        {{0, 0, 200}, 0.0f, 0.0f, 100.0f},
        // No points: the minimum distance, looking along -x.
        {{0, 0, 0}, -1.5707964f, 0.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        CGuiCameraControlWidget* widget = MakeLooking(c.position);
        EXPECT_FLOAT_EQ(widget->GetYaw(), c.yaw) << c.position.z;
        EXPECT_FLOAT_EQ(widget->GetPitch(), c.pitch) << c.position.z;
        EXPECT_FLOAT_EQ(widget->GetDistance(), c.distance) << c.position.z;
        EXPECT_EQ(widget->GetDragMode(), CGuiCameraControlWidget::DRAG_NONE);
    }
    EXPECT_NEAR(MakeLooking({0, 0, 5})->GetEyePosition().z, 5.0f, 1e-5f);

    // The first drag or wheel step puts the eye where the model says.
    CGuiCameraControlWidget* far = MakeLooking({0, 0, 200});
    // A drag of zero length turns nothing, so the eye at z = 100 can only come from the distance
    // that was cut from 200 to the limit.
    Drag(far, VlmGui::MOUSE_LEFT, {0, 0});
    EXPECT_NEAR(far->GetPosition().z, 100.0f, 1e-3f);
    CGuiCameraControlWidget* none = MakeLooking({0, 0, 0});
    // One step in from the minimum distance of 1 would give 0.9, so the limit holds it at 1. With
    // a yaw of -pi/2 that places the eye at (1, 0, 0).
    Wheel(none, 1);
    EXPECT_NEAR(none->GetPosition().x, 1.0f, 1e-6f);
    EXPECT_NEAR(none->GetPosition().y, 0.0f, 1e-6f);
    EXPECT_NEAR(none->GetPosition().z, 0.0f, 1e-6f);
}

TEST_F(CameraControlWidgetTest, TheWheelZoomsByATenthPerStepWithinTheLimits)
{
    struct Case
    {
        float from;
        int steps;
        float to;
    };
    // One step from 10 takes or adds 1. Three steps in from 1 stay at the minimum, and two steps
    // out from 95 pass 100 whether the tenths are added (114) or compounded (114.95), so the
    // maximum answers.
    const Case cases[] = {{10, 1, 9}, {10, -1, 11}, {1, 3, 1}, {95, -2, 100}};
    for (const Case& c : cases)
    {
        CGuiCameraControlWidget* widget = MakeLooking({0, 0, c.from});
        Wheel(widget, c.steps);
        EXPECT_FLOAT_EQ(widget->GetDistance(), c.to) << c.from << " " << c.steps;
    }
}

TEST_F(CameraControlWidgetTest, DragsRotatePanAndZoomTheModel)
{
    // A drag across the widget's height is a full turn.
    CGuiCameraControlWidget* widget = MakeLooking({3, 4, 0});
    const float yaw = widget->GetYaw();
    // A full turn adds or subtracts 2*pi, and the yaw is wrapped back into one turn, so it must
    // read as it did before the drag.
    Drag(widget, VlmGui::MOUSE_LEFT, {kHeight, 0});
    EXPECT_NEAR(widget->GetYaw(), yaw, 1e-5f);
    // A quarter of it upwards would pass the pole: the pitch stops short of it.
    widget = MakeLooking({0, 0, 5});
    // 50 of 200 pixels are a quarter turn, pi/2 = 1.5707963, and the result stops 0.001 below
    // that. Straight along the vertical axis the yaw would no longer define a direction. Upward
    // movement is negative y and raises the pitch.
    Drag(widget, VlmGui::MOUSE_LEFT, {0, -kHeight / 4});
    EXPECT_FLOAT_EQ(widget->GetPitch(), 1.5697963f);

    struct ZoomCase
    {
        float from;
        float to;
    };
    // Ten pixels take 5 from a distance of 50, which is a tenth, but a whole 1 from a distance of
    // 5, where a tenth would be only 0.5. Close to the target the zoom thus does not slow down in
    // proportion.
    for (const ZoomCase& c : {ZoomCase{50, 45}, ZoomCase{5, 4}})
    {
        widget = MakeLooking({0, 0, c.from});
        Drag(widget, VlmGui::MOUSE_RIGHT, {0, 10}, VlmGui::MODIFIER_ALT);
        EXPECT_FLOAT_EQ(widget->GetDistance(), c.to) << c.from;
    }

    // Panning moves target and eye together; the distance stays.
    widget = MakeLooking({0, 0, 5});
    // Dragging by the full height shifts the target by 5, as much as the distance. The eye looks
    // along z, so the pan plane holds x and y and the target's z must not move. The sign of x is
    // left open.
    Drag(widget, VlmGui::MOUSE_RIGHT, {kHeight, 0});
    EXPECT_FLOAT_EQ(widget->GetDistance(), 5.0f);
    EXPECT_NEAR(std::fabs(widget->GetTarget().x), 5.0f, 1e-4f);
    EXPECT_NEAR(widget->GetTarget().z, 0.0f, 1e-5f);
}

TEST_F(CameraControlWidgetTest, ButtonsStartTheirModesAndAltChangesTheMapping)
{
    struct Case
    {
        int modifiers;
        int button;
        int mode;
    };
    const Case cases[] = {
        {0, VlmGui::MOUSE_LEFT, CGuiCameraControlWidget::DRAG_ROTATE},
        {0, VlmGui::MOUSE_RIGHT, CGuiCameraControlWidget::DRAG_PAN},
        {0, VlmGui::MOUSE_MIDDLE, CGuiCameraControlWidget::DRAG_NONE},
        {VlmGui::MODIFIER_ALT, VlmGui::MOUSE_LEFT, CGuiCameraControlWidget::DRAG_ROTATE},
        {VlmGui::MODIFIER_ALT, VlmGui::MOUSE_RIGHT, CGuiCameraControlWidget::DRAG_ZOOM},
        {VlmGui::MODIFIER_ALT, VlmGui::MOUSE_MIDDLE, CGuiCameraControlWidget::DRAG_PAN},
        // Shift, Ctrl and the system key do not matter.
        {VlmGui::MODIFIER_SHIFT | VlmGui::MODIFIER_CTRL | VlmGui::MODIFIER_OS, VlmGui::MOUSE_RIGHT,
         CGuiCameraControlWidget::DRAG_PAN},
    };
    for (const Case& c : cases)
    {
        // A new widget for each case, because a press during a running drag is ignored and would
        // hide the mapping under test.
        CGuiCameraControlWidget* widget = Make();
        Press(widget, c.button, c.modifiers, {7, 8});
        EXPECT_EQ(widget->GetDragMode(), c.mode) << c.modifiers << " " << c.button;
        // The position is stored even when the button starts no drag, as for the middle button
        // without Alt.
        EXPECT_EQ(widget->GetLastMousePosition(), CVector2f(7, 8));
        // The left button is released whichever button was pressed: releasing one button ends a
        // drag begun with another.
        Release(widget, VlmGui::MOUSE_LEFT);
        EXPECT_EQ(widget->GetDragMode(), CGuiCameraControlWidget::DRAG_NONE);
    }

    // A press during a drag changes neither the mode nor the last position; a move without a drag
    // changes nothing.
    CGuiCameraControlWidget* widget = Make();
    Press(widget, VlmGui::MOUSE_LEFT, 0, {1, 1});
    // If this press replaced the stored point (1, 1) with (50, 50), the next move of the running
    // rotation would lose the travel in between.
    Press(widget, VlmGui::MOUSE_RIGHT, VlmGui::MODIFIER_ALT, {50, 50});
    EXPECT_EQ(widget->GetDragMode(), CGuiCameraControlWidget::DRAG_ROTATE);
    EXPECT_EQ(widget->GetLastMousePosition(), CVector2f(1, 1));
    Release(widget, VlmGui::MOUSE_RIGHT);
    Move(widget, {90, 90});
    EXPECT_EQ(widget->GetLastMousePosition(), CVector2f(1, 1));
    EXPECT_EQ(widget->GetYaw(), 0.0f);
}

TEST_F(CameraControlWidgetTest, TheFieldOfViewSetsThePanFactorWithinOneToEightyNineDegrees)
{
    struct Case
    {
        float degrees;
        float factor;
    };
    // The factor is the tangent of the whole angle, not of half of it: tan(45 degrees) = 1.
    // Limiting to 1 and 89 degrees keeps it above zero and short of the pole at 90, so it ranges
    // from about 0.01746 to about 57.29.
    const Case cases[] = {
        {0, std::tan(1.0f * 0.017453292f)}, {120, std::tan(89.0f * 0.017453292f)}, {45, 1.0f}};
    for (const Case& c : cases)
    {
        CGuiCameraControlWidget* widget = Make();
        EXPECT_TRUE(widget->SetProperty(Property(kCameraFovYDegrees, c.degrees)));
        EXPECT_FLOAT_EQ(widget->GetPanFactor(), c.factor) << c.degrees;
    }
}

TEST_F(CameraControlWidgetTest, DegenerateSizesAndHugeDragsKeepEveryValueFinite)
{
    // With a height of 0, pixels divided by the height would be infinite or undefined. The
    // expected answer is no movement at all, not merely a finite one.
    CGuiCameraControlWidget* flat = MakeLooking({0, 0, 5}, {}, 0.0f);
    Drag(flat, VlmGui::MOUSE_LEFT, {40, 40});
    Drag(flat, VlmGui::MOUSE_RIGHT, {40, 40});
    EXPECT_TRUE(IsFinite(*flat));
    EXPECT_EQ(flat->GetYaw(), 0.0f);
    EXPECT_EQ(flat->GetTarget(), CVector3f());

    CGuiCameraControlWidget* thin = MakeLooking({0, 0, 5}, {}, 1.0f);
    // At a height of 1, this is a million full turns. The yaw must still end within half a turn on
    // either side, and the pitch short of the pole.
    Drag(thin, VlmGui::MOUSE_LEFT, {1e6f, 1e6f});
    Drag(thin, VlmGui::MOUSE_RIGHT, {1e6f, -1e6f});
    Drag(thin, VlmGui::MOUSE_RIGHT, {0, 1e6f}, VlmGui::MODIFIER_ALT);
    EXPECT_TRUE(IsFinite(*thin));
    EXPECT_LE(std::fabs(thin->GetYaw()), 3.1415927f);

    // Zero zoom limits and a NaN field of view are kept out as well.
    CGuiCameraControlWidget* limited = MakeLooking({0, 0, 5});
    // Limits of (0, 0) would allow a distance of 0, where eye and target coincide and no direction
    // is left. The zoom drag of zero length that follows makes the widget apply its limits.
    limited->SetProperty(Property(kCameraZoomLimits, CVector2f(0, 0)));
    Drag(limited, VlmGui::MOUSE_RIGHT, {0, 0}, VlmGui::MODIFIER_ALT);
    // A NaN fails every ordered comparison, so clamping to 1 and 89 degrees does not by itself
    // stop it.
    limited->SetProperty(Property(kCameraFovYDegrees, std::nanf("")));
    EXPECT_TRUE(IsFinite(*limited));
    EXPECT_TRUE(std::isfinite(limited->GetPanFactor()));
}

TEST_F(CameraControlWidgetTest, PointsAndTheFieldOfViewReachTheEntityView)
{
    CGuiCameraControlWidget* widget = Make();
    CGuiGfxEntityView* view = new CGuiGfxEntityView(widget);
    // The view is connected before any property is set, because the checks below expect each point
    // to show in its camera without a settle or a drag.
    widget->SetGfxType(view);
    EXPECT_TRUE(widget->SetProperty(Property(kCameraPosition, CVector3f(0, 0, 10))));
    EXPECT_TRUE(widget->SetProperty(Property(kCameraLookAt, CVector3f(0, 1, 0))));
    EXPECT_TRUE(widget->SetProperty(Property(kCameraFovYDegrees, 90.0f)));
    EXPECT_EQ(view->GetCamera().position, CVector3f(0, 0, 10));
    EXPECT_EQ(view->GetCamera().target, CVector3f(0, 1, 0));
    EXPECT_FLOAT_EQ(view->GetCamera().fieldOfView, 1.5707963f);
    // The limits are the widget's own; other properties go to the widget base first.
    EXPECT_TRUE(widget->SetProperty(Property(kCameraZoomLimits, CVector2f(2, 20))));
    EXPECT_TRUE(widget->SetProperty(Property(1035, false)));
    EXPECT_FALSE(view->IsRealtime());
    // The start distance is sqrt(1 + 100), about 10.05, since the target sits at y = 1. It lies
    // within the new limits of 2 and 20, so the wheel step below begins from there.
    Settle(widget);

    // Fifty steps out would go far beyond the limit, so the distance ends at exactly 20. It is
    // measured from the target (0, 1, 0), which zooming must leave alone.
    Wheel(widget, -50);
    EXPECT_FLOAT_EQ(widget->GetDistance(), 20.0f);
    const CVector3f eye = view->GetCamera().position;
    EXPECT_NEAR((eye - CVector3f(0, 1, 0)).Length(), 20.0f, 1e-4f);
    EXPECT_EQ(view->GetCamera().target, CVector3f(0, 1, 0));

    CLogCapture log;
    EXPECT_FALSE(widget->SetProperty(Property(kCameraZoomLimits, 3.0f)));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "property has wrong type"));
}
