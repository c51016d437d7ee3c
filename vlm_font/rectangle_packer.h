// RectanglePacker: the space-partition tree that places glyph rectangles on a glyph page, and the
// small geometry and text helpers kept beside it.
#pragma once

#include "vlm_core/vlm_array.h"

#include <cstdint>

class RectanglePacker
{
public:
    struct SNode
    {
        SNode() = default;
        SNode(int32_t x, int32_t y, int32_t width, int32_t height) : x(x), y(y), width(width), height(height)
        {
        }
        ~SNode();
        SNode(const SNode&) = delete;
        SNode& operator=(const SNode&) = delete;

        // Both null in a leaf; only leaves are ever used.
        SNode* first = nullptr;
        SNode* second = nullptr;
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
        int32_t height = 0;
        bool used = false;
    };

    RectanglePacker(int32_t width, int32_t height);

    // The leaf that now holds a width x height rectangle at its top-left corner, or null when nothing
    // on the page fits. Nothing is ever taken out again.
    SNode* Insert(SNode* node, int32_t width, int32_t height);
    // Frees the node's subtree and leaves it a free leaf.
    void Clear(SNode* node);

    SNode* GetRoot() { return &m_Root; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }

private:
    int32_t m_Width;
    int32_t m_Height;
    SNode m_Root;
};

struct SSquarePoint
{
    float x;
    float y;
};

// Where the ray from the centre of the square (-1, -1)-(1, 1) at the angle (radians, y down) leaves it.
SSquarePoint AngleToSquareEdge(float angle);

// Decodes length bytes of UTF-8 into out; a null input empties out, and text that does not decode
// leaves out as it was.
void AssignUtf32FromUtf8(CVlmArray<uint32_t>& out, const char* utf8, int length);
