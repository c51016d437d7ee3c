/*
 * Rectangles are packed into a fixed page by splitting free areas in a binary tree; two helpers
 * map an angle to a square's edge and decode UTF-8. Insert tries the first child's subtree, then
 * the second, and cuts a free leaf that is too large until one child fits exactly. Nodes own their
 * children, so destroying or clearing one frees all below it and leaves pointers into that subtree
 * invalid.
 */
#include "vlm_font/rectangle_packer.h"

#include "vlm_core/convert_utf.h"

#include <cmath>
#include <vector>

RectanglePacker::SNode::~SNode()
{
    delete first;
    delete second;
}

RectanglePacker::RectanglePacker(int32_t width, int32_t height)
    : m_Width(width), m_Height(height), m_Root(0, 0, width, height)
{
}

RectanglePacker::SNode* RectanglePacker::Insert(SNode* node, int32_t width, int32_t height)
{
    // Descends at most two levels per call: a split always leaves the first child exact in one
    // dimension, so the loop ends after making the exact leaf.
    while (node)
    {
        if (node->first)
        {
            if (SNode* placed = Insert(node->first, width, height))
                return placed;
            node = node->second;
            continue;
        }
        if (node->used || width > node->width || height > node->height)
            return nullptr;
        if (width == node->width && height == node->height)
        {
            node->used = true;
            return node;
        }
        const int32_t dw = node->width - width;
        const int32_t dh = node->height - height;
        // The cut goes where more space is left over. On a 100 x 100 page a 30 x 20 request leaves
        // 70 and 80, so a 100 x 20 strip is split off first, then 30 x 20 from that strip.
        if (dh < dw)
        {
            node->first = new SNode(node->x, node->y, width, node->height);
            node->second = new SNode(node->x + width, node->y, dw, node->height);
        }
        else
        {
            node->first = new SNode(node->x, node->y, node->width, height);
            node->second = new SNode(node->x, node->y + height, node->width, dh);
        }
        node = node->first;
    }
    return nullptr;
}

void RectanglePacker::Clear(SNode* node)
{
    delete node->first;
    delete node->second;
    node->first = nullptr;
    node->second = nullptr;
    // A cleared page is empty again, the root included.
    node->used = false;
}

SSquarePoint AngleToSquareEdge(float angle)
{
    constexpr float kPi = 3.1415927f;
    constexpr float kTwoPi = 6.2831855f;
    // An infinite angle would never leave the loops below.
    if (!std::isfinite(angle))
        return {-1.0f, std::tan(angle)};
    // Far-off angles would take the single steps forever (or not move at all in float).
    if (std::fabs(angle) > 2.0f * kTwoPi)
        angle = std::remainder(angle, kTwoPi);
    while (angle > kPi)
        angle -= kTwoPi;
    while (angle < -kPi)
        angle += kTwoPi;
    const float q = std::atan(1.0f);
    if (angle > -q && angle <= q)
        return {1.0f, -std::tan(angle)};
    // With y down, a quarter turn gives (0, -1), the middle of the top edge.
    if (angle > q && angle <= kPi - q)
        return {1.0f / std::tan(angle), -1.0f};
    if (angle > -(kPi - q) && angle <= -q)
        return {-1.0f / std::tan(angle), 1.0f};
    return {-1.0f, std::tan(angle)};
}

void AssignUtf32FromUtf8(CVlmArray<uint32_t>& out, const char* utf8, int length)
{
    if (!utf8)
    {
        out.Clear();
        return;
    }
    // A code point takes at least one byte, so length slots are enough.
    std::vector<uint32_t> scratch(length > 0 ? length : 0);
    int count = 0;
    if (Utf8ToUtf32(utf8, length, scratch.data(), length, &count))
        out.Assign(scratch.data(), count);
}
