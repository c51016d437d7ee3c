// The buttons: CVlmGuiButtonBase turns mouse presses into callbacks and keeps the visual state
// (hovered, pressed, down) the button looks draw; CVlmGuiPushButton (type `button`) adds an optional
// text label and hands its visual state through the tree; CVlmGuiButtonGroup (`button_group`) makes
// its children act as one button; CVlmGuiCheckButton (`checkbutton`) toggles a checked state, and a
// CVlmGuiCheckButtonGroup makes a set of them exclusive.
#pragma once

#include <cstdint>
#include <vector>

#include "vlm_core/vlm_callback_list.h"
#include "vlm_gui/vlm_gui_datatypes.h"
#include "vlm_gui/vlm_gui_widget.h"

class CVlmAudio2EventInfo;
class CVlmGuiCheckButtonGroup;
class CVlmGuiTextbox;
struct SVlmDataStatement;

class CVlmGuiButtonBase : public CVlmGuiWidget
{
public:
    using ButtonCallbacks = CVlmCallbackList<void(CVlmGuiButtonBase*)>;

    // The kinds of visual change UpdateButtonState hands on.
    enum EStateKind : int32_t
    {
        STATE_PRESSED = 0,
        STATE_INSIDE = 1,
        STATE_HOVERED = 2,
    };

    explicit CVlmGuiButtonBase(CVlmGuiContext* context, SVlmGuiDebugData* debugData = nullptr);
    ~CVlmGuiButtonBase() override;

    // Sets the flags and hands the change on as the button kind does.
    virtual void UpdateButtonState(CVlmGuiWidget* source, int32_t kind, bool on) = 0;

    // The clicked (right clicked) callbacks with the button, then the click sound.
    void Click();
    void RightClick();

    ButtonCallbacks& GetPressedCallbacks() { return m_pressedCallbacks; }
    ButtonCallbacks& GetReleasedCallbacks() { return m_releasedCallbacks; }
    ButtonCallbacks& GetClickedCallbacks() { return m_clickedCallbacks; }
    ButtonCallbacks& GetRightPressedCallbacks() { return m_rightPressedCallbacks; }
    ButtonCallbacks& GetRightReleasedCallbacks() { return m_rightReleasedCallbacks; }
    ButtonCallbacks& GetRightClickedCallbacks() { return m_rightClickedCallbacks; }

    VlmGui::EButtonTrigger GetTrigger() const { return m_trigger; }
    void SetTrigger(VlmGui::EButtonTrigger trigger) { m_trigger = trigger; }
    VlmGui::EButtonIgnore GetIgnoredButton() const { return m_ignoredButton; }
    void SetIgnoredButton(VlmGui::EButtonIgnore button) { m_ignoredButton = button; }
    CVlmAudio2EventInfo* GetOverSound() const { return m_overSound; }
    CVlmAudio2EventInfo* GetClickSound() const { return m_clickSound; }
    bool IsHovered() const { return m_hovered; }
    bool IsPressed() const { return m_pressed; }
    bool IsDown() const { return m_down; }

    bool HandleEvent(CVlmGuiEvent& event) override;
    bool SetProperty(const SVlmGuiProperty& property) override;
    bool SetCallbackProperty(const SVlmGuiCallback& callback) override;
    void OnMouseMove(CVlmGuiMouseEvent& event) override;
    void OnMousePress(CVlmGuiMouseEvent& event) override;
    void OnMouseRelease(CVlmGuiMouseEvent& event) override;
    void OnMouseDoubleClick(CVlmGuiMouseEvent& event) override;
    void OnMouseEnter(CVlmGuiMouseEnterEvent& event) override;
    void OnMouseLeave(CVlmGuiMouseLeaveEvent& event) override;
    // Enter, leave, press and release states change the look as they start; click states only play.
    bool AddState(SVlmGuiWidgetStateDesc& state) override;
    // The context's default sounds where the description names none, then the preferred size.
    bool ApplyWidgetSettings(const SVlmGuiOptimizedDesc& description,
                             SVlmGuiWidgetSettingsList* settings) override;

protected:
    // Step 1 of the visual update of push buttons and groups: the flags of this button.
    void SetOwnState(int32_t kind, bool on);
    // Hands the change to the push buttons below: every child but the source, searching through
    // widgets that are not push buttons.
    void DistributeDown(CVlmGuiWidget* source, int32_t kind, bool on);
    // Adds a callback that runs the statement with the widget as its argument.
    void AddStatementCallback(ButtonCallbacks& list, const SVlmDataStatement& statement);

private:
    // Left or right, not the ignored one, and a trigger at all.
    bool Accepts(const CVlmGuiMouseEvent& event) const;
    void HandlePress(CVlmGuiMouseEvent& event, bool doubleClick);
    // Switch between the press and release states, or between the enter and leave states; the look
    // changes at once only when no state runs the change.
    void ShowPressed(bool pressed);
    void ShowHovered(bool hovered);
    // The press or release list of the event's button, then the click when it is due.
    void RunButtonCallbacks(ButtonCallbacks& list, bool left, bool clicks);

    ButtonCallbacks m_pressedCallbacks;
    ButtonCallbacks m_releasedCallbacks;
    ButtonCallbacks m_clickedCallbacks;
    ButtonCallbacks m_rightPressedCallbacks;
    ButtonCallbacks m_rightReleasedCallbacks;
    ButtonCallbacks m_rightClickedCallbacks;
    CVlmAudio2EventInfo* m_overSound = nullptr;
    CVlmAudio2EventInfo* m_clickSound = nullptr;
    VlmGui::EButtonTrigger m_trigger = VlmGui::BUTTON_TRIGGER_RELEASE;
    VlmGui::EButtonIgnore m_ignoredButton = VlmGui::BUTTON_IGNORE_NONE;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_down = false;
};

class CVlmGuiPushButton : public CVlmGuiButtonBase
{
public:
    explicit CVlmGuiPushButton(CVlmGuiContext* context, SVlmGuiDebugData* debugData = nullptr);

    void UpdateButtonState(CVlmGuiWidget* source, int32_t kind, bool on) override;
    bool HitTest(const CVector2f& localPoint) override;
    bool SetProperty(const SVlmGuiProperty& property) override;
    bool GetProperty(SVlmGuiProperty& property) override;
    void OnResize(CVlmGuiResizeEvent& event) override;
    // A `buttonText` description makes the label, replacing an earlier one.
    bool BeginApplyDescription(const SVlmGuiOptimizedDesc& description,
                               SVlmGuiWidgetSettingsList* settings) override;

    bool GetDistributeVisualState() const { return m_distributeVisualState; }
    bool GetInheritVisualState() const { return m_inheritVisualState; }
    // The label child, or null before a label property made it.
    CVlmGuiTextbox* GetLabel() const { return m_label; }

private:
    // Makes the label on first need; null when the text box type cannot be made.
    CVlmGuiWidget* EnsureLabel();
    // Destroys an earlier label.
    void AdoptLabel(CVlmGuiTextbox* label);
    void FitLabel();

    bool m_distributeVisualState = true;
    bool m_inheritVisualState = true;
    CVlmGuiTextbox* m_label = nullptr;
};

class CVlmGuiButtonGroup : public CVlmGuiButtonBase
{
public:
    explicit CVlmGuiButtonGroup(CVlmGuiContext* context, SVlmGuiDebugData* debugData = nullptr);

    void UpdateButtonState(CVlmGuiWidget* source, int32_t kind, bool on) override;
    // The size that holds every child, at their anchored places.
    virtual void FitToChildren();

    bool Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t handle) override;
    void OnMouseMove(CVlmGuiMouseEvent& event) override;
    void OnChildAdded(CVlmGuiChildEvent& event) override;
    void OnChildRemoved(CVlmGuiChildEvent& event) override;
};

class CVlmGuiCheckButton : public CVlmGuiPushButton
{
public:
    using CheckCallbacks = CVlmCallbackList<void(CVlmGuiCheckButton*)>;

    explicit CVlmGuiCheckButton(CVlmGuiContext* context, SVlmGuiDebugData* debugData = nullptr);
    ~CVlmGuiCheckButton() override;

    // The current member of an exclusive group stays checked; a change runs the toggled callbacks.
    void SetChecked(bool checked);
    bool IsChecked() const { return m_checked; }
    bool GetClickToggles() const { return m_clickToggles; }
    CheckCallbacks& GetToggledCallbacks() { return m_toggledCallbacks; }
    CVlmGuiCheckButtonGroup* GetGroup() const { return m_group; }

    virtual void RunToggledCallbacks(const SVlmDataStatement& statement);
    bool SetProperty(const SVlmGuiProperty& property) override;
    bool SetCallbackProperty(const SVlmGuiCallback& callback) override;
    bool BeginApplyDescription(const SVlmGuiOptimizedDesc& description,
                               SVlmGuiWidgetSettingsList* settings) override;

private:
    friend class CVlmGuiCheckButtonGroup;

    CheckCallbacks m_toggledCallbacks;
    CVlmGuiCheckButtonGroup* m_group = nullptr;
    bool m_checked = false;
    // False when data binding owns the checked state.
    bool m_clickToggles = true;
};

// Not a widget: its owner keeps it as long as the set should stay exclusive.
class CVlmGuiCheckButtonGroup
{
public:
    using CheckCallbacks = CVlmCallbackList<void(CVlmGuiCheckButton*)>;

    CVlmGuiCheckButtonGroup() = default;
    ~CVlmGuiCheckButtonGroup();
    CVlmGuiCheckButtonGroup(const CVlmGuiCheckButtonGroup&) = delete;
    CVlmGuiCheckButtonGroup& operator=(const CVlmGuiCheckButtonGroup&) = delete;

    // Takes the button out of its previous group.
    void Add(CVlmGuiCheckButton* button);
    void Remove(CVlmGuiCheckButton* button);
    // Unchecks every other checked member.
    void SetCurrent(CVlmGuiCheckButton* button);

    CVlmGuiCheckButton* GetCurrent() const { return m_current; }
    const std::vector<CVlmGuiCheckButton*>& GetMembers() const { return m_members; }
    bool IsExclusive() const { return m_exclusive; }
    void SetExclusive(bool exclusive) { m_exclusive = exclusive; }
    CheckCallbacks& GetToggledCallbacks() { return m_toggledCallbacks; }
    CheckCallbacks& GetCheckedCallbacks() { return m_checkedCallbacks; }

private:
    void OnMemberToggled(CVlmGuiCheckButton* button);

    CheckCallbacks m_toggledCallbacks;
    CheckCallbacks m_checkedCallbacks;
    CVlmGuiCheckButton* m_current = nullptr;
    std::vector<CVlmGuiCheckButton*> m_members;
    bool m_exclusive = true;
};
