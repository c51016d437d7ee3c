#include "vlm_gfx2/gfx_shaderbuilder.h"

#include "vlm_core/virtualfilesystem.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_log.h"

#include <algorithm>
#include <span>
#include <vector>

namespace
{

// Deeper indentation than any written code; a text indented this far or more stays as it is.
constexpr int kMaxDedentTabs = 30;

struct SBufferTypeWord
{
    const char* word;
    const char* name;
};

constexpr SBufferTypeWord kBufferTypeWords[] = {{"int", "Int"}, {"uint", "Uint"}, {"float", "Float"}};
constexpr SBufferTypeWord kRWBufferTypeWords[] = {{"int", "Int"}, {"uint", "Uint"}, {"float", "Float"}};

bool IsBlankLine(const CString& line)
{
    return line.find_first_not_of(" \t\r\n") == CString::npos;
}

int CountLeadingTabs(const CString& line)
{
    const size_t first = line.find_first_not_of('\t');
    return static_cast<int>(first == CString::npos ? line.size() : first);
}

bool SplitBufferType(const SGfxShaderBufferTexture& buffer, std::span<const SBufferTypeWord> words,
                     CString& base, CString& suffix)
{
    suffix.clear();
    const CString& type = buffer.type;
    for (const SBufferTypeWord& word : words)
    {
        const CString prefix = word.word;
        if (type.compare(0, prefix.size(), prefix) != 0)
            continue;
        base = word.name;
        if (type.size() > prefix.size())
            suffix = type.substr(prefix.size(), 1);
        return true;
    }
    VLM_LOG_ERROR("Could not find buffer type for '%s'", type.c_str());
    return false;
}

} // namespace

void AppendShaderSection(CString& out, const char* name)
{
    out += "\n\n// === ";
    out += name;
    out += " === \n\n";
}

void AppendShaderDefines(CString& out, const CVlmArray<CString>& defines)
{
    for (const CString& define : defines)
    {
        out += "#define ";
        out += define;
        out += '\n';
    }
}

void AppendDedentedCode(CString& result, const CString& code)
{
    const std::vector<CString> lines = code.Split('\n');
    int tabs = kMaxDedentTabs;
    for (const CString& line : lines)
    {
        if (!IsBlankLine(line))
            tabs = std::min(tabs, CountLeadingTabs(line));
    }
    if (tabs <= 0 || tabs == kMaxDedentTabs)
    {
        result += code;
        return;
    }
    const CString run(static_cast<size_t>(tabs), '\t');
    for (size_t i = 0; i < lines.size(); ++i)
    {
        CString line = lines[i];
        const size_t at = line.find(run);
        if (at != CString::npos)
            line.erase(at, run.size());
        if (i > 0)
            result += '\n';
        result += line;
    }
}

bool AppendShaderHeaderFile(const char* path, CString& out)
{
    CVlmArray<char> bytes;
    if (!VfsFileExists(path) || !CVfsFile(path, VFS_OPEN_READ).ReadAll(bytes))
    {
        VLM_LOG_ERROR("Failed to load Macros/Defines at: %s", path);
        return false;
    }
    out.append(bytes.GetData(), static_cast<size_t>(bytes.GetSize()));
    out += '\n';
    return true;
}

bool GetBufferTypeNames(const SGfxShaderBufferTexture& buffer, CString& base, CString& suffix)
{
    return SplitBufferType(buffer, kBufferTypeWords, base, suffix);
}

bool GetRWBufferTypeNames(const SGfxShaderBufferTexture& buffer, CString& base, CString& suffix)
{
    return SplitBufferType(buffer, kRWBufferTypeWords, base, suffix);
}
