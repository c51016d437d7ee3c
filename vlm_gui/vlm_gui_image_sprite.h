// CVlmGuiImageSprite: the textured picture widget looks draw, and the constant block of one sprite
// draw that the GUI shader reads.
#pragma once

#include <cstddef>
#include <cstdint>

// The main sprite and at most three texture layers; the shader's VLM_GUI_MAX_NUM_SPRITES.
constexpr int kVlmGuiMaxNumSprites = 4;

// The block is bound at the named constant-buffer index VlmGuiSpriteConstants. Entry i describes
// sprite i: 0 the main sprite, 1 to 3 the layers in order. The layout is what the shader declares
// (std140 and HLSL packing alike), so the offsets below are fixed.
struct SVlmGuiSpriteConstants
{
    // Texture width, height, frame width / texture width, frame height / texture height.
    float textureSize[kVlmGuiMaxNumSprites][4];
    // Border left, top, right, bottom in pixels.
    float borders[kVlmGuiMaxNumSprites][4];
    // Uv translation x, y, uv rotation, alpha.
    float uvTransform[kVlmGuiMaxNumSprites][4];
    // Draw size x, y, then two zeros.
    float drawSize[4];
    // One float per sprite, read by the shader as a single float4.
    float frameTransitionAmount[kVlmGuiMaxNumSprites];
    // Frame index, transition frame index (both from 0), sprite type, blend mode.
    int32_t frame[kVlmGuiMaxNumSprites][4];
    // Frame width, frame height, columns, rows.
    int32_t frameGrid[kVlmGuiMaxNumSprites][4];
    // Layers + 1.
    int32_t numSprites;

    // All zero but the alpha of every entry, which is 1.
    void Reset()
    {
        *this = SVlmGuiSpriteConstants{};
        for (float(&entry)[4] : uvTransform)
            entry[3] = 1.0f;
    }
};

static_assert(sizeof(SVlmGuiSpriteConstants) == 356);
static_assert(offsetof(SVlmGuiSpriteConstants, textureSize) == 0);
static_assert(offsetof(SVlmGuiSpriteConstants, borders) == 64);
static_assert(offsetof(SVlmGuiSpriteConstants, uvTransform) == 128);
static_assert(offsetof(SVlmGuiSpriteConstants, drawSize) == 192);
static_assert(offsetof(SVlmGuiSpriteConstants, frameTransitionAmount) == 208);
static_assert(offsetof(SVlmGuiSpriteConstants, frame) == 224);
static_assert(offsetof(SVlmGuiSpriteConstants, frameGrid) == 288);
static_assert(offsetof(SVlmGuiSpriteConstants, numSprites) == 352);
