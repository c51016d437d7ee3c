/*
 * Writes an object's statements to a named file, turning both a failed flush and a thrown
 * CException into a logged error and false, so callers need no handler for that exception.
 */
#include "vlm_vorn_wrapper/vorn_script_file.h"

#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_exception.h"
#include "vlm_core/vlm_file.h"
#include "vlm_core/vlm_log.h"

namespace
{
constexpr int kTextMode = 1;
} // namespace

bool WriteVornScriptFile(const char* name, CPersistent& object, const char* logPrefix)
{
    try
    {
        CArchiveFile file(name, kTextMode, VFS_OPEN_WRITE);
        CWriter writer(file, -1);
        object.WriteBlock(writer);
        // Checked while the file is still open, when a failure can still be returned.
        if (!file.Flush())
        {
            VLM_LOG_ERROR("%s Could not write %s", logPrefix, name);
            return false;
        }
    }
    catch (const CException& exception)
    {
        CString message;
        exception.GetMessage(message);
        VLM_LOG_ERROR("%s Could not write %s: %s", logPrefix, name, message.c_str());
        return false;
    }
    return true;
}
