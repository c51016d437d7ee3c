// Helpers of the .gui language tests: reading a text as a file into the context's factory, and short
// texts of descriptions to compare with.
#pragma once

#include <cstdio>
#include <string>

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/gui_test_harness.h"
#include "vlm_core/parser/token.h"
#include "vlm_gui/file/vlm_gui_file_reader.h"
#include "vlm_gui/file/vlm_gui_resolve.h"
#include "vlm_gui/vlm_gui_factory.h"

std::string DescText(const SVlmGuiFileDesc& description);
std::string DescText(const SVlmGuiResolvedDesc& description);

inline std::string NumberText(double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

// A property's value in a few characters: numbers and words as they are, descriptions by DescText.
inline std::string ValueText(const CVlmAny<32>& value)
{
    if (const CString* text = value.Get<CString>())
        return *text;
    if (const bool* flag = value.Get<bool>())
        return *flag ? "yes" : "no";
    if (const int32_t* number = value.Get<int32_t>())
        return std::to_string(*number);
    if (const float* number = value.Get<float>())
        return NumberText(*number);
    if (const CVector2f* vector = value.Get<CVector2f>())
        return "(" + NumberText(vector->x) + " " + NumberText(vector->y) + ")";
    if (const auto* statement = value.Get<CVlmGuiFactory::SDataProperty>())
        return std::string(statement->isCallback ? "callback" : "") + "[" + statement->statement + "]";
    if (const auto* block = value.Get<CVlmGuiFactory::SBlockDesc>())
        return "'" + block->blockName + "'" + DescText(*block);
    if (const auto* blockOverride = value.Get<CVlmGuiFactory::SBlockOverrideDesc>())
        return "'" + blockOverride->blockName + "'" + DescText(*blockOverride);
    if (const auto* file = value.Get<SVlmGuiFileDesc>())
        return DescText(*file);
    if (const auto* resolved = value.Get<SVlmGuiResolvedDesc>())
        return DescText(*resolved);
    if (const auto* reference = value.Get<CVlmGuiFactory::SUsing>())
        return reference->name;
    if (value.Holds<CVlmGuiFactory::STemplateID>())
        return "mark";
    if (value.Holds<CVlmPtr<SVlmGuiRecursiveDesc>>())
        return "shared";
    return "?";
}

inline std::string PropertiesText(const CVlmArray<SVlmGuiProperty>& properties)
{
    std::string text;
    for (const SVlmGuiProperty& property : properties)
        text += (text.empty() ? "" : " ") + GetTokenText(property.tokenId) + "=" + ValueText(property.value);
    return "{" + text + "}";
}

// "type(using a b){key=value ...}".
inline std::string DescText(const SVlmGuiFileDesc& description)
{
    std::string text = description.name;
    if (!description.usingList.IsEmpty())
    {
        text += "(";
        for (const CString& name : description.usingList)
            text += (text.back() == '(' ? "" : " ") + name;
        text += ")";
    }
    return text + PropertiesText(description.properties);
}

// "type{key=value ...}[child, child]"; the name is one of the properties.
inline std::string DescText(const SVlmGuiResolvedDesc& description)
{
    std::string text = description.typeName + PropertiesText(description.properties);
    if (!description.children.IsEmpty())
    {
        text += "[";
        for (const SVlmGuiResolvedDesc& child : description.children)
            text += (text.back() == '[' ? "" : ", ") + DescText(child);
        text += "]";
    }
    return text;
}

// The description as DescText gives it, with each body's properties before its nested constructs
// (widgets, blocks, overrides, template marks), both in their order: the writer puts a property added
// after a nested widget before the nested widgets, where it reads back.
inline std::string LayeredText(SVlmGuiFileDesc description)
{
    const auto nested = [](const SVlmGuiProperty& property)
    {
        return property.value.Holds<SVlmGuiFileDesc>() ||
               property.value.Holds<CVlmGuiFactory::SBlockDesc>() ||
               property.value.Holds<CVlmGuiFactory::SBlockOverrideDesc>() ||
               property.value.Holds<CVlmGuiFactory::STemplateID>();
    };
    CVlmArray<SVlmGuiProperty> layered;
    for (int pass = 0; pass < 2; ++pass)
        for (const SVlmGuiProperty& property : description.properties)
            if (nested(property) == (pass == 1))
            {
                SVlmGuiProperty copy = property;
                if (const auto* child = property.value.Get<SVlmGuiFileDesc>())
                    copy.value.Set(CString(LayeredText(*child)));
                layered.Add(copy);
            }
    description.properties = layered;
    return DescText(description);
}

// A context whose factory holds the real vocabulary, and the log of each test.
class CGuiFileTest : public CGuiTest
{
protected:
    CVlmGuiFactory& Factory() { return context->GetFactory(); }

    // A fresh context, so that no type or template of an earlier case is known.
    void NewContext()
    {
        DestroyGuiContext(context);
        context = new CVlmGuiContext(nullptr, &mouse, &keyboard);
    }

    void Read(const char* text, const char* fileName = "gui/t.gui", bool reload = false)
    {
        ReadGuiText(context, text, fileName, reload);
    }

    const SVlmGuiFileDesc* Root(const char* fileName = "gui/t.gui")
    {
        const CVlmGuiFactory::SGuiAsset* asset = Factory().FindGuiAsset(fileName);
        return asset ? &asset->root : nullptr;
    }

    // The file's root resolved with reporting; its children are the file's widgets.
    std::string ResolvedText(const char* fileName = "gui/t.gui")
    {
        const SVlmGuiFileDesc* root = Root(fileName);
        if (!root)
            return "no file";
        SVlmGuiResolvedDesc resolved(*root);
        Factory().ResolveInto(*root, resolved, true);
        return DescText(resolved);
    }

    int Errors(const char* part) const { return log.Count(LOG_CHANNEL_ERROR, part); }

    CLogCapture log;
};
