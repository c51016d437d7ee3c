// The GUI's special properties: textures, data contexts, format overrides and recursive
// descriptions.
#include "tests/vlm_core/script_test_support.h"
#include "tests/vlm_gui/gui_sprite_fixture.h"
#include "vlm_core/parser/lexer.h"
#include "vlm_core/parser/reader.h"
#include "vlm_core/parser/writer.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/file/vlm_gui_file_reader.h"
#include "vlm_gui/file/vlm_gui_resolve.h"
#include "vlm_gui/vlm_gui_special_properties.h"
#include "vlm_gui/vlm_gui_type_registry.h"

namespace
{

// Runs the special properties through the functions registered for them, so a test covers the
// registration as well as the function. Reading and writing go through the two helpers below;
// conversion is called directly or by way of OptimizeGuiDesc.
class SpecialPropertiesTest : public GuiSpriteTest
{
protected:
    // Reads the first statement of the text with the registry's read function of its key.
    bool ReadStatement(const char* text, SVlmGuiWidgetDesc& description)
    {
        // The name given here is the one that appears in the expected messages, as
        // "gui/special.gui:1" for a statement on the first line.
        CScriptText script(text, "gui/special.gui");
        CTextLexer lexer(script.GetFile());
        CReader reader(lexer);
        EXPECT_TRUE(reader.ReadNextStatement());
        const SVlmGuiPropertyRegistration* record =
            context->GetFactory().FindProperty(reader.GetKeyToken().m_Id);
        // The key must belong to a registered property that has a read function, since the record
        // is used right after. A fatal assertion is not possible in a function that returns a
        // value.
        EXPECT_TRUE(record && record->read);
        return record->read(description, reader, reader.GetKeyToken().m_Id, nullptr, record->mayRepeat,
                            nullptr);
    }

    std::string Write(const SVlmGuiProperty& property)
    {
        COutputFile output;
        {
            // The inner scope ends the writer before the text is fetched, so anything it does on
            // destruction is already in the output.
            CWriter writer(output.GetFile(), 1);
            const SVlmGuiPropertyRegistration* record = context->GetFactory().FindProperty(property.tokenId);
            EXPECT_TRUE(record && record->write);
            record->write(context->GetFactory(), writer, property);
        }
        return output.GetText();
    }
};

TEST_F(SpecialPropertiesTest, TexturePathsBecomeGuiTexturesThroughTheRegistry)
{
    // Held for the whole test, so that each of the four paths resolves to this very texture and
    // pointers can be compared.
    const CVlmPtr<CGfxTexture> cached = MakeTexture("gfx/interface/button.dds", 16, 16);
    SVlmGuiResolvedDesc resolved;
    for (const char* name : {"texture", "mask", "progresstexture", "noprogresstexture"})
        resolved.properties.Add(Property(name, CString("gfx/interface/button.dds")));
    SVlmGuiOptimizedDesc optimized;
    ASSERT_TRUE(OptimizeGuiDesc(context, resolved, optimized));
    ASSERT_EQ(optimized.properties.GetSize(), 4);
    for (const SVlmGuiProperty& property : optimized.properties)
    {
        const CVlmPtr<SVlmGuiTexture>* texture = property.value.Get<CVlmPtr<SVlmGuiTexture>>();
        // The value has changed its type on the way: it went in as a text and must come out as a
        // counted GUI texture, or Get returns null.
        ASSERT_NE(texture, nullptr) << property.tokenId;
        EXPECT_EQ((*texture)->Resolve(), cached.Get());
    }

    // A path that does not load still converts: the texture cache answers for it.
    SVlmGuiOptimizedDesc missing;
    // Success only means that a GUI texture was made for the path. That nothing could be loaded
    // shows later, when Resolve returns null.
    EXPECT_TRUE(
        ConvertGuiTextureProperty(context, Property("texture", CString("gfx/none.dds")), {}, missing, false));
    EXPECT_EQ((*missing.properties[0].value.Get<CVlmPtr<SVlmGuiTexture>>())->Resolve(), nullptr);
}

TEST_F(SpecialPropertiesTest, TextureConversionRefusesEmptyAndNonTextPaths)
{
    SVlmGuiOptimizedDesc optimized;
    EXPECT_FALSE(ConvertGuiTextureProperty(context, Property("texture", CString()), {}, optimized, false));
    EXPECT_FALSE(ConvertGuiTextureProperty(context, Property("texture", 3), {}, optimized, false));
    // A refusal leaves the output without a half-converted property. The empty path and the wrong
    // type have a message each, and both start with "Unknown:0" because no file position is
    // supplied.
    EXPECT_TRUE(optimized.properties.IsEmpty());
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Unknown:0 - Empty texture path"), 1);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Unknown:0 - Missing CString property for texture"), 1);
}

TEST_F(SpecialPropertiesTest, TextureReaderTakesThreeKindsAndKeepsTheOldOneOtherwise)
{
    const CVlmPtr<CGfxTexture> a = MakeTexture("gfx/a.dds", 4, 4);
    const CVlmPtr<CGfxTexture> b = MakeTexture("gfx/b.dds", 4, 4);
    CVlmPtr<SVlmGuiTexture> out;
    // A raw texture pointer, a counted texture and a counted GUI texture are accepted. The first
    // two are wrapped in a GUI texture; the third is shared as it is.
    ASSERT_TRUE(ReadGuiTextureProperty(Property("texture", a.Get()), out));
    EXPECT_EQ(out->Resolve(), a.Get());
    // A plain texture carries no skinned entry, which the index -1 stands for.
    EXPECT_EQ(out->skinned.index, -1);
    ASSERT_TRUE(ReadGuiTextureProperty(Property("texture", b), out));
    EXPECT_EQ(out->Resolve(), b.Get());
    const CVlmPtr<SVlmGuiTexture> shared(new SVlmGuiTexture(a.Get()));
    ASSERT_TRUE(ReadGuiTextureProperty(Property("texture", shared), out));
    EXPECT_EQ(out, shared);
    // Reading the same object into an output that already holds it must not shift the count. Two
    // owners remain, shared and out, as the temporary property is gone by the end of the
    // statement.
    ASSERT_TRUE(ReadGuiTextureProperty(Property("texture", shared), out));
    EXPECT_EQ(shared->GetRefCount(), 2);

    // A path is still a text at this stage and is not loaded here. The reader returns false and
    // leaves the previous texture in place.
    EXPECT_FALSE(ReadGuiTextureProperty(Property("texture", CString("gfx/b.dds")), out));
    EXPECT_EQ(out, shared);
}

// The value "no" is reported, yet the read succeeds, stores false and sets the flag just as "yes"
// does. The mark therefore follows from the key being there and not from its value.
TEST_F(SpecialPropertiesTest, RecursiveMarksTheDescriptionEvenWhenNotYes)
{
    struct Case
    {
        const char* text;
        bool value;
        int messages;
    };
    for (const Case& c : {Case{"recursive = yes\n", true, 0}, Case{"recursive = no\n", false, 1}})
    {
        // The log runs on through both cases, so each case counts only the messages added since
        // this point.
        const int before = log.Count(LOG_CHANNEL_ERROR, "recursive property must be yes - gui/special.gui:1");
        SVlmGuiWidgetDesc description;
        EXPECT_TRUE(ReadStatement(c.text, description)) << c.text;
        EXPECT_EQ(description.flags[0], 1) << c.text;
        ASSERT_EQ(description.properties.GetSize(), 1);
        EXPECT_EQ(*description.properties[0].value.Get<bool>(), c.value);
        EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "recursive property must be yes - gui/special.gui:1") - before,
                  c.messages)
            << c.text;
    }
    // Converting drops it: only the file description carries the mark.
    SVlmGuiResolvedDesc resolved;
    resolved.properties.Add(Property("recursive", true));
    SVlmGuiOptimizedDesc optimized;
    OptimizeGuiDesc(context, resolved, optimized);
    EXPECT_TRUE(optimized.properties.IsEmpty());
}

TEST_F(SpecialPropertiesTest, RecursiveDescIsNeitherReadNorWritten)
{
    SVlmGuiWidgetDesc description;
    EXPECT_FALSE(ReadStatement("recursive_desc = yes\n", description));
    EXPECT_TRUE(description.properties.IsEmpty());
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "recursive_desc is not a scriptable property - gui/special.gui:1"),
              1);
    // The registered write function exists but produces no text; it only reports.
    EXPECT_EQ(Write(Property("recursive_desc", true)), "");
    // The shorter text is found in both messages, the one from reading with its file position and
    // the one from writing without, which makes two.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "recursive_desc is not a scriptable property"), 2);
}

TEST_F(SpecialPropertiesTest, FormatOverrideReadsAPairAndWritesItBack)
{
    SVlmGuiWidgetDesc description;
    ASSERT_TRUE(ReadStatement("format_override = { \"title\" \"title_small\" }\n", description));
    // Read into the same description, so the second override is added behind the first instead of
    // replacing it.
    ASSERT_TRUE(ReadStatement("format_override = { \"body\" }\n", description));
    ASSERT_EQ(description.properties.GetSize(), 2);
    const auto* pair = description.properties[0].value.Get<VlmGui::SFormatOverride>();
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->format, "title");
    EXPECT_EQ(pair->replacement, "title_small");
    // One string gives an empty replacement.
    EXPECT_EQ(*description.properties[1].value.Get<VlmGui::SFormatOverride>(),
              (VlmGui::SFormatOverride{"body", ""}));

    // The written form starts on a new line with one tab and quotes both strings, so it can be
    // read back as the same pair.
    EXPECT_EQ(Write(description.properties[0]), "\n\tformat_override = { \"title\" \"title_small\" }\n");

    SVlmGuiWidgetDesc bare;
    // The value has to be a block; a bare word fails the read. Writing a property whose value is a
    // text instead of a pair gives no output and one message.
    EXPECT_FALSE(ReadStatement("format_override = title\n", bare));
    EXPECT_EQ(Write(Property("format_override", CString("x"))), "");
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "property has wrong type"), 1);
}

// Plain expansion of this template would never end. The recursive mark makes the resolver put a
// reference in place of the item, and the item's content is built once behind that reference.
TEST_F(SpecialPropertiesTest, SelfContainingTreeItemIsBuiltOnceAndShared)
{
    // An item that uses the template it stands in: every item holds another item.
    ReadGuiText(context,
                "template tree { widget = { name = \"item\" recursive = yes using = tree } }\n"
                "widget = { name = \"root\" using = tree }\n",
                "gui/tree.gui", false);
    const CVlmGuiFactory::SGuiAsset* asset = context->GetFactory().FindGuiAsset("gui/tree.gui");
    ASSERT_NE(asset, nullptr);
    SVlmGuiOptimizedDesc file;
    context->GetFactory().ResolveDesc(asset->root, file);
    ASSERT_EQ(file.children.GetSize(), 1);
    const SVlmGuiOptimizedDesc& root = file.children[0];
    ASSERT_EQ(root.children.GetSize(), 1);
    const SVlmGuiOptimizedDesc& item = root.children[0];
    // The placeholder holds nothing but the reference; the name "item" is found in the shared
    // description and not here.
    ASSERT_EQ(item.properties.GetSize(), 1);
    const auto* reference = item.properties[0].value.Get<CVlmPtr<SVlmGuiRecursiveDesc>>();
    ASSERT_TRUE(reference && *reference);
    SVlmGuiRecursiveDesc* shared = reference->Get();
    // Resolving the file has already built the shared content, so no further call is needed before
    // reading it.
    EXPECT_TRUE(shared->built);
    EXPECT_EQ(shared->optimized.name, "item");
    // The item inside the shared description refers back to it instead of being built again.
    ASSERT_EQ(shared->optimized.children.GetSize(), 1);
    const SVlmGuiOptimizedDesc& inner = shared->optimized.children[0];
    ASSERT_EQ(inner.properties.GetSize(), 1);
    // Same address, so the recursion closes on itself after one level. The shared description
    // thereby contains a counted pointer to itself, and a count alone would not bring it down to
    // zero.
    EXPECT_EQ(inner.properties[0].value.Get<CVlmPtr<SVlmGuiRecursiveDesc>>()->Get(), shared);
    EXPECT_TRUE(inner.children.IsEmpty());
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0);
    // LeakSanitizer checks that the shared description goes with the last description outside it.
}

TEST_F(SpecialPropertiesTest, RecursiveDescOfAnotherValueIsRefused)
{
    SVlmGuiOptimizedDesc optimized;
    EXPECT_FALSE(
        ConvertGuiRecursiveDescProperty(context, Property("recursive_desc", 1), {}, optimized, false));
    // A null reference of the right type is refused with the same message as a number, so a
    // converted description does not receive an empty reference.
    EXPECT_FALSE(ConvertGuiRecursiveDescProperty(
        context, Property("recursive_desc", CVlmPtr<SVlmGuiRecursiveDesc>()), {}, optimized, false));
    EXPECT_TRUE(optimized.properties.IsEmpty());
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Unknown:0 - Recursive property has wrong type"), 2);
}

} // namespace
