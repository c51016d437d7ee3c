// The editor window's data-type browser and GUI-type browser, and the dump of the data system's
// vocabulary to a log file.
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_command_line.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/file/vlm_gui_templates.h"
#include "vlm_gui/vlm_gui_state_registry.h"
#include "vlm_gui/widgets/vlm_gui_button.h"
#include "vlm_gui/widgets/vlm_gui_text_widget.h"
#include "vlm_gui/widgets/vlm_gui_tree.h"
#include "vlm_guieditor/gui_editor.h"
#include "vlm_guieditor/gui_editor_dockable.h"
#include "vlm_guieditor/gui_editor_dragdrop.h"
#include "vlm_localize/localize.h"

#include <cctype>

namespace
{
using Nodes = CGuiEditor::NameTree::Nodes;
using SNode = CGuiEditor::NameTree::SNode;

// Case-insensitive in ASCII; every name contains the empty filter.
bool ContainsFilter(const CString& name, const CString& filter)
{
    // An empty filter would also match in the loop below, at start 0 with nothing to compare; this
    // is the shortcut.
    if (filter.empty())
        return true;
    // std::tolower is undefined for negative values other than EOF, and where char is signed the
    // bytes of non-ASCII characters are negative, hence the cast to unsigned char first.
    const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    const size_t length = filter.size();
    // The sum keeps a filter longer than the name out of the loop, where name.size() - length
    // would wrap around. For the name "Gold" and the filter "old", start runs over 0 and 1 and the
    // match comes at 1.
    for (size_t start = 0; start + length <= name.size(); ++start)
    {
        size_t i = 0;
        while (i < length && lower(name[start + i]) == lower(filter[i]))
            ++i;
        if (i == length)
            return true;
    }
    return false;
}

// Adds the table's names to the group in the order the table yields them. The filter is tested on
// the bare name, before formatting, so text that the formatting adds cannot match it.
template <typename Table>
void AddNames(Nodes& group, const Table& table, const CString& filter, bool formatted,
              CString (*format)(const CString&))
{
    for (const auto* entry = table.Begin(); entry != table.End(); entry = table.Next(entry))
    {
        const CString& name = entry->GetValue().name;
        if (ContainsFilter(name, filter))
            SNode::AddChild(group, formatted ? format(name) : name);
    }
}

SNode MakeGroup(const char* label)
{
    SNode node;
    node.value = label;
    return node;
}

// Writes nested blocks, one tab per depth. A group "Types" holding "Player" with the single member
// "Name" gives "Types = {", then "Player = {" behind one tab, "Name" behind two, and the closing
// braces on the way back, each followed by an empty line.
void WriteNodes(SVfsFileHandle* file, const Nodes& nodes, int depth)
{
    const auto write = [file](const CString& text)
    { WriteVfsFile(file, text.data(), static_cast<int64_t>(text.size())); };
    const CString indent(static_cast<size_t>(depth), '\t');
    for (const SNode& node : nodes)
    {
        // Having no children is what makes a node a plain line. An empty group would therefore
        // print like a name, but BuildDataTypeTree leaves such groups out.
        if (node.children.IsEmpty())
        {
            write(indent + node.value + "\n");
            continue;
        }
        write(indent + node.value + " = {\n");
        WriteNodes(file, node.children, depth + 1);
        write(indent + "}\n\n");
    }
}

CString GetOption(const char* name)
{
    CString value;
    if (g_commandLine)
        g_commandLine->GetCommandLineValue(name, value);
    return value;
}

// Not hidden, and not running its hide animation.
bool IsShownAndNotHiding(const CVlmGuiWidget* window)
{
    if (!window->IsVisible())
        return false;
    // A negative index means the window has no "_hide" state, so being visible settles it. A
    // window still playing that state is visible but counts as hidden, which lets ToggleWindow
    // bring it back halfway.
    const int32_t hide = FindWidgetStateByName(window, "_hide");
    return hide < 0 || !IsWidgetStateRunning(hide);
}
} // namespace

// The vocabulary points into the factory's own tables, so it must not be kept longer than the
// factory. Without a factory nothing is filled in.
SDataVocabulary SDataVocabulary::Of(const CVlmDataFactory* factory)
{
    SDataVocabulary vocabulary;
    if (factory)
    {
        vocabulary.globalPromotes = &factory->GetGlobalPromotes();
        vocabulary.globalFunctions = &factory->GetGlobalFunctions();
        vocabulary.types = &factory->GetTypes();
    }
    return vocabulary;
}

// Builds the groups one by one and returns those that got an entry. nameFilter picks promotes and
// functions, global ones and those of types; typeFilter picks orphan types by their own name. With
// any of the three tables missing the tree is empty.
CGuiEditor::NameTree::Nodes CGuiEditor::BuildDataTypeTree(const SDataVocabulary& vocabulary,
                                                          const CUTF8String& nameFilter,
                                                          const CUTF8String& typeFilter, uint8_t flags,
                                                          bool formatted)
{
    Nodes tree;
    if (!vocabulary.globalPromotes || !vocabulary.globalFunctions || !vocabulary.types)
        return tree;
    SNode functions = MakeGroup("Global Functions");
    SNode promotes = MakeGroup("Global Promotes");
    SNode types = MakeGroup("Types");
    SNode orphans = MakeGroup("Orphan Types");
    if (flags & DATA_TYPES_FILTER_PROMOTES)
        AddNames(promotes.children, *vocabulary.globalPromotes, nameFilter, formatted, &FormatTextBold);
    if (flags & DATA_TYPES_FILTER_FUNCTIONS)
        AddNames(functions.children, *vocabulary.globalFunctions, nameFilter, formatted, &FormatTextItalic);
    for (const CVlmDataFactory::SDataType& type : *vocabulary.types)
    {
        if (type.name.empty())
            continue;
        // An orphan is a type that has no promotes and no functions at all. The test looks at the
        // unfiltered tables, so a type whose members are merely filtered out is not listed as an
        // orphan.
        if (type.promotes.GetCount() == 0 && type.functions.GetCount() == 0)
        {
            if ((flags & DATA_TYPES_FILTER_ORPHAN_TYPES) && ContainsFilter(type.name, typeFilter))
                SNode::AddChild(orphans.children,
                                formatted ? FormatTextColor(0.5f, 0.5f, 1.0f, 1.0f, type.name) : type.name);
            continue;
        }
        if (!(flags & DATA_TYPES_FILTER_TYPES))
            continue;
        SNode node = MakeGroup(type.name.c_str());
        if (flags & DATA_TYPES_FILTER_PROMOTES)
            AddNames(node.children, type.promotes, nameFilter, formatted, &FormatTextBold);
        if (flags & DATA_TYPES_FILTER_FUNCTIONS)
            AddNames(node.children, type.functions, nameFilter, formatted, &FormatTextItalic);
        // A type is shown for the members that passed. With the types flag set but both the
        // promotes and the functions flag off, no type gets a child and the whole group
        // disappears.
        if (!node.children.IsEmpty())
            types.children.Add(std::move(node));
    }
    // This list, not the order of the declarations above, sets the order of the groups in the tree
    // and in the dump.
    for (SNode* group : {&promotes, &functions, &types, &orphans})
        if (!group->children.IsEmpty())
            tree.Add(std::move(*group));
    return tree;
}

void CGuiEditor::ToggleDataTypeFilter(uint8_t flag)
{
    m_filterFlags ^= flag;
    RefreshDataTypeTree(false);
}

// Rebuilds the nodes and the widget from the current filters and flags. With expand the new tree
// is opened fully, otherwise it is collapsed before its nodes are replaced.
void CGuiEditor::RefreshDataTypeTree(bool expand)
{
    if (!m_dataTypeTree)
        return;
    if (!expand)
        m_dataTypeTree->CollapseAll();
    m_dataTypeNodes = BuildDataTypeTree(SDataVocabulary::Of(GetDataFactory()), m_nameFilter, m_typeFilter,
                                        m_filterFlags, true);
    // The model is given the address of m_dataTypeNodes, which is why the nodes are kept in a
    // member and not in a local.
    m_dataTypeTree->SetDataModel(new NameTree(
        &m_dataTypeNodes,
        [this](CVlmGuiWidget* item, const CString& label, bool) { CreateDataTypeItem(item, label); }, {}));
    m_dataTypeTree->Rebuild();
    // This has to follow Rebuild, so that the rows of the new nodes are the ones opened.
    if (expand)
        m_dataTypeTree->ExpandAll();
}

// filter is m_nameFilter or m_typeFilter, whichever BindDataTypeBrowser tied to this edit box. A
// notice that brings the same text again does not rebuild the tree.
void CGuiEditor::OnDataTypeFilterText(CVlmGuiWidget* editBox, CUTF8String& filter)
{
    auto* text = dynamic_cast<CVlmGuiTextWidget*>(editBox);
    if (!text || text->GetText() == filter)
        return;
    filter = text->GetText();
    // A filter with text opens the tree so that the matches show; clearing it collapses the tree
    // again.
    RefreshDataTypeTree(!filter.empty());
}

// Fills a row of either browser, as CreateTypeTreeItem ends here too. A row without an
// "item_label" text widget stays without a label.
void CGuiEditor::CreateDataTypeItem(CVlmGuiWidget* itemWidget, const CString& label)
{
    if (!itemWidget)
        return;
    ApplyGuiBoolProperty(itemWidget, "droptarget", false);
    if (auto* text = dynamic_cast<CVlmGuiTextWidget*>(itemWidget->FindChildRecursive("item_label")))
        text->SetText(label);
}

void CGuiEditor::BindDataTypeBrowser(CVlmGuiWidget* window)
{
    m_dataTypeWindow = window->FindChildRecursive("datatypes_window");
    if (!m_dataTypeWindow)
        return;
    m_dataTypeTree = dynamic_cast<CVlmGuiTree*>(m_dataTypeWindow->FindChildRecursive("datatypes_tree"));
    const struct
    {
        const char* name;
        uint8_t flag;
    } buttons[] = {{"filter_functions", DATA_TYPES_FILTER_FUNCTIONS},
                   {"filter_promotes", DATA_TYPES_FILTER_PROMOTES},
                   {"filter_types", DATA_TYPES_FILTER_TYPES},
                   {"filter_orphan_types", DATA_TYPES_FILTER_ORPHAN_TYPES}};
    for (const auto& button : buttons)
        if (auto* widget =
                dynamic_cast<CVlmGuiButtonBase*>(m_dataTypeWindow->FindChildRecursive(button.name)))
        {
            // The callback runs long after this local table is gone, so it captures the value of
            // the flag.
            const uint8_t flag = button.flag;
            widget->GetClickedCallbacks().Add(this, [this, flag](CVlmGuiButtonBase*)
                                              { ToggleDataTypeFilter(flag); });
        }
    for (auto [name, filter] : {std::pair{"filter", &m_nameFilter}, std::pair{"filter_type", &m_typeFilter}})
        if (auto* edit = dynamic_cast<CVlmGuiTextWidget*>(m_dataTypeWindow->FindChildRecursive(name)))
        {
            // A structured binding cannot be captured by a lambda before C++20. The plain pointer
            // leads to the filter member itself, which outlives this loop.
            CUTF8String* target = filter;
            edit->GetTextChangedCallbacks().Add(this, [this, target](CVlmGuiWidget* widget)
                                                { OnDataTypeFilterText(widget, *target); });
        }
    RefreshDataTypeTree(false);
}

void CGuiEditor::BindTypeBrowser(CVlmGuiWidget* window)
{
    m_typeWindow = window->FindChildRecursive("typewindow");
    m_typeTree =
        m_typeWindow ? dynamic_cast<CVlmGuiTree*>(m_typeWindow->FindChildRecursive("typetree")) : nullptr;
    if (!m_typeTree)
        return;
    // One model serves for good: RebuildTypeTree clears and refills the same m_typeNodes that it
    // points to.
    m_typeTree->SetDataModel(new TypeTree(&m_typeNodes,
                                          [this](CVlmGuiWidget* item, const STypeTreeItem& value, bool active)
                                          { CreateTypeTreeItem(item, value, active); },
                                          {}));
}

// The leaves point at descriptions inside the factory's type records, so this must run again once
// those records are replaced. Without a tree widget the nodes are still filled.
void CGuiEditor::RebuildTypeTree()
{
    m_typeNodes.Clear();
    for (const CVlmGuiFactory::SGuiType* type : m_guiContext->GetFactory().GetTypeRecords())
        InsertTypeTreeItem(*type);
    if (m_typeTree)
        m_typeTree->Rebuild();
}

void CGuiEditor::InsertTypeTreeItem(const CVlmGuiFactory::SGuiType& type)
{
    // "file:group:...:type": every part before the last is a group level.
    const CString path = type.fileName + ":" + type.groupName + ":" + type.typeName;
    // File "a.gui", group "x:y" and type "btn" give the path "a.gui:x:y:btn", hence the levels
    // "a.gui", "x" and "y" with the leaf below "y". An empty group name gives a level with an
    // empty label.
    TypeTree::Nodes* level = &m_typeNodes;
    size_t start = 0;
    for (size_t colon = path.find(':'); colon != CString::npos;
         start = colon + 1, colon = path.find(':', start))
    {
        const CString label = path.substr(start, colon - start);
        TypeTree::SNode* group = nullptr;
        // An empty typeName marks a group. Leaves carry a groupName as well, so without that test
        // a leaf could be taken for the group of the same name.
        for (TypeTree::SNode& node : *level)
            if (node.value.typeName.empty() && node.value.groupName == label)
                group = &node;
        if (!group)
        {
            STypeTreeItem item;
            item.groupName = label;
            group = TypeTree::SNode::AddChild(*level, item);
        }
        // The pointer stays good because the next insertion goes into this deeper list, not into
        // the one that holds the group.
        level = &group->children;
    }
    STypeTreeItem leaf;
    leaf.description = &type.description;
    leaf.typeName = type.typeName;
    leaf.baseName = type.baseName;
    leaf.groupName = type.groupName;
    leaf.fileName = type.fileName;
    TypeTree::SNode::AddChild(*level, leaf);
}

void CGuiEditor::CreateTypeTreeItem(CVlmGuiWidget* itemWidget, const STypeTreeItem& item, bool)
{
    if (!itemWidget)
        return;
    // Row widgets are reused for other items: the drag source follows the item shown.
    CVlmArray<CVlmPtr<CVlmGuiDragDropProxy>>& proxies = itemWidget->GetDragDropProxies();
    // Runs backwards so that erasing an entry does not shift those still to be visited. Proxies of
    // other kinds stay on the row.
    for (int i = proxies.GetSize(); i-- > 0;)
        if (dynamic_cast<CGuiEditorDragDrop*>(proxies[i].Get()))
            proxies.EraseRange(i, i + 1);
    // Group rows have no type name and get no drag source.
    if (!item.typeName.empty())
        itemWidget->AddDragDropProxy(new CGuiEditorDragDrop(this, item.typeName));
    CreateDataTypeItem(itemWidget,
                       item.typeName.empty()
                           ? FormatTextColor(1.0f, 1.0f, 0.5f, 0.7f, FormatTextBold(item.groupName))
                           : FormatTextColor(1.0f, 0.5f, 1.0f, 0.7f, FormatTextBold(item.typeName)));
}

void CGuiEditor::ToggleWindow(CVlmGuiWidget* window)
{
    if (window)
        window->SetVisible(!IsShownAndNotHiding(window));
}

void CGuiEditor::TogglePropertiesWindow()
{
    ToggleWindow(GetPanelWindow(dynamic_cast<CVlmGuiEditorDockable*>(m_propertiesPanel)));
}

void CGuiEditor::ToggleTypeWindow()
{
    ToggleWindow(m_typeWindow);
}

void CGuiEditor::ToggleDataTypeWindow()
{
    ToggleWindow(m_dataTypeWindow);
}

SConsoleCommandResult CGuiEditor::DumpDataTypes()
{
    return DumpDataTypes(SDataVocabulary::Of(GetDataFactory()));
}

SConsoleCommandResult CGuiEditor::DumpDataTypes(const SDataVocabulary& vocabulary)
{
    // With both options empty this is "logs/data_types.log"; a logprefix of "a_" makes it
    // "logs/a_data_types.log".
    const CString path = "logs/" + GetOption("logprefix") + "data_types" + GetOption("logpostfix") + ".log";
    SVfsFileHandle* file = OpenVfsFile(path.c_str(), 1);
    if (!file)
        return {false, "Unable to open file to log"};
    // Empty filters and all flags make the dump independent of what the browser shows, and
    // formatting is off to keep markup out of the file.
    WriteNodes(file,
               BuildDataTypeTree(vocabulary, CUTF8String(), CUTF8String(), DATA_TYPES_FILTER_ALL, false), 0);
    FlushVfsFile(file);
    CloseVfsFile(file);
    return {true, "Data types dumped to file"};
}
