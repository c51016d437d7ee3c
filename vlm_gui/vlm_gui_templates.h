// The records the .gui reader stores in descriptions (blocks, block overrides, template references and
// marks) and the factory's stores of files, types and templates that reading fills.
#pragma once

#include <cstdint>
#include <memory>

#include "vlm_core/vlm_gui_records.h"
#include "vlm_core/vlm_robin_hood_table.h"
#include "vlm_core/vlm_string.h"
#include "vlm_gui/vlm_gui_factory.h"

struct CVlmGuiFactory::SBlockDesc : SVlmGuiFileDesc
{
    CString blockName;
};

struct CVlmGuiFactory::SBlockOverrideDesc : SVlmGuiFileDesc
{
    CString blockName;
};

// A template reference of a description.
struct CVlmGuiFactory::SUsing
{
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
    bool changed = false;
};

// A named type; its description's type name is the base name.
struct CVlmGuiFactory::SGuiType
{
    SVlmGuiFileDesc description;
    CString typeName;
    CString baseName;
    CString groupName;
    CString fileName;
};

struct CVlmGuiFactory::SGuiTemplate
{
    SVlmGuiFileDesc description;
    CString name;
};

struct CVlmGuiFactory::SStores
{
    // Files by path as listed, types by lower-cased name, templates by name as written.
    CVlmRobinHoodTable<CString, std::unique_ptr<SGuiAsset>> files;
    CVlmRobinHoodTable<CString, std::unique_ptr<SGuiType>> types;
    CVlmRobinHoodTable<CString, std::unique_ptr<SGuiTemplate>> templates;
};
