// ReadStringList: the value of a statement key = { item item ... } as a list of strings.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"

class CReader;

// Called after the statement's "{" was read; consumes every token up to and including the closing
// "}" (or the end of input) and appends each item's text to the list, quoted or bare, variables
// resolved. A quoted item spanning lines is recorded as "Malformed token" and appended as
// "Unreadable String", so the list keeps one string per item of the file.
void ReadStringList(CReader& reader, CVlmArray<CString>& list);

// The whole value of a statement that must be a braced list: a value that is no block is reported
// as an unexpected token and leaves the list as it was.
void ReadStringListValue(CReader& reader, CVlmArray<CString>& list);
