/*
 * Turns shortcut files into a map from key combinations to named shortcuts and sends key presses
 * through it. Files are read into entry lists, the entries become registered shortcuts,
 * definitions before overrides, and the key map is rebuilt last. Callers then attach plain
 * callbacks or widget bindings to a registered name and get a handle, which indexes m_handles and
 * is reused after removal. A key press is offered to widget bindings by nearness to the focus,
 * then to widget bindings from the topmost down, then to plain callbacks, until one accepts it.
 */
#include "vlm_gui/vlm_gui_shortcut.h"

#include <algorithm>

#include "vlm_core/parser/lexer.h"
#include "vlm_core/parser/reader.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_log.h"
#include "vlm_core/vlm_utf8_string.h"
#include "vlm_datasystem/vlm_data_localize.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_event.h"
#include "vlm_gui/vlm_gui_widget.h"
#include "vlm_gui/vlm_gui_widget_services.h"
#include "vlm_gui/vlm_gui_widget_settings.h"
#include "vlm_input/keyevent.h"
#include "vlm_input/vlm_events.h"

namespace
{

constexpr int kShortcutBindingsKeyword = 896;
constexpr int kKeyMapBuckets = 8;
// Inline room of the dispatch's working lists; longer lists allocate.
constexpr int kInlineChain = 32;
constexpr int kInlineTopmostChain = 64;
constexpr int kInlineCandidates = 32;

using WidgetChain = CVlmHybridArray<CVlmGuiWidget*, kInlineChain>;

// Pieces between commas; an empty text is one empty piece.
CVlmArray<CString> SplitAtCommas(const CString& text)
{
    CVlmArray<CString> pieces;
    size_t start = 0;
    for (;;)
    {
        const size_t comma = text.find(',', start);
        // For "a,b," the commas at 1 and 3 give "a" and "b", and the last round, starting at the
        // end of the text, adds an empty piece.
        pieces.Add(text.substr(start, comma == CString::npos ? CString::npos : comma - start));
        if (comma == CString::npos)
            return pieces;
        start = comma + 1;
    }
}

// The capital of a key's character, independent of the C locale: the letters of the layouts whose
// keys give lower-case code points (Latin, Latin-1, Greek, Cyrillic); any other character is itself.
uint32_t UpperCaseKeyCharacter(uint32_t c)
{
    // In these ranges the capital lies 0x20 below: 'q' 0x71 becomes 0x51. The exceptions have no
    // capital there: 0xF7 is the division sign, and the final sigma 0x3C2 would land on the
    // unassigned 0x3A2. 0xFF is left out because 0xDF is not its capital.
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) ||
        (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) || (c >= 0x430 && c <= 0x44F))
        return c - 0x20;
    // The second Cyrillic row has its capitals 0x50 lower: 0x451 becomes 0x401.
    if (c >= 0x450 && c <= 0x45F)
        return c - 0x50;
    return c;
}

// The widget itself or one of its ancestors.
bool Contains(const CVlmGuiWidget* ancestor, const CVlmGuiWidget* widget)
{
    return widget == ancestor || widget->IsDescendantOf(ancestor, true);
}

} // namespace

void SVlmGuiShortcutReader::ReadStatement(CReader& reader, int keyId)
{
    if (keyId == 0)
    {
        CPersistent::ReadStatement(reader, keyId);
        return;
    }
    const CToken& value = reader.GetValueToken();
    // A quoted "{" is ordinary text and does not open a block.
    const bool block = value.m_Id == TOKEN_OPEN_BRACE && !value.m_Quoted;
    if (block && keyId == kShortcutBindingsKeyword)
    {
        // The nested block is read into this same object, so its shortcuts join the one flat entry
        // list.
        ReadPersistentBlock(reader, *this);
        return;
    }
    // A shortcut's value is a combination; any other block is skipped whole, so its "}" cannot
    // close the enclosing one.
    if (block)
    {
        CPersistent::ReadStatement(reader, keyId);
        return;
    }
    entries.Add(SShortcut{CString(reader.GetKeyToken().GetText()), CString(value.GetText())});
}

CVlmGuiShortcutManager::CVlmGuiShortcutManager(CVlmGuiContext* context) : m_context(context)
{
    m_keyMap.max_load_factor(1.0f);
    m_keyMap.rehash(kKeyMapBuckets);
}

// Frees the callbacks and bindings, which the shortcuts hold as raw pointers. The shortcut records
// themselves belong to m_names; m_order only refers to them.
CVlmGuiShortcutManager::~CVlmGuiShortcutManager()
{
    for (SRegisteredShortcut* shortcut : m_order)
    {
        for (SShortcutCallback* callback : shortcut->callbacks)
            delete callback;
        for (SWidgetShortcut_PImpl* binding : shortcut->widgetBindings)
        {
            // The widget may outlive the manager, and its destroyed callback captures this
            // manager, so it has to be taken off here.
            binding->widget->GetDestroyedCallbacks().RemoveOwner(binding);
            delete binding;
        }
    }
}

CVlmArray<CString>& CVlmGuiShortcutManager::GetShortcutFiles()
{
    static CVlmArray<CString> files;
    return files;
}

// The order matters: definitions create the names, overrides may only change names that exist, and
// the key map is built from the combinations left after both.
void CVlmGuiShortcutManager::LoadShortcuts()
{
    for (const CString& path : GetShortcutFiles())
        LoadShortcutFile(path, m_definitionFiles);
    RegisterShortcuts(m_definitionFiles, true, true);
    RegisterShortcuts(m_overrideFiles, false, false);
    RebuildKeyMap();
}

void CVlmGuiShortcutManager::LoadShortcutFile(const CString& path, CVlmArray<SShortcutFile>& files)
{
    // A path loaded before is read again into its old slot, so it keeps its place in the
    // registration order and is not listed twice.
    for (int i = files.GetSize() - 1; i >= 0; --i)
        if (files[i].path == path)
        {
            ReadShortcutFile(path, files[i]);
            return;
        }
    SShortcutFile* file = files.Add(SShortcutFile{path, {}});
    ReadShortcutFile(path, *file);
}

void CVlmGuiShortcutManager::ReadShortcutFile(const CString& path, SShortcutFile& file)
{
    if (path.empty() || !VfsFileExists(path))
    {
        VLM_LOG_ERROR("Could not find shortcuts file '%s'", path.c_str());
        return;
    }
    CTextLexer lexer(path);
    CReader reader(lexer);
    SVlmGuiShortcutReader shortcuts;
    shortcuts.ReadBlock(reader);
    // The old entries are dropped only now, after reading; a file that was not found returns
    // earlier and leaves them as they were.
    file.entries.Clear();
    for (const SVlmGuiShortcutReader::SShortcut& entry : shortcuts.entries)
        file.entries.Add(entry);
}

void CVlmGuiShortcutManager::RegisterShortcuts(const CVlmArray<SShortcutFile>& files, bool reportExisting,
                                               bool mayCreate)
{
    for (const SShortcutFile& file : files)
        for (const SVlmGuiShortcutReader::SShortcut& entry : file.entries)
        {
            const CVlmArray<CString> pieces = SplitAtCommas(entry.keyText);
            // Only the first piece may clear, create or report. For the text "X,Y", X replaces the
            // shortcut's earlier combinations and Y is added to it; clearing again at Y would lose
            // X, and reporting again would flag the name X has just created.
            for (int i = 0; i < pieces.GetSize(); ++i)
                RegisterShortcut(entry.name, pieces[i], i == 0, reportExisting && i == 0,
                                 mayCreate && i == 0);
        }
}

void CVlmGuiShortcutManager::RegisterShortcut(const CString& name, const CString& combination, bool clear,
                                              bool reportExisting, bool mayCreate)
{
    SRegisteredShortcut* shortcut = FindShortcut(name);
    if (!shortcut)
    {
        if (!mayCreate)
        {
            VLM_LOG_ERROR("Shortcut name '%s' does not exist", name.c_str());
            return;
        }
        shortcut = new SRegisteredShortcut;
        shortcut->text = name;
        // The table entry owns the record. m_order keeps the registration order, which the key map
        // and so the plain callbacks follow.
        m_names.FindOrInsert(m_names.HashKey(name), name).first->GetValue().reset(shortcut);
        m_order.push_back(shortcut);
    }
    else if (reportExisting)
        VLM_LOG_ERROR("Shortcut name '%s' already exists", name.c_str());
    if (clear)
        shortcut->combinations.Clear();
    // Comes after the clearing, so an empty text leaves the shortcut registered with no
    // combination: an override can unbind a key this way.
    if (combination.empty())
        return;
    // The parsed modifiers are mapped to the GUI's own flags because HandleKeyPress looks the
    // combination up with the modifiers of a GUI event.
    const ::SKeyCombination parsed = ParseKeyCombination(combination);
    shortcut->combinations.Add(
        SKeyCombination{parsed.keyCode, uint32_t(VlmGui::MapInputModifiers(parsed.modifiers))});
}

// Has to run after any change to the combinations, since HandleKeyPress reads only this map.
// Several shortcuts may share a combination; they are listed in registration order.
void CVlmGuiShortcutManager::RebuildKeyMap()
{
    m_keyMap.clear();
    m_keyMap.rehash(kKeyMapBuckets);
    for (SRegisteredShortcut* shortcut : m_order)
        for (const SKeyCombination& combination : shortcut->combinations)
            m_keyMap[combination].push_back(shortcut);
}

CVlmGuiShortcutManager::SRegisteredShortcut* CVlmGuiShortcutManager::FindShortcut(const CString& name) const
{
    const NameTable::SEntry* entry = m_names.Find(name);
    return entry == m_names.End() ? nullptr : entry->GetValue().get();
}

CVlmGuiShortcutManager::SRegisteredShortcut*
CVlmGuiShortcutManager::GetShortcutOfHandle(uint32_t handle) const
{
    // Null for a handle beyond the table and for a slot emptied by a removal, so callers can use
    // the result as a validity check.
    return handle < uint32_t(m_handles.GetSize()) ? m_handles[int(handle)] : nullptr;
}

// Reuses the handle freed last, or else takes the next new number. Zero is never given out from
// the free list, because the Add methods return 0 for failure.
uint32_t CVlmGuiShortcutManager::TakeHandle(SRegisteredShortcut* shortcut)
{
    uint32_t handle = 0;
    if (!m_freeHandles.empty())
    {
        handle = m_freeHandles.back();
        m_freeHandles.pop_back();
    }
    if (handle == 0)
        handle = m_nextHandle++;
    // The table is indexed by handle and filled with nulls up to it: with one slot present, handle
    // 3 adds three more.
    while (m_handles.GetSize() <= int(handle))
        m_handles.Add(nullptr);
    m_handles[int(handle)] = shortcut;
    return handle;
}

void CVlmGuiShortcutManager::ReleaseHandle(uint32_t handle)
{
    // Only the number is given back; the removing method empties the slot in m_handles itself.
    m_freeHandles.push_back(handle);
}

uint32_t CVlmGuiShortcutManager::AddShortcutCallback(const CString& name, const Function& function)
{
    SRegisteredShortcut* shortcut = FindShortcut(name);
    if (!shortcut)
    {
        VLM_LOG_ERROR("Failed finding shortcutname '%s'", name.c_str());
        return 0;
    }
    const uint32_t handle = TakeHandle(shortcut);
    shortcut->callbacks.Add(new SShortcutCallback{function, handle});
    return handle;
}

void CVlmGuiShortcutManager::RemoveShortcutCallback(uint32_t handle)
{
    SRegisteredShortcut* shortcut = GetShortcutOfHandle(handle);
    if (!shortcut)
        return;
    CVlmArray<SShortcutCallback*>& callbacks = shortcut->callbacks;
    for (int i = callbacks.GetSize() - 1; i >= 0; --i)
    {
        if (callbacks[i]->handle != handle)
            continue;
        SShortcutCallback* removed = callbacks[i];
        // The last callback fills the gap, so the order is not kept: removing B from A, B, C, D
        // leaves A, D, C. Going backwards makes this sound, as the one moved in has been checked
        // already.
        callbacks[i] = callbacks[callbacks.GetSize() - 1];
        callbacks.Resize(callbacks.GetSize() - 1);
        ReleaseHandle(handle);
        delete removed;
    }
    m_handles[int(handle)] = nullptr;
}

uint32_t CVlmGuiShortcutManager::AddWidgetShortcut(CVlmGuiWidget* widget, const CString& name)
{
    if (!widget)
        return 0;
    SRegisteredShortcut* shortcut = FindShortcut(name);
    if (!shortcut)
    {
        VLM_LOG_ERROR("Failed finding shortcutname '%s'", name.c_str());
        return 0;
    }
    SWidgetShortcut_PImpl* binding = new SWidgetShortcut_PImpl;
    binding->handle = TakeHandle(shortcut);
    binding->widget = widget;
    // The function refers to its own binding record, so it must not be started once that record is
    // deleted; HandleKeyPress checks this before each call.
    binding->function = [this, binding](uint32_t handle, const CString& text, int32_t key, uint32_t modifiers)
    { return TriggerWidgetShortcut(handle, text, key, modifiers, binding); };
    const uint32_t handle = binding->handle;
    // The binding's address is the owner tag, so each of several bindings on one widget can be
    // taken off alone. When the widget is destroyed its binding goes too, and no shortcut keeps a
    // pointer to it.
    widget->GetDestroyedCallbacks().Add(binding, [this, handle](CVlmGuiWidget* destroyed)
                                        { RemoveWidgetShortcut(destroyed, handle); });
    shortcut->widgetBindings.Add(binding);
    return handle;
}

void CVlmGuiShortcutManager::RemoveWidgetShortcut(CVlmGuiWidget* widget, uint32_t handle)
{
    SRegisteredShortcut* shortcut = GetShortcutOfHandle(handle);
    if (!shortcut)
        return;
    CVlmArray<SWidgetShortcut_PImpl*>& bindings = shortcut->widgetBindings;
    for (int i = bindings.GetSize() - 1; i >= 0; --i)
    {
        SWidgetShortcut_PImpl* removed = bindings[i];
        // Handle and widget must both match; a handle paired with another widget removes no
        // binding.
        if (removed->handle != handle || removed->widget != widget)
            continue;
        bindings[i] = bindings[bindings.GetSize() - 1];
        bindings.Resize(bindings.GetSize() - 1);
        ReleaseHandle(handle);
        // Must come before the delete: the callback is found by the record's address, and the
        // widget is reached through the record.
        removed->widget->GetDestroyedCallbacks().RemoveOwner(removed);
        delete removed;
    }
    m_handles[int(handle)] = nullptr;
}

bool CVlmGuiShortcutManager::IsBound(uint32_t handle, const SRegisteredShortcut* shortcut) const
{
    // Tells whether the handle still leads to this shortcut. A handle reused under the same
    // shortcut passes too, which is why HandleKeyPress compares the record as well.
    return GetShortcutOfHandle(handle) == shortcut;
}

// Sends the shortcut to the bound widget as an event. A disabled or hidden widget, or one outside
// the topmost visible modal widget, gets no event; false lets the dispatch go on to the next
// binding.
bool CVlmGuiShortcutManager::TriggerWidgetShortcut(uint32_t handle, const CString& text, int32_t key,
                                                   uint32_t modifiers, SWidgetShortcut_PImpl* binding)
{
    CVlmGuiWidget* widget = binding->widget;
    if (!widget->IsEnabled() || !widget->IsVisible() || !m_context->IsInsideTopModal(widget))
        return false;
    CVlmGuiShortcutEvent event(text, handle, key, modifiers);
    // The binding may be gone once the widget has handled the event.
    const bool delivered = m_context->SendEventToWidget(widget, event);
    return delivered && event.IsAccepted();
}

// Finds which of two widgets lies in front, by the order of the children where their parent chains
// part. With a under root/X and b under root/Z, the shared part is the root alone, so X and Z are
// compared among the root's children.
CVlmGuiWidget* GetTopmostWidget(CVlmGuiWidget* a, CVlmGuiWidget* b)
{
    using Chain = CVlmHybridArray<CVlmGuiWidget*, kInlineTopmostChain>;
    Chain chainA;
    Chain chainB;
    for (CVlmGuiWidget* w = a; w; w = w->GetParent())
        chainA.Add(w);
    for (CVlmGuiWidget* w = b; w; w = w->GetParent())
        chainB.Add(w);
    std::reverse(chainA.begin(), chainA.end());
    std::reverse(chainB.begin(), chainB.end());
    int common = 0;
    while (common < chainA.GetSize() && common < chainB.GetSize() && chainA[common] == chainB[common])
        ++common;
    // There is no order to compare when the widgets share no root, are the same, or one is an
    // ancestor of the other; the first one wins then.
    if (common == 0 || common == chainA.GetSize() || common == chainB.GetSize())
        return a;
    const CVlmGuiWidget* branchA = chainA[common];
    const CVlmGuiWidget* branchB = chainB[common];
    const CVlmArray<CVlmGuiWidget*>& children = chainA[common - 1]->GetChildren();
    // Children are drawn in list order, so the later child lies on top and the search from the
    // back meets it first.
    for (int i = children.GetSize() - 1; i >= 0; --i)
    {
        if (children[i] == branchA)
            return a;
        if (children[i] == branchB)
            return b;
    }
    return a;
}

void CVlmGuiShortcutManager::HandleKeyPress(CVlmGuiWidget* focus, CVlmGuiKeyEvent& event)
{
    // The match is exact: a press with an extra modifier does not find the combination without it.
    const KeyMap::const_iterator found =
        m_keyMap.find(SKeyCombination{event.keyCode, uint32_t(event.modifiers)});
    if (found == m_keyMap.end())
        return;
    // A copy: a binding's call may register or remove shortcuts.
    const std::vector<SRegisteredShortcut*> shortcuts = found->second;
    const int32_t key = event.keyCode;
    const uint32_t modifiers = uint32_t(event.modifiers);

    // A binding's call may destroy widgets and remove bindings, its own included: every call runs a
    // copy of the function and first checks that the binding is still there.
    struct SCall
    {
        Function function;
        uint32_t handle;
        const SRegisteredShortcut* shortcut;
        CVlmGuiWidget* widget;
        // The binding record, so that a handle freed and taken again meanwhile is not mistaken for it.
        const void* binding;
    };
    // Compares the record's address before reading anything through it, because the record may
    // have been deleted by an earlier call. The shortcut itself can be read, since removing
    // bindings does not remove it.
    const auto stillBound = [&](const SCall& entry)
    {
        if (!IsBound(entry.handle, entry.shortcut))
            return false;
        if (entry.widget)
        {
            for (const SWidgetShortcut_PImpl* binding : entry.shortcut->widgetBindings)
                if (binding == entry.binding && binding->handle == entry.handle)
                    return true;
            return false;
        }
        for (const SShortcutCallback* callback : entry.shortcut->callbacks)
            if (callback == entry.binding && callback->handle == entry.handle)
                return true;
        return false;
    };
    const auto call = [&](const SCall& entry)
    {
        if (!stillBound(entry))
            return false;
        const Function function = entry.function;
        return function(entry.handle, entry.shortcut->text, key, modifiers);
    };

    if (focus)
    {
        // The focus widget is at index 0, its parent at 1, and so on up to the root.
        WidgetChain chain;
        for (CVlmGuiWidget* w = focus; w; w = w->GetParent())
            chain.Add(w);
        struct SFocusWidgetCandidate
        {
            SCall call;
            int distance;
        };
        CVlmHybridArray<SFocusWidgetCandidate, kInlineCandidates> candidates;
        for (const SRegisteredShortcut* shortcut : shortcuts)
            for (const SWidgetShortcut_PImpl* binding : shortcut->widgetBindings)
            {
                if (!binding->widget->IsVisible())
                    continue;
                // The distance is how far up from the focus one must go to reach a widget that
                // contains the bound one. A binding on the focus or below it gets 0, one on the
                // parent or on a sibling of the focus gets 1; a widget in another tree stays at -1
                // and is skipped.
                int distance = -1;
                for (int i = 0; i < chain.GetSize() && distance < 0; ++i)
                    if (Contains(chain[i], binding->widget))
                        distance = i;
                if (distance < 0)
                    continue;
                // Keeps the list sorted by distance, with equals in the order found: a new 1 put
                // into 0, 1, 1, 2 goes to index 3.
                int at = 0;
                while (at < candidates.GetSize() && candidates[at].distance <= distance)
                    ++at;
                candidates.Insert(at, SFocusWidgetCandidate{SCall{binding->function, binding->handle,
                                                                  shortcut, binding->widget, binding},
                                                            distance});
            }
        for (const SFocusWidgetCandidate& candidate : candidates)
            if (call(candidate.call))
            {
                event.Accept();
                return;
            }
    }

    CVlmHybridArray<uint32_t, kInlineCandidates> tried;
    // Each round collects the untried visible bindings afresh, because the last call may have
    // shown, hidden, added or removed some, and offers the key to the one in front.
    for (;;)
    {
        struct SPotentialShortcutWidget
        {
            SCall call;
        };
        CVlmHybridArray<SPotentialShortcutWidget, kInlineCandidates> potential;
        for (const SRegisteredShortcut* shortcut : shortcuts)
        {
            for (const SWidgetShortcut_PImpl* binding : shortcut->widgetBindings)
                if (binding->widget->IsVisible() && tried.Find(binding->handle) < 0)
                    potential.Add(SPotentialShortcutWidget{
                        SCall{binding->function, binding->handle, shortcut, binding->widget, binding}});
        }
        if (potential.IsEmpty())
            break;
        const SCall* best = &potential[0].call;
        for (int i = 1; i < potential.GetSize(); ++i)
        {
            CVlmGuiWidget* candidate = potential[i].call.widget;
            // A widget inside the current best takes its place, so the innermost one goes first.
            // An ancestor of the best, or a second binding on the same widget, does not; unrelated
            // widgets are decided by which lies on top.
            const bool inside = candidate->IsDescendantOf(best->widget, true);
            const bool related =
                inside || best->widget->IsDescendantOf(candidate, true) || candidate == best->widget;
            if (inside || (!related && GetTopmostWidget(best->widget, candidate) == candidate))
                best = &potential[i].call;
        }
        if (call(*best))
        {
            event.Accept();
            return;
        }
        // Leaves the refusing binding out of the next round; without this the same one would be
        // picked again and again.
        tried.Add(best->handle);
    }

    // Plain callbacks come last and are all collected before the first call, since a call may
    // change the lists being walked. The null widget makes stillBound look among the callbacks
    // instead of the bindings.
    CVlmHybridArray<SCall, kInlineCandidates> callbacks;
    for (const SRegisteredShortcut* shortcut : shortcuts)
        for (const SShortcutCallback* callback : shortcut->callbacks)
            callbacks.Add(SCall{callback->function, callback->handle, shortcut, nullptr, callback});
    for (const SCall& entry : callbacks)
        if (call(entry))
        {
            event.Accept();
            return;
        }
}

// Describes only the first combination. The key text is replaced, but the modifier names are
// appended to what the caller passes in; without a combination both stay untouched.
void CVlmGuiShortcutManager::GetShortcutText(const SRegisteredShortcut& shortcut, CString& keyText,
                                             CString& modifierText) const
{
    if (shortcut.combinations.IsEmpty())
        return;
    const SKeyCombination& combination = shortcut.combinations[0];
    CString name;
    if (!KeyCodeToName(combination.key, name))
    {
        const int32_t code = combination.key;
        // These codes do not stand for a printable character, so no text is made from them.
        const bool unnamed =
            (code & (1 << 30)) || code == 8 || code == 9 || code == 13 || code == 27 || code == 127;
        // Keys beyond the byte range are characters too (the key code is the code point).
        if (!unnamed && code > 0 && code < 0x110000)
        {
            // The zero ends the text for AppendUtf32. A key giving 'q' is shown as "Q".
            const uint32_t character[2] = {UpperCaseKeyCharacter(uint32_t(code)), 0};
            CUTF8String text;
            text.AppendUtf32(character);
            name = text;
        }
    }
    const CString keyName = "KEY_" + name;
    const CString localized = DataLocalizeString(keyName);
    // Getting the key itself back is taken to mean there is no translation, and the plain name is
    // kept.
    if (localized != keyName)
        name = localized;
    SLocalizeArgument argument;
    argument.type = LOCALIZE_ARGUMENT_STRING;
    argument.name = "KEY";
    argument.text = name;
    keyText = DataLocalize("SHORTCUT_KEY", &argument, 1, CVlmAnyDataContainer());
    CVlmArray<CString> modifierNames;
    AppendShortcutModifierNames(combination.modifiers, modifierNames);
    for (const CString& modifier : modifierNames)
        modifierText += DataLocalizeString("SHORTCUT_KEY_MOD_" + modifier);
}

bool GetGuiShortcutTexts(CVlmGuiContext* context, int32_t shortcutId, CString& modifierText, CString& keyText)
{
    // Checked while still signed: a negative id would turn into a huge handle, and 0 is what the
    // Add methods return on failure.
    if (!context || shortcutId <= 0)
        return false;
    const CVlmGuiShortcutManager::SRegisteredShortcut* shortcut =
        context->GetShortcutManager().GetShortcutOfHandle(uint32_t(shortcutId));
    if (!shortcut)
        return false;
    context->GetShortcutManager().GetShortcutText(*shortcut, keyText, modifierText);
    return true;
}
