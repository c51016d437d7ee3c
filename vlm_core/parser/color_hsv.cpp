#include "vlm_core/parser/color_hsv.h"

#include <algorithm>
#include <cmath>

void HsvToRgb(float h, float s, float v, float& r, float& g, float& b)
{
    if (s == 0.0f)
    {
        r = g = b = v;
        return;
    }
    // The hue is an angle: read from files it may be negative or beyond a whole turn, so it is wrapped
    // into 0..1 first (hue 1 gives the colour of hue 0); a hue that is not a finite number counts as 0.
    h = std::isfinite(h) ? h - std::floor(h) : 0.0f;
    const int sector = std::min(5, static_cast<int>(h * 6.0f));
    const float f = h * 6.0f - static_cast<float>(sector);
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - f * s);
    const float t = v * (1.0f - (1.0f - f) * s);
    switch (sector)
    {
    case 0:
        r = v, g = t, b = p;
        break;
    case 1:
        r = q, g = v, b = p;
        break;
    case 2:
        r = p, g = v, b = t;
        break;
    case 3:
        r = p, g = q, b = v;
        break;
    case 4:
        r = t, g = p, b = v;
        break;
    default:
        r = v, g = p, b = q;
        break;
    }
}

void RgbToHsv(float r, float g, float b, float& h, float& s, float& v)
{
    const float m = std::max({r, g, b});
    if (m == 0.0f)
    {
        h = s = v = 0.0f;
        return;
    }
    const float rn = r / m;
    const float gn = g / m;
    const float bn = b / m;
    const float n = std::min({rn, gn, bn});
    const float d = 1.0f - n;
    if (d == 0.0f)
    {
        h = 0.0f;
        s = 0.0f;
        v = m;
        return;
    }
    const float r2 = (rn - n) / d;
    const float g2 = (gn - n) / d;
    const float b2 = (bn - n) / d;
    float hue = 0.0f;
    if (r2 >= g2 && r2 >= b2)
    {
        hue = (g2 - b2) * 60.0f;
        if (hue < 0.0f)
        {
            hue += 360.0f;
        }
    }
    else if (g2 >= b2)
    {
        hue = (b2 - r2) * 60.0f + 120.0f;
    }
    else
    {
        hue = (r2 - g2) * 60.0f + 240.0f;
    }
    h = hue / 360.0f;
    s = d;
    v = m;
}
