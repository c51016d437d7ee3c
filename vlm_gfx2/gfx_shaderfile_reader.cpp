/*
 * Parses the text of a shader file into the records of a CGfxShaderFile. ReadShaderFile runs a
 * file-level block reader over the input; it picks a branch by the id of the statement's key and
 * opens further readers for stages, effects, states, main codes and samplers, whose finished
 * records are added to the file's lists. The readers and helpers share one CReader: its current
 * token is the position in the text, and its operator and value tokens describe the statement
 * being read. They must be cleared between statements and before a nested block. Bad input is
 * reported and reading goes on where it can.
 */
#include "vlm_gfx2/gfx_shaderfile_reader.h"

#include "vlm_core/parser/lexer.h"
#include "vlm_core/parser/reader.h"
#include "vlm_core/parser/string_list_reader.h"
#include "vlm_core/parser/token.h"
#include "vlm_core/vlm_file.h"
#include "vlm_core/vlm_log.h"
#include "vlm_gfx2/gfx_interfaces.h"
#include "vlm_gfx2/gfx_named_index.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <span>

namespace
{

// Ids of the shader-file keywords, all predefined tokens.
struct SShaderTokens
{
    // The string, not the member's name, is what a file has to contain: addressU matches
    // "samplemodeu" and minLod matches "mipmapminlod".
    int includes = LookupToken("includes");
    int effect = LookupToken("effect");
    // The three stage keys and the three state keys below serve two places. At file level they
    // open a block of declarations or a state record; inside an effect they take the name of a
    // main code or state as a string.
    int vertexShader = LookupToken("vertexshader");
    int pixelShader = LookupToken("pixelshader");
    int computeShader = LookupToken("computeshader");
    int blendState = LookupToken("blendstate");
    int depthStencilState = LookupToken("depthstencilstate");
    int rasterizerState = LookupToken("rasterizerstate");
    int vertexStruct = LookupToken("vertexstruct");
    int constantBuffer = LookupToken("constantbuffer");
    int mainCode = LookupToken("maincode");
    int code = LookupToken("code");
    int textureSampler = LookupToken("texturesampler");
    int bufferTexture = LookupToken("buffertexture");
    int rwBufferTexture = LookupToken("rwbuffertexture");
    int texture = LookupToken("texture");
    int sampler = LookupToken("sampler");
    int defines = LookupToken("defines");
    int input = LookupToken("input");
    int output = LookupToken("output");
    int numThreads = LookupToken("numthreads");
    int index = LookupToken("index");
    int ref = LookupToken("ref");
    int minFilter = LookupToken("minfilter");
    int magFilter = LookupToken("magfilter");
    int mipFilter = LookupToken("mipfilter");
    int mipLodBias = LookupToken("mipmaplodbias");
    int minLod = LookupToken("mipmapminlod");
    int maxLod = LookupToken("mipmapmaxlod");
    int maxAnisotropy = LookupToken("maxanisotropy");
    int addressU = LookupToken("samplemodeu");
    int addressV = LookupToken("samplemodev");
    int addressW = LookupToken("samplemodew");
    int borderColor = LookupToken("border_color");
    int compareFunction = LookupToken("comparefunction");
    int samplerType = LookupToken("samplertype");
    int file = LookupToken("file");
    int type = LookupToken("type");
    int srgb = LookupToken("srgb");
    int multisampled = LookupToken("multisampled");
    int alphaToCoverage = LookupToken("alphatocoverage");
    int blendEnable = LookupToken("blendenable");
    int sourceBlend = LookupToken("sourceblend");
    int destBlend = LookupToken("destblend");
    int blendOp = LookupToken("blendop");
    int sourceAlpha = LookupToken("sourcealpha");
    int destAlpha = LookupToken("destalpha");
    int blendOpAlpha = LookupToken("blendopalpha");
    int writeMask = LookupToken("writemask");
    int depthEnable = LookupToken("depthenable");
    int depthWriteEnable = LookupToken("depthwriteenable");
    int depthFunction = LookupToken("depthfunction");
    int stencilEnable = LookupToken("stencilenable");
    int stencilReadMask = LookupToken("stencilreadmask");
    int stencilWriteMask = LookupToken("stencilwritemask");
    int frontStencilFailOp = LookupToken("frontstencilfailop");
    int frontStencilDepthFailOp = LookupToken("frontstencildepthfailop");
    int frontStencilPassOp = LookupToken("frontstencilpassop");
    int frontStencilFunc = LookupToken("frontstencilfunc");
    int backStencilFailOp = LookupToken("backstencilfailop");
    int backStencilDepthFailOp = LookupToken("backstencildepthfailop");
    int backStencilPassOp = LookupToken("backstencilpassop");
    int backStencilFunc = LookupToken("backstencilfunc");
    int stencilRef = LookupToken("stencilref");
    int fillMode = LookupToken("fillmode");
    int cullMode = LookupToken("cullmode");
    int frontCcw = LookupToken("frontccw");
    int depthBias = LookupToken("depthbias");
    int depthBiasClamp = LookupToken("depthbiasclamp");
    // This keyword has one "d" where the member's name has two, so "slopescaleddepthbias" is a
    // different word and is not matched.
    int slopeScaledDepthBias = LookupToken("slopescaledepthbias");
    int scissor = LookupToken("scissor");
    int multisample = LookupToken("multisample");
    int depthClip = LookupToken("depthclip");
};

// The table is built on the first call rather than at program start, so the look-ups do not depend
// on the order in which static objects are initialised. Later calls return the same table.
const SShaderTokens& Tokens()
{
    static const SShaderTokens tokens;
    return tokens;
}

// One word a file may write and the number stored for it. ReadValueWord searches these tables by
// text, so the order of the entries has no effect but the numbers do: they go unchanged into the
// property records.
struct SValueWord
{
    const char* word;
    uint32_t value;
};

constexpr SValueWord kFilterWords[] = {{"point", 0}, {"linear", 1}};
constexpr SValueWord kAddressWords[] = {
    {"wrap", 0}, {"mirror", 1}, {"clamp", 2}, {"border", 3}, {"mirror_once", 4}};
// The numbers do not follow the order of the entries: "cube" is stored as 4 and "3d" as 3.
constexpr SValueWord kTextureTypeWords[] = {{"1d", 0}, {"2d", 1}, {"2darray", 2}, {"cube", 4}, {"3d", 3}};
constexpr SValueWord kBlendFactorWords[] = {{"zero", 0},
                                            {"one", 1},
                                            {"src_color", 2},
                                            {"inv_src_color", 3},
                                            {"src_alpha", 4},
                                            {"inv_src_alpha", 5},
                                            {"dest_alpha", 6},
                                            {"inv_dest_alpha", 7},
                                            {"dest_color", 8},
                                            {"inv_dest_color", 9},
                                            {"src_alpha_sat", 10},
                                            {"blend_factor", 11},
                                            {"inv_blend_factor", 12},
                                            {"src1_color", 13},
                                            {"inv_src1_color", 14},
                                            {"src1_alpha", 15},
                                            {"inv_src1_alpha", 16}};
constexpr SValueWord kBlendOperationWords[] = {
    {"add", 0}, {"subtract", 1}, {"reverse_subtract", 2}, {"min", 3}, {"max", 4}};
// Shared by the sampler compare function, the depth function and both stencil functions. The
// numbers are not ordered by strictness: "less" is 4, "equal" 2 and "less_equal" 5, so a new entry
// needs its number chosen with care.
constexpr SValueWord kComparisonWords[] = {{"never", 0},         {"less", 4},    {"equal", 2},
                                           {"less_equal", 5},    {"greater", 6}, {"not_equal", 3},
                                           {"greater_equal", 7}, {"always", 1}};
constexpr SValueWord kSamplerTypeWords[] = {{"regular", 0}, {"compare", 1}};
constexpr SValueWord kStencilOperationWords[] = {{"keep", 0},     {"zero", 1},     {"replace", 2},
                                                 {"incr_sat", 3}, {"decr_sat", 4}, {"invert", 5},
                                                 {"incr", 6},     {"decr", 7}};
constexpr SValueWord kFillModeWords[] = {{"wireframe", 0}, {"solid", 1}};
constexpr SValueWord kCullModeWords[] = {{"none", 0}, {"front", 1}, {"back", 2}};

// Slot tables of the binding kinds a shader file names.
constexpr int32_t kNamedSlotLimit = kGfxTextureSlots;
// Both limits are exclusive: SlotFromName turns a slot equal to the limit into -1. The first one
// bounds textures and constant buffers, this one buffer textures and rw buffer textures.
constexpr int32_t kNamedBufferSlotLimit = kGfxBufferTextureSlots;

bool IsCurrent(CReader& reader, int id)
{
    return reader.GetLexer().GetCurrentToken().m_Id == id;
}

const char* CurrentText(CReader& reader)
{
    return reader.GetLexer().GetCurrentToken().GetText();
}

// Moves to the next token; false, with nothing consumed, at the end of the input.
bool Advance(CReader& reader)
{
    // After the peek the lexer's current token is the one ahead, so the test has to come after it;
    // NextToken then takes that token. When this returns false the current token is the end of the
    // input, not a "}", which is why loops that look for a brace must test the result as well.
    reader.PeekToken();
    if (IsCurrent(reader, TOKEN_END_OF_INPUT))
        return false;
    reader.NextToken();
    return true;
}

void ReportUnexpectedHere(CReader& reader)
{
    reader.AddTokenError("Unexpected token");
}

// A statement of no meaning here: recorded, and its block (after "key =" or "key name") skipped,
// so that its contents are not read as statements of this level.
void SkipStatementBlock(CReader& reader)
{
    // Covers the form "key name {": no operator was read and the current token is still the name,
    // so the brace is one token ahead and has to be stepped onto before SkipValue. After "key ="
    // the operator is set and the current token is left where it is. This relies on the operator
    // token having been cleared after the previous statement.
    if (!IsCurrent(reader, TOKEN_OPEN_BRACE) && reader.m_OperatorToken.m_Id == TOKEN_NONE)
    {
        reader.PeekToken();
        if (IsCurrent(reader, TOKEN_OPEN_BRACE))
            reader.NextToken();
    }
    reader.SkipValue();
}

// The last branch of the ReadShaderStatement methods, for a key that means nothing in their block.
// The statement's block is passed over first, then the error is recorded.
void ReportUnexpectedStatement(CReader& reader)
{
    SkipStatementBlock(reader);
    reader.ReportUnexpectedToken();
}

// Looks the statement's value up in a word table, ignoring ASCII case, so "Linear" in a filter
// statement stores 1. An unknown word is logged and leaves the field as it was, which keeps the
// record's default. The format must take exactly one string, the word itself.
void ReadValueWord(CReader& reader, std::span<const SValueWord> words, const char* errorFormat,
                   uint32_t& field)
{
    const char* text = reader.m_ValueToken.GetText();
    for (const SValueWord& word : words)
    {
        if (ShaderNamesEqual(text, word.word))
        {
            field = word.value;
            return;
        }
    }
    VLM_LOG_ERROR(errorFormat, text);
}

// The "%i" conversion accepts C notation: "12" gives 12, "0x10" gives 16 and "010" gives 8.
// Characters after the number are ignored. When no number can be read, out keeps its value, so
// callers set a default first.
bool ScanInt(const char* text, int32_t& out)
{
    int value = 0;
    if (sscanf(text, "%i", &value) != 1)
        return false;
    out = value;
    return true;
}

// Looks at one character after an optional sign, which is enough to tell a slot number such as "3"
// from a slot name. A lone sign is not a number. The cast matters because isdigit is undefined for
// negative char values.
bool IsNumberText(const char* text)
{
    if (*text == '-' || *text == '+')
        ++text;
    return isdigit(static_cast<unsigned char>(*text)) != 0;
}

// A slot written as a number counts from the first slot of the name's run; one outside the run
// would index past what the name reserved.
int32_t SlotFromNumber(CReader& reader, int32_t number, int32_t first, int32_t count, const char* name)
{
    // With a run of 4 slots starting at 10, number 3 gives slot 13, while 4 is logged and gives
    // -1. A negative first means there is no run to count from, so each number is then refused.
    if (first < 0 || number < 0 || number >= count)
    {
        VLM_LOG_ERROR("Invalid offset '%d' for NamedIndex '%s'%s", number, name,
                      reader.GetLocationText().c_str());
        return -1;
    }
    return first + number;
}

// Gives the slot registered under the name for that kind of binding. With a limit of 16, slot 15
// is kept and 16 becomes -1; a negative slot passes through unchanged. No error is logged here, so
// a caller sees the outcome by the negative index alone.
int32_t SlotFromName(EGfxNamedIndexKind kind, const char* name, int32_t limit)
{
    const int32_t slot = GetNamedIndex(kind, name);
    return slot >= limit ? -1 : slot;
}

// After "[[": the raw characters up to "]]", blanks before the code and the first line feed
// dropped, appended to code.
void ReadShaderCodeBlock(CReader& reader, CString& code)
{
    // The block is read as raw characters from here on, because shader code must not be split into
    // the tokens of the shader-file language.
    if (strcmp(CurrentText(reader), "[[") != 0)
    {
        ReportUnexpectedHere(reader);
        return;
    }
    CLexer& lexer = reader.GetLexer();
    CString raw;
    CString chunk;
    for (;;)
    {
        // The "]" that ends a chunk is put back by hand, as ReadUntil leaves it out of the chunk.
        // A single "]" is therefore ordinary code, and the block ends when two stand next to each
        // other. This holds inside code too: "a[b[0]]" would close the block, while "a[b[0] ]"
        // does not.
        lexer.ReadUntil(chunk, ']');
        raw += chunk;
        if (!lexer.GetFile().IsGood())
            break;
        raw += ']';
        if (raw.size() >= 2 && raw[raw.size() - 2] == ']')
            break;
    }
    // Stops just past the first line feed, so the indentation of the first code line survives. For
    // " \n  float x;]]" start becomes 2 and the text kept is "  float x;". If code follows "[[" on
    // the same line, the blanks before it are dropped.
    size_t start = 0;
    while (start < raw.size() && isspace(static_cast<unsigned char>(raw[start])))
    {
        if (raw[start++] == '\n')
            break;
    }
    // The closing "]]", or the last two characters of a block that runs to the end of the file.
    const size_t end = raw.size() - start >= 2 ? raw.size() - 2 : start;
    // Appending lets several code blocks of one level join in file order. The length cannot wrap
    // below zero, since end is either start or, with at least two characters left after start, the
    // size less 2.
    code.append(raw, start, end - start);
}

// A member word at the close of a struct, or the end of the input, where more of a member is due.
bool ExpectMemberWord(CReader& reader, bool more)
{
    // After false the callers go back to their loop condition, which ends the loop for the same
    // reason, either a closing brace or no more input. The member that was only half read is not
    // added.
    if (more && !IsCurrent(reader, TOKEN_CLOSE_BRACE))
        return true;
    ReportUnexpectedHere(reader);
    return false;
}

// Compares the first characters and respects case, so text that continues after the prefix, such
// as "@endif;", matches "@endif" as well.
bool StartsWith(const char* text, const char* prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

// The current token is the struct's name.
void ReadShaderStructBody(CReader& reader, SGfxShaderVertexStruct& vertexStruct)
{
    // On an early return the caller still adds the struct, with its name and without members. On a
    // normal end the closing brace is left as the current token.
    bool more = ReadStringToken(reader, vertexStruct.name);
    if (!more || !IsCurrent(reader, TOKEN_OPEN_BRACE))
    {
        ReportUnexpectedHere(reader);
        return;
    }
    more = Advance(reader);
    while (more && !IsCurrent(reader, TOKEN_CLOSE_BRACE))
    {
        // An ordinary member has the form "float4 position : POSITION", which gives the type, the
        // name and the semantic. A fresh member is made on each pass, so nothing carries over from
        // the one before.
        SGfxShaderStructMember member;
        CString word;
        more = ReadStringToken(reader, word);
        if (word[0] == '@')
        {
            // Matched as written: "@IFDEF" is an ordinary type.
            if (StartsWith(word.c_str(), "@ifdef"))
            {
                if (!ExpectMemberWord(reader, more))
                    continue;
                // The macro is a token of its own: "@ifdef SKINNED" becomes the member line
                // "#ifdef SKINNED". It keeps its place among the members, so the condition
                // surrounds the same members as in the file.
                CString macro;
                more = ReadStringToken(reader, macro);
                member.preprocessorLine = "#ifdef " + macro;
            }
            else if (StartsWith(word.c_str(), "@endif"))
                member.preprocessorLine = "#endif";
            else if (StartsWith(word.c_str(), "@else"))
                member.preprocessorLine = "#else";
            vertexStruct.members.Add(member);
            continue;
        }
        member.type = word;
        if (!ExpectMemberWord(reader, more))
            continue;
        more = ReadStringToken(reader, member.name);
        if (!ExpectMemberWord(reader, more))
            continue;
        // Another token in place of the colon is reported but still stepped over, and the word
        // after it is taken as the semantic.
        if (strcmp(CurrentText(reader), ":") != 0)
            ReportUnexpectedHere(reader);
        more = Advance(reader);
        if (!ExpectMemberWord(reader, more))
            continue;
        more = ReadStringToken(reader, member.semantic);
        vertexStruct.members.Add(member);
    }
}

// The current token is the "(" after the keyword.
void ReadShaderConstantBufferBody(CReader& reader, SGfxShaderConstantBuffer& buffer)
{
    // Expected form: a slot in parentheses, then a braced list of members. A wrong token in place
    // of "(" is reported and stepped over. If the input ends early, the buffer keeps what was read
    // so far and the caller still adds it.
    if (!IsCurrent(reader, TOKEN_OPEN_PARENTHESIS))
        ReportUnexpectedHere(reader);
    if (!Advance(reader))
        return;
    // The slot text is used up before the next Advance, as it belongs to the current token.
    const char* slot = CurrentText(reader);
    if (IsNumberText(slot))
    {
        int32_t number = 0;
        if (!ScanInt(slot, number))
            reader.ReportMalformedToken();
        // The number counts within the VlmConstantBuffer run: if the run starts at slot 4, "1"
        // gives slot 5. The buffer's name stays empty in this form.
        buffer.index = SlotFromNumber(reader, number, g_namedConstantBufferVlmConstantBuffer,
                                      kVlmConstantBufferSlots, "VlmConstantBuffer");
    }
    else
    {
        // A slot given by name keeps the name in the record as well as the slot found for it. An
        // index of -1 does not drop the buffer; it only leaves the slot out of generated code.
        buffer.name = slot;
        buffer.index = SlotFromName(GFX_NAMED_INDEX_CONSTANT_BUFFER, slot, kNamedSlotLimit);
    }
    if (!Advance(reader))
        return;
    // A missing ")" is reported but the token found is not consumed, so "( 0 {" still gets its
    // members read: the brace is then the current token for the test below.
    if (!IsCurrent(reader, TOKEN_CLOSE_PARENTHESIS))
        ReportUnexpectedHere(reader);
    else if (!Advance(reader))
        return;
    if (!IsCurrent(reader, TOKEN_OPEN_BRACE))
    {
        ReportUnexpectedHere(reader);
        return;
    }
    bool more = Advance(reader);
    while (more && !IsCurrent(reader, TOKEN_CLOSE_BRACE))
    {
        // A member here is two words, a type and a name that may carry an array size: "float4
        // offsets[8]" gives type "float4", name "offsets" and size "8". The semantic stays empty.
        SGfxShaderStructMember member;
        more = ReadStringToken(reader, member.type);
        if (!ExpectMemberWord(reader, more))
            continue;
        CString word;
        more = ReadStringToken(reader, word);
        SplitArraySuffix(word, member.name, member.arraySize);
        buffer.members.Add(member);
    }
}

// The statements of a block ahead: none of them may take the operator or value of the statement
// that opened the block.
void ReadNestedBlock(CReader& reader, CPersistent& blockReader)
{
    reader.m_OperatorToken = CToken();
    reader.m_ValueToken = CToken();
    ReadPersistentBlock(reader, blockReader);
}

// The current token is the block's name; reads the name and the braced block.
bool ReadNamedBlock(CReader& reader, CPersistent& blockReader, CString& name)
{
    // A block without a name is skipped as a whole, so its statements are not read as those of the
    // level around it. The false result keeps the record from being added.
    if (IsCurrent(reader, TOKEN_OPEN_BRACE))
    {
        ReportUnexpectedHere(reader);
        reader.SkipValue();
        return false;
    }
    if (!ReadStringToken(reader, name) || !IsCurrent(reader, TOKEN_OPEN_BRACE))
    {
        ReportUnexpectedHere(reader);
        return false;
    }
    // Errors inside the block do not change the result: the record is kept, and a statement with
    // an unknown word leaves its default in place.
    ReadNestedBlock(reader, blockReader);
    return true;
}

// Reads "key name { ... }" with a fresh block reader and adds the record it filled. TReader is
// deduced from the member pointer, which also tells where the name goes; TRecord needs a name
// member. For "effect Sky { ... }" the name "Sky" lands in m_effect and the record is added to
// m_effects once the block has been read. A name used twice gives two records, and the look-ups
// return the first.
template <typename TReader, typename TRecord>
void ReadNamedRecord(CReader& reader, CVlmArray<TRecord>& list, TRecord TReader::*record)
{
    TReader blockReader;
    if (ReadNamedBlock(reader, blockReader, (blockReader.*record).name))
        list.Add(blockReader.*record);
}

// The declarations a main code may own.
bool ReadListDeclaration(CReader& reader, int keyId, SGfxShaderDeclarationLists& lists)
{
    // The result says whether the key belongs here, not whether the declaration was well formed;
    // on false nothing has been consumed and the caller may try other keys. Structs and constant
    // buffers are added even when their body broke off, whereas the named records are added only
    // if ReadNamedBlock succeeds.
    const SShaderTokens& tokens = Tokens();
    if (keyId == tokens.vertexStruct)
    {
        SGfxShaderVertexStruct vertexStruct;
        ReadShaderStructBody(reader, vertexStruct);
        lists.vertexStructs.Add(vertexStruct);
    }
    else if (keyId == tokens.constantBuffer)
    {
        SGfxShaderConstantBuffer buffer;
        ReadShaderConstantBufferBody(reader, buffer);
        lists.constantBuffers.Add(buffer);
    }
    else if (keyId == tokens.textureSampler)
        ReadNamedRecord(reader, lists.textureSamplers, &SGfxTextureSamplerReader::m_sampler);
    else if (keyId == tokens.bufferTexture)
        ReadNamedRecord(reader, lists.bufferTextures, &SGfxBufferTextureReader::m_buffer);
    else if (keyId == tokens.rwBufferTexture)
        ReadNamedRecord(reader, lists.rwBufferTextures, &SGfxRWBufferTextureReader::m_buffer);
    else
        return false;
    return true;
}

// Declarations of a whole level, shared or per stage: main codes and loose code besides the lists.
// A main code reads its own declarations through ReadListDeclaration directly, so a main code
// inside a main code is an unexpected statement, and its code block goes to its own text rather
// than the level's.
bool ReadShaderDeclaration(CReader& reader, int keyId, SGfxShaderDeclarations& declarations)
{
    const SShaderTokens& tokens = Tokens();
    if (keyId == tokens.mainCode)
        ReadNamedRecord(reader, declarations.mainCodes, &SGfxMainCodeReader::m_mainCode);
    else if (keyId == tokens.code)
        ReadShaderCodeBlock(reader, declarations.code);
    else
        return ReadListDeclaration(reader, keyId, declarations);
    return true;
}

// For a block without a name, as the stage blocks are: the statement's value must itself be the
// opening brace. Anything else is reported and the block reader is not run.
void ReadBlockValue(CReader& reader, CPersistent& blockReader)
{
    if (!IsCurrent(reader, TOKEN_OPEN_BRACE))
    {
        reader.ReportUnexpectedToken();
        return;
    }
    ReadNestedBlock(reader, blockReader);
}

// Fills the counts from the front: "{ 8 8 1 }" gives 8, 8, 1, and "{ 64 }" gives 64 with the other
// two left at their 0 default. A malformed item is reported and stored as 0, so the items after it
// keep their positions.
void ReadThreadCounts(CReader& reader, uint32_t (&counts)[3])
{
    if (!IsCurrent(reader, TOKEN_OPEN_BRACE))
    {
        CString message = "expected { after \"";
        message += reader.m_KeyToken.GetText();
        message += "\", got";
        reader.AddTokenError(message);
        return;
    }
    int read = 0;
    bool more = Advance(reader);
    while (more && !IsCurrent(reader, TOKEN_CLOSE_BRACE))
    {
        if (read == 3)
        {
            // Surplus items are reported one by one and stepped over, so the loop still reaches
            // the closing brace.
            reader.AddTokenError("Cannot read this many items into array");
            more = Advance(reader);
            continue;
        }
        int32_t value = 0;
        more = ReadIntToken(reader, value);
        counts[read++] = static_cast<uint32_t>(value);
    }
}

// Goes through a plain char, whose sign depends on the platform. The cast keeps the low eight
// bits, so a char holding -1 becomes mask 255.
void ReadStencilMask(CReader& reader, uint8_t& mask)
{
    char value = 0;
    reader.ReadChar(value);
    mask = static_cast<uint8_t>(value);
}

} // namespace

// Adds the records to the file passed in. Includes are only listed here; merging them is the work
// of ResolveShaderIncludes, so the result is the file as written.
void ReadShaderFile(CReader& reader, CGfxShaderFile& file)
{
    SGfxShaderFileReader fileReader(file);
    // The block loop ends at a "}" too; a stray one at file level is reported and reading goes on.
    for (;;)
    {
        ReadPersistentBlock(reader, fileReader);
        if (!IsCurrent(reader, TOKEN_CLOSE_BRACE))
            break;
        // Printed with the errors of the statement after it.
        ReportUnexpectedHere(reader);
    }
}

// Copies the current token's text before moving on. False means that no token follows, not that
// out is unset: the last word of the input is still delivered, so callers must use it before they
// act on the result.
bool ReadStringToken(CReader& reader, CString& out)
{
    out = CurrentText(reader);
    return Advance(reader);
}

// A malformed number is reported and leaves out unchanged, yet the token is consumed, so a loop
// over numbers cannot stall on it. As with ReadStringToken, the result tells whether another token
// follows.
bool ReadIntToken(CReader& reader, int32_t& out)
{
    if (!ScanInt(CurrentText(reader), out))
        reader.ReportMalformedToken();
    return Advance(reader);
}

// "bones[4]" gives name "bones" and size "4", while "bones" gives an empty size. If the closing
// bracket is missing, the rest of the word is the size. The word must not be the same string as
// name, because it is read again after name has been set.
void SplitArraySuffix(const CString& word, CString& name, CString& size)
{
    const size_t open = word.find('[');
    if (open == CString::npos)
    {
        name = word;
        size.clear();
        return;
    }
    name = word.substr(0, open);
    const size_t close = word.find(']', open + 1);
    size = word.substr(open + 1, close == CString::npos ? CString::npos : close - open - 1);
}

// Searches for channel words anywhere in the text, ignoring case, so their order and the separator
// do not matter: "red|blue" gives the red and blue bits. "ALL" wins over the rest, and "ALPHA"
// does not contain it. Text without a known word gives 0, a mask that writes no channel.
uint32_t ParseShaderWriteMask(const char* text)
{
    CString upper = text;
    upper.ToUpper();
    if (upper.find("ALL") != CString::npos)
        return kGfxWriteMaskAll;
    uint32_t mask = 0;
    if (upper.find("RED") != CString::npos)
        mask |= kGfxWriteMaskRed;
    if (upper.find("GREEN") != CString::npos)
        mask |= kGfxWriteMaskGreen;
    if (upper.find("BLUE") != CString::npos)
        mask |= kGfxWriteMaskBlue;
    if (upper.find("ALPHA") != CString::npos)
        mask |= kGfxWriteMaskAlpha;
    return mask;
}

// Runs the reader's own statement handler, then clears the operator and value. Without this, a
// leftover "=" would make SkipStatementBlock take a following "key name {" for an assignment and
// miss its brace.
void SGfxShaderBlockReader::ReadStatement(CReader& reader, int keyId)
{
    ReadShaderStatement(reader, keyId);
    reader.m_OperatorToken = CToken();
    reader.m_ValueToken = CToken();
}

void SGfxShaderFileReader::ReadShaderStatement(CReader& reader, int keyId)
{
    const SShaderTokens& tokens = Tokens();
    if (keyId == tokens.includes)
        ReadStringListValue(reader, m_file.m_includes);
    else if (keyId == tokens.effect)
        ReadNamedRecord(reader, m_file.m_effects, &SGfxShaderEffectReader::m_effect);
    else if (keyId == tokens.vertexShader || keyId == tokens.pixelShader || keyId == tokens.computeShader)
    {
        // Vertex, pixel and compute are stages 0, 1 and 2 and use levels 1, 2 and 3, as level 0
        // holds the shared declarations. A second block for the same stage adds to the same level.
        const int stage = keyId == tokens.vertexShader ? 0 : keyId == tokens.pixelShader ? 1 : 2;
        SGfxShaderStageReader stageReader(m_file.m_declarations[stage + 1]);
        ReadBlockValue(reader, stageReader);
    }
    else if (keyId == tokens.blendState)
        ReadNamedRecord(reader, m_file.m_blendStates, &SGfxBlendStateReader::m_state);
    else if (keyId == tokens.depthStencilState)
        ReadNamedRecord(reader, m_file.m_depthStencilStates, &SGfxDepthStencilStateReader::m_state);
    else if (keyId == tokens.rasterizerState)
        ReadNamedRecord(reader, m_file.m_rasterizerStates, &SGfxRasterizerStateReader::m_state);
    else if (ReadShaderDeclaration(reader, keyId, m_file.m_declarations[kGfxShaderSharedDeclarations]))
        return;
    else if (keyId == tokens.texture || keyId == tokens.sampler)
        // Older files declare these at file level; nothing reads them.
        SkipStatementBlock(reader);
    else
        ReportUnexpectedStatement(reader);
}

// Accepts the same declarations as the shared level, but stores them in the level that the file
// reader handed over. Effects, states and includes are therefore unexpected inside a stage block.
void SGfxShaderStageReader::ReadShaderStatement(CReader& reader, int keyId)
{
    if (!ReadShaderDeclaration(reader, keyId, m_declarations))
        ReportUnexpectedStatement(reader);
}

// An effect refers to its shaders and states by name; whether records of those names exist is not
// checked here. A state left out keeps the default name from the record, so an effect without a
// blendstate statement refers to "BlendState".
void SGfxShaderEffectReader::ReadShaderStatement(CReader& reader, int keyId)
{
    const SShaderTokens& tokens = Tokens();
    if (keyId == tokens.vertexShader)
        reader.ReadString(m_effect.vertexShader);
    else if (keyId == tokens.pixelShader)
        reader.ReadString(m_effect.pixelShader);
    else if (keyId == tokens.computeShader)
        reader.ReadString(m_effect.computeShader);
    else if (keyId == tokens.blendState)
        reader.ReadString(m_effect.blendState);
    else if (keyId == tokens.depthStencilState)
        reader.ReadString(m_effect.depthStencilState);
    else if (keyId == tokens.rasterizerState)
        reader.ReadString(m_effect.rasterizerState);
    else if (keyId == tokens.defines)
        ReadStringListValue(reader, m_effect.defines);
    else
        ReportUnexpectedStatement(reader);
}

// The lists filled here belong to this main code and not to the level around it; FindVertexStruct
// searches them after the shared and the stage's structs.
void SGfxMainCodeReader::ReadShaderStatement(CReader& reader, int keyId)
{
    const SShaderTokens& tokens = Tokens();
    if (keyId == tokens.input)
        reader.ReadString(m_mainCode.input);
    else if (keyId == tokens.output)
        reader.ReadString(m_mainCode.output);
    else if (keyId == tokens.numThreads)
        ReadThreadCounts(reader, m_mainCode.threadCounts);
    else if (keyId == tokens.code)
        ReadShaderCodeBlock(reader, m_mainCode.code);
    else if (!ReadListDeclaration(reader, keyId, m_mainCode.declarations))
        ReportUnexpectedStatement(reader);
}

// Statements overwrite single fields of a sampler that starts from GetShaderFileSamplerDefaults,
// so keys left out keep those defaults. Both index and ref set the slot, and the later of the two
// in the block wins.
void SGfxTextureSamplerReader::ReadShaderStatement(CReader& reader, int keyId)
{
    const SShaderTokens& tokens = Tokens();
    SGfxSamplerProperties& sampler = m_sampler.sampler;
    if (keyId == tokens.index)
    {
        // Counts within the VlmTexture run: with the run at slot 8, "index = 2" gives slot 10. A
        // number outside the run gives -1, and the sampler record is still added.
        int32_t number = 0;
        reader.ReadInt(number);
        m_sampler.index =
            SlotFromNumber(reader, number, g_namedTextureVlmTexture, kVlmTextureSlots, "VlmTexture");
    }
    else if (keyId == tokens.ref)
    {
        reader.ReadString(m_sampler.ref);
        // The slot is looked up among the texture names, independent of the VlmTexture run, and
        // the written name is kept in ref.
        m_sampler.index = SlotFromName(GFX_NAMED_INDEX_TEXTURE, m_sampler.ref.c_str(), kNamedSlotLimit);
    }
    else if (keyId == tokens.minFilter)
        ReadValueWord(reader, kFilterWords, "Invalid filter type: %s", sampler.minFilter);
    else if (keyId == tokens.magFilter)
        ReadValueWord(reader, kFilterWords, "Invalid filter type: %s", sampler.magFilter);
    else if (keyId == tokens.mipFilter)
        ReadValueWord(reader, kFilterWords, "Invalid filter type: %s", sampler.mipFilter);
    else if (keyId == tokens.mipLodBias)
        reader.ReadFloat(sampler.mipLodBias);
    else if (keyId == tokens.minLod)
        reader.ReadFloat(sampler.minLod);
    else if (keyId == tokens.maxLod)
        reader.ReadFloat(sampler.maxLod);
    else if (keyId == tokens.maxAnisotropy)
        reader.ReadInt(sampler.maxAnisotropy);
    else if (keyId == tokens.addressU)
        ReadValueWord(reader, kAddressWords, "Invalid sample mode: %s", sampler.addressU);
    else if (keyId == tokens.addressV)
        ReadValueWord(reader, kAddressWords, "Invalid sample mode: %s", sampler.addressV);
    else if (keyId == tokens.addressW)
        ReadValueWord(reader, kAddressWords, "Invalid sample mode: %s", sampler.addressW);
    else if (keyId == tokens.borderColor)
        reader.ReadColor(sampler.borderColor[0], sampler.borderColor[1], sampler.borderColor[2],
                         sampler.borderColor[3]);
    else if (keyId == tokens.compareFunction)
        ReadValueWord(reader, kComparisonWords, "invalid comparison type: %s", sampler.comparison);
    else if (keyId == tokens.samplerType)
        ReadValueWord(reader, kSamplerTypeWords, "invalid comparison type: %s", sampler.kind);
    else if (keyId == tokens.file)
        reader.ReadString(m_sampler.file);
    else if (keyId == tokens.type)
        ReadValueWord(reader, kTextureTypeWords, "Invalid texture type: %s", m_sampler.textureType);
    else if (keyId == tokens.srgb)
        reader.ReadBool(m_sampler.srgb);
    else if (keyId == tokens.multisampled)
        reader.ReadBool(m_sampler.multisampled);
    else
        ReportUnexpectedStatement(reader);
}

namespace
{

// Shared by the two buffer texture readers, which differ in the kind of name they look up. There
// is no index key here: the slot comes from ref alone, and without a ref statement it stays at -1.
void ReadBufferTextureStatement(CReader& reader, int keyId, SGfxShaderBufferTexture& buffer,
                                EGfxNamedIndexKind kind)
{
    const SShaderTokens& tokens = Tokens();
    if (keyId == tokens.type)
        reader.ReadString(buffer.type);
    else if (keyId == tokens.ref)
    {
        reader.ReadString(buffer.ref);
        buffer.index = SlotFromName(kind, buffer.ref.c_str(), kNamedBufferSlotLimit);
    }
    else
        ReportUnexpectedStatement(reader);
}

} // namespace

void SGfxBufferTextureReader::ReadShaderStatement(CReader& reader, int keyId)
{
    ReadBufferTextureStatement(reader, keyId, m_buffer, GFX_NAMED_INDEX_BUFFER_TEXTURE);
}

// Looks names up under the rw kind, so the slot comes from a different table kind than for a plain
// buffer texture of the same name.
void SGfxRWBufferTextureReader::ReadShaderStatement(CReader& reader, int keyId)
{
    ReadBufferTextureStatement(reader, keyId, m_buffer, GFX_NAMED_INDEX_RW_BUFFER_TEXTURE);
}

// The blend keys act on the first render target; this reader does not touch the other entries.
// Alpha to coverage belongs to the state as a whole. A writemask statement replaces the complete
// mask instead of adding channels to it.
void SGfxBlendStateReader::ReadShaderStatement(CReader& reader, int keyId)
{
    const SShaderTokens& tokens = Tokens();
    SGfxRenderTargetBlend& target = m_state.properties.renderTargets[0];
    if (keyId == tokens.alphaToCoverage)
        reader.ReadBool(m_state.properties.alphaToCoverage);
    else if (keyId == tokens.blendEnable)
        reader.ReadBool(target.blendEnabled);
    else if (keyId == tokens.sourceBlend)
        ReadValueWord(reader, kBlendFactorWords, "Invalid blend type: %s", target.sourceColor);
    else if (keyId == tokens.destBlend)
        ReadValueWord(reader, kBlendFactorWords, "Invalid blend type: %s", target.destinationColor);
    else if (keyId == tokens.blendOp)
        ReadValueWord(reader, kBlendOperationWords, "Invalid blend operation type: %s",
                      target.colorOperation);
    else if (keyId == tokens.sourceAlpha)
        ReadValueWord(reader, kBlendFactorWords, "Invalid blend type: %s", target.sourceAlpha);
    else if (keyId == tokens.destAlpha)
        ReadValueWord(reader, kBlendFactorWords, "Invalid blend type: %s", target.destinationAlpha);
    else if (keyId == tokens.blendOpAlpha)
        ReadValueWord(reader, kBlendOperationWords, "Invalid blend operation type: %s",
                      target.alphaOperation);
    else if (keyId == tokens.writeMask)
        target.writeMask = ParseShaderWriteMask(reader.m_ValueToken.GetText());
    else
        ReportUnexpectedStatement(reader);
}

// Front and back faces have separate keys, and setting one leaves the other at its default. The
// stencil reference goes into the record beside the properties, not into them.
void SGfxDepthStencilStateReader::ReadShaderStatement(CReader& reader, int keyId)
{
    const SShaderTokens& tokens = Tokens();
    SGfxDepthStencilStateProperties& properties = m_state.properties;
    constexpr const char* kStencilError = "invalid depth stencil type: %s";
    constexpr const char* kComparisonError = "invalid comparison type: %s";
    if (keyId == tokens.depthEnable)
        reader.ReadBool(properties.depthTest);
    else if (keyId == tokens.depthWriteEnable)
        reader.ReadBool(properties.depthWrite);
    else if (keyId == tokens.depthFunction)
        ReadValueWord(reader, kComparisonWords, kComparisonError, properties.depthFunction);
    else if (keyId == tokens.stencilEnable)
        reader.ReadBool(properties.stencilEnabled);
    else if (keyId == tokens.stencilReadMask)
        ReadStencilMask(reader, properties.stencilReadMask);
    else if (keyId == tokens.stencilWriteMask)
        ReadStencilMask(reader, properties.stencilWriteMask);
    else if (keyId == tokens.frontStencilFailOp)
        ReadValueWord(reader, kStencilOperationWords, kStencilError, properties.frontFace.failOperation);
    else if (keyId == tokens.frontStencilDepthFailOp)
        ReadValueWord(reader, kStencilOperationWords, kStencilError, properties.frontFace.depthFailOperation);
    else if (keyId == tokens.frontStencilPassOp)
        ReadValueWord(reader, kStencilOperationWords, kStencilError, properties.frontFace.passOperation);
    else if (keyId == tokens.frontStencilFunc)
        ReadValueWord(reader, kComparisonWords, kComparisonError, properties.frontFace.function);
    else if (keyId == tokens.backStencilFailOp)
        ReadValueWord(reader, kStencilOperationWords, kStencilError, properties.backFace.failOperation);
    else if (keyId == tokens.backStencilDepthFailOp)
        ReadValueWord(reader, kStencilOperationWords, kStencilError, properties.backFace.depthFailOperation);
    else if (keyId == tokens.backStencilPassOp)
        ReadValueWord(reader, kStencilOperationWords, kStencilError, properties.backFace.passOperation);
    else if (keyId == tokens.backStencilFunc)
        ReadValueWord(reader, kComparisonWords, kComparisonError, properties.backFace.function);
    else if (keyId == tokens.stencilRef)
        reader.ReadUint(m_state.stencilReference);
    else
        ReportUnexpectedStatement(reader);
}

// Fill and cull modes are matched as words, so "cullmode = BACK" stores 2; the remaining keys take
// plain values. Keys that are left out keep the defaults of the properties.
void SGfxRasterizerStateReader::ReadShaderStatement(CReader& reader, int keyId)
{
    const SShaderTokens& tokens = Tokens();
    SGfxRasterizerStateProperties& properties = m_state.properties;
    if (keyId == tokens.fillMode)
        ReadValueWord(reader, kFillModeWords, "invalid rasterizer fill mode type: %s", properties.fillMode);
    else if (keyId == tokens.cullMode)
        ReadValueWord(reader, kCullModeWords, "invalid rasterizer cull mode type: %s", properties.cullMode);
    else if (keyId == tokens.frontCcw)
        reader.ReadBool(properties.frontCounterClockwise);
    else if (keyId == tokens.depthBias)
        reader.ReadInt(properties.depthBias);
    else if (keyId == tokens.depthBiasClamp)
        reader.ReadFloat(properties.depthBiasClamp);
    else if (keyId == tokens.slopeScaledDepthBias)
        reader.ReadFloat(properties.slopeScaledDepthBias);
    else if (keyId == tokens.scissor)
        reader.ReadBool(properties.scissor);
    else if (keyId == tokens.multisample)
        reader.ReadBool(properties.multisample);
    else if (keyId == tokens.depthClip)
        reader.ReadBool(properties.depthClip);
    else
        ReportUnexpectedStatement(reader);
}
