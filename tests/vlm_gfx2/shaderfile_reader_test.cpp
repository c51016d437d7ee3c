/*
 * Feeds small shader texts to ReadShaderFile and checks the records, slot numbers and error
 * messages that come out. ReadText builds the script, lexer and reader chain for a text held in
 * memory, and Shared picks the file-level declarations out of the result. The table-driven tests
 * walk arrays of cases that pair an input with its expected outcome, and they print the input on
 * failure. Where messages matter, a CLogCapture is created before the read, because problems are
 * reported through the log while the file object is still filled. The array suffix test goes past
 * the reader and calls SplitArraySuffix directly.
 */
#include "vlm_gfx2/gfx_shaderfile_reader.h"

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/script_test_support.h"
#include "vlm_core/parser/lexer.h"
#include "vlm_core/parser/reader.h"
#include "vlm_gfx2/gfx_named_index.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace
{

// The script, lexer and reader live only for this call, while the tests look at the records
// afterwards, so the returned file must not depend on them. Nothing here reports failure: a broken
// text still gives a file, and a test has to look at the log to see errors. The name matters only
// to tests that check the file name in a message.
CVlmPtr<CGfxShaderFile> ReadText(const CString& text, const char* name = "gfx/FX/test.shader")
{
    CScriptText script(text, name);
    CTextLexer lexer(script.GetFile());
    CReader reader(lexer);
    CVlmPtr<CGfxShaderFile> file(new CGfxShaderFile);
    ReadShaderFile(reader, *file);
    return file;
}

// Returns a reference into the file, so the caller has to keep its CVlmPtr alive while using it.
// The same array holds the stage blocks, which the tests reach by number: 1 for vertexshader, 2
// for pixelshader and 3 for computeshader.
const SGfxShaderDeclarations& Shared(const CGfxShaderFile& file)
{
    return file.m_declarations[kGfxShaderSharedDeclarations];
}

// Input of the first test, whose expectations follow it key by key. Tabs and line ends inside the
// code blocks are compared exactly, so re-indenting this text breaks the test. Words are written
// in mixed case on purpose of coverage, such as SRC_ALPHA beside inv_src_alpha. The file-level
// texture and sampler statements have no record checked below, but they must be accepted without
// an error.
const char* const kEveryKey = R"(# Every key of the format.
includes = { "kv/common.fxh" "other.fxh" }

effect Gui
{
	vertexshader = "VS_Gui"
	pixelshader = "PS_Gui"
	blendstate = "Alpha"
	depthstencilstate = "Stencil"
	rasterizerstate = "Wire"
	defines = { "USE_ALPHA" "LEVEL=2" }
}
effect Compute
{
	computeshader = "CS_Plain"
}

blendstate Alpha
{
	alphatocoverage = yes
	blendenable = yes
	sourceblend = SRC_ALPHA
	destblend = inv_src_alpha
	blendop = Reverse_Subtract
	sourcealpha = one
	destalpha = zero
	blendopalpha = max
	writemask = "red|green"
}

depthstencilstate Stencil
{
	depthenable = no
	depthwriteenable = no
	depthfunction = greater_equal
	stencilenable = yes
	stencilreadmask = 15
	stencilwritemask = 'A'
	frontstencilfailop = replace
	frontstencildepthfailop = incr_sat
	frontstencilpassop = invert
	frontstencilfunc = equal
	backstencilfailop = decr
	backstencildepthfailop = zero
	backstencilpassop = incr
	backstencilfunc = never
	stencilref = 7
}

rasterizerstate Wire
{
	fillmode = wireframe
	cullmode = none
	frontccw = yes
	depthbias = -3
	depthbiasclamp = 0.5
	slopescaledepthbias = 1.25
	scissor = yes
	multisample = no
	depthclip = no
}

vertexstruct VS_INPUT
{
	float2 position : POSITION
	@ifdef USE_COLOR
	float4 color : COLOR
	@else
	float4 tint : TEXCOORD1
	@endif
}

constantbuffer( 2 )
{
	float4x4 Transform
	float4 Colors[4]
}

texturesampler Diffuse
{
	index = 3
	minfilter = Point
	magfilter = point
	mipfilter = linear
	mipmaplodbias = 0.5
	mipmapminlod = 1
	mipmapmaxlod = 8
	maxanisotropy = 4
	samplemodeu = clamp
	samplemodev = Mirror_Once
	samplemodew = border
	border_color = { 1 0.5 0 1 }
	comparefunction = less_equal
	samplertype = compare
	file = "gfx/white.dds"
	type = cube
	srgb = yes
	multisampled = yes
}
texturesampler Shadow
{
	ref = VlmShadowmap
}

buffertexture Instances
{
	type = float4
	ref = VlmBufferTexture2
}
rwbuffertexture Output
{
	type = uint
	ref = VlmRWBufferTexture1
}

texture Old { file = "x.dds" }
sampler = { minfilter = point }

code [[ float4 Shared() { return 1; }
]]
code [[
	float Second;
]]

vertexshader =
{
	maincode VS_Gui
	{
		input = "VS_INPUT"
		output = "VS_OUTPUT"
		vertexstruct VS_OUTPUT
		{
			float4 position : VLM_POSITION
		}
		constantbuffer( VlmCamera )
		{
			float3 Eye
		}
		texturesampler Mask { index = 5 }
		buffertexture Bones { type = float4 ref = VlmBufferTexture }
		rwbuffertexture Counts { type = int2 ref = VlmRWBufferTexture }
		code
		[[
			VLM_MAIN
			{
				return Input;
			}
		]]
	}
}
pixelshader =
{
	texturesampler Font { index = 1 }
	code [[ float PixelOnly; ]]
	maincode PS_Gui
	{
		input = "VS_OUTPUT"
		output = "VLM_COLOR"
		code [[ VLM_MAIN { return 1; } ]]
	}
}
computeshader =
{
	maincode CS_Plain
	{
		input = "VS_INPUT"
		output = "void"
		numthreads = { 8 4 2 }
		code [[ VLM_MAIN {}]]
	}
}
)";

TEST(ShaderFileReaderTest, FileWithEveryKeyFillsEveryRecord)
{
    // Has to be constructed before ReadText, since the messages are logged during the read.
    CLogCapture log;
    CVlmPtr<CGfxShaderFile> file = ReadText(kEveryKey);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0);

    ASSERT_EQ(file->m_includes.GetSize(), 2);
    EXPECT_EQ(file->m_includes[0], "kv/common.fxh");
    EXPECT_EQ(file->m_includes[1], "other.fxh");

    ASSERT_EQ(file->m_effects.GetSize(), 2);
    const SGfxShaderEffect& gui = file->m_effects[0];
    EXPECT_EQ(gui.name, "Gui");
    EXPECT_EQ(gui.vertexShader, "VS_Gui");
    EXPECT_EQ(gui.pixelShader, "PS_Gui");
    EXPECT_EQ(gui.computeShader, "");
    EXPECT_EQ(gui.blendState, "Alpha");
    EXPECT_EQ(gui.depthStencilState, "Stencil");
    EXPECT_EQ(gui.rasterizerState, "Wire");
    ASSERT_EQ(gui.defines.GetSize(), 2);
    EXPECT_EQ(gui.defines[1], "LEVEL=2");
    const SGfxShaderEffect& compute = file->m_effects[1];
    EXPECT_EQ(compute.computeShader, "CS_Plain");
    // The Compute effect names no states, yet its three state names are not empty: they fall back
    // to these fixed names. The shader names have no such fallback, as the empty computeShader of
    // Gui shows.
    EXPECT_EQ(compute.blendState, "BlendState");
    EXPECT_EQ(compute.depthStencilState, "DepthStencilState");
    EXPECT_EQ(compute.rasterizerState, "RasterizerState");

    ASSERT_EQ(file->m_blendStates.GetSize(), 1);
    const SGfxBlendStateProperties& blend = file->m_blendStates[0].properties;
    EXPECT_TRUE(blend.alphaToCoverage);
    const SGfxRenderTargetBlend& target = blend.renderTargets[0];
    EXPECT_TRUE(target.blendEnabled);
    EXPECT_EQ(target.sourceColor, GFX_BLEND_SRC_ALPHA);
    EXPECT_EQ(target.destinationColor, GFX_BLEND_INV_SRC_ALPHA);
    EXPECT_EQ(target.colorOperation, GFX_BLEND_OP_REVERSE_SUBTRACT);
    EXPECT_EQ(target.sourceAlpha, GFX_BLEND_ONE);
    EXPECT_EQ(target.destinationAlpha, GFX_BLEND_ZERO);
    EXPECT_EQ(target.alphaOperation, GFX_BLEND_OP_MAX);
    // The mask is a set of bits, red being 1 and green 2, so "red|green" gives 3.
    EXPECT_EQ(target.writeMask, 3u);
    // The keys of a blendstate reach render target 0 only; the next target must still equal a
    // default-constructed one.
    EXPECT_EQ(blend.renderTargets[1], SGfxRenderTargetBlend());

    ASSERT_EQ(file->m_depthStencilStates.GetSize(), 1);
    const SGfxShaderDepthStencilState& stencil = file->m_depthStencilStates[0];
    EXPECT_FALSE(stencil.properties.depthTest);
    EXPECT_FALSE(stencil.properties.depthWrite);
    EXPECT_EQ(stencil.properties.depthFunction, GFX_COMPARISON_GREATER_EQUAL);
    EXPECT_TRUE(stencil.properties.stencilEnabled);
    EXPECT_EQ(stencil.properties.stencilReadMask, 15);
    // A quoted character is accepted where a number is expected and is stored as its character
    // code, while stencilreadmask above takes a plain number.
    EXPECT_EQ(stencil.properties.stencilWriteMask, 'A');
    const SGfxStencilFace front{GFX_STENCIL_REPLACE, GFX_STENCIL_INCR_SAT, GFX_STENCIL_INVERT,
                                GFX_COMPARISON_EQUAL};
    const SGfxStencilFace back{GFX_STENCIL_DECR, GFX_STENCIL_ZERO, GFX_STENCIL_INCR, GFX_COMPARISON_NEVER};
    EXPECT_EQ(stencil.properties.frontFace, front);
    EXPECT_EQ(stencil.properties.backFace, back);
    // The reference value sits beside the properties rather than in them, so comparing properties
    // alone would not notice a wrong stencilref.
    EXPECT_EQ(stencil.stencilReference, 7u);

    ASSERT_EQ(file->m_rasterizerStates.GetSize(), 1);
    // Comparing the whole struct also catches a key that writes into the wrong field, which
    // separate checks of single fields could miss.
    SGfxRasterizerStateProperties wire;
    wire.fillMode = GFX_FILL_WIREFRAME;
    wire.cullMode = GFX_CULL_NONE;
    wire.frontCounterClockwise = true;
    wire.depthBias = -3;
    wire.depthBiasClamp = 0.5f;
    wire.slopeScaledDepthBias = 1.25f;
    wire.scissor = true;
    wire.multisample = false;
    wire.depthClip = false;
    EXPECT_EQ(file->m_rasterizerStates[0].properties, wire);

    const SGfxShaderDeclarations& shared = Shared(*file);
    ASSERT_EQ(shared.vertexStructs.GetSize(), 1);
    const auto& members = shared.vertexStructs[0].members;
    // Preprocessor lines take their own places in the member list, in file order: three real
    // members plus ifdef, else and endif make six. Keeping the order is what ties color and tint
    // to their branches. An entry of this kind has its text in preprocessorLine and leaves type
    // empty.
    ASSERT_EQ(members.GetSize(), 6);
    EXPECT_EQ(members[0].type, "float2");
    EXPECT_EQ(members[0].name, "position");
    EXPECT_EQ(members[0].semantic, "POSITION");
    EXPECT_EQ(members[1].preprocessorLine, "#ifdef USE_COLOR");
    EXPECT_EQ(members[1].type, "");
    EXPECT_EQ(members[2].semantic, "COLOR");
    EXPECT_EQ(members[3].preprocessorLine, "#else");
    EXPECT_EQ(members[4].name, "tint");
    EXPECT_EQ(members[5].preprocessorLine, "#endif");

    ASSERT_EQ(shared.constantBuffers.GetSize(), 1);
    const SGfxShaderConstantBuffer& buffer = shared.constantBuffers[0];
    // A buffer declared by number has no name, and its slot is counted from the first
    // VlmConstantBuffer slot. The one declared as VlmCamera further down keeps that name and takes
    // the slot registered under it.
    EXPECT_EQ(buffer.name, "");
    EXPECT_EQ(buffer.index, g_namedConstantBufferVlmConstantBuffer + 2);
    ASSERT_EQ(buffer.members.GetSize(), 2);
    EXPECT_EQ(buffer.members[0].type, "float4x4");
    EXPECT_EQ(buffer.members[0].name, "Transform");
    EXPECT_EQ(buffer.members[0].arraySize, "");
    EXPECT_EQ(buffer.members[1].name, "Colors");
    // The array size is kept as text, not as a number, so a size may also be a symbol, as in the
    // M[N] case of the suffix test.
    EXPECT_EQ(buffer.members[1].arraySize, "4");

    ASSERT_EQ(shared.textureSamplers.GetSize(), 2);
    const SGfxShaderTextureSampler& diffuse = shared.textureSamplers[0];
    EXPECT_EQ(diffuse.name, "Diffuse");
    EXPECT_EQ(diffuse.index, g_namedTextureVlmTexture + 3);
    // Starts from the reader's sampler defaults and changes only what the Diffuse block changes.
    // Two values are left out and so rest on the defaults: mipfilter is given as linear, and the
    // third border color component is given as 0. If either default changes, this expectation
    // needs its own line for it.
    SGfxSamplerProperties sampler = GetShaderFileSamplerDefaults();
    sampler.minFilter = GFX_FILTER_POINT;
    sampler.magFilter = GFX_FILTER_POINT;
    sampler.mipLodBias = 0.5f;
    sampler.minLod = 1.0f;
    sampler.maxLod = 8.0f;
    sampler.maxAnisotropy = 4;
    sampler.addressU = GFX_ADDRESS_CLAMP;
    sampler.addressV = GFX_ADDRESS_MIRROR_ONCE;
    sampler.addressW = GFX_ADDRESS_BORDER;
    sampler.borderColor[0] = 1.0f;
    sampler.borderColor[1] = 0.5f;
    sampler.borderColor[3] = 1.0f;
    sampler.comparison = GFX_COMPARISON_LESS_EQUAL;
    sampler.kind = GFX_SAMPLER_COMPARE;
    EXPECT_EQ(diffuse.sampler, sampler);
    EXPECT_EQ(diffuse.file, "gfx/white.dds");
    EXPECT_EQ(diffuse.textureType, GFX_TEXTURE_CUBE);
    EXPECT_TRUE(diffuse.srgb);
    EXPECT_TRUE(diffuse.multisampled);
    const SGfxShaderTextureSampler& shadow = shared.textureSamplers[1];
    EXPECT_EQ(shadow.ref, "VlmShadowmap");
    EXPECT_EQ(shadow.index, g_namedTextureVlmShadowmap);
    // Shadow sets nothing but ref, so it must come out with untouched sampler defaults and the 2D
    // texture type.
    EXPECT_EQ(shadow.sampler, GetShaderFileSamplerDefaults());
    EXPECT_EQ(shadow.textureType, GFX_TEXTURE_2D);

    ASSERT_EQ(shared.bufferTextures.GetSize(), 1);
    EXPECT_EQ(shared.bufferTextures[0].type, "float4");
    EXPECT_EQ(shared.bufferTextures[0].index, g_namedBufferTextureVlmBufferTexture + 2);
    ASSERT_EQ(shared.rwBufferTextures.GetSize(), 1);
    EXPECT_EQ(shared.rwBufferTextures[0].type, "uint");
    EXPECT_EQ(shared.rwBufferTextures[0].index, g_namedRWBufferTextureVlmRWBufferTexture + 1);

    // A code block on the opening line starts there; one after a line end keeps its indentation.
    EXPECT_EQ(shared.code, "float4 Shared() { return 1; }\n\tfloat Second;\n");
    // The three maincode blocks stand inside stage blocks, so they belong to those stages and must
    // not show up among the shared declarations.
    EXPECT_TRUE(shared.mainCodes.IsEmpty());

    const SGfxShaderDeclarations& vertex = file->m_declarations[1];
    ASSERT_EQ(vertex.mainCodes.GetSize(), 1);
    const SGfxShaderMainCode& vs = vertex.mainCodes[0];
    EXPECT_EQ(vs.input, "VS_INPUT");
    EXPECT_EQ(vs.output, "VS_OUTPUT");
    // The blanks and the line end after the opening brackets are dropped, but the indentation of
    // the first code line stays. The two tabs at the end are the indentation of the line with the
    // closing brackets, which still counts as code.
    EXPECT_EQ(vs.code, "\t\t\tVLM_MAIN\n\t\t\t{\n\t\t\t\treturn Input;\n\t\t\t}\n\t\t");
    // Declarations inside a maincode are stored with that maincode, not merged into the stage or
    // the shared ones, so equal names in different shaders stay apart.
    ASSERT_EQ(vs.declarations.vertexStructs.GetSize(), 1);
    EXPECT_EQ(vs.declarations.vertexStructs[0].members[0].semantic, "VLM_POSITION");
    ASSERT_EQ(vs.declarations.constantBuffers.GetSize(), 1);
    EXPECT_EQ(vs.declarations.constantBuffers[0].name, "VlmCamera");
    EXPECT_EQ(vs.declarations.constantBuffers[0].index, g_namedConstantBufferVlmCamera);
    ASSERT_EQ(vs.declarations.textureSamplers.GetSize(), 1);
    EXPECT_EQ(vs.declarations.textureSamplers[0].index, g_namedTextureVlmTexture + 5);
    ASSERT_EQ(vs.declarations.bufferTextures.GetSize(), 1);
    EXPECT_EQ(vs.declarations.bufferTextures[0].name, "Bones");
    ASSERT_EQ(vs.declarations.rwBufferTextures.GetSize(), 1);
    EXPECT_EQ(vs.declarations.rwBufferTextures[0].type, "int2");

    const SGfxShaderDeclarations& pixel = file->m_declarations[2];
    ASSERT_EQ(pixel.textureSamplers.GetSize(), 1);
    EXPECT_EQ(pixel.textureSamplers[0].name, "Font");
    // Only leading blanks are dropped; the one before the closing brackets stays in the text.
    EXPECT_EQ(pixel.code, "float PixelOnly; ");
    ASSERT_EQ(pixel.mainCodes.GetSize(), 1);
    EXPECT_EQ(pixel.mainCodes[0].output, "VLM_COLOR");
    EXPECT_EQ(pixel.mainCodes[0].code, "VLM_MAIN { return 1; } ");

    const SGfxShaderDeclarations& computeStage = file->m_declarations[3];
    ASSERT_EQ(computeStage.mainCodes.GetSize(), 1);
    const SGfxShaderMainCode& cs = computeStage.mainCodes[0];
    EXPECT_EQ(cs.output, "void");
    EXPECT_EQ(cs.threadCounts[0], 8u);
    EXPECT_EQ(cs.threadCounts[1], 4u);
    EXPECT_EQ(cs.threadCounts[2], 2u);
    EXPECT_EQ(cs.code, "VLM_MAIN {}");
}

// Runs one key at a time and checks both the stored value and the log. A word that is not
// recognized must leave the field at its default and print exactly one error; a recognized one
// must print nothing, whatever its case.
TEST(ShaderFileReaderTest, ValueWordsMatchIgnoringCaseAndUnknownWordsKeepTheDefault)
{
    using Getter = std::function<uint32_t(const CGfxShaderFile&)>;
    // Packs several fields into one number so that a single expected value also proves that the
    // other packed fields kept their defaults. Each of the first four fields has 4 bits, so a
    // value above 15 would run into its neighbour.
    const Getter sampler = [](const CGfxShaderFile& f) -> uint32_t
    {
        const SGfxShaderTextureSampler& s = f.m_declarations[0].textureSamplers[0];
        return s.sampler.minFilter | s.sampler.addressU << 4 | s.sampler.comparison << 8 |
               s.sampler.kind << 12 | s.textureType << 16;
    };
    // Uses 8 bits per field because blend factors do not fit in 4: Inv_Src1_Alpha is 16.
    const Getter blend = [](const CGfxShaderFile& f) -> uint32_t
    {
        const SGfxRenderTargetBlend& t = f.m_blendStates[0].properties.renderTargets[0];
        return t.sourceColor | t.colorOperation << 8 | t.writeMask << 16;
    };
    // Of the stencil operations only the front pass operation is packed, as that is the one key
    // the depth cases set besides depthfunction.
    const Getter depth = [](const CGfxShaderFile& f) -> uint32_t
    {
        const SGfxDepthStencilStateProperties& p = f.m_depthStencilStates[0].properties;
        return p.frontFace.passOperation | p.depthFunction << 8;
    };
    const Getter raster = [](const CGfxShaderFile& f) -> uint32_t
    {
        const SGfxRasterizerStateProperties& p = f.m_rasterizerStates[0].properties;
        return p.fillMode | p.cullMode << 8;
    };
    // Defaults packed as the getters pack them.
    const uint32_t samplerDefault = 1 | 1 << 16;
    // Source factor 1, operation 0 and all four write mask bits set.
    const uint32_t blendDefault = 1 | 15 << 16;
    const uint32_t depthDefault = 0 | 4 << 8;
    const uint32_t rasterDefault = 1 | 2 << 8;
    // A null message means that the text must be read without any error; otherwise the message is
    // a part of the one error expected.
    struct Case
    {
        const char* text;
        const Getter* get;
        uint32_t expected;
        const char* message;
    };
    // A field with a nonzero default is cleared before the new value is put in. For type = 2DArray
    // the default 1 has to go first, because 1 | 2 would give 3, which is the value for 3d. The
    // write mask cases show that color names are found anywhere in the word: BLUEALPHA gives 4 + 8
    // = 12 with no separator, and redALL gives 15 because it contains ALL.
    const Case cases[] = {
        {"texturesampler S { minfilter = POINT }", &sampler, samplerDefault & ~1u, nullptr},
        {"texturesampler S { minfilter = cubic }", &sampler, samplerDefault, "Invalid filter type: cubic"},
        {"texturesampler S { samplemodeu = MIRROR_ONCE }", &sampler, samplerDefault | 4 << 4, nullptr},
        {"texturesampler S { samplemodeu = repeat }", &sampler, samplerDefault,
         "Invalid sample mode: repeat"},
        {"texturesampler S { comparefunction = Greater_Equal }", &sampler, samplerDefault | 7 << 8, nullptr},
        {"texturesampler S { comparefunction = sometimes }", &sampler, samplerDefault,
         "invalid comparison type: sometimes"},
        {"texturesampler S { samplertype = COMPARE }", &sampler, samplerDefault | 1 << 12, nullptr},
        {"texturesampler S { samplertype = shadow }", &sampler, samplerDefault,
         "invalid comparison type: shadow"},
        {"texturesampler S { type = 2DArray }", &sampler, (samplerDefault & 0xFFFF) | 2 << 16, nullptr},
        {"texturesampler S { type = 3d }", &sampler, (samplerDefault & 0xFFFF) | 3 << 16, nullptr},
        {"texturesampler S { type = 4d }", &sampler, samplerDefault, "4d"},
        {"blendstate B { sourceblend = Inv_Src1_Alpha }", &blend, (blendDefault & ~0xFFu) | 16, nullptr},
        {"blendstate B { sourceblend = half }", &blend, blendDefault, "half"},
        {"blendstate B { blendop = REVERSE_subtract }", &blend, blendDefault | 2 << 8, nullptr},
        {"blendstate B { blendop = mul }", &blend, blendDefault, "mul"},
        {"blendstate B { writemask = \"Blue,Alpha\" }", &blend, (blendDefault & 0xFFFF) | 12 << 16, nullptr},
        {"blendstate B { writemask = BLUEALPHA }", &blend, (blendDefault & 0xFFFF) | 12 << 16, nullptr},
        {"blendstate B { writemask = \"green red\" }", &blend, (blendDefault & 0xFFFF) | 3 << 16, nullptr},
        {"blendstate B { writemask = redALL }", &blend, blendDefault, nullptr},
        {"blendstate B { writemask = none }", &blend, blendDefault & 0xFFFF, nullptr},
        {"depthstencilstate D { frontstencilpassop = Incr_Sat }", &depth, depthDefault | 3, nullptr},
        {"depthstencilstate D { frontstencilpassop = wrap }", &depth, depthDefault,
         "invalid depth stencil type: wrap"},
        {"depthstencilstate D { depthfunction = ALWAYS }", &depth, 1 << 8, nullptr},
        {"rasterizerstate R { fillmode = WireFrame }", &raster, rasterDefault & ~0xFFu, nullptr},
        {"rasterizerstate R { fillmode = points }", &raster, rasterDefault,
         "invalid rasterizer fill mode type: points"},
        {"rasterizerstate R { cullmode = Front }", &raster, 1 | 1 << 8, nullptr},
        {"rasterizerstate R { cullmode = both }", &raster, rasterDefault, "both"},
    };
    for (const Case& c : cases)
    {
        CLogCapture log;
        CVlmPtr<CGfxShaderFile> file = ReadText(c.text);
        EXPECT_EQ((*c.get)(*file), c.expected) << c.text;
        const std::vector<CLogCapture::SMessage> errors = log.GetMessages();
        if (c.message)
        {
            // Must be an ASSERT, since the next lines index the first message and would read past
            // an empty vector.
            ASSERT_EQ(errors.size(), 1u) << c.text;
            EXPECT_EQ(errors[0].channel, LOG_CHANNEL_ERROR) << c.text;
            EXPECT_NE(errors[0].text.find(c.message), CString::npos) << c.text << ": " << errors[0].text;
        }
        else
        {
            EXPECT_TRUE(errors.empty()) << c.text << ": " << (errors.empty() ? "" : errors[0].text);
        }
    }
}

// The text is taken as it stands up to the first pair of closing brackets, and several blocks are
// joined in file order with nothing put between them. The log is captured here but not checked, so
// these cases fix only the resulting text.
TEST(ShaderFileReaderTest, CodeBlocksTakeTheRawTextUpToTheClosingBrackets)
{
    struct Case
    {
        const char* text;
        const char* code;
    };
    // In the third case the blanks up to and including the first line end go, while the two spaces
    // before x stay. With three closing brackets the first two end the block. In the unterminated
    // case, "abcd" and its line end are five characters, and losing two leaves "abc".
    const Case cases[] = {
        {"code [[ float a; ]]", "float a; "},
        {"code [[\n\t\tfloat a;\n\t]]", "\t\tfloat a;\n\t"},
        {"code [[ \t \n  x\n]]", "  x\n"},
        {"code [[ a ]] effect E { } code [[ b ]]", "a b "},
        {"code [[ x ]]]\n", "x "},
        // A block that runs to the end of the file loses its last two characters.
        {"code [[ abcd\n", "abc"},
        {"code [[", ""},
    };
    for (const Case& c : cases)
    {
        CLogCapture log;
        CVlmPtr<CGfxShaderFile> file = ReadText(c.text);
        EXPECT_EQ(Shared(*file).code, c.code) << c.text;
    }
    // The statement after a block is read as usual.
    EXPECT_EQ(ReadText("code [[ a ]] effect E { }")->m_effects.GetSize(), 1);
}

// The five lines give five members. The tab after ifdef becomes a single space, and "@else_if"
// comes out as a plain "#else". An unknown word logs no error but still takes a place in the list.
TEST(ShaderFileReaderTest, PreprocessorWordsAreMatchedCaseSensitively)
{
    CLogCapture log;
    CVlmPtr<CGfxShaderFile> file =
        ReadText("vertexstruct V\n{\n\t@ifdef\tA\n\t@IFDEF\n\t@pragma\n\t@else_if\n\t@endif\n}\n");
    const auto& members = Shared(*file).vertexStructs[0].members;
    ASSERT_EQ(members.GetSize(), 5);
    EXPECT_EQ(members[0].preprocessorLine, "#ifdef A");
    // Other words after "@" are members with no text at all.
    for (int i : {1, 2})
    {
        EXPECT_EQ(members[i].preprocessorLine, "") << i;
        EXPECT_EQ(members[i].type, "") << i;
        EXPECT_EQ(members[i].name, "") << i;
    }
    EXPECT_EQ(members[3].preprocessorLine, "#else");
    EXPECT_EQ(members[4].preprocessorLine, "#endif");
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0);
}

// Covers slots given by number and by name. Constant buffers and textures have 16 numbered slots,
// so 15 is the last valid offset, and buffer textures end at 7. A number or name that does not
// resolve gives -1 and one error, and the record is still added.
TEST(ShaderFileReaderTest, SlotsComeFromNamedIndicesAndOutOfRangeNumbersBecomeMinusOne)
{
    struct Case
    {
        const char* text;
        int32_t index;
        const char* message;
    };
    const Case cases[] = {
        {"constantbuffer( 15 ) { }", g_namedConstantBufferVlmConstantBuffer + 15, nullptr},
        {"constantbuffer( 16 ) { }", -1, "Invalid offset '16' for NamedIndex 'VlmConstantBuffer'"},
        {"constantbuffer( -1 ) { }", -1, "Invalid offset '-1' for NamedIndex 'VlmConstantBuffer'"},
        {"constantbuffer( VlmConstantBuffer3 ) { }", g_namedConstantBufferVlmConstantBuffer + 3, nullptr},
        {"constantbuffer( NoSuchSlot ) { }", -1, "Could not find NamedIndex 'NoSuchSlot'"},
        {"texturesampler T { index = 15 }", g_namedTextureVlmTexture + 15, nullptr},
        {"texturesampler T { index = 16 }", -1, "Invalid offset '16' for NamedIndex 'VlmTexture'"},
        {"texturesampler T { index = 100000 }", -1, "Invalid offset '100000' for NamedIndex 'VlmTexture'"},
        {"texturesampler T { ref = VlmShadowmap }", g_namedTextureVlmShadowmap, nullptr},
        {"texturesampler T { ref = VlmTexture16 }", -1, "Invalid offset '16' for NamedIndex 'VlmTexture16'"},
        // The later of index and ref decides.
        {"texturesampler T { ref = VlmShadowmap index = 2 }", g_namedTextureVlmTexture + 2, nullptr},
        {"texturesampler T { index = 2 ref = VlmShadowmap }", g_namedTextureVlmShadowmap, nullptr},
        {"buffertexture B { ref = VlmBufferTexture7 }", g_namedBufferTextureVlmBufferTexture + 7, nullptr},
        {"buffertexture B { ref = VlmBufferTexture8 }", -1, "VlmBufferTexture"},
        {"rwbuffertexture B { ref = VlmRWBufferTexture3 }", g_namedRWBufferTextureVlmRWBufferTexture + 3,
         nullptr},
    };
    for (const Case& c : cases)
    {
        CLogCapture log;
        CVlmPtr<CGfxShaderFile> file = ReadText(c.text);
        const SGfxShaderDeclarations& shared = Shared(*file);
        // A start value different from -1, so that a text which yields no record at all is not
        // taken for a rejected slot. Each case declares a single record, so the first list that is
        // not empty holds it.
        int32_t index = 99;
        if (!shared.constantBuffers.IsEmpty())
            index = shared.constantBuffers[0].index;
        else if (!shared.textureSamplers.IsEmpty())
            index = shared.textureSamplers[0].index;
        else if (!shared.bufferTextures.IsEmpty())
            index = shared.bufferTextures[0].index;
        else if (!shared.rwBufferTextures.IsEmpty())
            index = shared.rwBufferTextures[0].index;
        EXPECT_EQ(index, c.index) << c.text;
        if (c.message)
            EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, c.message), 1) << c.text;
        else
            EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0) << c.text;
    }
}

TEST(ShaderFileReaderTest, SyntaxErrorsArePrintedWithFileAndLineAndReadingGoesOn)
{
    const char* const text = R"(effect Broken
{
	vertexshader = "VS"
	unknownkey = 1
}
maincode Many
{
	numthreads = { 1 2 3 4 }
}
maincode NoBrace
{
	numthreads = 5
	maincode Inner { }
}
pixelshader = { texture T { file = "a" } }
rasterizerstate R { alphatest = yes cullmode = front }
texture Old { file = "x.dds" }
vertexstruct V { float4 pos POSITION }
constantbuffer( 1 ) { float4 }
}
effect After { }
)";
    CLogCapture log;
    CVlmPtr<CGfxShaderFile> file = ReadText(text, "gfx/FX/broken.shader");

    // Each record keeps what was read and is still appended.
    ASSERT_EQ(file->m_effects.GetSize(), 2);
    EXPECT_EQ(file->m_effects[0].vertexShader, "VS");
    EXPECT_EQ(file->m_effects[1].name, "After");
    const SGfxShaderDeclarations& shared = Shared(*file);
    // Many and NoBrace are kept, but Inner is not: a maincode is not accepted inside another one.
    ASSERT_EQ(shared.mainCodes.GetSize(), 2);
    EXPECT_EQ(shared.mainCodes[0].threadCounts[0], 1u);
    // Four thread counts are too many for the three places. That is reported, and the first and
    // third place still hold the values read.
    EXPECT_EQ(shared.mainCodes[0].threadCounts[2], 3u);
    // A texture statement is an error inside a stage block, though it is accepted at file level,
    // and it leaves no sampler record behind.
    EXPECT_TRUE(file->m_declarations[2].textureSamplers.IsEmpty());
    ASSERT_EQ(file->m_rasterizerStates.GetSize(), 1);
    // The unknown alphatest comes first in the block, so this shows that its value is skipped and
    // the keys after it are still read.
    EXPECT_EQ(file->m_rasterizerStates[0].properties.cullMode, GFX_CULL_FRONT);
    // A member cut short by the closing brace is dropped.
    EXPECT_TRUE(shared.vertexStructs[0].members.IsEmpty());
    EXPECT_TRUE(shared.constantBuffers[0].members.IsEmpty());

    const char* const expected[] = {
        "Unexpected token: unknownkey, near line: 4",
        "Cannot read this many items into array: 4, near line: 8",
        "expected { after \"numthreads\", got: 5, near line: 12",
        "Unexpected token: maincode, near line: 13",
        "Unexpected token: texture, near line: 15",
        "Unexpected token: alphatest, near line: 16",
        "Unexpected token: POSITION, near line: 18",
        "Unexpected token: }, near line: 18",
        "Unexpected token: }, near line: 19",
        "Unexpected token: }, near line: 20",
    };
    for (const char* message : expected)
        EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, message), 1) << message;
    // One printed line per statement, holding all of its errors.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "in file: \"gfx/FX/broken.shader\" near line: "), 9);
    // The file-level texture statement is no error.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "near line: 17"), 0);
}

// The word is cut at the opening bracket. Text after the closing bracket is dropped, so M[N]x
// gives M and N, and a missing closing bracket makes the rest of the word the size, so A[3 gives A
// and 3.
TEST(ShaderFileReaderTest, SplitsArraySuffixes)
{
    struct Case
    {
        const char* word;
        const char* name;
        const char* size;
    };
    const Case cases[] = {
        {"Colors[4]", "Colors", "4"}, {"Plain", "Plain", ""}, {"M[N]x", "M", "N"}, {"A[3", "A", "3"}};
    for (const Case& c : cases)
    {
        CString name;
        // Filled beforehand to prove that a word without brackets clears the size instead of
        // leaving the caller's old text in it.
        CString size = "stale";
        SplitArraySuffix(c.word, name, size);
        EXPECT_EQ(name, c.name) << c.word;
        EXPECT_EQ(size, c.size) << c.word;
    }
}

} // namespace
