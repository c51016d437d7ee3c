// The `datacontext` converter and the data callback it installs.
#include "vlm_gui/data/vlm_gui_data_context.h"

#include "vlm_core/vlm_gui_property.h"
#include "vlm_gui/file/vlm_gui_desc.h"

// Takes the statement over and passes its context references and value count to the base fields,
// so that the contexts and call stack handed to Execute fit what the statement needs. The body
// reads m_statement because the parameter has already been moved from.
CVlmGuiDataContextCallback::CVlmGuiDataContextCallback(SVlmDataStatement&& statement, int32_t typeId)
    : m_statement(std::move(statement)), m_typeId(typeId)
{
    contextRefs = m_statement.contextRefs;
    callStackDepth = m_statement.GetValueCount();
}

bool CVlmGuiDataContextCallback::Execute(const CVlmArray<SVlmDataContextAndType>& contexts,
                                         CVlmDataValueArray& callStack, CVlmDataValue& result)
{
    SVlmDataObjectRef object;
    int32_t startType = -1;
    if (!m_statement.ResolveContext(contexts, callStack, object, startType))
        return false;
    // The value carries the type the statement yields, not startType. It holds just a pointer, a
    // type id and a flag, so reaching the same object again compares equal and is not applied a
    // second time.
    result.Set(SVlmGuiDataContext{object.object, m_typeId, object.readOnly});
    return true;
}

void CVlmGuiDataContextCallback::GetDebugName(CString&, bool)
{
}

bool ConvertGuiDataContextProperty(CVlmGuiContext*, const SVlmGuiProperty& property,
                                   const SVlmGuiResolvedDesc&, SVlmGuiOptimizedDesc& optimized,
                                   bool mayRepeat)
{
    const CString* text = GetGuiPropertyPointer<CString>(property);
    if (!text)
    {
        VLM_GUI_ERROR(property, "Missing CString property for datacontext property");
        return false;
    }
    if (text->size() < 2)
    {
        VLM_GUI_ERRORF(property, "datacontext statement '%s' is too short", text->c_str());
        return false;
    }
    const CVlmDataFactory* factory = GetDataFactory();
    if (!factory)
        return false;
    // The first and the last character are the brackets, whatever they hold.
    const char* inner = text->c_str() + 1;
    // For "[A.B]", 5 characters long, inner starts at A and length is 3; a text of two characters
    // gives length 0. The closing bracket still follows in memory, so inner is usable only
    // together with length.
    const int length = static_cast<int>(text->size()) - 2;
    SVlmDataStatement statement;
    if (!factory->BuildStatement(inner, length, statement, false,
                                 GetGuiStatementSource(property.debugData.Get())))
        return false;
    const int32_t typeId = factory->GetStatementType(inner, length);
    for (const SVlmDataStatement::SContextRef& reference : statement.contextRefs)
        if (reference.typeId == typeId)
            // No name of a data type is known here.
            VLM_GUI_ERRORF(
                property,
                "datacontext statement '%s' is reading and writing the same context (%s) this is not "
                "allowed",
                text->c_str(), "Unavailable");
    SVlmGuiDataProperty dataProperty;
    dataProperty.tokenId = property.tokenId;
    // This empties the local statement, so it has to come after the loop over its context
    // references.
    dataProperty.callback = new CVlmGuiDataContextCallback(std::move(statement), typeId);
    dataProperty.debugData = property.debugData;
    return optimized.AddDataProperty(dataProperty, mayRepeat);
}
