/*
 * Composes an exception's message text from its stored place and description.
 */
#include "vlm_core/vlm_exception.h"

#include <string>

void CException::GetMessage(CString& out) const
{
    out = CString("Exception in: ") + m_file + ", line: " + std::to_string(m_line) +
          ". Description: " + m_description;
}
