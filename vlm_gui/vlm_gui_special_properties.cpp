// Readers, converters and writers of the GUI's special properties.
#include "vlm_gui/vlm_gui_special_properties.h"

#include "vlm_core/parser/lexer.h"
#include "vlm_core/parser/reader.h"
#include "vlm_core/parser/token.h"
#include "vlm_core/parser/writer.h"
#include "vlm_core/vlm_gui_records.h"
#include "vlm_core/vlm_log.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/file/vlm_gui_resolve.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_factory.h"

// Tries the three value types in turn. The two gfx forms are wrapped in a new SVlmGuiTexture at
// each call, so reading the same property twice gives two different GUI textures, while a stored
// GUI texture is shared.
bool ReadGuiTextureProperty(const SVlmGuiProperty& property, CVlmPtr<SVlmGuiTexture>& out)
{
    if (const CVlmPtr<SVlmGuiTexture>* texture = property.value.Get<CVlmPtr<SVlmGuiTexture>>())
    {
        // Assigning only on a change spares the reference counting when out already holds this
        // texture.
        if (out != *texture)
            out = *texture;
        return true;
    }
    if (CGfxTexture* const* texture = property.value.Get<CGfxTexture*>())
    {
        out = new SVlmGuiTexture(*texture);
        return true;
    }
    if (const CVlmPtr<CGfxTexture>* texture = property.value.Get<CVlmPtr<CGfxTexture>>())
    {
        out = new SVlmGuiTexture(texture->Get());
        return true;
    }
    return false;
}

// The new texture is held by a counted pointer that goes into the converted property. Both
// refusals come before anything is added, so on a missing or empty path the optimized description
// stays as it was.
bool ConvertGuiTextureProperty(CVlmGuiContext*, const SVlmGuiProperty& property, const SVlmGuiResolvedDesc&,
                               SVlmGuiOptimizedDesc& optimized, bool mayRepeat)
{
    const CString* path = GetGuiPropertyPointer<CString>(property);
    if (!path)
    {
        VLM_GUI_ERROR(property, "Missing CString property for texture");
        return false;
    }
    // An empty path is the one path refused by its content; any other string is taken without a
    // look at whether it loads.
    if (path->empty())
    {
        VLM_GUI_ERROR(property, "Empty texture path");
        return false;
    }
    const CVlmPtr<SVlmGuiTexture> texture(new SVlmGuiTexture(*path));
    return AddConvertedGuiProperty(optimized, property, texture, mayRepeat);
}

bool ReadGuiRecursiveProperty(SVlmGuiWidgetDesc& description, CReader& reader, int32_t keyId, GuiFile::SNode*,
                              bool mayRepeat, SVlmGuiDebugData* debugData)
{
    // Starts as false, so a value that ReadBool leaves unset is reported just like a plain no.
    bool recursive = false;
    reader.ReadBool(recursive);
    if (!recursive)
        VLM_LOG_ERROR("recursive property must be yes - %s:%d", reader.GetLexer().GetFileName().c_str(),
                      reader.GetLexer().GetLine());
    // The mark does not depend on the value read, while the property added below keeps that value.
    description.flags[0] = 1;
    return AddGuiProperty(description.properties, keyId, recursive, mayRepeat, debugData);
}

bool ReadGuiRecursiveDescProperty(SVlmGuiWidgetDesc&, CReader& reader, int32_t, GuiFile::SNode*, bool,
                                  SVlmGuiDebugData*)
{
    VLM_LOG_ERROR("recursive_desc is not a scriptable property - %s:%d",
                  reader.GetLexer().GetFileName().c_str(), reader.GetLexer().GetLine());
    return false;
}

bool WriteGuiRecursiveDescProperty(CVlmGuiFactory&, CWriter&, const SVlmGuiProperty&)
{
    VLM_LOG_ERROR("recursive_desc is not a scriptable property");
    return false;
}

bool ReadGuiFormatOverrideProperty(SVlmGuiWidgetDesc& description, CReader& reader, int32_t keyId,
                                   GuiFile::SNode*, bool mayRepeat, SVlmGuiDebugData* debugData)
{
    // Only a braced list is accepted; anything else adds no property.
    if (reader.GetValueToken().m_Id != TOKEN_OPEN_BRACE)
        return false;
    // A single string leaves the replacement empty.
    CString names[2];
    reader.ReadFixedArray(names);
    return AddGuiProperty(description.properties, keyId, VlmGui::SFormatOverride{names[0], names[1]},
                          mayRepeat, debugData);
}

// Writes the form the reader takes back: the pair "a" and "b" comes out on a line of its own as
// format_override = { "a" "b" }. The value is fetched before the first token, so a property of the
// wrong type leaves the output untouched.
bool WriteGuiFormatOverrideProperty(CVlmGuiFactory&, CWriter& writer, const SVlmGuiProperty& property)
{
    VlmGui::SFormatOverride value;
    if (!GetGuiPropertyValue(property, value))
        return false;
    // Blanks and line breaks are text-mode layout; the binary writer leaves them out.
    writer.WriteToken(TOKEN_NEWLINE);
    writer.WriteIndent();
    const int head[] = {property.tokenId, TOKEN_SPACE,      TOKEN_EQUALS,
                        TOKEN_SPACE,      TOKEN_OPEN_BRACE, TOKEN_SPACE};
    for (int token : head)
        writer.WriteToken(token);
    // Both strings are written even when the replacement is empty, so reading the text again gives
    // an equal pair.
    for (const CString& name : {value.format, value.replacement})
    {
        writer.WriteQuotedString(name.c_str(), false);
        writer.WriteToken(TOKEN_SPACE);
    }
    writer.WriteToken(TOKEN_CLOSE_BRACE);
    writer.WriteToken(TOKEN_NEWLINE);
    return true;
}

// The description's built flag makes the first conversion do the building; later ones only add
// another reference. The caller's mayRepeat is ignored: AddProperty gets false each time.
bool ConvertGuiRecursiveDescProperty(CVlmGuiContext* context, const SVlmGuiProperty& property,
                                     const SVlmGuiResolvedDesc&, SVlmGuiOptimizedDesc& optimized, bool)
{
    const CVlmPtr<SVlmGuiRecursiveDesc>* reference =
        GetGuiPropertyPointer<CVlmPtr<SVlmGuiRecursiveDesc>>(property);
    if (!reference || !*reference)
    {
        VLM_GUI_ERROR(property, "Recursive property has wrong type");
        return false;
    }
    SVlmGuiRecursiveDesc* recursive = reference->Get();
    // The descriptions being built, main thread only: a reference converted while its own
    // description is built lands inside that description, and counts as one of its inner ones.
    static CVlmArray<SVlmGuiRecursiveDesc*> building;
    // Must be looked up before the description joins the list, or the outermost conversion would
    // count itself as inner. Example: a widget refers to R, and R holds one reference to itself.
    // The outer conversion finds an empty list and builds R; the one met during that build finds R
    // listed. One inner reference is counted, not two.
    const bool inner = building.Find(recursive) >= 0;
    if (!recursive->built)
    {
        // Set first, so that the occurrences inside stop at the second visit.
        recursive->built = true;
        building.Add(recursive);
        recursive->optimized = SVlmGuiOptimizedDesc(recursive->resolved);
        context->GetFactory().Optimize(recursive->resolved, recursive->optimized);
        building.RemoveFirst(recursive);
    }
    SVlmGuiProperty converted;
    converted.tokenId = property.tokenId;
    converted.value.Set(*reference);
    converted.debugData = property.debugData;
    if (!optimized.AddProperty(converted, false))
        return false;
    // Counted only once the property is in place, so a refused one is not counted. Such a
    // reference is held from within the description it points to, directly or through one nested
    // in it.
    if (inner)
        recursive->AddInnerReference();
    return true;
}
