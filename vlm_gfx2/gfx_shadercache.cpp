/*
 * Keeps compiled shaders from being compiled twice, in memory and on disk. GetShader looks a
 * source text up in the in-memory cache and compiles only on a miss. The disk functions work apart
 * from it: LookupShaderBinaryCache builds the key and tries the stored files, and after a miss the
 * caller can compile and pass folder plus key to the two write functions. A disk hit needs both
 * files of an entry, the source copy to prove the match and the binary to return.
 */
#include "vlm_gfx2/gfx_shadercache.h"

#include "vlm_core/virtualfilesystem.h"
#include "vlm_core/virtualfilesystem_physfs.h"

#include <cstring>

namespace
{

constexpr const char* kShaderSourceExtension = ".scache";
constexpr const char* kShaderBinaryExtension = ".bin";
constexpr const char* kShaderCacheRoot = "shadercache/dx11/";

bool ReadWholeFile(const CString& path, CVlmArray<char>& bytes)
{
    CVfsFile file(path, VFS_OPEN_READ);
    return file.IsOpen() && file.ReadAll(bytes);
}

void WriteWholeFile(const CString& path, const void* bytes, int count)
{
    // The profile's folder does not exist before its first entry.
    const int slash = path.FindLastChar('/');
    // A path without a folder part has nothing to create.
    if (slash > 0)
        CreateVfsDirectories(path.SubString(0, slash).c_str());
    CVfsFile file(path, VFS_OPEN_WRITE);
    if (file.IsOpen() && count > 0)
        file.Write(bytes, count);
}

} // namespace

void CGfxMasterContextShaderAPI::GetShader(CVlmPtr<CGfxShader>& out, const char* source, int length,
                                           int stage)
{
    out.Reset();
    if (!source || length < 0)
        return;
    const CString key(source, static_cast<size_t>(length));
    // Carries the miss from Find to Insert, so both calls must get the same ticket.
    decltype(m_shaderCache)::CTicket ticket;
    CVlmPtr<CGfxShader> shader = m_shaderCache.Find(key, ticket);
    if (!shader)
    {
        CreateShader(shader, source, length, stage);
        if (!shader)
            return;
        shader = m_shaderCache.Insert(key, shader.Get(), ticket);
    }
    out = shader;
}

void AppendHex(CString& out, uint32_t value)
{
    static const char kDigits[] = "0123456789ABCDEF";
    for (int digit = 0; digit < 8; ++digit)
    {
        // Takes the lowest four bits first, and always eight digits, so the three numbers of a key
        // keep fixed places without separators.
        out += kDigits[value & 0xF];
        value >>= 4;
    }
}

void BuildShaderCacheKey(CString& key, const char* source, int length, uint32_t flags)
{
    key.clear();
    AppendHex(key, flags);
    AppendHex(key, static_cast<uint32_t>(length));
    // The length part of the key counts all bytes, but the hash stops at the first zero byte. For
    // flags 0x12 and length 300 (0x12C) the key starts "21000000C2100000", followed by the hash. A
    // null source or a length of zero or less hashes no bytes.
    const int hashed =
        source && length > 0 ? static_cast<int>(strnlen(source, static_cast<size_t>(length))) : 0;
    AppendHex(key, MurmurHash3(source ? source : "", hashed));
}

bool LookupShaderBinaryCache(const CString& folder, CString& key, const char* source, int length,
                             uint32_t flags, CVlmArray<uint8_t>& binary)
{
    // Built before any check, so the caller has the key for writing the entry even when this is a
    // miss.
    BuildShaderCacheKey(key, source, length, flags);
    if (!source || length < 0)
        return false;
    const CString prefix = folder + key;
    const CString sourcePath = prefix + kShaderSourceExtension;
    if (!VfsFileExists(sourcePath))
        return false;
    CVlmArray<char> cached;
    if (!ReadWholeFile(sourcePath, cached) || cached.GetSize() != length)
        return false;
    // A hash collision of another source keeps the key but not the bytes.
    if (length > 0 && memcmp(cached.GetData(), source, static_cast<size_t>(length)) != 0)
        return false;
    const CString binaryPath = prefix + kShaderBinaryExtension;
    if (!VfsFileExists(binaryPath))
        return false;
    CVlmArray<char> code;
    if (!ReadWholeFile(binaryPath, code))
        return false;
    // Reached only after every check has passed, so a miss leaves the caller's binary as it was.
    binary.Resize(code.GetSize());
    if (code.GetSize() > 0)
        memcpy(binary.GetData(), code.GetData(), static_cast<size_t>(code.GetSize()));
    return true;
}

void WriteShaderSourceCache(const CString& pathPrefix, const char* source, int length)
{
    if (!source || length < 0)
        return;
    WriteWholeFile(pathPrefix + kShaderSourceExtension, source, length);
}

void WriteShaderBinaryCache(const CString& pathPrefix, const CVlmArray<uint8_t>& binary)
{
    // An empty binary is not written, as a lookup would take the empty file for a hit.
    if (binary.IsEmpty())
        return;
    WriteWholeFile(pathPrefix + kShaderBinaryExtension, binary.GetData(), binary.GetSize());
}

CString GetShaderCacheFolder(const char* profile)
{
    CString folder = kShaderCacheRoot;
    folder += profile;
    folder += '/';
    return folder;
}
