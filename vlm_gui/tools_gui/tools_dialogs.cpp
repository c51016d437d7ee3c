/*
 * Opens modal tool dialogs, keeps the state of each one until its widget is deleted, and offers
 * that state to the data system. ShowDialog puts the contents into a dialog widget, the dialog
 * into a modal widget, and binds a CDialogDataCtx to the dialog. A click, Confirm or Cancel ends
 * in an action wrapped by AssignButtons, which destroys the modal unless the caller's action
 * refuses. The dialog's deleted callback then takes the context out of its registry and frees it.
 * Property lists use a second registry in the same way for their row copies.
 */
#include "vlm_gui/tools_gui/tools_dialogs.h"

#include "vlm_core/vlm_log.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/data/vlm_gui_data_handler.h"
#include "vlm_gui/tools_gui/tools_property_list.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/vlm_gui_widget.h"
#include "vlm_gui/widgets/vlm_gui_editbox.h"

namespace VlmTools
{

namespace
{

constexpr const char* kDialogType = "tools_dialog";
constexpr const char* kModalType = "tools_dialog_modal";
constexpr const char* kPropertiesType = "tools_properties_dialog";
constexpr const char* kContentsName = "contents";
constexpr const char* kPropertyPrefix = "dialog_property";
// The focus reason of a dialog's first edit box.
constexpr int32_t kFocusReasonDialog = 6;

using CRows = CVlmArray<CVlmProperty>;

// A process-wide list of {widget, owned object}; what is left at exit is freed then.
template <typename T>
struct SRegistry
{
    struct SPair
    {
        CVlmGuiWidget* widget;
        T* owned;
    };

    // Reaches only the objects whose widgets were not deleted before exit, since Remove has
    // already freed the others.
    ~SRegistry()
    {
        for (const SPair& pair : pairs)
            delete pair.owned;
    }

    // Drops the widget's pairs, keeping the others in order, and hands each object to the release.
    template <typename Release>
    void Remove(const CVlmGuiWidget* widget, Release release)
    {
        // The index stays put after an erase because the next pair moves into the freed place.
        for (int i = 0; i < pairs.GetSize();)
        {
            if (pairs[i].widget != widget)
            {
                ++i;
                continue;
            }
            // The pointer is taken before the erase, which overwrites the pair. The release runs
            // while the object still exists, so it can use the address as a key for unregistering,
            // and the registry no longer lists the object by then.
            T* owned = pairs[i].owned;
            pairs.EraseRange(i, i + 1);
            release(owned);
            delete owned;
        }
    }

    CVlmArray<SPair> pairs;
};

SRegistry<CDialogDataCtx>& Dialogs()
{
    static SRegistry<CDialogDataCtx> registry;
    return registry;
}

SRegistry<CRows>& PropertyDialogs()
{
    static SRegistry<CRows> registry;
    return registry;
}

// Visits depth first, a parent before its children, and leaves out the starting widget itself.
template <typename F>
void ForEachDescendant(CVlmGuiWidget* widget, const F& visit)
{
    for (CVlmGuiWidget* child : widget->GetChildren())
    {
        visit(child);
        ForEachDescendant(child, visit);
    }
}

// Runs once, at the end of the first GUI update after the dialog opened.
void FocusFirstEditbox(CVlmGuiContext* context, CVlmGuiWidget* dialog, CDialogDataCtx* dialogContext)
{
    // Removing the owner first is what makes this run once. The work below uses only this
    // function's own parameters, not the captures of the removed callback.
    context->GetDataUpdate().afterUpdate.RemoveOwner(dialogContext);
    bool focused = false;
    // The first edit box in visiting order takes the focus, but every edit box found gets the
    // Return callback. Edit boxes created after this walk do not confirm the dialog.
    ForEachDescendant(dialog,
                      [&](CVlmGuiWidget* widget)
                      {
                          auto* editbox = dynamic_cast<CVlmGuiEditbox*>(widget);
                          if (!editbox)
                              return;
                          if (!focused)
                              context->SetFocus(editbox, 0, kFocusReasonDialog);
                          focused = true;
                          editbox->GetReturnCallbacks().Add(dialogContext, [dialogContext](CVlmGuiWidget*)
                                                            { dialogContext->Confirm(); });
                      });
}

} // namespace

// A cancel index of -1 lies outside the buttons, so Cancel on such a dialog closes it without
// running the OK action.
SDialog::SButtons::SButtons(const Action& ok) : confirmIndex(0), cancelIndex(-1)
{
    buttons.Add({"OK", ok});
}

SDialog::SButtons::SButtons(const Action& ok, const Action& cancel) : confirmIndex(0), cancelIndex(1)
{
    buttons.Add({"OK", ok});
    buttons.Add({"Cancel", cancel});
}

CDialogDataCtx::CDialogDataCtx(const CString& title, CVlmGuiWidget* modal) : m_title(title), m_modal(modal)
{
}

void CDialogDataCtx::AssignButtons(const SDialog::SButtons& buttons)
{
    // The array is replaced by the caller's unwrapped buttons before wrapping, so a second call
    // does not stack one wrapper on another.
    m_buttons = buttons.buttons;
    m_confirmIndex = buttons.confirmIndex;
    m_cancelIndex = buttons.cancelIndex;
    for (SDialog::SButtons::SButton& button : m_buttons)
    {
        // The wrapper captures the modal and the original action by value instead of this context.
        // The action must be copied before clickAction is overwritten, or the wrapper would call
        // itself.
        CVlmGuiWidget* modal = m_modal;
        const SDialog::SButtons::Action action = button.clickAction;
        button.clickAction = [modal, action]
        {
            // An action that returns false keeps the dialog open, for example when saving failed.
            // An empty action counts as agreement.
            if (action && !action())
                return false;
            CVlmGuiWidget::Destroy(modal);
            return true;
        };
    }
}

void CDialogDataCtx::RunButton(int32_t index)
{
    if (index < 0 || index >= m_buttons.GetSize())
    {
        CVlmGuiWidget::Destroy(m_modal);
        return;
    }
    // A copy: the action may end the dialog, and with it this context, on its deferred deletion.
    const SDialog::SButtons::Action action = m_buttons[index].clickAction;
    // AssignButtons gave each button a wrapper, so this can be called even where the caller passed
    // an empty action. The result needs no handling, because the wrapper has already closed the
    // dialog or left it open.
    action();
}

void CDialogDataCtx::Confirm()
{
    RunButton(m_confirmIndex);
}

void CDialogDataCtx::Cancel()
{
    RunButton(m_cancelIndex);
}

void ShowDialog(CVlmGuiContext* context, const CString& title, const SDialog::SButtons& buttons,
                const ContentsMaker& makeContents)
{
    if (!context)
    {
        VLM_LOG_ERROR("Cannot open the tool dialog '%s' without a GUI context", title.c_str());
        // The maker runs even though nothing can open, and its widget is destroyed at once because
        // no dialog will take it over.
        if (CVlmGuiWidget* contents = makeContents ? makeContents() : nullptr)
            CVlmGuiWidget::Destroy(contents);
        return;
    }
    CVlmGuiFactory& factory = context->GetFactory();
    CVlmGuiWidget* dialog = factory.CreateWidgetOfType(kDialogType, nullptr);
    // Made before the dialog is checked, so that the maker runs once on the failing path too.
    CVlmGuiWidget* contents = makeContents ? makeContents() : nullptr;
    // Without its types nothing opens; the factory said which one is missing.
    if (!dialog)
    {
        if (contents)
            CVlmGuiWidget::Destroy(contents);
        return;
    }
    if (contents)
    {
        // A dialog layout without a widget of that name still shows the contents, as a direct
        // child of the dialog.
        CVlmGuiWidget* holder = dialog->FindChildRecursive(kContentsName);
        contents->SetParent(holder ? holder : dialog);
    }
    CVlmGuiWidget* modal = factory.CreateWidgetOfType(kModalType, nullptr);
    if (!modal)
    {
        // Only the dialog is destroyed here, as the contents are already its child.
        CVlmGuiWidget::Destroy(dialog);
        return;
    }
    dialog->SetParent(modal);

    // Created after the last early return, so a failed opening leaves neither a context nor a
    // registry entry behind. From the next lines on the registry owns it.
    auto* dialogContext = new CDialogDataCtx(title, modal);
    dialogContext->AssignButtons(buttons);
    Dialogs().pairs.Add({dialog, dialogContext});
    SetWidgetDataContext(dialog, dialogContext, nullptr, GetDataTypeId<CDialogDataCtx>(), true);
    dialog->GetDeletedCallbacks().Add(
        dialogContext,
        [context](CVlmGuiWidget* deleted)
        {
            // A dialog can be deleted before its first update ends. Its pending focus callback
            // must go before the context is freed, or it would run with dangling pointers.
            Dialogs().Remove(deleted, [context](CDialogDataCtx* released)
                             { context->GetDataUpdate().afterUpdate.RemoveOwner(released); });
        });
    context->SetPopup(dialog, true, 0);
    modal->SetVisible(true);
    // The context serves as the owner key, by which both FocusFirstEditbox and the deleted
    // callback remove this entry.
    context->GetDataUpdate().afterUpdate.Add(dialogContext, [context, dialog, dialogContext]
                                             { FocusFirstEditbox(context, dialog, dialogContext); });
}

ContentsMaker MakePropertiesDialogContents(CVlmGuiContext* context, const CVlmArray<CVlmProperty>& rows)
{
    // The rows are held by value, so a maker kept past its caller's array stays sound.
    return [context, rows]() -> CVlmGuiWidget*
    {
        if (!context)
            return nullptr;
        CVlmGuiWidget* widget = context->GetFactory().CreateWidgetOfType(kPropertiesType, nullptr);
        if (!widget)
            return nullptr;
        // Each run of the maker allocates its own copy, so two dialogs from one maker do not share
        // rows. The heap address stays fixed while the data context and the property list point to
        // it.
        auto* copy = new CRows(rows);
        PropertyDialogs().pairs.Add({widget, copy});
        SetWidgetDataContext(widget, copy, nullptr, GetDataTypeId<CRows>(), true);
        widget->GetDeletedCallbacks().Add(copy, [](CVlmGuiWidget* deleted)
                                          { PropertyDialogs().Remove(deleted, [](CRows*) {}); });
        BindPropertyList(widget, copy, kPropertyPrefix);
        return widget;
    };
}

int32_t GetOpenDialogCount()
{
    // A closed dialog still counts until its widget is really deleted, since only the deleted
    // callback removes the pair.
    return Dialogs().pairs.GetSize();
}

CDialogDataCtx* GetOpenDialog(int32_t index)
{
    // An index is no lasting handle: removing an earlier dialog moves the later ones down by one.
    return index >= 0 && index < Dialogs().pairs.GetSize() ? Dialogs().pairs[index].owned : nullptr;
}

int32_t GetPropertyDialogCount()
{
    return PropertyDialogs().pairs.GetSize();
}

// ---- The data-system vocabulary of dialogs and their buttons

namespace
{

using SButton = SDialog::SButtons::SButton;

bool ButtonText(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set(static_cast<const SButton*>(object)->text);
    return true;
}

bool ButtonClick(void* object, void*, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    // A copy: closing the dialog frees the button on the dialog's deferred deletion.
    const SDialog::SButtons::Action action = static_cast<SButton*>(object)->clickAction;
    if (action)
        action();
    // True says that the call was carried out, not that the dialog closed; the action's own answer
    // is dropped.
    return true;
}

bool Title(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set(static_cast<const CDialogDataCtx*>(object)->GetTitle());
    return true;
}

// The member function is a template argument, so each step becomes a plain function that fits the
// callback slot without captures.
template <void (CDialogDataCtx::*Step)()>
bool DialogStep(void* object, void*, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    (static_cast<CDialogDataCtx*>(object)->*Step)();
    return true;
}

using CButtonList = CVlmArray<SButton>;

int32_t CountButtons(const SVlmGuiDataModelCreation& creation)
{
    return creation.data ? static_cast<const CButtonList*>(creation.data)->GetSize() : 0;
}

CVlmPtr<CVlmGuiDataModel> CreateButtonModel(const SVlmGuiDataModelCreation& creation, int32_t wrap)
{
    auto* buttons = static_cast<CButtonList*>(creation.data);
    if (!buttons)
        return nullptr;
    // A wrap of zero or less becomes 1, while 3 stays 3.
    return MakeGuiArrayDataModel(buttons, wrap <= 0 ? 1 : wrap);
}

bool Buttons(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    // Changeable buttons, so that a button's OnClick can run.
    auto* dialog = const_cast<CDialogDataCtx*>(static_cast<const CDialogDataCtx*>(object));
    // The model refers to the dialog's own array without copying it, so it must not be used after
    // the context is freed.
    result.Set(SVlmGuiDataModelCreation{&CreateButtonModel, &CountButtons, &dialog->GetButtons()});
    return true;
}

template <int32_t Kind>
bool IsKind(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set<bool>(static_cast<const CMessageDialogDataCtx*>(object)->kind == Kind);
    return true;
}

bool Message(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set(static_cast<const CMessageDialogDataCtx*>(object)->message);
    return true;
}

// The results are joined with &= instead of &&, so one failed registration does not keep the
// following ones from being tried. Reads go into the first function slot and callbacks into the
// last.
bool RegisterDialogTypes()
{
    bool registered = RegisterDataType<SButton>("ToolDialogButton");
    registered &=
        RegisterTypeDataFunction<SButton, CString>("Text", &ButtonText, nullptr, nullptr, nullptr, 0);
    registered &=
        RegisterTypeDataFunction<SButton, bool>("OnClick", nullptr, nullptr, nullptr, &ButtonClick, 0);

    using C = CDialogDataCtx;
    registered &= RegisterDataType<C>("ToolDialog");
    registered &= RegisterTypeDataFunction<C, CString>("Title", &Title, nullptr, nullptr, nullptr, 0);
    registered &=
        RegisterTypeDataFunction<C, void>("Confirm", nullptr, nullptr, nullptr, &DialogStep<&C::Confirm>, 0);
    registered &=
        RegisterTypeDataFunction<C, void>("Cancel", nullptr, nullptr, nullptr, &DialogStep<&C::Cancel>, 0);
    // Close is the same step as Cancel, so closing a dialog this way runs its cancel action as
    // well.
    registered &=
        RegisterTypeDataFunction<C, void>("Close", nullptr, nullptr, nullptr, &DialogStep<&C::Cancel>, 0);
    registered &= RegisterTypeDataFunction<C, SVlmGuiDataModelCreation>("Buttons", &Buttons, nullptr, nullptr,
                                                                        nullptr, 0);

    using M = CMessageDialogDataCtx;
    registered &= RegisterDataType<M>("ToolMessageDialog");
    registered &=
        RegisterTypeDataFunction<M, bool>("IsInfo", &IsKind<M::kInfo>, nullptr, nullptr, nullptr, 0);
    registered &=
        RegisterTypeDataFunction<M, bool>("IsWarning", &IsKind<M::kWarning>, nullptr, nullptr, nullptr, 0);
    registered &=
        RegisterTypeDataFunction<M, bool>("IsError", &IsKind<M::kError>, nullptr, nullptr, nullptr, 0);
    registered &= RegisterTypeDataFunction<M, CString>("Message", &Message, nullptr, nullptr, nullptr, 0);
    return registered;
}

// Initializing this constant performs the registration during static initialization; its value is
// not read.
[[maybe_unused]] const bool g_dialogTypesRegistered = RegisterDialogTypes();

} // namespace

} // namespace VlmTools
