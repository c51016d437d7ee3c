/*
 * Keeps linked GLSL programs on disk so that a later start can skip compiling them. A program is
 * found by a text made of the driver's identity and its stage sources: ReadGL4ProgramCacheDriver
 * runs first with a context current, MakeGL4ProgramCacheText then builds the text, and the find
 * and store functions use it as the key. The driver text is shared between threads without a lock,
 * so it must not change once lookups begin.
 */
#include "vlm_gfx2/OpenGL4/gfx_gl4_program_cache.h"

#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_gfx2/gfx_shadercache.h"

#include <GL/glew.h>

#include <cstring>

namespace
{
// A cached ".bin" holds the format as four little-endian bytes, then the binary.
constexpr int kFormatBytes = 4;

const char* GLText(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// Written by the back end's start before any program is made, read by every thread after it.
CString& DriverText()
{
    static CString text;
    return text;
}
} // namespace

bool IsGL4ProgramCacheUsable()
{
    return !GetVfsWriteDirectory().empty();
}

void ReadGL4ProgramCacheDriver()
{
    CString& text = DriverText();
    text = GLText(GL_VENDOR);
    text += '\n';
    text += GLText(GL_RENDERER);
    text += '\n';
    text += GLText(GL_VERSION);
    text += '\n';
}

CString MakeGL4ProgramCacheText(const CString* sources, int stageCount)
{
    CString text = DriverText();
    for (int stage = 0; stage < stageCount; ++stage)
    {
        // The marker keeps texts apart when the same source sits in another stage; its single
        // digit suits up to ten stages.
        text += "#stage ";
        text += char('0' + stage);
        text += '\n';
        text += sources[stage];
    }
    return text;
}

bool FindGL4CachedProgram(const CString& text, SGfxGL4CachedProgram& out)
{
    CString key;
    CVlmArray<uint8_t> bytes;
    if (!LookupShaderBinaryCache(kGL4ProgramCacheFolder, key, text.c_str(), static_cast<int>(text.size()), 0,
                                 bytes) ||
        bytes.GetSize() < kFormatBytes)
        return false;
    const uint8_t* data = bytes.GetData();
    // Put together byte by byte, whatever the machine's byte order: 34 12 00 00 gives 0x1234.
    out.format =
        uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    // An entry of exactly four bytes is valid and gives an empty binary.
    out.binary.Assign(data + kFormatBytes, bytes.GetSize() - kFormatBytes);
    return true;
}

void StoreGL4CachedProgram(const CString& text, const SGfxGL4CachedProgram& program)
{
    CString key;
    BuildShaderCacheKey(key, text.c_str(), static_cast<int>(text.size()), 0);
    const CString prefix = CString(kGL4ProgramCacheFolder) + key;
    CVlmArray<uint8_t> bytes;
    bytes.Resize(kFormatBytes + program.binary.GetSize());
    for (int i = 0; i < kFormatBytes; ++i)
        bytes[i] = uint8_t(program.format >> (8 * i));
    if (!program.binary.IsEmpty())
        std::memcpy(bytes.GetData() + kFormatBytes, program.binary.GetData(),
                    size_t(program.binary.GetSize()));
    WriteShaderSourceCache(prefix, text.c_str(), static_cast<int>(text.size()));
    WriteShaderBinaryCache(prefix, bytes);
}
