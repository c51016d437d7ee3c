// Building a data statement: parse, resolve every name against the factory, flatten the argument
// calls into evaluation order, then choose the variant of every promote and function.
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_datasystem/vlm_data_statementparser.h"

#include "vlm_core/vlm_log.h"

#include <vector>

namespace
{
using SFunction = CVlmDataFactory::SFunction;
using SPromote = CVlmDataFactory::SPromote;

struct SResolvedDataStatement;
// The resolved records hold each other, so their argument lists are standard vectors, which take
// an element type that is not yet complete.
using CResolvedArguments = std::vector<SResolvedDataStatement>;

struct SResolvedDataPromote
{
    // The arguments are resolved before the promote is looked up; the pointer stays null until the
    // name is found and the argument count matches.
    CResolvedArguments arguments;
    const SPromote* promote = nullptr;
};

// One statement or argument with every name resolved. A literal argument holds its value.
struct SResolvedDataStatement
{
    CVlmArray<SResolvedDataPromote> promoteCalls;
    CResolvedArguments functionArguments;
    // Null for a literal and for a statement that was resolved without a closing function.
    const SFunction* function = nullptr;
    // Type of the data context the chain starts from, or -1 when it starts from a global promote
    // or function that needs none.
    int32_t contextTypeId = -1;
    CVlmDataValue value;
    CString text;

    // The value itself serves as the mark: a node counts as a literal once ConvertLiteral has
    // stored something in it.
    bool IsLiteral() const { return !value.IsEmpty(); }
};

// One entry of the flat list: a call with the flat index of each promote's and the function's
// first argument, or a literal value.
struct SCallstack
{
    struct SPromoteArgs
    {
        const SPromote* promote = nullptr;
        // 0 is also what a promote without arguments gets, so the index alone does not tell
        // whether there are arguments.
        int32_t firstArgument = 0;
    };

    // In the order of the text, so the object passes through them from first to last.
    CVlmHybridArray<SPromoteArgs, 8> promotes;
    const SFunction* function = nullptr;
    int32_t firstArgument = 0;
    int32_t contextTypeId = -1;
    CVlmDataValue value;
    CString text;
};

constexpr int kInlineFlatEntries = 8;
constexpr int kInlineArgumentEntries = 4;
using CFlatList = CVlmHybridArray<SCallstack, kInlineFlatEntries>;

// Turns statement text into a tree whose names are replaced by pointers to the factory's records.
// ResolveStatement and ConvertArguments call each other, one level of the tree for each level of
// nested arguments. Factory and source are held by reference, so a resolver must not outlive
// either of them.
class CStatementResolver
{
public:
    CStatementResolver(const CVlmDataFactory& factory, const SVlmDataStatementSource& source)
        : m_Factory(factory), m_Source(source)
    {
    }

    bool ParseAndConvertStatement(const char* text, int length, bool endsInFunction,
                                  SResolvedDataStatement& tree) const
    {
        // The input is bounded by its length and need not be terminated, while the messages print
        // a terminated string.
        const CString whole(text, static_cast<size_t>(length));
        SParsedDataStatement parsed;
        const char* cursor = text;
        bool tooDeep = false;
        if (!ParseDataStatement(cursor, text + length, parsed, tooDeep, m_Source))
        {
            // A statement refused for its depth gets no general parse message from here.
            if (!tooDeep)
                VLM_DATA_STATEMENT_ERROR(m_Source, "Failed parsing statement for '%s'", whole.c_str());
            return false;
        }
        if (!ResolveStatement(parsed, tree, endsInFunction))
        {
            VLM_DATA_STATEMENT_ERROR(m_Source, "Failed converting statement for '%s'", whole.c_str());
            return false;
        }
        return true;
    }

private:
    // Walks the elements from left to right; currentType is the type in which the next name is
    // looked up, and each promote replaces it with its return type. With three elements and
    // endsInFunction, the first two are promotes or a leading type name and the third is the
    // function; without it all three belong to the chain.
    bool ResolveStatement(const SParsedDataStatement& parsed, SResolvedDataStatement& tree,
                          bool endsInFunction) const
    {
        int32_t currentType = GetInvalidDataTypeId();
        const int elementCount = static_cast<int>(parsed.elements.size());
        // An empty statement that should end in a function gives -1 here; the loop is then skipped
        // and the check for zero elements below refuses it.
        const int promoteCount = endsInFunction ? elementCount - 1 : elementCount;
        const char* statementText = parsed.text.c_str();
        for (int i = 0; i < promoteCount; ++i)
        {
            const SParsedDataElement& element = parsed.elements[i];
            // Added before the name is resolved so that the arguments can be built in place. The
            // pointer stays valid because nested statements grow their own arrays, not this one.
            SResolvedDataPromote* call = tree.promoteCalls.Emplace(tree.promoteCalls.GetSize());
            if (!ConvertArguments(element, call->arguments, statementText))
                return false;
            const SPromote* promote = nullptr;
            // Only the first element may be a global promote or a type name. The global promote is
            // tried first, so it hides a type of the same name.
            if (i == 0)
            {
                promote = m_Factory.FindGlobalPromote(element.name.c_str());
                if (!promote)
                {
                    const int32_t type = m_Factory.FindTypeByName(element.name.c_str());
                    if (type >= 0)
                    {
                        // A type name selects the data context of that type and makes no call.
                        currentType = type;
                        // For the elements {type, function} this leaves no promote at all: the
                        // function is looked up in the type and called directly on the data
                        // context.
                        tree.contextTypeId = type;
                        tree.promoteCalls.EraseRange(tree.promoteCalls.GetSize() - 1,
                                                     tree.promoteCalls.GetSize());
                        continue;
                    }
                }
                else if (promote->contextTypeId >= 0)
                {
                    // A global promote may itself be registered for a context type; WalkPromotes
                    // then demands a context of that type before the first step.
                    tree.contextTypeId = promote->contextTypeId;
                }
            }
            if (!promote)
                promote = m_Factory.FindPromote(currentType, element.name.c_str());
            if (!promote)
            {
                VLM_DATA_STATEMENT_ERROR(m_Source, "Could not find promote for '%s' in '%s'",
                                         element.name.c_str(), statementText);
                tree = SResolvedDataStatement();
                return false;
            }
            // The count has to match exactly, because a running call is told where its first
            // argument lies but not how many the text supplied.
            if (promote->argumentCount != element.arguments.GetSize())
            {
                VLM_DATA_STATEMENT_ERROR(m_Source, "Promote '%s' expected %d arguments, got %d (in '%s')",
                                         promote->name.c_str(), promote->argumentCount,
                                         element.arguments.GetSize(), statementText);
                return false;
            }
            call->promote = promote;
            currentType = promote->returnTypeId;
        }
        if (endsInFunction)
        {
            if (elementCount == 0)
                return false;
            const SParsedDataElement& last = parsed.elements[elementCount - 1];
            if (!ConvertArguments(last, tree.functionArguments, statementText))
                return false;
            // A lone element has no object in front of it and must be a global function. A leading
            // type name counts as an element, so a function after it is looked up in that type.
            const SFunction* function = elementCount == 1
                                            ? m_Factory.FindGlobalFunction(last.name.c_str())
                                            : m_Factory.FindFunction(currentType, last.name.c_str());
            if (!function)
            {
                VLM_DATA_STATEMENT_ERROR(m_Source, "Could not find function for '%s' in '%s'",
                                         last.name.c_str(), statementText);
                tree = SResolvedDataStatement();
                return false;
            }
            if (function->argumentCount != last.arguments.GetSize())
            {
                VLM_DATA_STATEMENT_ERROR(m_Source, "Function '%s' expected %d arguments, got %d (in '%s')",
                                         function->name.c_str(), function->argumentCount,
                                         last.arguments.GetSize(), statementText);
                return false;
            }
            tree.function = function;
        }
        // Kept for the messages of ValidateCall, which runs when the parsed statement is already
        // gone.
        tree.text = parsed.text;
        return true;
    }

    // Appends one node per argument in the order of the text; flattening keeps this order, so it
    // decides which value index each argument gets.
    bool ConvertArguments(const SParsedDataElement& element, CResolvedArguments& target,
                          const char* statementText) const
    {
        for (int k = 0; k < element.arguments.GetSize(); ++k)
        {
            const SParsedDataStatement& argument = element.arguments[k];
            // The pointer is good until the next argument is added; deeper levels fill the vectors
            // inside the node and do not move it.
            SResolvedDataStatement* node = &target.emplace_back();
            if (argument.literal)
            {
                if (!ConvertLiteral(argument.text, *node))
                {
                    VLM_DATA_STATEMENT_ERROR(
                        m_Source, "Failed to convert literal ('%s') for argument '%d' for call '%s' in '%s'",
                        argument.text.c_str(), k, element.name.c_str(), statementText);
                    return false;
                }
            }
            else if (!ResolveStatement(argument, *node, true))
            {
                // Nested failures are reported again at each level on the way out, so the log
                // shows the path from the innermost cause to the whole statement.
                VLM_DATA_STATEMENT_ERROR(
                    m_Source, "Failed to convert statement for argument '%d' for call '%s' in '%s'", k,
                    element.name.c_str(), statementText);
                return false;
            }
        }
        return true;
    }

    // Reads a quoted text with an optional converter name in parentheses right after the opening
    // quote. For '(x)12' the closing parenthesis is at 3, the name is x, and the content runs from
    // 4 up to the closing quote at 6, giving 12.
    bool ConvertLiteral(const CString& text, SResolvedDataStatement& node) const
    {
        const int length = static_cast<int>(text.size());
        int begin = 1;
        // An unclosed literal has no closing quote to leave out.
        const int end = length >= 2 && text[length - 1] == '\'' ? length - 1 : length;
        CString converterName;
        if (length > 1 && text[1] == '(')
        {
            const size_t close = text.find(')', 2);
            // Empty parentheses name no converter, so '()a' keeps them and its content is ()a.
            if (close != CString::npos && close > 2 && static_cast<int>(close) < end)
            {
                converterName = text.substr(2, close - 2);
                begin = static_cast<int>(close) + 1;
            }
        }
        // Nothing may be left between begin and end, as in '' or '(x)'; the content is then an
        // empty string.
        const CString content = begin < end ? text.substr(begin, end - begin) : CString();
        if (!converterName.empty())
        {
            const CVlmDataFactory::SLiteralConverter* converter =
                m_Factory.FindLiteralConverter(converterName.c_str());
            // An unknown converter name fails the argument, and with it the whole statement,
            // rather than falling back to the plain text.
            if (!converter || !converter->convert)
            {
                VLM_DATA_STATEMENT_ERROR(m_Source, "Could not find converter for '%s'",
                                         converterName.c_str());
                return false;
            }
            converter->convert(content, node.value);
        }
        else
        {
            // Without a converter the value is the text itself, held as a CString.
            node.value.Set(content);
        }
        node.text = text;
        return true;
    }

    const CVlmDataFactory& m_Factory;
    const SVlmDataStatementSource& m_Source;
};

// Declared ahead because the two flatten functions call each other.
int32_t FlattenArguments(const CResolvedArguments& arguments, CFlatList& flat);

// Adds only the arguments of the statement to flat and describes the statement itself in target.
// Where target goes is up to the caller: an argument is added to flat later, the root stays
// outside it.
void FlattenStatement(const SResolvedDataStatement& tree, CFlatList& flat, SCallstack& target)
{
    target.contextTypeId = tree.contextTypeId;
    for (const SResolvedDataPromote& call : tree.promoteCalls)
    {
        // Arguments of every promote and of the function go into the same list, so all of them are
        // evaluated before the first promote of this call runs.
        const int32_t first = FlattenArguments(call.arguments, flat);
        target.promotes.Add({call.promote, first});
    }
    if (tree.function)
    {
        target.function = tree.function;
        target.firstArgument = FlattenArguments(tree.functionArguments, flat);
    }
    target.text = tree.text;
}

// Every argument lands after the arguments of its own nested calls, and the arguments of one call
// are contiguous.
int32_t FlattenArguments(const CResolvedArguments& arguments, CFlatList& flat)
{
    if (arguments.empty())
        return 0;
    // Siblings are gathered here first because flattening one of them adds its own arguments to
    // flat and would split the group. For f(g('a'), 'b') the list becomes 'a' at 0, g at 1 and 'b'
    // at 2, and f gets 1 as its first argument.
    CVlmHybridArray<SCallstack, kInlineArgumentEntries> entries;
    for (const SResolvedDataStatement& argument : arguments)
    {
        SCallstack* entry = entries.Emplace(entries.GetSize());
        if (argument.IsLiteral())
        {
            entry->value = argument.value;
            entry->text = argument.text;
        }
        else
        {
            FlattenStatement(argument, flat, *entry);
        }
    }
    // Taken after the loop, when all nested arguments are already in the list.
    const int32_t first = flat.GetSize();
    for (SCallstack& entry : entries)
        flat.Add(entry);
    return first;
}

// Picks the first variant present, const before non-const and value functions before callbacks.
// The kind chosen here settles whether Evaluate or Execute can run the call, and whether its
// promotes may stay const.
bool SelectFunctionVariant(const SFunction& function, SVlmDataStatement::SCall& call)
{
    if (function.constFunction)
    {
        call.kind = SVlmDataStatement::FUNCTION_KIND_CONST_FUNCTION;
        call.constFunction = function.constFunction;
    }
    else if (function.function)
    {
        call.kind = SVlmDataStatement::FUNCTION_KIND_FUNCTION;
        call.function = function.function;
    }
    else if (function.constCallback)
    {
        call.kind = SVlmDataStatement::FUNCTION_KIND_CONST_CALLBACK;
        call.constCallback = function.constCallback;
    }
    else if (function.callback)
    {
        call.kind = SVlmDataStatement::FUNCTION_KIND_CALLBACK;
        call.callback = function.callback;
    }
    else
    {
        return false;
    }
    return true;
}

// Turns a flat entry into a runnable call by fixing the variant of its function and of each
// promote. Fails when the function has no variant at all or a promote lacks the one that is
// needed.
bool ValidateCall(const SCallstack& entry, SVlmDataStatement::SCall& call,
                  const SVlmDataStatementSource& source)
{
    // Without a function nothing asks for a writable object, so the chain begins as const and
    // loses that only through a promote that has no const variant.
    bool needConst = true;
    if (entry.function)
    {
        if (!SelectFunctionVariant(*entry.function, call))
        {
            VLM_DATA_STATEMENT_ERROR(source, "Invalid function '%s' for '%s'", entry.function->name.c_str(),
                                     entry.text.c_str());
            return false;
        }
        call.record = entry.function;
        call.firstArgument = entry.firstArgument;
        needConst = call.kind == SVlmDataStatement::FUNCTION_KIND_CONST_FUNCTION ||
                    call.kind == SVlmDataStatement::FUNCTION_KIND_CONST_CALLBACK;
    }
    // From the last promote back: once a step needs a writable object, every step before it does.
    call.promoteSteps.Resize(entry.promotes.GetSize());
    for (int j = entry.promotes.GetSize() - 1; j >= 0; --j)
    {
        const SPromote& promote = *entry.promotes[j].promote;
        SVlmDataStatement::SPromoteStep& step = call.promoteSteps[j];
        // With a const function and three promotes of which only the middle one lacks a const
        // variant, step 2 is const, step 1 is non-const, and step 0 must then have a non-const
        // variant or the build fails.
        if (promote.constPromote && needConst)
        {
            step.kind = SVlmDataStatement::PROMOTE_KIND_CONST;
            step.constPromote = promote.constPromote;
        }
        else if (promote.promote)
        {
            step.kind = SVlmDataStatement::PROMOTE_KIND_NON_CONST;
            step.promote = promote.promote;
            needConst = false;
        }
        else
        {
            VLM_DATA_STATEMENT_ERROR(source, "Invalid promote '%s'(%d) for '%s'%s", promote.name.c_str(), j,
                                     entry.text.c_str(), needConst ? "" : ", requires non const promote");
            return false;
        }
        // The address of the factory's record is kept, not a copy, so the record has to stay in
        // place for as long as the statement is used.
        step.record = &promote;
        step.firstArgument = entry.promotes[j].firstArgument;
    }
    call.contextTypeId = entry.contextTypeId;
    // True only if the function, when there is one, and every promote are const. It becomes the
    // read-only flag of the context reference and of the object the call starts with.
    call.allConst = needConst;
    return true;
}

// Splits the flat list into literals and calls while the position in the list stays the value
// index of both. For 'a', g, 'b' the literals get 0 and 2 and the single call gets 1. Calls keep
// the list order, which EvaluateCalls relies on.
bool BuildCalls(const CFlatList& flat, SVlmDataStatement& statement, const SVlmDataStatementSource& source)
{
    for (int i = 0; i < flat.GetSize(); ++i)
    {
        const SCallstack& entry = flat[i];
        if (!entry.value.IsEmpty())
        {
            SVlmDataStatement::SLiteralValue* literal =
                statement.literalValues.Emplace(statement.literalValues.GetSize());
            literal->value = entry.value;
            literal->valueIndex = i;
            continue;
        }
        SVlmDataStatement::SCall* call = statement.calls.Emplace(statement.calls.GetSize());
        call->valueIndex = i;
        if (!ValidateCall(entry, *call, source))
            return false;
    }
    return true;
}
} // namespace

// Expects an empty statement, because literals and calls are appended to what it holds. After a
// failure in the later steps it may be partly filled and must not be run.
bool CVlmDataFactory::BuildStatement(const char* text, int length, SVlmDataStatement& statement,
                                     bool endsInFunction, const SVlmDataStatementSource& source) const
{
    if (!text || length < 0)
        return false;
    SResolvedDataStatement tree;
    // Parsing and name lookup work on the local tree, so errors in them leave the caller's
    // statement untouched.
    if (!CStatementResolver(*this, source).ParseAndConvertStatement(text, length, endsInFunction, tree))
        return false;
    CFlatList flat;
    SCallstack root;
    FlattenStatement(tree, flat, root);
    if (!BuildCalls(flat, statement, source))
        return false;
    // The root is not in the flat list and has no value index; its result goes to the caller of
    // Evaluate.
    if (!ValidateCall(root, statement.root, source))
        return false;
    // Has to come last, since it reads the context type and the const flag that ValidateCall sets
    // on the calls and on the root.
    statement.BuildContextIndices();
    return true;
}

// Resolves the text as a pure promote chain and answers with the return type of its last promote.
// Text that does not resolve, or that consists of a type name alone and so leaves no promote,
// gives the invalid id.
int32_t CVlmDataFactory::GetStatementType(const char* text, int length) const
{
    if (!text || length < 0)
        return GetInvalidDataTypeId();
    SResolvedDataStatement tree;
    // The temporary source lives until the end of this whole condition, which covers the
    // resolver's use of its reference.
    if (!CStatementResolver(*this, SVlmDataStatementSource())
             .ParseAndConvertStatement(text, length, false, tree) ||
        tree.promoteCalls.IsEmpty())
        return GetInvalidDataTypeId();
    return tree.promoteCalls[tree.promoteCalls.GetSize() - 1].promote->returnTypeId;
}
