// The readers of the shader-file format: one per block kind, filling the records of a
// CGfxShaderFile, with the code blocks between "[[" and "]]" and the bare member lists of vertex
// structs and constant buffers.
#pragma once

#include "vlm_core/parser/persistent.h"
#include "vlm_core/vlm_string.h"
#include "vlm_gfx2/gfx_shaderfile.h"

#include <cstdint>

class CReader;

// Reads every statement of the reader's input into the file.
void ReadShaderFile(CReader& reader, CGfxShaderFile& file);

// Copies the current token's text into out, then moves to the next token, resolving a script
// variable written with "@" (an unknown one stays as written). False when the input ended.
bool ReadStringToken(CReader& reader, CString& out);
// The same, reading the text with "%i"; a text that is no integer records "Malformed token" and
// leaves out unchanged.
bool ReadIntToken(CReader& reader, int32_t& out);

// Splits "name[size]" into the name before the first "[" and the text up to the next "]"; a plain
// name leaves size empty.
void SplitArraySuffix(const CString& word, CString& name, CString& size);

// The upper-cased text names channels anywhere in it: "ALL" gives 15, else 1 for "RED", 2 for
// "GREEN", 4 for "BLUE" and 8 for "ALPHA", summed.
uint32_t ParseShaderWriteMask(const char* text);

// Shared by the block readers: each statement is handled by ReadShaderStatement, after which the
// statement's operator is forgotten, so that the next statement can tell "key name {" from
// "key = value".
struct SGfxShaderBlockReader : CPersistent
{
    void ReadStatement(CReader& reader, int keyId) final;
    virtual void ReadShaderStatement(CReader& reader, int keyId) = 0;
};

struct SGfxShaderFileReader : SGfxShaderBlockReader
{
    explicit SGfxShaderFileReader(CGfxShaderFile& file) : m_file(file) {}
    void ReadShaderStatement(CReader& reader, int keyId) override;

    CGfxShaderFile& m_file;
};

struct SGfxShaderStageReader : SGfxShaderBlockReader
{
    explicit SGfxShaderStageReader(SGfxShaderDeclarations& declarations) : m_declarations(declarations) {}
    void ReadShaderStatement(CReader& reader, int keyId) override;

    SGfxShaderDeclarations& m_declarations;
};

struct SGfxShaderEffectReader : SGfxShaderBlockReader
{
    void ReadShaderStatement(CReader& reader, int keyId) override;

    SGfxShaderEffect m_effect;
};

struct SGfxMainCodeReader : SGfxShaderBlockReader
{
    void ReadShaderStatement(CReader& reader, int keyId) override;

    SGfxShaderMainCode m_mainCode;
};

struct SGfxTextureSamplerReader : SGfxShaderBlockReader
{
    void ReadShaderStatement(CReader& reader, int keyId) override;

    SGfxShaderTextureSampler m_sampler;
};

struct SGfxBufferTextureReader : SGfxShaderBlockReader
{
    void ReadShaderStatement(CReader& reader, int keyId) override;

    SGfxShaderBufferTexture m_buffer;
};

struct SGfxRWBufferTextureReader : SGfxShaderBlockReader
{
    void ReadShaderStatement(CReader& reader, int keyId) override;

    SGfxShaderBufferTexture m_buffer;
};

struct SGfxBlendStateReader : SGfxShaderBlockReader
{
    void ReadShaderStatement(CReader& reader, int keyId) override;

    SGfxShaderBlendState m_state;
};

struct SGfxDepthStencilStateReader : SGfxShaderBlockReader
{
    void ReadShaderStatement(CReader& reader, int keyId) override;

    SGfxShaderDepthStencilState m_state;
};

struct SGfxRasterizerStateReader : SGfxShaderBlockReader
{
    void ReadShaderStatement(CReader& reader, int keyId) override;

    SGfxShaderRasterizerState m_state;
};
