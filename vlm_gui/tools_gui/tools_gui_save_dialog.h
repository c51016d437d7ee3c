// Savable files and the "Save as..." dialog. A tool describes each file it may write as a savable in
// a group; the saving layer finds where each file lives now among the mounted data directories,
// builds its target path, creates missing folders, runs the callbacks in a fixed order and records a
// result per file. The dialog shows the same state and lets the user pick locations, file names and
// which files to write before it saves.
#pragma once

#include <cstdint>
#include <optional>

#include <boost/function.hpp>

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_string.h"
#include "vlm_gui/tools_gui/tools_search.h"

class CVlmGuiContext;
class CVlmGuiWidget;

namespace VlmTools
{

using OptionalString = std::optional<CString>;

enum ESaveResult : int32_t
{
    Success = 0,
    SaveFailed = 1,
    DirectoryCreationFailed = 2,
    SetFilenameFailed = 3,
    SavePreparationFailed = 4,
    SaveCleanupFailed = 5,
    GroupSavePreparationFailed = 6,
    GroupSaveCleanupFailed = 7,
    Cancelled = 8,
};

// Any other code gives the empty text.
CString GetSaveResultText(int32_t code);

struct SSavableSaveArgs
{
    CString path;
    CString filename;
};

struct SSavable
{
    using SaveCallback = boost::function<bool(const SSavableSaveArgs&)>;
    using PrepareCallback = boost::function<bool()>;
    using CleanupCallback = boost::function<bool(int32_t result)>;
    using SetFilenameCallback = boost::function<bool(const OptionalString& oldName, const CString& newName)>;

    OptionalString filename;
    OptionalString extension;
    OptionalString subdirectory;
    bool modified = false;
    SaveCallback save;
    PrepareCallback prepare;
    CleanupCallback cleanup;
    SetFilenameCallback setFilename;
};

struct SSavableGroup
{
    OptionalString title;
    CVlmArray<SSavable> savables;
    SSavable::PrepareCallback prepare;
    SSavable::CleanupCallback cleanup;
};

struct SSavableState
{
    OptionalString GetEffectiveLocation() const;
    OptionalString GetEffectiveFilename() const;
    OptionalString GetRelativePath() const;
    OptionalString GetTargetPath() const;

    OptionalString currentLocation;
    OptionalString chosenLocation;
    OptionalString filenameOverride;
    bool hasResult = false;
    int32_t result = Success;
    SSavable savable;
};

struct SSavableGroupState
{
    OptionalString title;
    SSavable::PrepareCallback prepare;
    SSavable::CleanupCallback cleanup;
    CVlmArray<SSavableState> savables;
};

struct SSaveDialogState
{
    CVlmArray<SSavableGroupState> groups;
    int32_t savableCount = 0;
};

// A modified savable with a file name and the callbacks given (empty ones stay absent).
SSavable AddSavable(const CString& filename, const SSavable::SaveCallback& save,
                    const SSavable::PrepareCallback& prepare = {},
                    const SSavable::CleanupCallback& cleanup = {},
                    const SSavable::SetFilenameCallback& setFilename = {});
SSavableGroup AddSavableGroup(const CVlmArray<SSavable>& savables,
                              const SSavable::PrepareCallback& prepare = {},
                              const SSavable::CleanupCallback& cleanup = {});
// Titled groups first by title, untitled ones after in their order.
SSaveDialogState BuildSaveDialogState(const CVlmArray<SSavableGroup>& groups);
// Modified or not, every savable has a target path.
bool AllSavablesHaveTarget(const SSaveDialogState& state);
// Writes the modified savables; the running result, raised by each failure, is returned. The first
// failure stops the writing of every later savable.
int32_t SaveSavableGroups(SSaveDialogState& state);

// Forward slashes, no trailing slash.
CString NormalizeLocation(const CString& location);
OptionalString BuildRelativeSavePath(const OptionalString& subdirectory, const OptionalString& filename,
                                     const OptionalString& extension);
// The mounted directory in which the file is found now.
OptionalString FindVfsLocation(const OptionalString& relativePath);
// The mounted data directories in mount order, read anew at every call.
CVlmArray<CString> GetSaveLocations();
bool EnsureParentDirectory(const char* path);

// ---- The dialog

using SaveCompletion = boost::function<void(int32_t result)>;

struct SSavableDataCtx
{
    // Points into the dialog's own state.
    SSavableState* state = nullptr;
    OptionalString warning;
    OptionalString error;
};

struct SSavableGroupDataCtx
{
    OptionalString title;
    CVlmArray<SSavableDataCtx> rows;
    bool expanded = false;
};

class CSaveDialogDataCtx : public CVlmRefCounted
{
public:
    CSaveDialogDataCtx(CVlmGuiContext* context, const SSaveDialogState& state);
    ~CSaveDialogDataCtx() override;

    // False keeps the dialog open.
    bool Ok(const SaveCompletion& completion);
    void FindLocation(const CVlmGuiWidget* anchor, SSavableDataCtx* row);
    void FindGroupLocation(const CVlmGuiWidget* anchor, SSavableGroupDataCtx* group);

    CVlmArray<SSavableGroupDataCtx> groups;
    SSaveDialogState state;
    CSearch locationSearch;
};

// The chosen location that another, later-mounted one would still override; none otherwise.
OptionalString GetOverridingLocation(const OptionalString& relativePath, const CString& chosenLocation);
void UpdateSavableMessages(SSavableDataCtx& row);
void SetSavableLocation(SSavableDataCtx& row, const CString& location);
// Every row takes the location; the group opens.
void SetSavableGroupLocation(SSavableGroupDataCtx& group, const CString& location);

void ShowSaveDialog(CVlmGuiContext* context, const SSaveDialogState& state, const SaveCompletion& completion);
// Ticks every savable of the groups, then shows the dialog over their state.
void OpenSaveDialog(CVlmGuiContext* context, CVlmArray<SSavableGroup>& groups,
                    const SaveCompletion& completion);

} // namespace VlmTools
