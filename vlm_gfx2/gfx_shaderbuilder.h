// The helpers both shader-source builders write with: section headers, define lines, dedented
// code, preamble files and the type names of buffer textures.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_spin_lock.h"
#include "vlm_core/vlm_string.h"
#include "vlm_gfx2/gfx_shaderfile.h"

// Room both builders reserve for one stage's source.
constexpr int kShaderSourceReserve = 16384;

constexpr const char* kShaderStageDefines[3] = {"#define VERTEX_SHADER\n", "#define PIXEL_SHADER\n",
                                                "#define COMPUTE_SHADER\n"};
// Replaced by the entry function's header in a main code.
constexpr const char* kShaderMainPlaceholder = "VLM_MAIN";
// Output names of a main code that names no struct: one colour, or nothing.
constexpr const char* kShaderColorOutput = "VLM_COLOR";
constexpr const char* kShaderVoidOutput = "void";
constexpr const char* kShaderCommonPreamble = "gfx/FX/kv/defines_common.fxh";

// Appends "\n\n// === name === \n\n".
void AppendShaderSection(CString& out, const char* name);
// Appends one "#define text\n" line per text, in order.
void AppendShaderDefines(CString& out, const CVlmArray<CString>& defines);
// Appends code with the tabs that all its non-blank lines start with removed; spaces are never
// removed.
void AppendDedentedCode(CString& result, const CString& code);
// Appends the whole file and a line feed; false, logged, when it cannot be opened.
bool AppendShaderHeaderFile(const char* path, CString& out);

// Splits a buffer texture's element type into "Int", "Uint" or "Float" and the one character of
// count after it ("float4" gives "Float" and "4"); false, logged, for any other type.
bool GetBufferTypeNames(const SGfxShaderBufferTexture& buffer, CString& base, CString& suffix);
bool GetRWBufferTypeNames(const SGfxShaderBufferTexture& buffer, CString& base, CString& suffix);

// Appends printf-style text.
void AppendShaderFormat(CString& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes the member's preprocessor line and a line feed when it stands for one; false for a plain
// member, which the caller writes.
bool AppendShaderPreprocessorLine(CString& out, const SGfxShaderStructMember& member);

// A main code's input struct and what it returns: a struct, one colour or nothing.
struct SGfxShaderMainSignature
{
    const SGfxShaderVertexStruct* input = nullptr;
    // Null for a colour, for nothing, and for a missing struct where that is allowed.
    const SGfxShaderVertexStruct* output = nullptr;
    bool color = false;
    bool none = false;
};

// Looks the main code's input and output up; false, logged, when the input struct is missing, or
// the output is neither a colour, nothing nor a struct and outputMayBeMissing is false.
bool FindShaderMainSignature(const SGfxShaderDeclarations* declarations, const SGfxShaderMainCode& mainCode,
                             int stage, bool outputMayBeMissing, SGfxShaderMainSignature& signature);

// Replaces the first VLM_MAIN in code by the entry function's header; false, logged, without one.
bool ReplaceShaderMainPlaceholder(CString& code, const CString& header, const char* mainCodeName);

// The three scopes every declaration kind is written from, in order: file level, the stage, the
// main code's own.
template <typename TVisit>
void ForEachShaderScope(const SGfxShaderDeclarations* declarations, int stage,
                        const SGfxShaderMainCode& mainCode, const TVisit& visit)
{
    visit(static_cast<const SGfxShaderDeclarationLists&>(declarations[kGfxShaderSharedDeclarations]));
    visit(static_cast<const SGfxShaderDeclarationLists&>(declarations[stage + 1]));
    visit(mainCode.declarations);
}

// What a preamble keeps when its language file was read but the common one is missing.
enum class EGfxPreambleOnMissingCommon
{
    // Nothing: every build fails and logs until the common file exists.
    KEEP_NOTHING,
    // The language file's text: that build fails, later ones use it alone without a message.
    KEEP_LANGUAGE_FILE,
};

// A language's process-wide preamble: its own file, then the common one, each followed by a line
// feed. Filled on first use; a missing language file fails every build until it exists.
class CGfxShaderPreamble
{
public:
    CGfxShaderPreamble(const char* languageFile, EGfxPreambleOnMissingCommon onMissingCommon)
        : m_languageFile(languageFile), m_onMissingCommon(onMissingCommon)
    {
    }

    bool Append(CString& out);
    void Reset();

private:
    const char* m_languageFile;
    EGfxPreambleOnMissingCommon m_onMissingCommon;
    TSpinLockWord m_lock{0};
    CString m_text;
};
