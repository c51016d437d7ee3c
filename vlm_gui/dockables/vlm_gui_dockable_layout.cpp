/*
 * Reads layout text into a tree of reference-counted nodes and writes such nodes back as
 * statements. Each ReadStatement gets one key and either fills a member, lets ReadNode make a
 * child that reads its own block, or passes the key to its base class. Nesting in the text thus
 * becomes recursion. Writing mirrors this for containers and dockables: a node writes its own
 * statements between BeginStatement and EndStatement, and a container then has its children write
 * their blocks.
 */
#include "vlm_gui/dockables/vlm_gui_dockable_layout.h"

#include "vlm_core/parser/reader.h"
#include "vlm_core/parser/token.h"
#include "vlm_core/parser/writer.h"

namespace
{

// Starts the statement `key = ` on a line of its own.
void BeginStatement(CWriter& writer, int32_t keyId)
{
    writer.WriteIndent();
    writer.WriteToken(keyId);
    writer.WriteToken(TOKEN_SPACE);
    writer.WriteToken(TOKEN_EQUALS);
    writer.WriteToken(TOKEN_SPACE);
}

void EndStatement(CWriter& writer)
{
    // Binary output gets no line break token, so a statement there ends with its value.
    if (!writer.IsBinary())
        writer.WriteToken(TOKEN_NEWLINE);
}

// Lets a new node read the braced block of the statement; a value that is no block is refused and
// nothing is made.
template <typename TNode>
CVlmPtr<TNode> ReadNode(CReader& reader)
{
    // A quoted brace is a string value, so the token's id alone does not prove that a block
    // follows.
    if (reader.GetValueToken().m_Id != TOKEN_OPEN_BRACE || reader.GetValueToken().m_Quoted)
    {
        reader.ReportMalformedToken();
        return nullptr;
    }
    CVlmPtr<TNode> node = new TNode;
    node->ReadBlock(reader);
    return node;
}

} // namespace

void SLayoutDesc::CNode::WriteBlock(CWriter& writer)
{
    BeginStatement(writer, keyword);
    WriteBlockBody(writer, *this);
}

void SLayoutDesc::CNode::Write(CWriter& writer)
{
    // Leaving the statement out loses nothing, because a node that reads no `lock` keeps the
    // default false.
    if (!lock)
        return;
    BeginStatement(writer, kLayoutKeywordLock);
    writer.WriteBool(true);
    EndStatement(writer);
}

void SLayoutDesc::CNode::ReadStatement(CReader& reader, int keyId)
{
    if (keyId == kLayoutKeywordLock)
        reader.ReadBool(lock);
    else
        CPersistent::ReadStatement(reader, keyId);
}

void SLayoutDesc::CContainer::Write(CWriter& writer)
{
    CNode::Write(writer);
    BeginStatement(writer, kLayoutKeywordHorizontal);
    writer.WriteBool(horizontal);
    EndStatement(writer);
    BeginStatement(writer, kLayoutKeywordSize);
    writer.WriteFloat(size);
    EndStatement(writer);
    // Children go out in array order and reading appends them in file order, so the order of
    // siblings survives a round trip.
    for (const CVlmPtr<CNode>& child : children)
        child->WriteBlock(writer);
}

void SLayoutDesc::CContainer::ReadStatement(CReader& reader, int keyId)
{
    switch (keyId)
    {
    case kLayoutKeywordHorizontal:
        reader.ReadBool(horizontal);
        break;
    case kLayoutKeywordSize:
        reader.ReadFloat(size);
        break;
    case kLayoutKeywordContainer:
        // A refused block gives null and adds nothing. The base-class pointer is made from the raw
        // one; both share the count that the node itself carries.
        if (CVlmPtr<CContainer> child = ReadNode<CContainer>(reader))
            children.Add(CVlmPtr<CNode>(child.Get()));
        break;
    case kLayoutKeywordDockable:
        if (CVlmPtr<CDockable> child = ReadNode<CDockable>(reader))
            children.Add(CVlmPtr<CNode>(child.Get()));
        break;
    default:
        CNode::ReadStatement(reader, keyId);
        break;
    }
}

void SLayoutDesc::CDockable::Write(CWriter& writer)
{
    CNode::Write(writer);
    BeginStatement(writer, kLayoutKeywordId);
    writer.WriteQuotedString(id.c_str(), false);
    EndStatement(writer);
}

void SLayoutDesc::CDockable::ReadStatement(CReader& reader, int keyId)
{
    if (keyId == kLayoutKeywordId)
        reader.ReadString(id);
    else
        CNode::ReadStatement(reader, keyId);
}

void SLayoutDesc::ReadStatement(CReader& reader, int keyId)
{
    switch (keyId)
    {
    case kLayoutKeywordName:
        reader.ReadString(name);
        break;
    case kLayoutKeywordContainer:
        // When the block is refused, a root read earlier stays in place.
        if (CVlmPtr<CContainer> container = ReadNode<CContainer>(reader))
            root = container;
        break;
    case kLayoutKeywordDockable:
        if (CVlmPtr<CDockable> dockable = ReadNode<CDockable>(reader))
            dockables.Add(dockable);
        break;
    default:
        CPersistent::ReadStatement(reader, keyId);
        break;
    }
}

void CVlmLayoutReader::ReadStatement(CReader& reader, int keyId)
{
    if (keyId != kLayoutKeywordLayout)
    {
        CPersistent::ReadStatement(reader, keyId);
        return;
    }
    // Layouts of the same name are all kept here; the manager decides between them when it fills
    // its table.
    if (CVlmPtr<SLayoutDesc> layout = ReadNode<SLayoutDesc>(reader))
        layouts.Add(layout);
}
