// CVlmGuiDataCallback: the counted object a data property may hold in place of a statement.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_string.h"
#include "vlm_datasystem/vlm_data_factory.h"

#include <cstdint>

// Evaluated by data binding instead of a statement; the data handlers' update callbacks are such
// objects. Values they give never compare equal, so their property is applied at every pass.
class CVlmGuiDataCallback : public CVlmRefCounted
{
public:
    ~CVlmGuiDataCallback() override = default;
    // Writes the value into the result; false when there is none this pass.
    virtual bool Execute(const CVlmArray<SVlmDataContextAndType>& contexts, CVlmDataValueArray& callStack,
                         CVlmDataValue& result) = 0;
    // Appends a description of itself.
    virtual void GetDebugName(CString& text, bool heavy) = 0;

    // The contexts Execute receives, in this order.
    CVlmArray<SVlmDataStatement::SContextRef> contextRefs;
    // Values of the call stack Execute needs.
    int32_t callStackDepth = 0;
};
