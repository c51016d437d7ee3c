// Any bytes as an existing ZIP archive opened to be appended to: its directory is read, one entry is
// added behind it and the directory written anew; read again, the archive must hold every entry it
// held before and the new one.
#include "fuzz_support.h"

#include "vlm_crashreport2/zip_archive.h"

#include <new>

// Every archive takes a work buffer of 50 MB, and AddressSanitizer writes the shadow of all of it on
// each release: a few milliseconds an archive. The two buffers an input needs are kept and handed out
// again instead; each is still one block of the checked heap, so a stray access past it is caught.
namespace
{
void* g_workBuffers[2] = {};
bool g_workBufferTaken[2] = {};
} // namespace

void* operator new[](std::size_t size)
{
    if (size == ZipArchive::kWorkBufferSize)
        for (int i = 0; i < 2; ++i)
            if (!g_workBufferTaken[i])
            {
                if (!g_workBuffers[i])
                    g_workBuffers[i] = std::malloc(size);
                g_workBufferTaken[i] = true;
                return g_workBuffers[i];
            }
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete[](void* block) noexcept
{
    for (int i = 0; i < 2; ++i)
        if (block && block == g_workBuffers[i])
        {
            g_workBufferTaken[i] = false;
            return;
        }
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    operator delete[](block);
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QuietFuzzLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CVlmArray<char> bytes;
    bytes.Assign(reinterpret_cast<const char*>(data), static_cast<int>(size));
    CMemoryFile output(&bytes, 0, VFS_OPEN_WRITE, false);
    output.SeekToEnd();
    size_t entries = 0;
    {
        ZipArchive archive(&output);
        entries = archive.GetEntries().size();
        CVlmArray<char> content;
        content.Assign("appended", 8);
        CMemoryFile source(&content, 0, VFS_OPEN_READ, false);
        if (!archive.AddFile(source, "appended.txt"))
            return 0;
        ++entries;
        output.SetPosition(static_cast<int>(archive.GetOffset()));
        archive.WriteCentralDirectory();
        archive.Close();
    }
    output.SeekToEnd();
    ZipArchive reread(&output);
    if (!reread.WasDirectoryRead() || reread.GetEntries().size() != entries)
        std::abort();
    return 0;
}
