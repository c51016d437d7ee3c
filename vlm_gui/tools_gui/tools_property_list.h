// Tool property lists: the binding of a row array to a list widget (one row widget per row, made
// from the "<prefix>_<type>" templates), and the text rules by which the rows' edit boxes read and
// write numbers. The rows' data-system vocabulary registers itself with this file.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"
#include "vlm_gui/tools_gui/tools_values.h"

#include <cstdint>

class CVlmGuiWidget;

namespace VlmTools
{

// Shows the rows in the widget's "list" (the widget itself when it is named so, else its first
// "list" descendant, else the widget itself). The rows must outlive that list.
void BindPropertyList(CVlmGuiWidget* widget, CVlmArray<CVlmProperty>* rows, const char* prefix);

// A decimal number from the text's start; a comma stands for the decimal point. Not a number, out of
// the float range or not finite gives 0.
float ParseFloatText(const CString& text);
// A signed decimal integer from the text's start, clamped to 32 bits; no digits give 0.
int32_t ParseDecimalText(const CString& text);
// A trailing '%' makes the number a fraction (50% is 0.5) and sets the flag.
void ParsePercentText(const CString& text, float& value, bool& percent);
CString FormatPercentText(float value, bool percent);

} // namespace VlmTools
