/*
 * Shows the loaded GUI files as a filtered tree and turns what the user does in it into calls on
 * the editor. BuildDescTree makes the rows from the factory's files, types and descriptions, and
 * the tree's model reads them and has FillItemWidget label the widgets. Rows carry node ids
 * instead of pointers, so each action looks its description up again. Selection runs both ways
 * between tree and editor, and Refresh takes the tree's callbacks off while it rebuilds. The
 * widget pointers are set in OnContentCreated and hold until ForgetWidgets clears them. Functions
 * registered at the end let the window's data bindings query and steer the panel.
 */
#include "vlm_guieditor/gui_editor_outliner.h"

#include <algorithm>
#include <cctype>

#include "vlm_core/vlm_gui_property.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/data/vlm_gui_data_context.h"
#include "vlm_gui/file/vlm_gui_file.h"
#include "vlm_gui/file/vlm_gui_templates.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/widgets/vlm_gui_button.h"
#include "vlm_gui/widgets/vlm_gui_contextmenu.h"
#include "vlm_gui/widgets/vlm_gui_editbox.h"
#include "vlm_gui/widgets/vlm_gui_scrollarea.h"
#include "vlm_gui/widgets/vlm_gui_text_widget.h"
#include "vlm_guieditor/gui_editor_properties.h"
#include "vlm_localize/localize.h"

namespace GuiEditor
{
namespace
{
constexpr int32_t kRightButton = 2;
constexpr float kWidth = 640.0f;
constexpr float kHeight = 1024.0f;
constexpr float kMinimumWidth = 200.0f;
constexpr const char* kInvalidDescription = "Invalid description ID";

struct SKindColor
{
    float r, g, b, a;
};

SKindColor KindColor(int32_t kind)
{
    switch (kind)
    {
    case kFileItem:
        return {1.0f, 1.0f, 0.5f, 0.7f};
    case SDescTreeItem::kNested:
        return {0.5f, 0.5f, 1.0f, 0.7f};
    case SDescTreeItem::kTemplate:
        return {0.5f, 1.0f, 0.5f, 0.7f};
    case kTypeItem:
        return {1.0f, 0.5f, 0.0f, 0.7f};
    // Blocks and block overrides have no case of their own and share this colour.
    default:
        return {1.0f, 0.5f, 0.5f, 0.7f};
    }
}

// The markup around a bold text in the kind's colour, made once: labels are built for every row at
// every refresh.
struct SLabelMarkup
{
    CString before;
    CString after;
};

// Returns a reference into a static table, so a label costs two lookups and a join, not a new
// round of formatting.
const SLabelMarkup& LabelMarkup(int32_t kind)
{
    static const auto make = [](int32_t of)
    {
        // Formats a single placeholder character and cuts the result around it: what stands before
        // it opens the markup, what follows closes it. This relies on the markup itself not
        // containing that character.
        const SKindColor color = KindColor(of);
        const CString wrapped = FormatTextColor(color.r, color.g, color.b, color.a, FormatTextBold("\x01"));
        const size_t hole = wrapped.find('\x01');
        return SLabelMarkup{wrapped.substr(0, hole), wrapped.substr(hole + 1)};
    };
    // The order is tied to the indices in the switch below; a new kind needs an entry here, a case
    // there and a colour in KindColor.
    static const SLabelMarkup markups[] = {make(kFileItem), make(SDescTreeItem::kNested),
                                           make(SDescTreeItem::kTemplate), make(kTypeItem),
                                           make(SDescTreeItem::kBlock)};
    switch (kind)
    {
    case kFileItem:
        return markups[0];
    case SDescTreeItem::kNested:
        return markups[1];
    case SDescTreeItem::kTemplate:
        return markups[2];
    case kTypeItem:
        return markups[3];
    // Must cover the same kinds as the default in KindColor, as the last entry was made from
    // kBlock.
    default:
        return markups[4];
    }
}

CString BoldColored(int32_t kind, const CString& text)
{
    const SLabelMarkup& markup = LabelMarkup(kind);
    CString label;
    label.reserve(markup.before.size() + text.size() + markup.after.size());
    label += markup.before;
    label += text;
    label += markup.after;
    return label;
}

// Zero means "no id": FindItemPath and SelectDescription treat it as nothing to look for.
uint64_t NodeIdOf(const SVlmGuiFileDesc& description)
{
    return description.debugData ? description.debugData->nodeId : 0;
}

// Null both for a description without debug data and for one whose record names no file.
const SVlmGuiFileRecord* FileOf(const SVlmGuiFileDesc& description)
{
    return description.debugData ? description.debugData->file.Get() : nullptr;
}

// The file a description stands in: its own, else that of its nearest ancestor with one. A widget
// dropped or added in the editor has no file of its own (or the editor's), yet lives in its parent's.
const SVlmGuiFileRecord* StandingFileOf(const CVlmGuiFactory& factory, const SVlmGuiFileDesc& description)
{
    // A file counts only when it is neither the editor's shared file nor nameless; anything else
    // sends the search on to the ancestors.
    const auto own = [](const SVlmGuiFileDesc& element)
    {
        const SVlmGuiFileRecord* file = FileOf(element);
        return file && file != GetGuiEditorSharedFile() && !file->fileName.empty() ? file : nullptr;
    };
    if (const SVlmGuiFileRecord* file = own(description))
        return file;
    TDescriptionPath path;
    if (!FindDescriptionById(factory, nullptr, &path, NodeIdOf(description), nullptr))
        return FileOf(description);
    // The path starts at the description itself and goes upwards, so the first hit is the nearest
    // ancestor.
    for (const SVlmGuiFileDesc* element : path)
        if (const SVlmGuiFileRecord* file = own(*element))
            return file;
    // No ancestor helped, so the description's own record decides after all, which may mean the
    // shared file or null.
    return FileOf(description);
}

// Byte-wise lower case on both sides; the filter comes lowered.
bool ContainsLowered(const CString& text, const CString& lowered)
{
    const size_t length = lowered.size();
    if (length == 0)
        return true;
    if (text.size() < length)
        return false;
    // The last start still leaves room for the whole filter: 5 characters of text and 3 of filter
    // give starts 0, 1 and 2.
    for (size_t start = 0; start + length <= text.size(); ++start)
    {
        size_t i = 0;
        // The casts matter: std::tolower is undefined for negative values, which a signed char
        // yields for bytes above 127.
        while (i < length && std::tolower(static_cast<unsigned char>(text[start + i])) ==
                                 static_cast<unsigned char>(lowered[i]))
            ++i;
        if (i == length)
            return true;
    }
    return false;
}

CString Lowered(const CString& text)
{
    CString lowered = text;
    for (char& c : lowered)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered;
}

// Adds one index per level and takes it back when that branch fails, so a false return leaves the
// path as it was. The first child of the second root comes out as {1, 0}.
bool FindPathIn(const CVlmArray<SDescTreeNode>& nodes, uint64_t id, CVlmGuiTree::Path& path)
{
    for (int i = 0; i < nodes.GetSize(); ++i)
    {
        path.Add(i);
        // A row is tested before its children. A template shown under several references has the
        // same id in each of those rows, and the first in tree order wins.
        if (nodes[i].value.Id == id || FindPathIn(nodes[i].children, id, path))
            return true;
        path.EraseRange(path.GetSize() - 1, path.GetSize());
    }
    return false;
}

// The property entry that holds the child, by its source id; -1 for none.
int FindEntryIndex(const SVlmGuiFileDesc& parent, uint64_t childId)
{
    return FindGuiPropertyIndexByNode(parent.properties, childId);
}
} // namespace

// A file shows just its name in bold colour. For other kinds only the bracketed keyword is styled:
// keyword "state" and name "hover" give a coloured "[state] " followed by a plain "hover".
CString BuildItemLabel(int32_t kind, const CString& keyword, const CString& name)
{
    if (kind == kFileItem)
        return BoldColored(kind, name);
    return BoldColored(kind, "[" + keyword + "] ") + name;
}

CVlmGuiTree::Path FindItemPath(const CVlmArray<SDescTreeNode>& nodes, uint64_t id)
{
    CVlmGuiTree::Path path;
    // Descriptions without debug data give rows with id 0, so a search for 0 could hit an
    // unrelated row; it yields the empty path instead.
    if (id == 0 || !FindPathIn(nodes, id, path))
        path.Clear();
    return path;
}

CVlmGuiEditorOutliner::CVlmGuiEditorOutliner(CGuiEditor* editor)
    : CVlmGuiEditorDockable("Outliner", kGuiFile, kContentWidget), m_editor(editor)
{
    // The model is given the address of m_rootItems and a callback on this panel. The array is
    // therefore refilled in place by BuildDescTree, and the panel has to outlive the model's use
    // of both.
    m_model = new DescTreeModel(
        &m_rootItems,
        [this](CVlmGuiWidget* widget, const SDescTreeItem& item, bool active)
        { FillItemWidget(widget, item, active); },
        &CVlmGuiEditorOutliner::GetItemId);
}

CVlmGuiEditorOutliner::~CVlmGuiEditorOutliner()
{
    // Takes back the callback on the window, which captures this panel.
    ForgetWidgets();
}

void CVlmGuiEditorOutliner::Close()
{
    // Closing this panel turns off the whole editor, not just the Outliner.
    m_editor->Disable();
}

// ---- The panel

void CVlmGuiEditorOutliner::BindButton(CVlmGuiWidget* window, const char* name,
                                       const boost::function<void()>& action)
{
    // A button the GUI file lacks is passed over without a message. The panel is given as the
    // owner of the callback, and the action is copied into it.
    if (auto* button = window->FindChild<CVlmGuiButtonBase>(name))
        button->GetClickedCallbacks().Add(this, [action](CVlmGuiButtonBase*) { action(); });
}

void CVlmGuiEditorOutliner::OnContentCreated(CVlmGuiWidget* window)
{
    if (!window)
        return;
    // Lets go of any earlier window first, so its destroyed callback cannot clear the pointers of
    // the new one.
    ForgetWidgets();
    m_window = window;
    window->GetDestroyedCallbacks().Add(this, [this](CVlmGuiWidget*) { ForgetWidgets(); });
    // Its full size, 640 by 1024, where the screen has room for it below the Properties panel
    // beside the edited interface; on a smaller one the rest of the column, so that the interface
    // stays reachable.
    const CVector2f& screen = window->GetContext()->GetScreenSize();
    const float top = GetColumnSplit(screen);
    // With a 1920 by 1080 screen and a split at 400, the room is 768 by 680 and the window becomes
    // 640 by 680. A screen 1000 wide gives 400, and one 400 wide gives the minimum of 200 instead
    // of 160. A screen without a size yet gives the full 640 by 1024.
    const CVector2f room = screen.x > 0.0f && screen.y > 0.0f
                               ? CVector2f(std::max(kMinimumWidth, screen.x * 0.4f), screen.y - top)
                               : CVector2f(kWidth, kHeight);
    window->Resize({std::min(kWidth, room.x), std::min(kHeight, room.y)}, window->GetWidgetAnchor(), false,
                   false);
    window->SetPosition({0.0f, top}, window->GetWidgetAnchor(), false);
    // Makes this panel the object behind the window's data bindings, under the same type that
    // RegisterOutlinerVocabulary registers its functions for.
    SetWidgetDataContext(window, this, this, GetDataTypeId<CVlmGuiEditorOutliner>(), true);

    // Any of these can be null when the GUI file has no such widget, so their users test them
    // first.
    m_tree = window->FindChild<CVlmGuiTree>("outlinertree");
    m_scrollArea = window->FindChild<CVlmGuiScrollArea>("outlinerscrollarea");
    m_itemMenu = window->FindChild<CVlmGuiContextMenu>("outlinercontextmenu");
    m_windowMenu = window->FindChild<CVlmGuiContextMenu>("window_contextmenu");
    m_filterBox = window->FindChild<CVlmGuiEditbox>("widget_filter_editbox");

    CGuiEditor* editor = m_editor;
    if (m_windowMenu)
    {
        m_windowMenu->GetItems().Add(
            SContextMenuItem("Properties", [editor] { editor->TogglePropertiesWindow(); }));
        m_windowMenu->GetItems().Add(SContextMenuItem("Types", [editor] { editor->ToggleTypeWindow(); }));
        m_windowMenu->GetItems().Add(
            SContextMenuItem("Data Types", [editor] { editor->ToggleDataTypeWindow(); }));
    }
    BindButton(window, "outliner_collapse",
               [this]
               {
                   // Tested at the click and not when bound, since ForgetWidgets may have cleared
                   // the pointer in between.
                   if (m_tree)
                       m_tree->CollapseAll();
               });
    if (m_tree)
    {
        m_tree->SetDataModel(m_model.Get());
        // Only clicks are hooked up here. The selection and move callbacks are added by Refresh,
        // so the tree reports neither to the panel before the first refresh.
        m_tree->GetItemClickedCallbacks().Add(this, [this](const CVlmGuiTree::SItemClickedCallbackData& data)
                                              { OnTreeItemClicked(data); });
    }
    if (m_filterBox)
        m_filterBox->GetReturnCallbacks().Add(this,
                                              [this](CVlmGuiWidget* box) { OnFilterReturnPressed(box); });
    BindButton(window, "editor_search_previous", [this] { StepSearch(true); });
    BindButton(window, "editor_search_next", [this] { StepSearch(false); });
    BindButton(window, "editor_save", [editor] { editor->Save(false); });
    BindButton(window, "editor_save_as", [editor] { editor->Save(true); });
    BindButton(window, "editor_undo", [editor] { editor->Undo(); });
    BindButton(window, "editor_redo", [editor] { editor->Redo(); });
    BindButton(window, "editor_enable_edit", [editor] { editor->ToggleEditMode(); });
    BindButton(window, "editor_enable_hierarchy", [editor] { editor->ToggleHierarchy(); });
    BindButton(window, "editor_enable_autosave", [editor] { editor->ToggleAutosave(); });
    BindButton(window, "editor_enable_outside_parent", [editor] { editor->ToggleOutsideParent(); });
    if (m_itemMenu)
    {
        // Both items act on m_menuNodeId, which OnTreeItemClicked sets just before it opens the
        // menu.
        m_itemMenu->GetItems().Add(SContextMenuItem("Open File", [this] { OpenMenuItemFile(); }));
        m_itemMenu->GetItems().Add(SContextMenuItem("Delete", [this] { DeleteMenuItem(); }));
    }
}

void CVlmGuiEditorOutliner::OnContentDestroyed(CVlmGuiWidget*)
{
    ForgetWidgets();
}

void CVlmGuiEditorOutliner::ForgetWidgets()
{
    // Several paths lead here: the window's destroyed callback, OnContentDestroyed, a new window
    // and the destructor. After the first of them m_window is null, so a repeat does not touch a
    // window that is gone.
    if (m_window)
        m_window->GetDestroyedCallbacks().RemoveOwner(this);
    m_window = nullptr;
    m_tree = nullptr;
    m_scrollArea = nullptr;
    m_itemMenu = nullptr;
    m_windowMenu = nullptr;
    m_filterBox = nullptr;
}

bool CVlmGuiEditorOutliner::FocusFilter()
{
    if (!m_filterBox)
        return false;
    m_filterBox->GetContext()->SetFocus(m_filterBox, 0, 0);
    // The old filter is left selected, so that typing replaces it.
    m_filterBox->SelectAll();
    return true;
}

void CVlmGuiEditorOutliner::OpenWindowMenu()
{
    if (m_windowMenu)
        m_windowMenu->OpenMenu();
}

// ---- The items

void CVlmGuiEditorOutliner::BuildDescTree()
{
    const CVlmGuiFactory& factory = m_editor->GetGuiContext()->GetFactory();
    // The match list and the search position go with the rows, because they describe the tree
    // being thrown away.
    m_rootItems.Clear();
    m_matchCount = 0;
    m_searchPosition = 0;
    m_matches.Clear();
    // Lowered once per rebuild, as ContainsLowered lowers only the text it searches.
    m_loweredFilter = Lowered(m_filter);
    for (const CVlmGuiFactory::SGuiAsset* file : factory.GetGuiAssets())
    {
        const SVlmGuiFileRecord* source = FileOf(file->root);
        if (m_showOnlyActiveFile)
        {
            // Compared by name, so another record of the same file counts as well. Without an
            // active file, only files whose root names no source file pass.
            const bool active = m_activeFile ? source && source->fileName == m_activeFile->fileName : !source;
            if (!active)
                continue;
        }
        SDescTreeItem item;
        item.Name = file->fileName;
        item.Kind = kFileItem;
        item.Id = NodeIdOf(file->root);
        AddItem(item, &file->root, m_rootItems);
    }
}

// Adds a row with its whole subtree, then removes it again if neither the row nor anything below
// it passes the filter. It recurses through AddChildItems, so the children are settled before
// their parent; the result tells whether the row stayed.
bool CVlmGuiEditorOutliner::AddItem(const SDescTreeItem& item, const SVlmGuiFileDesc* description,
                                    CVlmArray<SDescTreeNode>& out)
{
    // The keyword is searched as well as the name, so the filter "state" finds every state
    // description, whatever its name. An empty filter passes all rows.
    const bool matched = m_filter.empty() || ContainsLowered(item.Name, m_loweredFilter) ||
                         (description && ContainsLowered(description->name, m_loweredFilter));
    SDescTreeNode* node = out.Add(SDescTreeNode());
    node->value = item;
    node->value.Text = BuildItemLabel(item.Kind, description ? description->name : CString(), item.Name);
    // Noted before the children are visited, so m_matches follows the tree from top to bottom and
    // the search steps go in that order. Without a filter it stays empty although every row
    // passes.
    if (!m_filter.empty() && matched)
    {
        ++m_matchCount;
        m_matches.Add(item.Id);
    }
    const int index = out.GetSize() - 1;
    CVlmArray<SDescTreeNode> children;
    if (description)
    {
        // A file's row lists the types declared in that file first, then the children of its root
        // description.
        if (item.Kind == kFileItem)
        {
            const CVlmGuiFactory& factory = m_editor->GetGuiContext()->GetFactory();
            for (const CVlmGuiFactory::SGuiType* type : factory.GetTypeRecords())
            {
                if (type->fileName != item.Name)
                    continue;
                SDescTreeItem typeItem;
                typeItem.Name = type->typeName;
                typeItem.Kind = kTypeItem;
                typeItem.Id = NodeIdOf(type->description);
                AddItem(typeItem, &type->description, children);
            }
        }
        AddChildItems(*description, children);
    }
    // The array may have moved while the children were added.
    out[index].children = std::move(children);
    // A row that does not match stays for the sake of a match below it. The reverse does not hold:
    // a matching row does not keep children that fail the filter.
    const bool kept = matched || !out[index].children.IsEmpty();
    if (!kept)
        out.EraseRange(index, index + 1);
    return kept;
}

void CVlmGuiEditorOutliner::AddChildItems(const SVlmGuiFileDesc& description, CVlmArray<SDescTreeNode>& out)
{
    const CVlmGuiFactory& factory = m_editor->GetGuiContext()->GetFactory();
    CVlmArray<SDescTreeItem> items;
    CVlmArray<const SVlmGuiFileDesc*> objects;
    // The two lists supply different halves of a row: the first its name, kind and id, the second
    // the description that AddItem descends into. They are joined by node id.
    CollectOutlineItems(factory, description, items);
    CollectChildDescriptions(factory, description, objects);
    for (int i = 0; i < items.GetSize(); ++i)
    {
        const SVlmGuiFileDesc* object = nullptr;
        // Both lists run in property order, so the same index nearly always holds it.
        if (i < objects.GetSize() && NodeIdOf(*objects[i]) == items[i].Id)
            object = objects[i];
        else
            for (const SVlmGuiFileDesc* candidate : objects)
                if (NodeIdOf(*candidate) == items[i].Id)
                {
                    object = candidate;
                    break;
                }
        // An item whose description is not among the children is left out, with all that would
        // stand below it.
        if (object)
            AddItem(items[i], object, out);
    }
}

const SDescTreeNode* CVlmGuiEditorOutliner::FindNode(const CVlmGuiTree::Path& path) const
{
    return m_model->FindNode(path);
}

SDescTreeNode* CVlmGuiEditorOutliner::FindNode(const CVlmGuiTree::Path& path)
{
    // The cast is sound because the rows live in m_rootItems, a member this non-const method may
    // change.
    return const_cast<SDescTreeNode*>(m_model->FindNode(path));
}

const SVlmGuiFileDesc* CVlmGuiEditorOutliner::FindItemDescription(const SDescTreeItem& item) const
{
    const CVlmGuiFactory& factory = m_editor->GetGuiContext()->GetFactory();
    // A file's row stands for the file's own description, which no lookup by id searches.
    if (item.Kind == kFileItem)
    {
        const CVlmGuiFactory::SGuiAsset* file = factory.FindGuiAsset(item.Name);
        // The id is compared too: if the file has been read again under the same name and its root
        // has a new id, the row is stale and finds nothing.
        return file && NodeIdOf(file->root) == item.Id ? &file->root : nullptr;
    }
    return FindDescriptionCached(factory, item.Id);
}

void CVlmGuiEditorOutliner::FillItemWidget(CVlmGuiWidget* widget, const SDescTreeItem& item, bool)
{
    if (!widget)
        return;
    // Marked before the label is looked for, so a row widget without a label still counts as the
    // editor's own.
    MarkEditorWidgets(widget);
    auto* label = widget->FindChild<CVlmGuiTextWidget>("item_label");
    if (!label)
        return;
    // This text stays when the row's id no longer leads to a description.
    CString text = kInvalidDescription;
    CString tooltip = kInvalidDescription;
    if (const SVlmGuiFileDesc* description = FindItemDescription(item))
    {
        const SVlmGuiDebugData* debugData = description->debugData.Get();
        const CString fileName = !debugData        ? CString("Unknown")
                                 : debugData->file ? debugData->file->fileName
                                                   : CString();
        tooltip = fileName + ":" + CString(std::to_string(debugData ? debugData->line : 0));
        text = item.Text;
        // The star is put on at every fill and not stored in the row's text, so it follows the
        // current marks.
        if (IsDescModified(*description) || HasModifiedDescendant(*description))
            text = FormatTextColor(1.0f, 0.0f, 0.0f, 1.0f, "*") + text;
    }
    label->SetText(text);
    if (CVlmGuiWidget* parent = label->GetParent())
        parent->SetTooltip(CUTF8String(tooltip));
}

// ---- Refreshing and selecting

void CVlmGuiEditorOutliner::Refresh(uint64_t nodeId, bool wholeTree, bool reselect)
{
    ++m_refreshCount;
    // Kept as an id, since the indices of a path may point at other rows after the rebuild.
    uint64_t selected = 0;
    if (m_tree)
        if (const SDescTreeNode* node = FindNode(m_tree->GetSelectedPath()))
            selected = node->value.Id;
    BuildDescTree();
    CVlmGuiTree::Path path;
    // RebuildItems gets the path of one row, or an empty path for the whole tree. An id that no
    // row has also ends in the empty path.
    if (!wholeTree)
        path = FindItemPath(m_rootItems, nodeId);
    if (m_tree)
    {
        // Off during the rebuild, so that selection changes it causes are not passed on to the
        // editor as the user's choice. Removing them first also keeps repeated refreshes from
        // stacking up callbacks.
        m_tree->GetSelectionChangedCallbacks().RemoveOwner(this);
        m_tree->GetItemMovedCallbacks().RemoveOwner(this);
        m_tree->RebuildItems(path);
        m_tree->GetSelectionChangedCallbacks().Add(this, [this](CVlmGuiTree* tree)
                                                   { OnTreeSelectionChanged(tree); });
        m_tree->GetItemMovedCallbacks().Add(this, [this](const CVlmGuiTree::SItemMovedCallbackData& data)
                                            { OnTreeItemMoved(data); });
    }
    // Done with the callbacks back in place; OnTreeSelectionChanged ignores a row whose id the
    // editor already has selected.
    if (reselect)
        SelectDescription(selected);
}

void CVlmGuiEditorOutliner::SelectDescription(uint64_t nodeId)
{
    const SVlmGuiFileDesc* description =
        nodeId ? FindDescriptionCached(m_editor->GetGuiContext()->GetFactory(), nodeId) : nullptr;
    if (description)
    {
        const SVlmGuiFileRecord* file = StandingFileOf(m_editor->GetGuiContext()->GetFactory(), *description);
        // With both files known their names decide; otherwise they are the same only if both are
        // null.
        const bool same =
            file && m_activeFile ? file->fileName == m_activeFile->fileName : file == m_activeFile.Get();
        if (!same)
        {
            m_activeFile = const_cast<SVlmGuiFileRecord*>(file);
            // The rows depend on the active file only in this mode. The refresh must not reselect,
            // or it would call back into this method.
            if (m_showOnlyActiveFile)
                Refresh(0, true, false);
        }
    }
    // Looked up only now, because the refresh above may have replaced all rows.
    const CVlmGuiTree::Path path = FindItemPath(m_rootItems, nodeId);
    if (path.IsEmpty() || !m_tree)
        return;
    // The ancestors are opened first, and the row is selected only if the tree then has an item
    // for it.
    m_tree->ExpandToItem(path);
    if (m_tree->FindItem(path))
        m_tree->SelectItem(path);
    ScrollToSelected();
}

void CVlmGuiEditorOutliner::ScrollToSelected()
{
    if (!m_scrollArea || !m_tree)
        return;
    // Only the row's height: a deep row is wider than the list, and its indent must stay in view.
    if (CVlmGuiWidget* widget = m_tree->GetItemWidget(m_tree->GetSelectedPath()))
    {
        const CVector2f top = m_tree->MapFromGlobal(widget->MapToGlobal({0.0f, 0.0f}));
        // A row at height 300 in the tree and 20 tall asks for the strip from 300 to 320, one unit
        // wide at the left edge.
        m_scrollArea->EnsureRectVisible({0.0f, top.y, 1.0f, widget->GetSize().y}, 0.0f, 0.0f, 0.0f, 0.0f);
    }
}

void CVlmGuiEditorOutliner::UpdateItem(uint64_t nodeId)
{
    const CVlmGuiTree::Path path = FindItemPath(m_rootItems, nodeId);
    SDescTreeNode* node = path.IsEmpty() ? nullptr : FindNode(path);
    const SVlmGuiFileDesc* description = node ? FindItemDescription(node->value) : nullptr;
    if (!description)
        return;
    // Changes the row in place, without rebuilding the tree, and does so even when no tree widget
    // exists.
    node->value.Text = BuildItemLabel(node->value.Kind, description->name, node->value.Name);
    if (!m_tree)
        return;
    // Only widgets already made need refilling; a row whose widgets come later takes the new text
    // from its node.
    if (CVlmGuiTree::SItem* item = m_tree->FindItem(path))
        if (item->item.widgetsCreated)
            m_model->FillItemWidgets(path, item->item);
}

CVlmArray<int> CVlmGuiEditorOutliner::GetSelectedPath() const
{
    return m_tree ? m_tree->GetSelectedPath() : CVlmArray<int>();
}

void CVlmGuiEditorOutliner::RestoreSelection(const CVlmArray<int>& path)
{
    // Takes positions and not an id, so it finds the same row only if the tree has the shape it
    // had when GetSelectedPath was called.
    if (!m_tree || path.IsEmpty())
        return;
    m_tree->ExpandToItem(path);
    if (m_tree->FindItem(path))
        m_tree->SelectItem(path);
}

CString CVlmGuiEditorOutliner::GetFilterText() const
{
    return m_filterBox ? m_filterBox->GetText() : CString();
}

void CVlmGuiEditorOutliner::RestoreFilterText(const CString& text)
{
    // Changes only what the box shows; the filter in force, m_filter, is set by ApplyFilter.
    if (m_filterBox)
        m_filterBox->SetText(text);
}

// ---- The tree's callbacks

void CVlmGuiEditorOutliner::OnTreeItemClicked(const CVlmGuiTree::SItemClickedCallbackData& data)
{
    if (!data.event || data.event->button != kRightButton || !data.path)
        return;
    const SDescTreeNode* node = FindNode(*data.path);
    if (!node || !m_itemMenu)
        return;
    // Remembered as an id and not as a node, because a rebuild while the menu is open would free
    // the node.
    m_menuNodeId = node->value.Id;
    m_itemMenu->OpenAt(data.event->position);
}

void CVlmGuiEditorOutliner::OpenMenuItemFile()
{
    m_editor->OpenDescriptionFile(m_menuNodeId);
}

void CVlmGuiEditorOutliner::DeleteMenuItem()
{
    m_editor->DeleteDescription(m_menuNodeId);
}

void CVlmGuiEditorOutliner::OnTreeSelectionChanged(CVlmGuiTree* tree)
{
    const SDescTreeNode* node = tree ? FindNode(tree->GetSelectedPath()) : nullptr;
    // Ends the round trip: when the editor itself made the tree select this row, its id is already
    // the editor's and nothing is sent back.
    if (!node || m_editor->GetSelectedDescriptionId() == node->value.Id)
        return;
    m_editor->SelectDescription(node->value.Id, false, true, true);
    ScrollToSelected();
}

void CVlmGuiEditorOutliner::OnTreeItemMoved(const CVlmGuiTree::SItemMovedCallbackData& data)
{
    if (data.from && data.to)
        MoveItem(*data.from, *data.to, data.zone);
}

// Moves a property entry by removing it from one parent and inserting it in another, as two
// recorded changes. All positions are worked out before the removal and then corrected for it.
void CVlmGuiEditorOutliner::MoveItem(const CVlmGuiTree::Path& from, const CVlmGuiTree::Path& to,
                                     CVlmGuiTree::ETreeDrop drop)
{
    const SDescTreeNode* sourceNode = FindNode(from);
    const SDescTreeNode* targetNode = FindNode(to);
    if (!sourceNode || !targetNode)
        return;
    const uint64_t sourceId = sourceNode->value.Id;
    const uint64_t targetId = targetNode->value.Id;
    const CVlmGuiFactory& factory = m_editor->GetGuiContext()->GetFactory();
    const SVlmGuiFileDesc* sourceParent = nullptr;
    const SVlmGuiFileDesc* source = FindDescriptionById(factory, &sourceParent, nullptr, sourceId, nullptr);
    const SVlmGuiFileDesc* targetParent = nullptr;
    TDescriptionPath targetChain;
    const SVlmGuiFileDesc* target =
        FindDescriptionById(factory, &targetParent, &targetChain, targetId, nullptr);
    if (!source || !target)
        return;
    // The chain begins with the target itself, so this refuses a drop onto the dragged item as
    // well as into its own subtree, which would be cut off from the tree by the removal.
    for (const SVlmGuiFileDesc* element : targetChain)
        if (element == source)
            return;
    // Dropped onto a row, the item becomes its child; dropped above or below, it becomes a
    // sibling.
    const SVlmGuiFileDesc* newParent = drop == CVlmGuiTree::Onto ? target : targetParent;
    // An item without a parent has no property entry to take out, and a target without one offers
    // no list to insert beside it.
    if (!sourceParent || !newParent)
        return;
    const uint64_t oldParentId = NodeIdOf(*sourceParent);
    const uint64_t newParentId = NodeIdOf(*newParent);
    const int sourceIndex = FindEntryIndex(*sourceParent, sourceId);
    int insertIndex = -1;
    if (sourceIndex >= 0)
    {
        // Onto appends after the last entry; Above takes the target's index, and Below the one
        // after it.
        if (drop == CVlmGuiTree::Onto)
            insertIndex = newParent->properties.GetSize();
        else
        {
            insertIndex = FindEntryIndex(*newParent, targetId);
            if (insertIndex >= 0 && drop == CVlmGuiTree::Below)
                ++insertIndex;
        }
    }
    // If either entry was not found the data stays as it is, and only the refresh at the end runs.
    if (sourceIndex >= 0 && insertIndex >= 0)
    {
        if (newParentId == oldParentId)
        {
            // Removing an earlier entry shifts the later ones down by one. In A B C D, dropping A
            // below C gives index 3, corrected to 2; after the removal leaves B C D, the insertion
            // makes B C A D.
            if (insertIndex > sourceIndex)
                --insertIndex;
            // Dropping B below A or above C in that list comes out at B's own index, so no change
            // is recorded.
            if (insertIndex == sourceIndex)
                return;
        }
        // Copied by value, since the removal takes the original out of the parent's list.
        const SVlmGuiProperty entry = sourceParent->properties[sourceIndex];
        m_editor->RemoveWidgetProperty(*const_cast<SVlmGuiFileDesc*>(sourceParent), sourceId, true);
        // Looked up again: the removal may have moved the records.
        if (SVlmGuiFileDesc* parent = m_editor->FindDescription(newParentId))
            m_editor->SetWidgetProperty(*parent, entry, insertIndex, true);
    }
    Refresh(0, true, true);
}

// ---- Filter and search

void CVlmGuiEditorOutliner::OnFilterReturnPressed(CVlmGuiWidget* widget)
{
    if (auto* box = dynamic_cast<CVlmGuiEditbox*>(widget))
        ApplyFilter(box->GetText());
}

void CVlmGuiEditorOutliner::ApplyFilter(const CString& text)
{
    // New text rebuilds the tree and goes to the first match; Return on unchanged text steps to
    // the next one instead.
    if (text != m_filter)
    {
        m_filter = text;
        Refresh(0, true, true);
        // The rebuild has set the search position back to 0, so this selects the topmost match.
        if (!m_filter.empty() && m_matches.GetSize() > 0)
            SelectMatch();
        return;
    }
    if (m_matches.GetSize() == 0)
        return;
    m_searchPosition = (m_searchPosition + 1) % m_matches.GetSize();
    SelectMatch();
}

void CVlmGuiEditorOutliner::StepSearch(bool previous)
{
    const int32_t count = m_matches.GetSize();
    if (count == 0)
        return;
    // Wraps at both ends: with 3 matches, previous from 0 goes to 2 and next from 2 goes to 0. The
    // test for the start is needed because -1 % 3 is -1 in C++.
    if (previous)
        m_searchPosition = m_searchPosition - 1 < 0 ? count - 1 : m_searchPosition - 1;
    else
        m_searchPosition = (m_searchPosition + 1) % count;
    SelectMatch();
}

void CVlmGuiEditorOutliner::SelectMatch()
{
    // Callers must have checked that there are matches. The selection goes through the editor, not
    // just this panel's tree, so the editor's selected description changes with it.
    m_editor->SelectDescription(m_matches[m_searchPosition], true, true, true);
}

void CVlmGuiEditorOutliner::SetShowOnlyActiveFile(bool value)
{
    // An unchanged value must not cost a rebuild, which would also put the search back to its
    // first match.
    if (value == m_showOnlyActiveFile)
        return;
    m_showOnlyActiveFile = value;
    Refresh(0, true, true);
}

} // namespace GuiEditor

namespace
{
using GuiEditor::CVlmGuiEditorOutliner;

// Turns a captureless lambda, passed as a template argument, into a plain function of the
// signature the registration takes. The cast relies on the function being registered for the
// Outliner type only.
template <auto Compute>
bool OutlinerQuery(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set(Compute(*static_cast<const CVlmGuiEditorOutliner*>(object)));
    return true;
}

bool SetShowOnlyActiveFileCallback(void* object, void*, const SVlmDataCallArguments& arguments)
{
    // The list may be absent or end before this call's first argument, so both are checked before
    // the read. No argument, or one that is not a bool, leaves null and the call reports failure.
    const bool* value = arguments.values && arguments.first < arguments.values->GetSize()
                            ? arguments[0].Get<bool>()
                            : nullptr;
    if (!object || !value)
        return false;
    static_cast<CVlmGuiEditorOutliner*>(object)->SetShowOnlyActiveFile(*value);
    return true;
}

bool OpenWindowMenuCallback(void* object, void*, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    static_cast<CVlmGuiEditorOutliner*>(object)->OpenWindowMenu();
    return true;
}

bool RegisterOutlinerVocabulary()
{
    using Outliner = CVlmGuiEditorOutliner;
    bool registered = RegisterDataType<Outliner>("GuiEditorOutliner");
    // The last parameter is there for its type alone: false registers a bool result and int32_t()
    // an integer one.
    const auto query = [](const char* name, VlmDataConstFunction function, auto result)
    {
        return RegisterTypeDataFunction<Outliner, decltype(result)>(name, function, nullptr, nullptr, nullptr,
                                                                    0);
    };
    // The &= operator does not short-circuit, so one failed registration does not keep the later
    // ones from running.
    registered &= query("IsDescTreeFiltered",
                        &OutlinerQuery<[](const Outliner& o) { return o.IsDescTreeFiltered(); }>, false);
    registered &= query("GetFilterCount",
                        &OutlinerQuery<[](const Outliner& o) { return o.GetFilterCount(); }>, int32_t());
    registered &= query("HasFilterMatches",
                        &OutlinerQuery<[](const Outliner& o) { return o.HasFilterMatches(); }>, false);
    registered &= query("IsShowOnlyActiveFile",
                        &OutlinerQuery<[](const Outliner& o) { return o.IsShowOnlyActiveFile(); }>, false);
    registered &= RegisterTypeDataFunction<Outliner, void>("SetShowOnlyActiveFile", nullptr, nullptr, nullptr,
                                                           &SetShowOnlyActiveFileCallback, 1);
    registered &= RegisterTypeDataFunction<Outliner, void>("OpenWindowMenu", nullptr, nullptr, nullptr,
                                                           &OpenWindowMenuCallback, 0);
    return registered;
}

// Initialising this constant is what runs the registration, during static initialisation; its
// value is not read here, hence the attribute.
[[maybe_unused]] const bool g_outlinerVocabularyRegistered = RegisterOutlinerVocabulary();
} // namespace
