/*
 * Appends pieces of shader source to a string the caller owns, and looks up what an entry function
 * takes and returns. The append functions add to the end of their output without clearing it, so
 * the order of the calls is the order of the finished source. A lookup or file read that fails
 * logs the reason and returns false, and the caller has to stop there. The only state that
 * outlives a call is the preamble text, which CGfxShaderPreamble keeps under its own spin lock.
 */
#include "vlm_gfx2/gfx_shaderbuilder.h"

#include "vlm_core/virtualfilesystem.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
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

// No word here is a prefix of another, so the order of the entries does not matter: "uint4" fails
// against "int" at its first character and goes on to "uint".
constexpr SBufferTypeWord kBufferTypeWords[] = {{"int", "Int"}, {"uint", "Uint"}, {"float", "Float"}};
constexpr SBufferTypeWord kRWBufferTypeWords[] = {{"int", "Int"}, {"uint", "Uint"}, {"float", "Float"}};

// The carriage return counts as blank so that an empty line of a text with CRLF line ends is not
// taken for unindented code, which would turn dedenting off for the whole text.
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
    // Cleared first, so that a plain "int" gives an empty suffix and not the one left from an
    // earlier call. base is written only on a match.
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
    // Zero means that some code line already starts without a tab. The untouched maximum means
    // that there is no code line at all, or none less deep than that. Either way the text goes out
    // unchanged.
    if (tabs <= 0 || tabs == kMaxDedentTabs)
    {
        result += code;
        return;
    }
    const CString run(static_cast<size_t>(tabs), '\t');
    for (size_t i = 0; i < lines.size(); ++i)
    {
        CString line = lines[i];
        // A code line has at least this many leading tabs, so the run is found at position 0. With
        // lines at 2, 3 and 2 tabs, two go from each and the middle one keeps one. A blank line
        // with too few tabs has no match and stays as it is.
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

void AppendShaderFormat(CString& out, const char* format, ...)
{
    char buffer[512];
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    // The first vsnprintf uses up the list it is given, so a second pass needs its own copy, taken
    // beforehand.
    va_copy(again, arguments);
    const int length = std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    if (length > 0 && length < int(sizeof(buffer)))
        out.append(buffer, size_t(length));
    else if (length > 0)
    {
        // The length leaves out the terminating zero: 511 characters still fit the stack buffer,
        // 512 do not. The string grows by one more than the text because vsnprintf writes that
        // zero too, and the second resize cuts it off again.
        const size_t at = out.size();
        out.resize(at + size_t(length) + 1);
        std::vsnprintf(out.data() + at, size_t(length) + 1, format, again);
        out.resize(at + size_t(length));
    }
    va_end(again);
}

bool AppendShaderPreprocessorLine(CString& out, const SGfxShaderStructMember& member)
{
    if (member.preprocessorLine.empty())
        return false;
    out += member.preprocessorLine;
    out += '\n';
    return true;
}

bool CGfxShaderPreamble::Append(CString& out)
{
    // Held across the file reads, so threads that arrive during the first use wait and then find
    // the text filled.
    CScopedSpinLock lock(m_lock);
    // Empty stands for not loaded yet. A loaded preamble is not empty even if its files are,
    // because AppendShaderHeaderFile adds a line feed after each.
    if (m_text.empty())
    {
        CString text;
        if (!AppendShaderHeaderFile(m_languageFile, text))
            return false;
        // Stored before the common file is tried, so that a failure below leaves it behind for the
        // next call to find.
        if (m_onMissingCommon == EGfxPreambleOnMissingCommon::KEEP_LANGUAGE_FILE)
            m_text = text;
        if (!AppendShaderHeaderFile(kShaderCommonPreamble, text))
            return false;
        m_text = text;
    }
    out += m_text;
    return true;
}

void CGfxShaderPreamble::Reset()
{
    CScopedSpinLock lock(m_lock);
    // The next Append reads both files again.
    m_text.clear();
}

bool FindShaderMainSignature(const SGfxShaderDeclarations* declarations, const SGfxShaderMainCode& mainCode,
                             int stage, bool outputMayBeMissing, SGfxShaderMainSignature& signature)
{
    const char* name = mainCode.name.c_str();
    signature = SGfxShaderMainSignature();
    signature.input = FindVertexStruct(declarations, &mainCode, mainCode.input.c_str(), stage);
    if (!signature.input)
    {
        VLM_LOG_ERROR("Could not find input structure '%s' for '%s'", mainCode.input.c_str(), name);
        return false;
    }
    signature.color = ShaderNamesEqual(mainCode.output.c_str(), kShaderColorOutput);
    signature.none = ShaderNamesEqual(mainCode.output.c_str(), kShaderVoidOutput);
    // These two names stand for no struct, so looking them up below would log an error for a valid
    // main code.
    if (signature.color || signature.none)
        return true;
    signature.output = FindVertexStruct(declarations, &mainCode, mainCode.output.c_str(), stage);
    if (!signature.output && !outputMayBeMissing)
    {
        VLM_LOG_ERROR("Could not find output structure '%s' for '%s'", mainCode.output.c_str(), name);
        return false;
    }
    return true;
}

bool ReplaceShaderMainPlaceholder(CString& code, const CString& header, const char* mainCodeName)
{
    const size_t at = code.find(kShaderMainPlaceholder);
    if (at == CString::npos)
    {
        VLM_LOG_ERROR("Could not find '%s' for '%s'", kShaderMainPlaceholder, mainCodeName);
        return false;
    }
    code.replace(at, CString(kShaderMainPlaceholder).size(), header);
    return true;
}
