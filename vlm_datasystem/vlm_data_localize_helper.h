// CVlmDataWriteVariableVisitor: writes the value of an evaluated data statement as text, plainly or
// through the value formatter of localised texts.
#pragma once

#include "vlm_core/fpml_fixed_point.h"
#include "vlm_core/vlm_any.h"
#include "vlm_core/vlm_fixed_point.h"
#include "vlm_core/vlm_string.h"
#include "vlm_core/vlm_utf8_string.h"
#include "vlm_localize/localize.h"

class CVlmDataWriteVariableVisitor : public CVlmAnyVisitor,
                                     public CVlmAnyTypedVisitor<CFixedPoint>,
                                     public CVlmAnyTypedVisitor<CFixedPoint64>,
                                     public CVlmAnyTypedVisitor<float>,
                                     public CVlmAnyTypedVisitor<double>,
                                     public CVlmAnyTypedVisitor<int>,
                                     public CVlmAnyTypedVisitor<unsigned int>,
                                     public CVlmAnyTypedVisitor<bool>,
                                     public CVlmAnyTypedVisitor<CString>,
                                     public CVlmAnyTypedVisitor<CUTF8String>
{
public:
    // Room for one formatted value; a longer one is cut (with a logged message) rather than overrun.
    static constexpr int kWorkBufferSize = 2048;

    explicit CVlmDataWriteVariableVisitor(CString* output) : m_Output(output) {}

    // A value format ("$F|flags") for the next visits, or null to write values plainly.
    void SetFormat(const CString* format) { m_Format = format; }

    void Visit(const CFixedPoint* value) override;
    void Visit(const CFixedPoint64* value) override;
    void Visit(const float* value) override;
    void Visit(const double* value) override;
    void Visit(const int* value) override;
    void Visit(const unsigned int* value) override;
    void Visit(const bool* value) override;
    void Visit(const CString* value) override;
    void Visit(const CUTF8String* value) override;

private:
    // Returns false when there is no format, so that the caller writes the plain text.
    bool WriteFormatted(SLocalizeArgument& argument);
    void AppendBuffer(const char* end);

    CString* m_Output;
    const CString* m_Format = nullptr;
    char m_Buffer[kWorkBufferSize];
};
