// The helpers both shader-source builders write with: section headers, define lines, dedented
// code, preamble files and the type names of buffer textures.
#pragma once

#include "vlm_core/vlm_array.h"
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
