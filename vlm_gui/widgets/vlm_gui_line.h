// CVlmGuiLine: a widget that draws a line between two points in screen pixels through its look,
// straight ("linegfx", CVlmGuiGfxTypeLine) or as a node-graph connector ("nodelinegfx",
// CVlmGuiGfxTypeNodeLine). The end points and the colour belong to the look; the widget's own
// position, size and scale do not move the line, and the mouse never hits it.
#pragma once

#include "vlm_core/vlm_color.h"
#include "vlm_core/vlm_vector.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype.h"
#include "vlm_gui/vlm_gui_widget.h"

#include <memory>

class CVlmCurvedLines;
class CVlmLineRenderer;

class CVlmGuiLine : public CVlmGuiWidget
{
public:
    using CVlmGuiWidget::CVlmGuiWidget;

    bool HitTest(const CVector2f& localPoint) override;
    // Offered to the widget and to the look; taken when either took it.
    bool SetProperty(const SVlmGuiProperty& property) override;
    ~CVlmGuiLine() override = default;
};

class CVlmGuiGfxTypeLine : public CVlmGuiGfxTypeWidget<CVlmGuiLine>
{
public:
    // Holds no widget when the widget is no line.
    explicit CVlmGuiGfxTypeLine(CVlmGuiWidget* widget);
    ~CVlmGuiGfxTypeLine() override;

    // "color", "from" and "to"; every other property is accepted and ignored.
    bool SetProperty(const SVlmGuiProperty& property) override;
    // Render thread: the segment from "from" to "to" over the GUI's screen.
    void Draw(const SVlmGuiRect& drawRect) override;

    const CColor& GetColor() const { return m_color; }
    const CVector2f& GetFrom() const { return m_from; }
    const CVector2f& GetTo() const { return m_to; }
    CVlmLineRenderer* GetLineRenderer() const { return m_lineRenderer.get(); }

protected:
    // The line's context; null without a line widget.
    CVlmGuiContext* GetContext() const;

    CColor m_color{1.0f, 1.0f, 1.0f, 1.0f};
    CVector2f m_from;
    CVector2f m_to;
    // Made on the first draw, on the render thread.
    std::unique_ptr<CVlmLineRenderer> m_lineRenderer;
};

class CVlmGuiGfxTypeNodeLine : public CVlmGuiGfxTypeLine
{
public:
    using CVlmGuiGfxTypeLine::CVlmGuiGfxTypeLine;

    // Render thread: the connector from "from" to "to" as drawer lines.
    void Draw(const SVlmGuiRect& drawRect) override;
};

// The one curved-line object of the program, made with the screen size by the first node-line
// draw and never made again; null before that.
CVlmCurvedLines* GetGuiCurvedLines();
// The program-wide connector lines, made on first use from the screen size in whole pixels.
CVlmCurvedLines& GetOrMakeCurvedLines(const CVector2f& screenSize);
