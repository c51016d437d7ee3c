// CChecksum: the value that identifies the content set a program runs with, and its short display.
#pragma once

#include "vlm_core/vlm_string.h"

class CChecksum
{
public:
    // Equal when the checksum texts, the second identifying texts and the names are all equal
    // byte for byte, compared in that order.
    bool operator==(const CChecksum& other) const;

    // The last four characters of the checksum text; empty when it has fewer than five.
    CString GetShortText() const;
    // The name, " (", the short text and ")".
    CString GetDisplayText() const;

    // The display name.
    CString m_Name;
    CString m_Checksum;
    // A second text that tells content sets apart where the checksum alone does not.
    CString m_SecondChecksum;
};
