// The reader of the .gui file language: one file's statements into parsed descriptions, named types,
// templates and the file's root description, handed to the factory's stores.
#pragma once

#include <cstdint>

#include "vlm_core/parser/persistent.h"
#include "vlm_core/vlm_gui_records.h"
#include "vlm_core/vlm_string.h"
#include "vlm_gui/vlm_gui_factory.h"

class CReader;
class CVlmGuiContext;

// Keywords the reader gives a meaning of its own; ids of the predefined token table.
enum EGuiFileKeyword : int32_t
{
    GUI_KEYWORD_NAME = 27,
    GUI_KEYWORD_TYPE = 225,
    GUI_KEYWORD_WIDGET = 652,
    GUI_KEYWORD_TEMPLATE = 717,
    GUI_KEYWORD_USING = 718,
    GUI_KEYWORD_TEXTICON = 757,
    GUI_KEYWORD_TEXTFORMATTING = 766,
    GUI_KEYWORD_TYPES = 891,
    GUI_KEYWORD_WIDGETSETTINGS = 904,
    GUI_KEYWORD_BLOCK = 1040,
    GUI_KEYWORD_BLOCKOVERRIDE = 1041,
    GUI_KEYWORD_RECURSIVE = 1042,
    GUI_KEYWORD_RECURSIVE_DESC = 1043,
    GUI_KEYWORD_LOCAL_TEMPLATE = 1452,
    GUI_KEYWORD_LOCAL_TYPE = 1483,
};

// The file name every record of one read file shares.
using SVlmGuiSharedFilename = SVlmGuiFileRecord;

// How deep braced bodies may nest, far beyond any written file; a deeper body is skipped, so that
// no file can exhaust the stack.
constexpr int kGuiMaxBodyDepth = 256;

// Every reader of the language; a key is handed to ReadKeyword with the statement's value token as
// the reader's value, whether or not an "=" stood between them.
class CGuiPersistent : public CPersistent
{
public:
    explicit CGuiPersistent(int depth) : m_depth(depth) {}

    // With a node tree: the text that stood before a statement's key, and where the key began.
    struct SKeptStatement
    {
        CString keptText;
        int64_t begin = -1;
    };

    void ReadStatement(CReader& reader, int keyId) final;
    virtual void ReadKeyword(CReader& reader, int keyId);
    // For a reader handed a statement that another one took.
    void SetKeptStatement(const SKeptStatement& statement) { m_statement = statement; }

protected:
    // The node-tree group the statements read here join; null without one.
    virtual GuiFile::SNode* GetNodeGroup() const { return nullptr; }
    // False, with "Nested too deeply" recorded and the body skipped, when a body read here would pass
    // the nesting limit.
    bool CanEnterBody(CReader& reader) const;
    int GetDepth() const { return m_depth; }
    const CString& GetKeptText() const { return m_statement.keptText; }
    const SKeptStatement& GetKeptStatement() const { return m_statement; }
    // With a node tree: the statement as the file wrote it, from its key to what was read of it.
    CString GetStatementSource(CReader& reader) const;

private:
    int m_depth;
    SKeptStatement m_statement;
};

// Reads the body of one description into the target.
class SVlmGuiFileDescPersistent : public CGuiPersistent
{
public:
    SVlmGuiFileDescPersistent(GuiFile::SNode* group, CVlmGuiContext* context, SVlmGuiFileDesc* target,
                              bool reload, int depth);

    void ReadKeyword(CReader& reader, int keyId) override;
    // The target as "type = { ... }", without a line feed before it.
    void Write(CWriter& writer) override;

protected:
    GuiFile::SNode* GetNodeGroup() const override { return m_group; }

private:
    // A new description of the type name, with the braced body read into it when the value is "{",
    // else using the value as a template; the statement's record is the child's and its property's.
    void ReadChild(CReader& reader, int32_t propertyId, const CString& typeName, bool mayRepeat,
                   SVlmGuiDebugData* debugData);
    template <typename TBlock, typename TNode>
    void ReadNamedBlock(CReader& reader, int32_t propertyId, const char* typeName, bool nameOptional);
    void ReadTemplate(CReader& reader, bool isLocal);
    void ReadUsing(CReader& reader);
    // Reads the braced body that is the current token into the description; false when it lay past
    // the nesting limit and was skipped.
    bool ReadBody(CReader& reader, SVlmGuiFileDesc& description, GuiFile::SNode* group);
    // With a node tree, the node joins this body's group; a group node is ended once its body is read.
    void AddNode(GuiFile::SNode* node) const;
    CVlmPtr<SVlmGuiDebugData> MakeDebugData(CReader& reader) const;

    GuiFile::SNode* m_group;
    CVlmGuiContext* m_context;
    SVlmGuiFileDesc* m_target;
    bool m_reload;
};

// Reads a "types" block: types and nested groups.
class SVlmGuiTypesReader : public CGuiPersistent
{
public:
    SVlmGuiTypesReader(const CString& groupName, CVlmGuiContext* context, SVlmGuiSharedFilename* file,
                       GuiFile::SNode* group, bool reload, int depth);

    void ReadKeyword(CReader& reader, int keyId) override;

protected:
    GuiFile::SNode* GetNodeGroup() const override { return m_group; }

private:
    void ReadType(CReader& reader, bool isLocal);

    CString m_groupName;
    CVlmGuiContext* m_context;
    CVlmPtr<SVlmGuiSharedFilename> m_file;
    GuiFile::SNode* m_group;
    bool m_reload;
};

// Reads one file; the root is registered as the file's asset only when the whole top level read
// cleanly and holds something.
class CAssetFactoryGUI : public CGuiPersistent
{
public:
    CAssetFactoryGUI(CVlmGuiContext* context, bool reload, const CString& fileName, GuiFile::SNode* file);

    void ReadKeyword(CReader& reader, int keyId) override;
    // The top level closes no block: a "}" there is logged with its line and kept as text, and the
    // file is read on.
    bool ReadUnmatchedCloseBrace(CReader& reader) override;
    void OnBlockRead() override;
    // The file's root was handed to the factory: the read ended cleanly and held something.
    bool IsRegistered() const { return m_registered; }

protected:
    GuiFile::SNode* GetNodeGroup() const override { return m_group; }

private:
    CVlmGuiContext* m_context;
    bool m_reload;
    CString m_fileName;
    GuiFile::SNode* m_group;
    SVlmGuiFileDesc m_root;
    SVlmGuiFileDescPersistent m_body;
    bool m_typesRead = false;
    bool m_registered = false;
};

// Reads one file's text, named as the file, into the context's factory (with a node tree:
// ReadGuiTextWithNodes, vlm_gui_file.h).
void ReadGuiText(CVlmGuiContext* context, const CString& text, const CString& fileName, bool reload);
