// The `datacontext` property: a promote-only data statement whose result becomes a widget's data
// context, the data callback that evaluates it, and the value it gives.
#pragma once

#include <cstdint>

#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/data/vlm_gui_data_callback.h"

class CVlmGuiContext;
struct SVlmGuiOptimizedDesc;
struct SVlmGuiProperty;
struct SVlmGuiResolvedDesc;

// An evaluated data context: the object the statement reached, with the data type it yields.
// Compared member by member, so that data binding applies it only when it changed.
struct SVlmGuiDataContext
{
    void* object = nullptr;
    int32_t typeId = -1;
    bool readOnly = true;

    friend bool operator==(const SVlmGuiDataContext&, const SVlmGuiDataContext&) = default;
};

class CVlmGuiDataContextCallback : public CVlmGuiDataCallback
{
public:
    // Takes the built statement; typeId is the data type the statement yields.
    CVlmGuiDataContextCallback(SVlmDataStatement&& statement, int32_t typeId);

    // An SVlmGuiDataContext in the result; false, with the result untouched, when the statement
    // reaches nothing.
    bool Execute(const CVlmArray<SVlmDataContextAndType>& contexts, CVlmDataValueArray& callStack,
                 CVlmDataValue& result) override;
    void GetDebugName(CString& text, bool heavy) override;

    const SVlmDataStatement& GetStatement() const { return m_statement; }
    int32_t GetTypeId() const { return m_typeId; }

private:
    SVlmDataStatement m_statement;
    int32_t m_typeId;
};

// `datacontext = "[Statement]"`: the text between the first and the last character is built into a
// data statement that becomes a data property of the widget description.
bool ConvertGuiDataContextProperty(CVlmGuiContext* context, const SVlmGuiProperty& property,
                                   const SVlmGuiResolvedDesc& resolved, SVlmGuiOptimizedDesc& optimized,
                                   bool mayRepeat);
