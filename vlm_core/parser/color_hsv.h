// Conversions between RGB and HSV colours, every component from 0 to 1.
#pragma once

void HsvToRgb(float h, float s, float v, float& r, float& g, float& b);
void RgbToHsv(float r, float g, float b, float& h, float& s, float& v);
