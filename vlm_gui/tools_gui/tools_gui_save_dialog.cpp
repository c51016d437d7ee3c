/*
 * Collects the files that tools want to save, lets the user choose where each one goes, and writes
 * them. BuildSaveDialogState turns the tools' groups into states with the location where each file
 * is found now, and CSaveDialogDataCtx copies these and builds display rows that point into its
 * copy. Edits made through the registered data functions change the states and must be followed by
 * UpdateSavableMessages when they touch a location or filename. Ok checks that each row has a
 * target and then calls SaveSavableGroups, which carries one result code through the whole run, so
 * the first failure cancels the savables after it. The button lambdas share ownership of the
 * dialog state and thereby keep it alive while the dialog is open.
 */
#include "vlm_gui/tools_gui/tools_gui_save_dialog.h"

#include <algorithm>
#include <sys/stat.h>

#include "vlm_core/system_utils.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_clock.h"
#include "vlm_core/vlm_log.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/data/vlm_gui_data_handler.h"
#include "vlm_gui/tools_gui/tools_data_words.h"
#include "vlm_gui/tools_gui/tools_dialogs.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/vlm_gui_widget.h"

namespace VlmTools
{

namespace
{

// Indexed directly by result code, so the order must follow the codes and "Cancelled" must stay
// last, where GetSaveResultText has its upper bound.
const char* const kResultTexts[] = {"Success",
                                    "Save failed",
                                    "Directory creation failed",
                                    "Set filename failed",
                                    "Save preparation failed",
                                    "Save cleanup failed",
                                    "Group save preparation failed",
                                    "Group save cleanup failed",
                                    "Cancelled"};

double MillisecondsSince(int64_t start)
{
    static const int64_t frequency = GetPerformanceFrequency();
    // Multiplying as a double before dividing keeps fractions: 5000 ticks at 10,000,000 per second
    // give 0.5 ms.
    return static_cast<double>(GetPerformanceCounter() - start) * 1000.0 / static_cast<double>(frequency);
}

// The larger code wins, so a later problem can replace an earlier one but never lower it.
// Cancelled, the largest, overrides every failure.
void Raise(int32_t& result, int32_t code)
{
    result = std::max(result, code);
}

bool EndsWithText(const CString& text, const CString& suffix)
{
    // The size test must come first, because the subtraction is unsigned and would wrap for a
    // suffix longer than the text. An empty suffix matches every text.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

const char* NameOrNa(const OptionalString& name)
{
    return name ? name->c_str() : "n/a";
}

// Brings the parts into the form that BuildRelativeSavePath joins: "ui\menus\" becomes "ui/menus",
// since the join adds its own slash, and the extension "json" becomes ".json". Only one trailing
// slash is dropped.
void NormalizeSavable(SSavable& savable)
{
    if (savable.subdirectory)
    {
        savable.subdirectory->ReplaceBackslashes();
        if (!savable.subdirectory->empty() && savable.subdirectory->back() == '/')
            savable.subdirectory->pop_back();
    }
    if (savable.extension && !savable.extension->StartsWith("."))
        savable.extension = "." + *savable.extension;
}

// Titled groups by title (a prefix first), then the untitled ones in their order.
bool GroupTitleBefore(const SSavableGroupState& a, const SSavableGroupState& b)
{
    if (a.title && b.title)
        return *a.title < *b.title;
    // Two untitled groups are equal in this order, which leaves their sequence to the stable sort.
    return a.title.has_value() && !b.title.has_value();
}

// Saves one savable and records its outcome in its state. The result comes in as the code of the
// run so far and goes out updated, so the steps below run only while everything before has
// succeeded.
void SaveOne(SSavableState& saved, int32_t& result)
{
    const int64_t start = GetPerformanceCounter();
    SSavable& savable = saved.savable;
    const OptionalString filename = saved.GetEffectiveFilename();
    const OptionalString target = saved.GetTargetPath();
    // After an earlier failure this savable is not touched, not even by its own prepare and
    // cleanup, and is marked Cancelled. It keeps its modified flag and so takes part in the next
    // attempt.
    if (result != Success)
        Raise(result, Cancelled);
    else if (!target)
        result = Cancelled;
    else if (!EnsureParentDirectory(target->c_str()))
        result = DirectoryCreationFailed;
    else
    {
        // A failed preparation skips the save and the rename but not the cleanup, which therefore
        // has to cope with a preparation that did not finish.
        if (savable.prepare && !savable.prepare())
            result = SavePreparationFailed;
        // A savable without a way to write itself cannot be saved.
        if (result == Success && !(savable.save && savable.save({*target, filename ? *filename : CString()})))
            result = SaveFailed;
        // The tool hears of a new filename only after the file was written under it, and only if
        // the name really differs from its own. With filename "menu" and override "menu" the
        // callback is not called.
        if (result == Success && savable.setFilename && saved.filenameOverride &&
            saved.filenameOverride != savable.filename &&
            !savable.setFilename(savable.filename, *saved.filenameOverride))
            result = SetFilenameFailed;
        // The cleanup is told the outcome so far. If it fails itself, its code replaces Success or
        // a lower failure code.
        if (savable.cleanup && !savable.cleanup(result))
            Raise(result, SaveCleanupFailed);
    }
    // Clearing the flag makes a second attempt after a partial failure skip what is already
    // written.
    if (result == Success)
        savable.modified = false;
    // Stored per savable, so the row that failed can show its own text while the rows after it
    // hold Cancelled.
    saved.hasResult = true;
    saved.result = result;
    VLM_LOG_DEBUG("Saved `%s` in %.1f ms", NameOrNa(filename), MillisecondsSince(start));
}

} // namespace

CString GetSaveResultText(int32_t code)
{
    return code >= Success && code <= Cancelled ? CString(kResultTexts[code]) : CString();
}

// ---- Savable states

OptionalString SSavableState::GetEffectiveLocation() const
{
    // A choice made in the dialog goes before the place where the file was found; empty when there
    // is neither.
    return chosenLocation ? chosenLocation : currentLocation;
}

OptionalString SSavableState::GetEffectiveFilename() const
{
    return filenameOverride ? filenameOverride : savable.filename;
}

OptionalString SSavableState::GetRelativePath() const
{
    return BuildRelativeSavePath(savable.subdirectory, GetEffectiveFilename(), savable.extension);
}

OptionalString SSavableState::GetTargetPath() const
{
    // Location "data", subdirectory "ui", filename "menu" and extension ".json" give
    // "data/ui/menu.json". Without a location or a filename there is no target, which keeps Ok
    // from saving.
    const OptionalString location = GetEffectiveLocation();
    const OptionalString relative = GetRelativePath();
    if (!location || !relative)
        return std::nullopt;
    return *location + "/" + *relative;
}

// ---- Building and saving

SSavable AddSavable(const CString& filename, const SSavable::SaveCallback& save,
                    const SSavable::PrepareCallback& prepare, const SSavable::CleanupCallback& cleanup,
                    const SSavable::SetFilenameCallback& setFilename)
{
    SSavable savable;
    savable.filename = filename;
    // Saving passes over unmodified savables, so a new one starts as modified.
    savable.modified = true;
    savable.save = save;
    savable.prepare = prepare;
    savable.cleanup = cleanup;
    savable.setFilename = setFilename;
    return savable;
}

// The group gets no title here; without one it is sorted behind the titled groups and shown as
// "Miscellaneous".
SSavableGroup AddSavableGroup(const CVlmArray<SSavable>& savables, const SSavable::PrepareCallback& prepare,
                              const SSavable::CleanupCallback& cleanup)
{
    SSavableGroup group;
    group.savables = savables;
    group.prepare = prepare;
    group.cleanup = cleanup;
    return group;
}

SSaveDialogState BuildSaveDialogState(const CVlmArray<SSavableGroup>& groups)
{
    SSaveDialogState state;
    for (const SSavableGroup& group : groups)
    {
        // The reference stays good through the inner loop because that loop adds only to the
        // group's own savables, not to the list of groups.
        SSavableGroupState& added = *state.groups.Emplace(state.groups.GetSize());
        added.title = group.title;
        added.prepare = group.prepare;
        added.cleanup = group.cleanup;
        for (const SSavable& savable : group.savables)
        {
            SSavableState& saved = *added.savables.Emplace(added.savables.GetSize());
            // Looked up as the tool gave it, before the names are tidied.
            saved.currentLocation = FindVfsLocation(
                BuildRelativeSavePath(savable.subdirectory, savable.filename, savable.extension));
            saved.savable = savable;
            NormalizeSavable(saved.savable);
        }
        // Counts unmodified savables too.
        state.savableCount += added.savables.GetSize();
    }
    // Sorting puts groups of equal title next to each other, which the dialog needs to merge them
    // under one heading. Being stable, it keeps the order in which the tools passed them.
    std::stable_sort(state.groups.begin(), state.groups.end(), GroupTitleBefore);
    return state;
}

// Unmodified savables must have a target as well; a state without savables passes.
bool AllSavablesHaveTarget(const SSaveDialogState& state)
{
    for (const SSavableGroupState& group : state.groups)
        for (const SSavableState& saved : group.savables)
            if (!saved.GetTargetPath())
                return false;
    return true;
}

// Saves the modified savables group by group and returns the highest code raised. If the second of
// three savables fails to save, the three hold Success, SaveFailed and Cancelled, and the run
// returns Cancelled. Had the third one failed instead, the run would return SaveFailed, unless a
// cleanup raised it further.
int32_t SaveSavableGroups(SSaveDialogState& state)
{
    const int64_t start = GetPerformanceCounter();
    int32_t result = Success;
    for (SSavableGroupState& group : state.groups)
    {
        const bool anyModified =
            std::any_of(group.savables.begin(), group.savables.end(),
                        [](const SSavableState& saved) { return saved.savable.modified; });
        // A group with nothing to save is left out completely, including its prepare and cleanup.
        if (!anyModified)
            continue;
        const int64_t groupStart = GetPerformanceCounter();
        // Called even when an earlier group has failed. If it fails itself, the group's modified
        // savables all become Cancelled, because SaveOne finds a result other than Success.
        if (group.prepare && !group.prepare())
            Raise(result, GroupSavePreparationFailed);
        for (SSavableState& saved : group.savables)
            if (saved.savable.modified)
                SaveOne(saved, result);
        // Runs after failures too and receives the code of the whole run, which may stem from an
        // earlier group.
        if (group.cleanup && !group.cleanup(result))
            Raise(result, GroupSaveCleanupFailed);
        VLM_LOG_DEBUG("Saved group `%s` in %.1f ms", NameOrNa(group.title), MillisecondsSince(groupStart));
    }
    VLM_LOG_DEBUG("Saved in %.1f ms", MillisecondsSince(start));
    return result;
}

// ---- Paths and locations

CString NormalizeLocation(const CString& location)
{
    // Locations are compared as text elsewhere, so both slash styles and any trailing slashes must
    // end in one form: "C:\data\" and "C:/data//" both give "C:/data". A bare "/" becomes empty,
    // and joining it with a path puts the slash back.
    CString normalized = location;
    normalized.ReplaceBackslashes();
    while (!normalized.empty() && normalized.back() == '/')
        normalized.pop_back();
    return normalized;
}

OptionalString BuildRelativeSavePath(const OptionalString& subdirectory, const OptionalString& filename,
                                     const OptionalString& extension)
{
    if (!filename)
        return std::nullopt;
    // Subdirectory "ui", filename "menu" and extension ".json" give "ui/menu.json". The filename
    // "menu.json" gives the same, because an extension already present is not added again; the
    // comparison is case-sensitive.
    CString path = subdirectory ? CString(*subdirectory + "/") : CString();
    path += *filename;
    if (extension && !EndsWithText(path, *extension))
        path += *extension;
    return path;
}

OptionalString FindVfsLocation(const OptionalString& relativePath)
{
    if (!relativePath || !VfsFileExists(*relativePath))
        return std::nullopt;
    CString native;
    // The size check protects the unsigned subtraction below.
    if (!GetVfsNativePath(*relativePath, native) || native.size() < relativePath->size())
        return std::nullopt;
    // Cuts the relative path off the end of the native one: "C:/game/data/ui/menu.json" loses the
    // 12 characters of "ui/menu.json" and gives "C:/game/data". Only lengths are used, so the
    // native path has to end in the relative one.
    return NormalizeLocation(native.substr(0, native.size() - relativePath->size()));
}

// Keeps the order of the mounted directories, from which GetOverridingLocation reads precedence.
CVlmArray<CString> GetSaveLocations()
{
    CVlmArray<CString> locations;
    for (const CString& directory : MountedDataDirectories())
        locations.Add(NormalizeLocation(directory));
    return locations;
}

bool EnsureParentDirectory(const char* path)
{
    const CString full = path ? path : "";
    // Keeps everything before the filename, with its slash: "data/ui/menu.json" gives "data/ui/".
    // A path without a directory part gives an empty text and skips the check below.
    const CString directory = full.substr(0, full.size() - GetFileName(full).size());
    struct stat info = {};
    if (!directory.empty() && stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return true;
    return CreateDirectoryRecursive(full);
}

// ---- The dialog

namespace
{

bool SameChoice(const SSavableDataCtx& a, const SSavableDataCtx& b)
{
    // Compares choices, not effective locations: two rows left at their defaults are the same even
    // if their files live in different places.
    return a.state->chosenLocation == b.state->chosenLocation;
}

bool RowHasError(const SSavableDataCtx& row)
{
    const SSavableState& state = *row.state;
    // Cancelled is no error of the row itself, as it only means that something before it failed or
    // that it had no target.
    return row.error.has_value() || (state.hasResult && state.result != Success && state.result != Cancelled);
}

// Adds the collected rows to the shown groups and drops a group without rows, such as the blank
// one the constructor starts with. A group opens expanded when one of its rows has something to
// report.
void CloseGroup(CVlmArray<SSavableGroupDataCtx>& groups, SSavableGroupDataCtx& pending)
{
    if (pending.rows.IsEmpty())
        return;
    pending.expanded =
        std::any_of(pending.rows.begin(), pending.rows.end(),
                    [](const SSavableDataCtx& row) { return row.warning.has_value() || RowHasError(row); });
    groups.Add(pending);
}

// The search opens under the anchor's lower-left corner.
CSearch::SOpenOptions BelowAnchor(const CVlmGuiWidget* anchor)
{
    CSearch::SOpenOptions options;
    if (anchor)
    {
        const SVlmGuiRect rect = anchor->GetGlobalRect();
        // For an anchor at (100, 40) that is 80 wide and 20 high the position is (100, 60).
        // Without an anchor the default options stay.
        options.position = CVector2f(rect.x, rect.y + rect.height);
    }
    return options;
}

} // namespace

// Builds the rows over the member copy of the state, not over the argument. The rows keep raw
// pointers to its savables, so the state's arrays must not grow, shrink or be sorted afterwards.
CSaveDialogDataCtx::CSaveDialogDataCtx(CVlmGuiContext* context, const SSaveDialogState& copied)
    : state(copied), locationSearch(context, CSearch::DENSITY_COMPACT)
{
    SSavableGroupDataCtx pending;
    for (SSavableGroupState& group : state.groups)
    {
        // Neighbouring groups with the same title become one shown group, while saving still
        // treats them separately. Titles A, A, B give two shown groups, the first with the rows of
        // both A groups.
        if (group.title != pending.title)
        {
            CloseGroup(groups, pending);
            pending = SSavableGroupDataCtx();
            pending.title = group.title;
        }
        for (SSavableState& saved : group.savables)
        {
            SSavableDataCtx& row = *pending.rows.Emplace(pending.rows.GetSize());
            // Must be set before the messages are worked out, since that reads the savable through
            // this pointer.
            row.state = &saved;
            UpdateSavableMessages(row);
        }
    }
    // The loop closes a group only when the title changes, so the last one is still open here.
    CloseGroup(groups, pending);
}

CSaveDialogDataCtx::~CSaveDialogDataCtx() = default;

// Returning false keeps the dialog open, as its button wrapper closes only on true. All rows are
// checked before anything is written, so a missing target leaves every file untouched.
bool CSaveDialogDataCtx::Ok(const SaveCompletion& completion)
{
    for (SSavableGroupDataCtx& group : groups)
    {
        for (const SSavableDataCtx& row : group.rows)
        {
            if (!row.state->GetTargetPath())
            {
                // Expands the first group with an incomplete row, so that its error can be seen.
                group.expanded = true;
                return false;
            }
        }
    }
    // The rows now hold their results. Pressing OK again retries only the savables that are still
    // modified, beginning from Success.
    if (SaveSavableGroups(state) != Success)
        return false;
    if (completion)
        completion(Success);
    return true;
}

void CSaveDialogDataCtx::FindLocation(const CVlmGuiWidget* anchor, SSavableDataCtx* row)
{
    // The entries die with the search, which the dialog owns.
    locationSearch.Open(
        [row](CVlmArray<SSearchEntry>& entries)
        {
            const OptionalString& subdirectory = row->state->savable.subdirectory;
            for (const CString& location : GetSaveLocations())
            {
                SSearchEntry entry;
                // The text shows the full directory, but the callback sets only the location,
                // because the subdirectory is joined again when the target path is built.
                entry.text = subdirectory ? CString(location + "/" + *subdirectory) : location;
                entry.callback = [row, location] { SetSavableLocation(*row, location); };
                entries.Add(entry);
            }
        },
        BelowAnchor(anchor));
}

// Lists the bare locations, since the rows of a group can have different subdirectories.
void CSaveDialogDataCtx::FindGroupLocation(const CVlmGuiWidget* anchor, SSavableGroupDataCtx* group)
{
    locationSearch.Open(
        [group](CVlmArray<SSearchEntry>& entries)
        {
            for (const CString& location : GetSaveLocations())
            {
                SSearchEntry entry;
                entry.text = location;
                entry.callback = [group, location] { SetSavableGroupLocation(*group, location); };
                entries.Add(entry);
            }
        },
        BelowAnchor(anchor));
}

// Returns the location whose file would be found instead of one written to the chosen location, or
// nothing. Earlier entries of the save locations take precedence: with the file found at entry 0
// and entry 2 chosen, entry 0 is returned. With the places swapped there is no override.
OptionalString GetOverridingLocation(const OptionalString& relativePath, const CString& chosenLocation)
{
    const OptionalString current = FindVfsLocation(relativePath);
    if (!current)
        return std::nullopt;
    const CVlmArray<CString> locations = GetSaveLocations();
    const auto position = [&locations](const CString& location)
    {
        for (int i = 0; i < locations.GetSize(); ++i)
            if (locations[i] == location)
                return i;
        // An unlisted chosen location gets -1 and so is never reported as overridden.
        return -1;
    };
    if (position(chosenLocation) > position(*current))
        return current;
    return std::nullopt;
}

// Works out both messages anew from the current state, so nothing remains from an earlier choice.
// The error can hold two lines, one for the location and one for the filename. The result of the
// last save is kept apart in the state and is not cleared here.
void UpdateSavableMessages(SSavableDataCtx& row)
{
    const SSavableState& state = *row.state;
    CString error;
    if (!state.GetEffectiveLocation())
        error += "No location set\n";
    if (!state.GetEffectiveFilename())
        error += "No filename set\n";
    row.error = error.empty() ? OptionalString() : OptionalString(error);
    row.warning.reset();
    // Without a choice the file goes back to where it was found, so there is nothing to compare.
    if (state.chosenLocation)
        if (const OptionalString overriding =
                GetOverridingLocation(state.GetRelativePath(), *state.chosenLocation))
            row.warning = "Will overridden from: " + *overriding;
}

void SetSavableLocation(SSavableDataCtx& row, const CString& location)
{
    SSavableState& state = *row.state;
    // The place the file already lives in is its default.
    if (state.currentLocation == location)
        state.chosenLocation.reset();
    else
        state.chosenLocation = location;
    UpdateSavableMessages(row);
}

// Each row decides for itself whether the location is its default. If one file lives in "data" and
// another in "mods", choosing "data" resets the first and stores a choice for the second, and the
// group then shows "(Diff)".
void SetSavableGroupLocation(SSavableGroupDataCtx& group, const CString& location)
{
    for (SSavableDataCtx& row : group.rows)
        SetSavableLocation(row, location);
    group.expanded = true;
}

void ShowSaveDialog(CVlmGuiContext* context, const SSaveDialogState& state, const SaveCompletion& completion)
{
    // Both button actions and the contents maker hold a counted reference. The widget gets only
    // the raw pointer, so it relies on the button actions, which live in the dialog's context.
    CVlmPtr<CSaveDialogDataCtx> dialog(new CSaveDialogDataCtx(context, state));
    const SDialog::SButtons buttons([dialog, completion] { return dialog->Ok(completion); },
                                    [dialog, completion]
                                    {
                                        // Cancelling reports Cancelled and always lets the dialog
                                        // close.
                                        if (completion)
                                            completion(Cancelled);
                                        return true;
                                    });
    ShowDialog(context, "Save as...", buttons,
               [dialog, context]() -> CVlmGuiWidget*
               {
                   CVlmGuiWidget* widget =
                       context->GetFactory().CreateWidgetOfType("tools_save_dialog_table", nullptr);
                   if (widget)
                       SetWidgetDataContext(widget, dialog.Get(), nullptr,
                                            GetDataTypeId<CSaveDialogDataCtx>(), true);
                   return widget;
               });
}

void OpenSaveDialog(CVlmGuiContext* context, CVlmArray<SSavableGroup>& groups,
                    const SaveCompletion& completion)
{
    // Opening the dialog marks everything for saving, and it does so in the caller's own groups,
    // where the flags stay set.
    for (SSavableGroup& group : groups)
        for (SSavable& savable : group.savables)
            savable.modified = true;
    ShowSaveDialog(context, BuildSaveDialogState(groups), completion);
}

// ---- Data-system vocabulary

namespace
{

using CSavable = SSavableDataCtx;
using CGroup = SSavableGroupDataCtx;

template <typename T>
T* ObjectArgument(const CVlmDataValue& value)
{
    // The value stores a pointer, so the lookup yields a pointer to that pointer, or null when the
    // value holds another type. A null result therefore covers both a wrong type and a stored
    // null.
    if (T* const* changeable = value.Get<T*>())
        return *changeable;
    return nullptr;
}

const CVlmGuiWidget* WidgetArgument(const CVlmDataValue& value)
{
    // A const and a changeable widget pointer are distinct types to the value, so both are tried.
    if (const CVlmGuiWidget* const* constant = value.Get<const CVlmGuiWidget*>())
        return *constant;
    return ObjectArgument<CVlmGuiWidget>(value);
}

// A read of T that answers one value computed from the object.
#define SAVE_DIALOG_READ(T, R, expression)                                                                   \
    [](const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)                              \
    {                                                                                                        \
        if (!object)                                                                                         \
            return false;                                                                                    \
        const auto& self = *static_cast<const T*>(object);                                                   \
        result.Set<R>(expression);                                                                           \
        return true;                                                                                         \
    }

// The templates' reads of a savable or a group take the function slot, the dialog's count the const
// slot; both only read.
#define SAVE_DIALOG_FUNCTION(T, R, name, expression)                                                         \
    RegisterTypeDataFunction<T, R>(                                                                          \
        name, nullptr,                                                                                       \
        [](void* object, CVlmDataValue& result, const SVlmDataCallArguments& args)                           \
        { return SAVE_DIALOG_READ(T, R, expression)(object, result, args); },                                \
        nullptr, nullptr, 0)
// The read fits the const slot as it is; the function slot above needs a wrapper because its
// object parameter is not const.
#define SAVE_DIALOG_CONST_FUNCTION(T, R, name, expression)                                                   \
    RegisterTypeDataFunction<T, R>(name, SAVE_DIALOG_READ(T, R, expression), nullptr, nullptr, nullptr, 0)

// Registers a callback of T run on the changeable object with the callback word.
#define SAVE_DIALOG_CALLBACK(T, name, arguments, body)                                                       \
    RegisterTypeDataFunction<T, void>(                                                                       \
        name, nullptr, nullptr, nullptr,                                                                     \
        [](void* object, void* word, const SVlmDataCallArguments& args)                                      \
        {                                                                                                    \
            (void)word;                                                                                      \
            (void)args;                                                                                      \
            if (!object)                                                                                     \
                return false;                                                                                \
            auto& self = *static_cast<T*>(object);                                                           \
            body                                                                                             \
        },                                                                                                   \
        arguments)

CString RowLocation(const CSavable& row)
{
    const SSavableState& state = *row.state;
    if (state.chosenLocation)
        return *state.chosenLocation;
    // "(Default)" means that the file was found in a mounted location and will be saved there;
    // "(None)" means that a location must still be chosen.
    return state.currentLocation ? "(Default)" : "(None)";
}

CString RowError(const CSavable& row)
{
    const SSavableState& state = *row.state;
    // A failed save goes before the row's own message, and stays shown until another save of this
    // row replaces its result.
    if (state.hasResult && state.result != Success && state.result != Cancelled)
        return GetSaveResultText(state.result);
    return row.error ? *row.error : CString();
}

CString GroupLocation(const CGroup& group)
{
    if (group.rows.IsEmpty())
        return "(Default)";
    // One row that differs from the first is enough for "(Diff)". If all agree, the first row
    // speaks for the group.
    for (const CSavable& row : group.rows)
        if (!SameChoice(row, group.rows[0]))
            return "(Diff)";
    return group.rows[0].state->chosenLocation ? *group.rows[0].state->chosenLocation : CString("(Default)");
}

template <typename P>
bool AnyRow(const CGroup& group, P predicate)
{
    return std::any_of(group.rows.begin(), group.rows.end(), predicate);
}

bool IsModifiedIndeterminable(const CGroup& group)
{
    // True when the flags are mixed, as in on, off, on. Comparing with the first row suffices, and
    // a single row can never be mixed.
    return group.rows.GetSize() >= 2 &&
           AnyRow(group, [&group](const CSavable& row)
                  { return row.state->savable.modified != group.rows[0].state->savable.modified; });
}

// The creation only borrows the array, which must outlive each model made from it. The two lambdas
// capture nothing and get the array back through the data pointer, so the type given here must
// match the one they cast to.
template <typename T>
SVlmGuiDataModelCreation ArrayModel(CVlmArray<T>* items)
{
    SVlmGuiDataModelCreation creation;
    creation.data = items;
    creation.create = [](const SVlmGuiDataModelCreation& made, int32_t wrap)
    { return MakeGuiArrayDataModel(static_cast<CVlmArray<T>*>(made.data), wrap < 1 ? 1 : wrap); };
    creation.count = [](const SVlmGuiDataModelCreation& made)
    { return static_cast<CVlmArray<T>*>(made.data)->GetSize(); };
    return creation;
}

// Registers the names that the dialog's widgets read and call, for rows, groups and the dialog.
// Every registration is attempted even after one has failed. A callback that gets an argument of
// the wrong type returns false before it changes anything.
bool RegisterSavableTypes()
{
    bool ok = RegisterDataType<CSavable>("Savable");
    ok &= SAVE_DIALOG_FUNCTION(CSavable, CString, "Filename",
                               self.state->GetEffectiveFilename().value_or(CString()));
    ok &= SAVE_DIALOG_FUNCTION(CSavable, bool, "IsFilenameModifiable",
                               !self.state->savable.setFilename.empty());
    ok &= SAVE_DIALOG_FUNCTION(CSavable, CString, "Location", RowLocation(self));
    ok &= SAVE_DIALOG_FUNCTION(CSavable, CString, "LocationTooltip",
                               self.state->GetEffectiveLocation().value_or(CString("(None)")));
    ok &= SAVE_DIALOG_FUNCTION(CSavable, bool, "HasWarning", self.warning.has_value());
    ok &= SAVE_DIALOG_FUNCTION(CSavable, CString, "Warning", self.warning.value_or(CString()));
    ok &= SAVE_DIALOG_FUNCTION(CSavable, bool, "HasError", RowHasError(self));
    ok &= SAVE_DIALOG_FUNCTION(CSavable, CString, "Error", RowError(self));
    ok &= SAVE_DIALOG_FUNCTION(CSavable, bool, "IsRevertible", self.state->chosenLocation.has_value());
    ok &= SAVE_DIALOG_FUNCTION(CSavable, bool, "IsModified", self.state->savable.modified);
    // Dropping the choice can bring back the missing location error, so the messages are worked
    // out again.
    ok &= SAVE_DIALOG_CALLBACK(CSavable, "RevertLocation", 0, {
        self.state->chosenLocation.reset();
        UpdateSavableMessages(self);
        return true;
    });
    ok &= SAVE_DIALOG_CALLBACK(CSavable, "SetLocation", 1, {
        const CString* location = TextValue(&args[0]);
        if (!location)
            return false;
        SetSavableLocation(self, *location);
        return true;
    });
    // The messages do not depend on this flag and need no refresh.
    ok &= SAVE_DIALOG_CALLBACK(CSavable, "SetModified", 1, {
        const bool* value = args[0].Get<bool>();
        if (!value)
            return false;
        self.state->savable.modified = *value;
        return true;
    });
    // Takes the text from the widget callback's word, which is why it declares no arguments. An
    // empty text removes the override and brings back the tool's filename.
    ok &= SAVE_DIALOG_CALLBACK(CSavable, "SetFilename", 0, {
        const CString* text = CallbackText(word);
        if (!text)
            return false;
        self.state->filenameOverride = text->empty() ? OptionalString() : OptionalString(*text);
        UpdateSavableMessages(self);
        return true;
    });

    ok &= RegisterDataType<CGroup>("SavableGroup");
    ok &= SAVE_DIALOG_FUNCTION(CGroup, CString, "Title", self.title.value_or(CString("Miscellaneous")));
    ok &= SAVE_DIALOG_FUNCTION(CGroup, CString, "Location", GroupLocation(self));
    ok &= SAVE_DIALOG_FUNCTION(CGroup, bool, "IsExpanded", self.expanded);
    ok &= SAVE_DIALOG_FUNCTION(CGroup, bool, "HasWarning",
                               AnyRow(self, [](const CSavable& row) { return row.warning.has_value(); }));
    ok &= SAVE_DIALOG_FUNCTION(CGroup, bool, "HasError", AnyRow(self, RowHasError));
    ok &= SAVE_DIALOG_FUNCTION(
        CGroup, bool, "IsRevertible",
        AnyRow(self, [](const CSavable& row) { return row.state->chosenLocation.has_value(); }));
    // Asks whether no row is unmodified, which means that all of them are modified. For mixed rows
    // it answers false, and IsModifiedIndeterminable tells that case apart.
    ok &=
        SAVE_DIALOG_FUNCTION(CGroup, bool, "IsModified",
                             !AnyRow(self, [](const CSavable& row) { return !row.state->savable.modified; }));
    ok &= SAVE_DIALOG_FUNCTION(CGroup, bool, "IsModifiedIndeterminable", IsModifiedIndeterminable(self));
    ok &= SAVE_DIALOG_CALLBACK(CGroup, "RevertLocation", 0, {
        for (CSavable& row : self.rows)
        {
            row.state->chosenLocation.reset();
            UpdateSavableMessages(row);
        }
        return true;
    });
    ok &= SAVE_DIALOG_CALLBACK(CGroup, "SetLocation", 1, {
        const CString* location = TextValue(&args[0]);
        if (!location)
            return false;
        SetSavableGroupLocation(self, *location);
        return true;
    });
    ok &= SAVE_DIALOG_CALLBACK(CGroup, "ToggleExpanded", 0, {
        self.expanded = !self.expanded;
        return true;
    });
    ok &= SAVE_DIALOG_CALLBACK(CGroup, "SetModified", 1, {
        const bool* value = args[0].Get<bool>();
        if (!value)
            return false;
        for (CSavable& row : self.rows)
            row.state->savable.modified = *value;
        return true;
    });
    ok &= RegisterTypeDataFunction<CGroup, SVlmGuiDataModelCreation>(
        "Savables", nullptr,
        [](void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
        {
            if (!object)
                return false;
            // Points at the group's live rows, so callbacks run on a listed row change the
            // dialog's own state.
            result.Set(ArrayModel(&static_cast<CGroup*>(object)->rows));
            return true;
        },
        nullptr, nullptr, 0);

    ok &= RegisterDataType<CSaveDialogDataCtx>("SaveDialog");
    // The first argument is the widget to open under and may be missing; the second is the row and
    // is required.
    ok &= SAVE_DIALOG_CALLBACK(CSaveDialogDataCtx, "FindLocation", 2, {
        CSavable* row = ObjectArgument<CSavable>(args[1]);
        if (!row)
            return false;
        self.FindLocation(WidgetArgument(args[0]), row);
        return true;
    });
    ok &= SAVE_DIALOG_CALLBACK(CSaveDialogDataCtx, "FindGroupLocation", 2, {
        CGroup* group = ObjectArgument<CGroup>(args[1]);
        if (!group)
            return false;
        self.FindGroupLocation(WidgetArgument(args[0]), group);
        return true;
    });
    ok &= SAVE_DIALOG_CONST_FUNCTION(CSaveDialogDataCtx, int32_t, "SavableCount", self.state.savableCount);
    ok &= RegisterTypeDataFunction<CSaveDialogDataCtx, SVlmGuiDataModelCreation>(
        "Groups", nullptr,
        [](void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
        {
            if (!object)
                return false;
            result.Set(ArrayModel(&static_cast<CSaveDialogDataCtx*>(object)->groups));
            return true;
        },
        nullptr, nullptr, 0);
    RequestPointerRecords<CSavable, CGroup, CSaveDialogDataCtx>();
    return ok;
}

// Runs the registration during static initialization; nothing reads the constant.
[[maybe_unused]] const bool g_savableTypesRegistered = RegisterSavableTypes();

} // namespace

} // namespace VlmTools
