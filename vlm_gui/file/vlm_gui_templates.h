// The records the .gui reader stores in descriptions (blocks, block overrides, template references and
// marks) and the factory's stores of files, types and templates that reading fills.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "vlm_core/vlm_gui_records.h"
#include "vlm_core/vlm_robin_hood_table.h"
#include "vlm_core/vlm_string.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/vlm_gui_factory.h"

// Equal blocks let an unchanged type or template be kept on a reload.
struct CVlmGuiFactory::SBlockDesc : SVlmGuiFileDesc
{
    bool operator==(const SBlockDesc& other) const
    {
        return blockName == other.blockName && SVlmGuiFileDesc::operator==(other);
    }

    CString blockName;
};

struct CVlmGuiFactory::SBlockOverrideDesc : SVlmGuiFileDesc
{
    bool operator==(const SBlockOverrideDesc& other) const
    {
        return blockName == other.blockName && SVlmGuiFileDesc::operator==(other);
    }

    CString blockName;
};

// A template reference of a description.
struct CVlmGuiFactory::SUsing
{
    friend bool operator==(const SUsing&, const SUsing&) = default;

    CString name;
};

// Where a template was written: the node id of the registered template's debug record.
struct CVlmGuiFactory::STemplateID
{
    uint64_t nodeId = 0;
};

// A read file: its root description, whose top-level children are the file's widgets.
struct CVlmGuiFactory::SGuiAsset
{
    SVlmGuiFileDesc root;
    CString fileName;
    // Made by the rebuild after each load.
    SVlmGuiOptimizedDesc optimized;
    bool changed = false;
};

// A named type; its description's type name is the base name.
struct CVlmGuiFactory::SGuiType
{
    SVlmGuiFileDesc description;
    CString typeName;
    // Made by a full rebuild.
    SVlmGuiOptimizedDesc optimized;
    CString baseName;
    CString groupName;
    CString fileName;
};

struct CVlmGuiFactory::SGuiTemplate
{
    SVlmGuiFileDesc description;
    CString name;
};

// A type or template read while registrations are held.
struct CVlmGuiFactory::SHeldRegistration
{
    bool isType = false;
    SVlmGuiFileDesc description;
    CString name;
    CString baseName;
    CString groupName;
    CString fileName;
    bool reload = false;
    bool isLocal = false;
};

struct CVlmGuiFactory::SStores
{
    // Files by path as listed, types by lower-cased name, templates by name as written.
    CVlmRobinHoodTable<CString, std::unique_ptr<SGuiAsset>> files;
    CVlmRobinHoodTable<CString, std::unique_ptr<SGuiType>> types;
    CVlmRobinHoodTable<CString, std::unique_ptr<SGuiTemplate>> templates;
    // In read order; a deque, so that a held template's place stays while more are held.
    std::deque<SHeldRegistration> held;
    bool holding = false;
};
