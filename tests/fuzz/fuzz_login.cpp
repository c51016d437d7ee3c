// Any bytes as the login file in the user folder, read (its password deciphered, one of the earlier
// form written back anew), and as the launcher's session file.
#include "fuzz_support.h"

#include "vlm_vorn_wrapper/vorn_login_files.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QuietFuzzLog();
    StartFuzzVfs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WriteFuzzFile(kVornLoginFileName, data, size);
    CVORNLoginDetails details;
    LoadLoginDetails(details);
    ParseLauncherSession(CString(reinterpret_cast<const char*>(data), size));
    return 0;
}
