/*
 * Registers, while static objects are initialized, the types and functions that data statements
 * can call by name. The callbacks take objects and the running callback's value as untyped
 * pointers and return false when what they need is missing or of another type. The fold functions
 * change a `CVlmGuiFoldOut` that `BindFoldOutContext` makes and ties to a widget's lifetime. The
 * profiler functions give constants or merely accept the call, while `GetProfilers` passes on a
 * creation value from which a data model over the shared list is made later.
 */
#include "vlm_gui/data/vlm_gui_script_types.h"

#include <algorithm>

#include "vlm_core/vlm_utf8_string.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/data/vlm_gui_data_handler.h"
#include "vlm_localize/vlm_localize.h"

namespace
{

CVlmGuiFoldOut* FoldOut(void* object)
{
    // The cast is unchecked and relies on the callers being registered for `CVlmGuiFoldOut`
    // objects.
    return static_cast<CVlmGuiFoldOut*>(object);
}

// The value the running callback carries, when it holds a T.
template <typename T>
const T* CallbackValue(void* callbackWord)
{
    // Null stands both for no running callback and for a value of another type, so callers need a
    // single test.
    return callbackWord ? static_cast<const CVlmDataValue*>(callbackWord)->Get<T>() : nullptr;
}

// One body for both questions: with `folded` true, `FoldState<false>` yields true != false, which
// is true, and `FoldState<true>` yields true != true, which is false.
template <bool Unfolded>
bool FoldState(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set<bool>(static_cast<const CVlmGuiFoldOut*>(object)->folded != Unfolded);
    return true;
}

// The change is a template argument, so each action becomes a plain function with the signature
// that registration takes.
template <void (*Change)(CVlmGuiFoldOut&)>
bool FoldAction(void* object, void*, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    Change(*FoldOut(object));
    return true;
}

void Fold(CVlmGuiFoldOut& foldOut)
{
    foldOut.folded = true;
}

void Unfold(CVlmGuiFoldOut& foldOut)
{
    foldOut.folded = false;
}

void Toggle(CVlmGuiFoldOut& foldOut)
{
    foldOut.folded = !foldOut.folded;
}

// Without an object, or when the callback carries no bool, the fold state stays as it was.
bool SetFoldState(void* object, void* callbackWord, const SVlmDataCallArguments&)
{
    const bool* folded = CallbackValue<bool>(callbackWord);
    if (!object || !folded)
        return false;
    FoldOut(object)->folded = *folded;
    return true;
}

bool BindFoldOutContext(void*, void* callbackWord, const SVlmDataCallArguments&)
{
    CVlmGuiWidget* const* widget = CallbackValue<CVlmGuiWidget*>(callbackWord);
    if (!widget || !*widget)
        return false;
    // Starts folded. The destroyed callback holds the pointer and deletes it, so nothing else may
    // free it.
    CVlmGuiFoldOut* foldOut = new CVlmGuiFoldOut;
    (*widget)->GetDestroyedCallbacks().Add(foldOut, [foldOut](CVlmGuiWidget*) { delete foldOut; });
    SetWidgetDataContext(*widget, nullptr, foldOut, GetDataTypeId<CVlmGuiFoldOut>(), true);
    return true;
}

// Succeeds without doing anything, so statements that call these names still run.
bool ProfilerAction(void*, void*, const SVlmDataCallArguments&)
{
    return true;
}

// Succeeds just when the callback carries a T; the value itself is not used.
template <typename T>
bool ProfilerActionOf(void*, void* callbackWord, const SVlmDataCallArguments&)
{
    return CallbackValue<T>(callbackWord) != nullptr;
}

template <typename T, T Value>
bool ProfilerValue(const void*, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    result.Set<T>(Value);
    return true;
}

// The unknown frame time: a function of its own, as clang 14 takes no float template argument.
bool ProfilerUnknownTime(const void*, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    result.Set<float>(-1.0f);
    return true;
}

using CProfilerList = CVlmArray<SVlmProfiler*>;

// Counts straight from the list, so no model has to be made for it; null data counts as 0.
int32_t CountProfilers(const SVlmGuiDataModelCreation& creation)
{
    return creation.data ? static_cast<const CProfilerList*>(creation.data)->GetSize() : 0;
}

// One column of every profiler, or with a wrap count columns of that many rows, filled column by
// column.
CVlmPtr<CVlmGuiDataModel> CreateProfilerModel(const SVlmGuiDataModelCreation& creation, int32_t wrap)
{
    CProfilerList* list = static_cast<CProfilerList*>(creation.data);
    if (!list)
        return nullptr;
    CVlmPtr<CVlmGuiDataModel> model(new CVlmGuiDataModel);
    model->typeId = GetDataTypeId<SVlmProfiler>();
    // Both functions capture the list's address and read it at each call, so later additions show
    // up without a new model. The list must outlive the model; `GetProfilers` passes the static
    // one.
    model->size = [list, wrap]
    {
        const int32_t count = list->GetSize();
        if (wrap <= 0)
            return CVector2i(1, count);
        // With 7 profilers and a wrap of 3 this is (7 + 2) / 3 = 3 columns of 3 rows; with 2
        // profilers it is 1 column of 2 rows.
        return CVector2i((count + wrap - 1) / wrap, std::min(count, wrap));
    };
    model->changeableItem = [list, wrap](const CVector2i& cell) -> void*
    {
        const int32_t rows = wrap > 0 ? wrap : list->GetSize();
        // With a wrap of 3, cell (2, 0) is index 6, the last of 7 profilers; cell (2, 1) is index
        // 7, past the end, and gives null.
        const int32_t index = cell.x * rows + cell.y;
        // Without the row test, cell (0, 3) at a wrap of 3 would show the same profiler as cell
        // (1, 0).
        const bool inside = cell.x >= 0 && cell.y >= 0 && cell.y < rows && (wrap > 0 || cell.x == 0) &&
                            index < list->GetSize();
        return inside ? (*list)[index] : nullptr;
    };
    return model;
}

bool GetProfilers(const void*, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    // The value holds two function addresses and the address of the static list, so the values of
    // two calls compare equal even when the list has changed in between.
    result.Set(SVlmGuiDataModelCreation{&CreateProfilerModel, &CountProfilers, &GetVlmProfilers()});
    return true;
}

const void* GetProfilerName(const void* object, const SVlmDataCallArguments&)
{
    // Points into the profiler itself, so the text is valid only as long as the profiler is.
    return object ? &static_cast<const SVlmProfiler*>(object)->name : nullptr;
}

bool Localize(const void*, CVlmDataValue& result, const SVlmDataCallArguments& arguments)
{
    // Indexed without a size test, since `Localize` is registered with one argument.
    const CString* key = arguments[0].Get<CString>();
    if (!key)
        return false;
    result.Set(LocalizeString(*key));
    return true;
}

// Before the entry function; the data factory keeps them pending until it exists.
bool RegisterGuiScriptTypes()
{
    // `&=` evaluates its right side even after a failure, so one failed registration does not keep
    // the later ones from being tried.
    bool registered = RegisterDataType<CVlmGuiFoldOut>("VlmGuiFoldOut");
    registered &= RegisterTypeDataFunction<CVlmGuiFoldOut, bool>("IsFolded", &FoldState<false>, nullptr,
                                                                 nullptr, nullptr, 0);
    registered &= RegisterTypeDataFunction<CVlmGuiFoldOut, bool>("IsUnfolded", &FoldState<true>, nullptr,
                                                                 nullptr, nullptr, 0);
    // Functions with a result fill the first function slot and actions the last; the closing
    // number is the argument count.
    registered &= RegisterTypeDataFunction<CVlmGuiFoldOut, void>("Fold", nullptr, nullptr, nullptr,
                                                                 &FoldAction<&Fold>, 0);
    registered &= RegisterTypeDataFunction<CVlmGuiFoldOut, void>("Unfold", nullptr, nullptr, nullptr,
                                                                 &FoldAction<&Unfold>, 0);
    registered &= RegisterTypeDataFunction<CVlmGuiFoldOut, void>("Toggle", nullptr, nullptr, nullptr,
                                                                 &FoldAction<&Toggle>, 0);
    // Takes the running callback's value, never an argument of the statement.
    registered &= RegisterTypeDataFunction<CVlmGuiFoldOut, void>("SetFoldState", nullptr, nullptr, nullptr,
                                                                 &SetFoldState, 0);
    // Global, because it makes a fold state instead of acting on one.
    registered &= RegisterGlobalDataFunction<void>("BindFoldOutContext", nullptr, nullptr, nullptr,
                                                   &BindFoldOutContext, 0);

    registered &= RegisterDataType<SVlmProfiler>("VlmProfiler");
    // The type of the text GetName leads to; the first promote to yield a text brings it.
    registered &= RegisterDataType<CString>("CString");
    registered &= RegisterTypeDataPromote<SVlmProfiler, CString>("GetName", &GetProfilerName, nullptr);
    for (const char* name :
         {"VlmProfilerPause", "VlmProfilerSelectNextFrame", "VlmProfilerSelectPreviousFrame",
          "VlmProfilerFilterNext", "VlmProfilerFilterPrev", "VlmProfilerGuiToggleGraphLines",
          "VlmProfilerGuiToggleStats"})
        registered &= RegisterGlobalDataFunction<void>(name, nullptr, nullptr, nullptr, &ProfilerAction, 0);
    registered &= RegisterGlobalDataFunction<void>("VlmProfilerFilterTimers", nullptr, nullptr, nullptr,
                                                   &ProfilerActionOf<CUTF8String>, 0);
    registered &= RegisterGlobalDataFunction<void>("VlmProfilerSelectThread", nullptr, nullptr, nullptr,
                                                   &ProfilerActionOf<int32_t>, 0);
    registered &= RegisterGlobalDataFunction<int32_t>(
        "VlmProfilerGetCurrentFrame", &ProfilerValue<int32_t, 0>, nullptr, nullptr, nullptr, 0);
    for (const char* name : {"VlmProfilerGetFrameTimeMs", "VlmProfilerGetNsPerTick"})
        registered &=
            RegisterGlobalDataFunction<float>(name, &ProfilerUnknownTime, nullptr, nullptr, nullptr, 0);
    registered &= RegisterGlobalDataFunction<bool>("VlmProfilerGuiGraphLinesEnabled",
                                                   &ProfilerValue<bool, false>, nullptr, nullptr, nullptr, 0);
    registered &= RegisterGlobalDataFunction<SVlmGuiDataModelCreation>("VlmGetProfilers", &GetProfilers,
                                                                       nullptr, nullptr, nullptr, 0);
    registered &= RegisterGlobalDataFunction<CString>("Localize", &Localize, nullptr, nullptr, nullptr, 1);
    return registered;
}

// Initializing this constant is what runs the registration; nothing reads it, hence the attribute.
[[maybe_unused]] const bool g_guiScriptTypesRegistered = RegisterGuiScriptTypes();

} // namespace

CVlmArray<SVlmProfiler*>& GetVlmProfilers()
{
    // Built at the first call, so code that runs during static initialization also gets a finished
    // array.
    static CVlmArray<SVlmProfiler*> profilers;
    return profilers;
}
