// The tool dialogs: a titled frame around one contents widget with a row of buttons, held in a
// modal container and drawn over the program; Return in its edit boxes confirms it. Also the
// property dialog's contents, which list tool property rows, and the message dialog's data type.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"
#include "vlm_gui/tools_gui/tools_values.h"

#include <boost/function.hpp>

#include <cstdint>

class CVlmGuiContext;
class CVlmGuiWidget;

namespace VlmTools
{

struct SDialog
{
    struct SButtons
    {
        // True, or no action at all, lets the dialog close.
        using Action = boost::function<bool()>;

        struct SButton
        {
            CString text;
            Action clickAction;
        };

        // "OK" alone, which confirms.
        explicit SButtons(const Action& ok);
        // "OK", which confirms, and "Cancel", which cancels.
        SButtons(const Action& ok, const Action& cancel);

        CVlmArray<SButton> buttons;
        int32_t confirmIndex = 0;
        int32_t cancelIndex = -1;
    };
};

// The state of one open dialog and its data context "ToolDialog".
class CDialogDataCtx
{
public:
    CDialogDataCtx(const CString& title, CVlmGuiWidget* modal);

    // Copies the buttons and indices, each action wrapped so that it closes the dialog.
    void AssignButtons(const SDialog::SButtons& buttons);
    // The confirm (or cancel) button's action; an index outside the buttons just closes.
    void Confirm();
    void Cancel();

    const CString& GetTitle() const { return m_title; }
    CVlmArray<SDialog::SButtons::SButton>& GetButtons() { return m_buttons; }
    CVlmGuiWidget* GetModal() const { return m_modal; }

private:
    void RunButton(int32_t index);

    CString m_title;
    CVlmArray<SDialog::SButtons::SButton> m_buttons;
    int32_t m_confirmIndex = 0;
    int32_t m_cancelIndex = -1;
    CVlmGuiWidget* m_modal;
};

// The data context "ToolMessageDialog".
class CMessageDialogDataCtx
{
public:
    static constexpr int32_t kInfo = 1;
    static constexpr int32_t kWarning = 2;
    static constexpr int32_t kError = 3;

    int32_t kind = kInfo;
    CString message;
};

using ContentsMaker = boost::function<CVlmGuiWidget*()>;

// Opens a dialog of the GUI types "tools_dialog" and "tools_dialog_modal" with the maker's widget in
// its "contents". The maker runs exactly once, even when a type is missing (its widget is then
// destroyed and nothing opens).
void ShowDialog(CVlmGuiContext* context, const CString& title, const SDialog::SButtons& buttons,
                const ContentsMaker& makeContents);
// A maker of a "tools_properties_dialog" that lists a copy of the rows, taken when it runs; null
// without that type.
ContentsMaker MakePropertiesDialogContents(CVlmGuiContext* context, const CVlmArray<CVlmProperty>& rows);

// What the registries hold now: open dialogs, and property dialogs with their row copies.
int32_t GetOpenDialogCount();
CDialogDataCtx* GetOpenDialog(int32_t index);
int32_t GetPropertyDialogCount();

} // namespace VlmTools
