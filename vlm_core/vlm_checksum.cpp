/*
 * Compares content identifiers and builds their short and display texts.
 */
#include "vlm_core/vlm_checksum.h"

namespace
{

constexpr size_t kShortTextLength = 4;

} // namespace

bool CChecksum::operator==(const CChecksum& other) const
{
    return m_Checksum == other.m_Checksum && m_SecondChecksum == other.m_SecondChecksum &&
           m_Name == other.m_Name;
}

CString CChecksum::GetShortText() const
{
    if (m_Checksum.size() <= kShortTextLength)
        return CString();
    return CString(m_Checksum.substr(m_Checksum.size() - kShortTextLength));
}

CString CChecksum::GetDisplayText() const
{
    // An empty short text still leaves the brackets, so the name "Main" then shows as "Main ()".
    return m_Name + " (" + GetShortText() + ")";
}
