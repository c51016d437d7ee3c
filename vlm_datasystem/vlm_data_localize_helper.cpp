/*
 * Turns the value of an evaluated data statement into text and appends it to the string given at
 * construction. A typed visit wraps the value in a localize argument and offers it to the shared
 * formatting step, which runs the current value format; when no format is set, the visit writes
 * the plain text itself. The work buffer is scratch space reused by the visits, so its content is
 * appended before a visit returns. The format is only pointed at, so the string behind it has to
 * live until the last visit that uses it.
 */
#include "vlm_datasystem/vlm_data_localize_helper.h"

#include "vlm_localize/localize.h"

#include <cstring>

namespace
{
// The one argument of a format; MakeDataFormat writes this name after the format's dollar sign.
constexpr const char* kFormatArgumentName = "F";
} // namespace

bool CVlmDataWriteVariableVisitor::WriteFormatted(SLocalizeArgument& argument)
{
    // Only a null pointer means plain writing; a pointer to an empty string would still go through
    // the formatter.
    if (!m_Format)
        return false;
    argument.name = kFormatArgumentName;
    bool handled = false;
    // One byte stays for the terminator.
    char* end = FormatLocalizedValue(m_Buffer, m_Buffer + kWorkBufferSize - 1, m_Format->c_str(),
                                     m_Format->c_str() + m_Format->size(), &argument, 1, &handled);
    AppendBuffer(end);
    return true;
}

// Takes the length from the end pointer, which must lie inside m_Buffer. The plain number
// formatters' results are stepped back by one before they come here, the formatter's end is passed
// as it is.
void CVlmDataWriteVariableVisitor::AppendBuffer(const char* end)
{
    m_Output->append(m_Buffer, static_cast<size_t>(end - m_Buffer));
}

void CVlmDataWriteVariableVisitor::Visit(const CFixedPoint* value)
{
    SLocalizeArgument argument;
    argument.type = LOCALIZE_ARGUMENT_FIXED;
    argument.fixedValue = *value;
    if (WriteFormatted(argument))
        return;
    // No end pointer is used on this path, so the text is appended up to its terminator.
    FormatFixedPoint(m_Buffer, *value, -1);
    m_Output->append(m_Buffer);
}

void CVlmDataWriteVariableVisitor::Visit(const CFixedPoint64* value)
{
    SLocalizeArgument argument;
    argument.type = LOCALIZE_ARGUMENT_FIXED64;
    argument.longFixedValue = *value;
    if (!WriteFormatted(argument))
        AppendBuffer(FormatDouble(m_Buffer, -1, value->ToDouble()) - 1);
}

void CVlmDataWriteVariableVisitor::Visit(const float* value)
{
    SLocalizeArgument argument;
    argument.type = LOCALIZE_ARGUMENT_FLOAT;
    argument.scalar.floatValue = *value;
    if (!WriteFormatted(argument))
        AppendBuffer(FormatFloat(m_Buffer, -1, *value) - 1);
}

void CVlmDataWriteVariableVisitor::Visit(const double* value)
{
    SLocalizeArgument argument;
    argument.type = LOCALIZE_ARGUMENT_DOUBLE;
    argument.scalar.doubleValue = *value;
    if (!WriteFormatted(argument))
        AppendBuffer(FormatDouble(m_Buffer, -1, *value) - 1);
}

void CVlmDataWriteVariableVisitor::Visit(const int* value)
{
    SLocalizeArgument argument;
    argument.type = LOCALIZE_ARGUMENT_INT;
    argument.scalar.intValue = *value;
    if (!WriteFormatted(argument))
        AppendBuffer(FormatInt(m_Buffer, *value) - 1);
}

void CVlmDataWriteVariableVisitor::Visit(const unsigned int* value)
{
    SLocalizeArgument argument;
    argument.type = LOCALIZE_ARGUMENT_UINT;
    argument.scalar.uintValue = *value;
    if (!WriteFormatted(argument))
        AppendBuffer(FormatUint(m_Buffer, *value) - 1);
}

// With a format a flag writes like the integers 1 and 0.
void CVlmDataWriteVariableVisitor::Visit(const bool* value)
{
    SLocalizeArgument argument;
    argument.type = LOCALIZE_ARGUMENT_INT;
    argument.scalar.intValue = *value ? 1 : 0;
    if (!WriteFormatted(argument))
        m_Output->append(*value ? "1" : "0");
}

void CVlmDataWriteVariableVisitor::Visit(const CString* value)
{
    SLocalizeArgument argument;
    argument.type = LOCALIZE_ARGUMENT_STRING;
    // The string is copied only when a format is going to read it.
    if (m_Format)
        argument.text = *value;
    if (!WriteFormatted(argument))
        m_Output->append(*value);
}

void CVlmDataWriteVariableVisitor::Visit(const CUTF8String* value)
{
    SLocalizeArgument argument;
    argument.type = LOCALIZE_ARGUMENT_CHARS;
    // Borrows the value's own characters, which is enough because formatting ends before the visit
    // returns.
    argument.scalar.chars = value->c_str();
    if (!WriteFormatted(argument))
        m_Output->append(*value);
}
