// The stand-in's HLSL compiler: glslang's HLSL front end makes SPIR-V that keeps the semantics of
// the entry's inputs and the register of every resource, which reflection reads back from the code.
#define ENABLE_HLSL 1

#include "platform/d3d11/d3dcompiler.h"
#include "platform/d3d11/standin_objects.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace d3d11_standin
{
namespace
{

// Registers of one class are bound from the class's base on, so the code tells them apart.
constexpr UINT kRegisterClassSpan = 1000;
// The index is the register class, so it must keep the order of the shifts set in D3DCompile: b
// from 0, t from 1000, s from 2000, u from 3000.
constexpr char kRegisterClasses[] = {'b', 't', 's', 'u'};

// Numbers from the SPIR-V specification and its HLSL semantic extension, limited to the
// instructions that ReflectD3D11Shader reads.
constexpr UINT kSpirvMagic = 0x07230203;
constexpr UINT kOpEntryPoint = 15;
constexpr UINT kOpVariable = 59;
constexpr UINT kOpDecorate = 71;
constexpr UINT kOpDecorateString = 5632;
constexpr UINT kDecorationBuiltIn = 11;
constexpr UINT kDecorationLocation = 30;
constexpr UINT kDecorationBinding = 33;
constexpr UINT kDecorationUserSemantic = 5635;
constexpr UINT kStorageInput = 1;
constexpr UINT kModelVertex = 0;
constexpr UINT kModelFragment = 4;
constexpr UINT kModelCompute = 5;

std::once_flag s_glslangStarted;
// glslang's front end keeps per-process tables; one compile at a time keeps it simple.
std::mutex s_compileLock;

// Needs at least one character after the prefix: "vs_5_0" gives stage 0, while "vs_" and null give
// -1 and leave language as it was. The profile's version is not looked at.
int StageOfTarget(const char* target, EShLanguage& language)
{
    struct SPrefix
    {
        const char* prefix;
        int stage;
        EShLanguage language;
    };
    static const SPrefix kPrefixes[] = {
        {"vs_", 0, EShLangVertex}, {"ps_", 1, EShLangFragment}, {"cs_", 2, EShLangCompute}};
    for (const SPrefix& prefix : kPrefixes)
    {
        // Three matching characters prove that target[3] exists, if only as the terminator, so
        // reading it stays in bounds.
        if (target && std::strncmp(target, prefix.prefix, 3) == 0 && target[3] != '\0')
        {
            language = prefix.language;
            return prefix.stage;
        }
    }
    return -1;
}

// Empty text makes no blob, so a caller can take a non-null blob as a message. The size counts the
// terminating zero: "abc" becomes 4 bytes.
void SetBlob(ID3DBlob** out, const std::string& text)
{
    if (out && !text.empty())
        *out = new CBlob(text.c_str(), text.size() + 1);
}

// SPIR-V packs four characters in a word, lowest byte first: 0x00534f50 reads as 'P', 'O', 'S' and
// then the ending zero. The count bounds the read when no zero comes.
std::string ReadString(const UINT* words, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
    {
        for (int b = 0; b < 4; ++b)
        {
            const char c = static_cast<char>((words[i] >> (8 * b)) & 0xff);
            if (c == '\0')
                return text;
            text += c;
        }
    }
    return text;
}

} // namespace
} // namespace d3d11_standin

using namespace d3d11_standin;

// Checks the arguments, turns the macros into a preamble, then parses, links, maps bindings and
// emits SPIR-V. flags1 is only logged and does not change the code produced.
HRESULT D3DCompile(const void* source, SIZE_T length, const char* sourceName, const D3D_SHADER_MACRO* defines,
                   ID3DInclude*, const char* entryPoint, const char* target, UINT flags1, UINT,
                   ID3DBlob** code, ID3DBlob** errors)
{
    LogCall("D3DCompile name=%s entry=%s target=%s flags=0x%x length=%zu", sourceName ? sourceName : "",
            entryPoint ? entryPoint : "", target ? target : "", flags1, length);
    // Both outputs are cleared before the first return, so a failed call never leaves a stale blob
    // pointer behind.
    if (code)
        *code = nullptr;
    if (errors)
        *errors = nullptr;
    if (HRESULT failure = TakeFailure("D3DCompile"); FAILED(failure))
        return failure;
    if (!source || !code || !entryPoint)
        return E_INVALIDARG;
    EShLanguage language = EShLangVertex;
    // This must come before the shader is built, because glslang needs the stage at construction.
    if (StageOfTarget(target, language) < 0)
    {
        SetBlob(errors, std::string("error X3501: invalid target '") + (target ? target : "") + "'\n");
        return E_FAIL;
    }

    std::call_once(s_glslangStarted, [] { glslang::InitializeProcess(); });
    std::lock_guard<std::mutex> lock(s_compileLock);

    std::string preamble;
    // The list ends at the entry with a null Name. {"COUNT", "4"} becomes "#define COUNT 4", and a
    // null Definition defines the name as empty.
    for (const D3D_SHADER_MACRO* define = defines; define && define->Name; ++define)
        preamble += std::string("#define ") + define->Name + " " +
                    (define->Definition ? define->Definition : "") + "\n";

    glslang::TShader shader(language);
    const char* text = static_cast<const char*>(source);
    const int textLength = static_cast<int>(length);
    const char* name = sourceName ? sourceName : "";
    // glslang keeps these pointers and the preamble's without copying the text, so text,
    // textLength, name and preamble must live until parse has run.
    shader.setStringsWithLengthsAndNames(&text, &textLength, &name, 1);
    shader.setPreamble(preamble.c_str());
    shader.setEntryPoint(entryPoint);
    shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    // Makes glslang write each input's semantic into the code as a string decoration; without it
    // reflection would find no inputs.
    shader.setEnvTargetHlslFunctionality1();
    shader.setHlslIoMapping(true);
    // Each class is moved to its own thousand, so b3, t3, s3 and u3 become 3, 1003, 2003 and 3003.
    // Textures and read-only buffers share t, images and unordered views share u, as in HLSL.
    shader.setShiftBinding(glslang::EResUbo, 0 * kRegisterClassSpan);
    shader.setShiftBinding(glslang::EResTexture, 1 * kRegisterClassSpan);
    shader.setShiftBinding(glslang::EResSsbo, 1 * kRegisterClassSpan);
    shader.setShiftBinding(glslang::EResSampler, 2 * kRegisterClassSpan);
    shader.setShiftBinding(glslang::EResImage, 3 * kRegisterClassSpan);
    shader.setShiftBinding(glslang::EResUav, 3 * kRegisterClassSpan);
    const EShMessages messages =
        static_cast<EShMessages>(EShMsgReadHlsl | EShMsgSpvRules | EShMsgVulkanRules);

    // Declared after the shader so that it is destroyed first; the program refers to the shader it
    // was given.
    glslang::TProgram program;
    bool compiled = shader.parse(GetDefaultResources(), 100, false, messages);
    std::string log = shader.getInfoLog();
    if (compiled)
    {
        program.addShader(&shader);
        // mapIO works on the linked program and applies the shifts above, so it runs only once
        // link has succeeded.
        compiled = program.link(messages) && program.mapIO();
        log += program.getInfoLog();
    }
    if (!compiled)
    {
        // A failure without a log still gets a text, so errors is filled whenever the caller
        // passed it.
        SetBlob(errors, log.empty() ? std::string("error: compilation failed\n") : log);
        return E_FAIL;
    }
    std::vector<unsigned int> spirv;
    glslang::GlslangToSpv(*program.getIntermediate(language), spirv);
    *code = new CBlob(spirv.data(), spirv.size() * sizeof(unsigned int));
    // Warnings of a successful compile land here too, so a non-null errors blob does not mean
    // failure; the result code decides.
    SetBlob(errors, log);
    return S_OK;
}

// Walks the instructions once to collect decorations and variables by id, then joins them. A false
// return may leave out partly filled.
bool ReflectD3D11Shader(const void* code, SIZE_T size, SD3D11ShaderReflection& out)
{
    out = SD3D11ShaderReflection();
    // The SPIR-V header alone is five words, 20 bytes, and the code consists of whole words.
    if (!code || size < 20 || size % 4 != 0)
        return false;
    std::vector<UINT> words(size / 4);
    std::memcpy(words.data(), code, size);
    if (words[0] != kSpirvMagic)
        return false;

    std::vector<UINT> interfaceIds;
    std::map<UINT, UINT> bindings, locations;
    std::map<UINT, std::string> semantics;
    std::vector<UINT> builtIns, inputs, bindingOrder;
    // Starts behind the header. An instruction's first word holds its length in words in the high
    // half and its opcode in the low half: 0x0004003b is four words of opcode 59, a variable.
    for (size_t at = 5; at < words.size();)
    {
        const UINT count = words[at] >> 16;
        const UINT op = words[at] & 0xffff;
        // A zero length would loop for ever, and a length past the end would read outside the
        // vector.
        if (count == 0 || at + count > words.size())
            return false;
        const UINT* w = &words[at];
        if (op == kOpEntryPoint && count >= 3 && out.stage < 0)
        {
            out.stage = w[1] == kModelVertex     ? 0
                        : w[1] == kModelFragment ? 1
                        : w[1] == kModelCompute  ? 2
                                                 : -1;
            // The name's words end at the first word holding a zero byte; the interface follows.
            size_t next = 3;
            // A word without a zero byte means the name goes on. "main" fills word 3, word 4 holds
            // its terminator, and the interface ids start at word 5.
            while (next < count && (w[next] & 0xff000000u) && (w[next] & 0xff0000u) && (w[next] & 0xff00u) &&
                   (w[next] & 0xffu))
                ++next;
            interfaceIds.assign(w + std::min<size_t>(next + 1, count), w + count);
        }
        else if (op == kOpDecorate && count >= 3)
        {
            if (w[2] == kDecorationBinding && count >= 4)
            {
                bindings[w[1]] = w[3];
                bindingOrder.push_back(w[1]);
            }
            else if (w[2] == kDecorationLocation && count >= 4)
                locations[w[1]] = w[3];
            else if (w[2] == kDecorationBuiltIn)
                builtIns.push_back(w[1]);
        }
        else if (op == kOpDecorateString && count >= 4 && w[2] == kDecorationUserSemantic)
            semantics[w[1]] = ReadString(w + 3, count - 3);
        else if (op == kOpVariable && count >= 4 && w[3] == kStorageInput)
            inputs.push_back(w[2]);
        at += count;
    }
    if (out.stage < 0)
        return false;
    // Follows the entry's interface, keeping inputs only. Built-ins are the system values and are
    // left out, as are inputs without a semantic.
    for (UINT id : interfaceIds)
    {
        if (std::find(inputs.begin(), inputs.end(), id) == inputs.end() ||
            std::find(builtIns.begin(), builtIns.end(), id) != builtIns.end())
            continue;
        auto semantic = semantics.find(id);
        if (semantic != semantics.end())
            out.inputs.push_back({semantic->second, locations[id]});
    }
    std::vector<UINT> numbers;
    for (UINT id : bindingOrder)
        numbers.push_back(bindings[id]);
    // Sorting the shifted numbers orders by class and then by register: 2001, 10, 1003, 2 becomes
    // b2, b10, t3, s1. Sorting the texts would put b10 before b2.
    std::sort(numbers.begin(), numbers.end());
    for (UINT binding : numbers)
    {
        const UINT kind = binding / kRegisterClassSpan;
        if (kind < sizeof(kRegisterClasses))
            out.registers.push_back(kRegisterClasses[kind] + std::to_string(binding % kRegisterClassSpan));
    }
    return true;
}
