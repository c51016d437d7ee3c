// Running built data statements: evaluation, execution and context resolution over the caller's
// data contexts and value array, and the context references they need.
#include "vlm_datasystem/vlm_data_factory.h"

// Carries the object from the data context through the promote chain, each step's result being the
// object of the next one. On true, object is what the function has to be called on; a step that
// gives null ends the walk with false.
bool SVlmDataStatement::SCall::WalkPromotes(SVlmDataObjectRef& object, int32_t typeId,
                                            const CVlmDataValueArray& values) const
{
    // A contextTypeId of -1 marks a call that needs no data context, so its object may be null on
    // entry. Otherwise the context must have exactly the expected type and hold an object.
    if (contextTypeId != -1 && (typeId != contextTypeId || !object.object))
        return false;
    for (const SPromoteStep& step : promoteSteps)
    {
        const SVlmDataCallArguments arguments{&values, step.firstArgument, step.record};
        if (step.kind == PROMOTE_KIND_CONST)
        {
            // The cast only lets a const result share the one object field; the read-only mark set
            // with it keeps the information that was cast away.
            object.object = const_cast<void*>(step.constPromote(object.object, arguments));
            object.readOnly = true;
        }
        else
        {
            object.object = step.promote(object.GetMutable(), arguments);
            object.readOnly = false;
        }
        if (!object.object)
            return false;
    }
    return true;
}

// Handles the two kinds that produce a value. A root that was built as a callback falls through to
// false, so such a statement can be executed but not evaluated.
bool SVlmDataStatement::SCall::CallFunction(const SVlmDataObjectRef& object, CVlmDataValue& result,
                                            const CVlmDataValueArray& values) const
{
    const SVlmDataCallArguments arguments{&values, firstArgument, record};
    if (kind == FUNCTION_KIND_CONST_FUNCTION)
        return constFunction(object.object, result, arguments);
    if (kind == FUNCTION_KIND_FUNCTION)
        return function(object.GetMutable(), result, arguments);
    return false;
}

bool SVlmDataStatement::SCall::CallCallback(const SVlmDataObjectRef& object, void* callbackArgument,
                                            const CVlmDataValueArray& values) const
{
    const SVlmDataCallArguments arguments{&values, firstArgument, record};
    if (kind == FUNCTION_KIND_CONST_CALLBACK)
        return constCallback(object.object, callbackArgument, arguments);
    if (kind == FUNCTION_KIND_CALLBACK)
        return callback(object.GetMutable(), callbackArgument, arguments);
    return false;
}

// The flag of the data context plays no part: a call starts read-only exactly when it is all const.
SVlmDataObjectRef SVlmDataStatement::ContextOf(const SCall& call, int index,
                                               const CVlmArray<SVlmDataContextAndType>& contexts,
                                               int32_t& typeId) const
{
    SVlmDataObjectRef object;
    object.readOnly = call.allConst;
    typeId = -1;
    // Slots follow the order of calls, with the root's slot after the last one. An index outside
    // the slots, or a slot that names no context, gives a null object and type -1, which
    // WalkPromotes rejects if the call needs a context.
    const int32_t k = index < contextIndices.GetSize() ? contextIndices[index] : -1;
    if (k >= 0 && k < contexts.GetSize())
    {
        object.object = contexts[k].object;
        typeId = contexts[k].typeId;
    }
    return object;
}

bool SVlmDataStatement::EvaluateCalls(const CVlmArray<SVlmDataContextAndType>& contexts,
                                      CVlmDataValueArray& values) const
{
    // A short array would be written past its end; the caller sizes it once.
    if (values.GetSize() < GetValueCount())
        return false;
    // Literals go in first because calls read them as arguments. The calls then run in their
    // stored order, in which arguments come before their users: for f(g('a')) the literal is value
    // 0, g writes value 1, and the root f is handed 1 as its first argument.
    for (const SLiteralValue& literal : literalValues)
        values[literal.valueIndex] = literal.value;
    for (int i = 0; i < calls.GetSize(); ++i)
    {
        const SCall& call = calls[i];
        int32_t typeId = -1;
        SVlmDataObjectRef object = ContextOf(call, i, contexts, typeId);
        if (!call.WalkPromotes(object, typeId, values) ||
            !call.CallFunction(object, values[call.valueIndex], values))
            return false;
    }
    return true;
}

bool SVlmDataStatement::ResolveContext(const CVlmArray<SVlmDataContextAndType>& contexts,
                                       CVlmDataValueArray& values, SVlmDataObjectRef& object,
                                       int32_t& typeId) const
{
    // The argument calls have to run before the root's promotes, since those promotes may take
    // arguments from values too.
    if (!EvaluateCalls(contexts, values))
        return false;
    object = ContextOf(root, calls.GetSize(), contexts, typeId);
    return root.WalkPromotes(object, typeId, values);
}

bool SVlmDataStatement::Evaluate(const CVlmArray<SVlmDataContextAndType>& contexts,
                                 CVlmDataValueArray& values, CVlmDataValue& result) const
{
    SVlmDataObjectRef object;
    int32_t typeId = -1;
    return ResolveContext(contexts, values, object, typeId) && root.CallFunction(object, result, values);
}

bool SVlmDataStatement::Execute(const CVlmArray<SVlmDataContextAndType>& contexts, CVlmDataValueArray& values,
                                void* callbackArgument) const
{
    SVlmDataObjectRef object;
    int32_t typeId = -1;
    return ResolveContext(contexts, values, object, typeId) &&
           root.CallCallback(object, callbackArgument, values);
}

// Gives the index of the reference in contextRefs and reuses an equal one, so calls that start
// from the same context share an entry. Type -1 needs no context and gets no entry.
int32_t SVlmDataStatement::FindOrAddContext(int32_t typeId, bool readOnly)
{
    if (typeId == -1)
        return -1;
    const SContextRef ref{typeId, readOnly};
    const int found = contextRefs.Find(ref);
    if (found >= 0)
        return found;
    contextRefs.Add(ref);
    return contextRefs.GetSize() - 1;
}

// Fills one slot per call and a last one for the root, the layout ContextOf reads: with two calls,
// slots 0 and 1 are theirs and slot 2 is the root's.
void SVlmDataStatement::BuildContextIndices()
{
    contextIndices.Resize(calls.GetSize() + 1);
    for (int i = 0; i < calls.GetSize(); ++i)
        contextIndices[i] = FindOrAddContext(calls[i].contextTypeId, calls[i].allConst);
    contextIndices[calls.GetSize()] = FindOrAddContext(root.contextTypeId, root.allConst);
}

// Makes the statement use the caller's order of contexts. With references {A, B} and a path {B,
// A}, a slot holding 0 becomes 1. A reference the path lacks leaves a slot without a context, so
// that call fails when it runs.
void SVlmDataStatement::SetContextPath(const CVlmArray<SContextRef>& path)
{
    for (int32_t& index : contextIndices)
    {
        if (index < 0 || index >= contextRefs.GetSize())
        {
            index = -1;
            continue;
        }
        index = path.Find(contextRefs[index]);
    }
    // Replaced only after the loop, because the old references are needed to translate the slots;
    // the test avoids assigning the array to itself.
    if (&path != &contextRefs)
        contextRefs = path;
}
