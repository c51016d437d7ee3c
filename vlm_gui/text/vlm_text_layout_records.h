// The draw records of a laid-out text: its batches (one texture and effect each) and the 36-byte
// quads they draw, which the GUI drawer uploads unchanged as instance records.
#pragma once

#include "vlm_core/vlm_ref_counted.h"
#include "vlm_gfx2/gfx_effect.h"
#include "vlm_gfx2/gfx_resource.h"

#include <cstdint>

struct SVlmTextBatch
{
    // May be null.
    CVlmPtr<CGfxTexture> texture;
    CVlmPtr<CGfxEffect> effect;
    int32_t firstQuad = 0;
    int32_t quadCount = 0;
};

// Laid out as the GUI's instance record: rectangle, texture rectangle, packed colour.
struct SVlmTextQuad
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float texCoords[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t color = 0;
};

static_assert(sizeof(SVlmTextQuad) == 36, "a text quad is one GPU instance record");
