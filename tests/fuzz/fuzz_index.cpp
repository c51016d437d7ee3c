// Any bytes as the file-storage index in the user folder: read into the index and written back, as
// the file-storage client does when it starts.
#include "fuzz_support.h"

#include "vlm_vorn_wrapper/vorn_filestorage_client.h"
#include "vlm_vorn_wrapper/vorn_script_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QuietFuzzLog();
    StartFuzzVfs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CVornFileStorageIndex index;
    ReadScriptBytes(data, size, kVornFileStorageIndexName, index);
    WriteVornScriptFile(kVornFileStorageIndexName, index, "[VORN FileStorage]");
    return 0;
}
