// The texture list over textures made in code: the size text, the five sort orders, the filter,
// the row functions, a press reaching the live viewers, and the automatic rebuild.
#include "tests/vlm_applicationutils/texture_tools_fixture.h"

#include "vlm_applicationutils/texture_list.h"
#include "vlm_applicationutils/texture_viewer.h"

#include <memory>

namespace
{

// The cache also holds textures that the tests did not add, so the helpers pick out the test's own
// rows or find one by its path.
class TextureListTest : public CTextureToolsTest
{
protected:
    // The rows of the test's textures, in table order; the engine's GUI textures are cached too.
    static std::vector<std::string> Names(const CTextureList& list)
    {
        std::vector<std::string> names;
        // rfind with position 0 looks only at the start of the path, so this keeps the rows that
        // do not begin with the folder.
        for (const CTextureList::STextureData& row : list.GetRows())
            if (row.properties.path.rfind("gfx/interface/", 0) != 0)
                names.push_back(row.properties.path);
        return names;
    }

    // Compares the whole path, case included, and gives -1 if there is no such row.
    static int RowOf(const CTextureList& list, const char* path)
    {
        for (int i = 0; i < list.GetRows().GetSize(); ++i)
            if (list.GetRows()[i].properties.path == path)
                return i;
        return -1;
    }

    // The cached paths among the wanted ones, in the cache's own order.
    static std::vector<std::string> CacheOrder(const std::vector<std::string>& wanted)
    {
        // The order among equal entries depends on the cache, so tests with ties ask it for the
        // expected order and do not assume the order of adding.
        CVlmArray<SGfxGetTextureProperties> keys;
        GetTextureCache().CollectKeys(keys);
        std::vector<std::string> order;
        for (const SGfxGetTextureProperties& key : keys)
            if (std::find(wanted.begin(), wanted.end(), key.path) != wanted.end())
                order.push_back(key.path);
        return order;
    }
};

TEST_F(TextureListTest, FormatsSizesInBinaryUnits)
{
    struct Case
    {
        uint64_t bytes;
        const char* text;
    };
    // The unit changes only above 1024: 1024 stays in bytes, while 1025 / 1024 is about 1.001 and
    // shows as "1.0 kB". GB is the last unit, so two binary terabytes show as 2048.0 GB.
    const Case cases[] = {{0, "0.0 B"},
                          {1024, "1024.0 B"},
                          {1025, "1.0 kB"},
                          {1536, "1.5 kB"},
                          {3ull * 1024 * 1024, "3.0 MB"},
                          {2ull * 1024 * 1024 * 1024 * 1024, "2048.0 GB"}};
    for (const Case& c : cases)
        EXPECT_EQ(TextureListFormatSize(c.bytes), c.text) << c.bytes;
}

TEST_F(TextureListTest, SortsByNameSizeAndResolution)
{
    AddTexture("gfx/b.dds", 512, 512);
    AddTexture("gfx/a.dds", 256, 1024);
    AddTexture("gfx/c.dds", 256, 256);
    CTextureList list;
    EXPECT_EQ(Names(list), (std::vector<std::string>{"gfx/a.dds", "gfx/b.dds", "gfx/c.dds"}));
    // A new list is already sorted by name, so asking for the same order again turns it round.
    // Choosing another order, as below, starts ascending again.
    list.SortByName();
    EXPECT_TRUE(list.IsDescending());
    EXPECT_EQ(Names(list), (std::vector<std::string>{"gfx/c.dds", "gfx/b.dds", "gfx/a.dds"}));
    list.SortBySize();
    EXPECT_FALSE(list.IsDescending());
    // Only the first row is checked, because the other two both have 262144 pixels and tie.
    EXPECT_EQ(Names(list).front(), "gfx/c.dds");

    list.SortByResolution();
    // The two resolution orders are not each other's reverse. The first agrees with widths from
    // large to small (512, 256, 256), the second with heights from large to small (1024, 512,
    // 256).
    EXPECT_EQ(Names(list), (std::vector<std::string>{"gfx/b.dds", "gfx/a.dds", "gfx/c.dds"}));
    list.SortByResolution();
    EXPECT_EQ(Names(list), (std::vector<std::string>{"gfx/a.dds", "gfx/b.dds", "gfx/c.dds"}));
}

TEST_F(TextureListTest, EqualSizesKeepTheCacheOrderBothWays)
{
    const std::vector<std::string> same = {"gfx/s1.dds", "gfx/s2.dds", "gfx/s3.dds", "gfx/s4.dds"};
    for (const std::string& path : same)
        AddTexture(path.c_str(), 64, 64);
    AddTexture("gfx/large.dds", 128, 128);
    CTextureList list;
    list.SortBySize();
    std::vector<std::string> expected = CacheOrder(same);
    expected.push_back("gfx/large.dds");
    EXPECT_EQ(Names(list), expected);
    list.SortBySize();
    // Only the large texture moves, from the end to the front. The four equal ones keep the
    // cache's order, so the descending sort cannot be a plain reversal of the ascending one.
    expected.pop_back();
    expected.insert(expected.begin(), "gfx/large.dds");
    EXPECT_EQ(Names(list), expected);
}

TEST_F(TextureListTest, FilterIgnoresCase)
{
    for (const char* path : {"gfx/UI/a.dds", "gfx/build.dds", "gfx/other.dds"})
        AddTexture(path, 4, 4);
    CTextureList list;
    list.SetFilterString("ui");
    // "gfx/build.dds" matches through the letters "ui" inside "build". The capital U comes before
    // the small b, as it does in character code order.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"gfx/UI/a.dds", "gfx/build.dds"}));
    list.SetFilterString("nothing");
    // Looks at the rows themselves, not at Names, which would hide any GUI textures that were
    // left.
    EXPECT_TRUE(list.GetRows().IsEmpty());
    EXPECT_FALSE(ContainsIgnoreCase("", "a"));
}

TEST_F(TextureListTest, RowsAnswerThroughTheDataSystem)
{
    // DXT5 takes one byte per pixel, so 2048 x 1024 is 2097152 bytes, the 2.0 MB expected below.
    CGfxTexture* texture = AddTexture("gfx/wide.dds", 2048, 1024, GFX_FORMAT_DXT5);
    CTextureList list;
    const int index = RowOf(list, "gfx/wide.dds");
    ASSERT_GE(index, 0);
    // The rows are handed out as const, but a statement takes a pointer to a changeable object.
    CTextureList::STextureData& row = const_cast<CTextureList::STextureData&>(list.GetRows()[index]);
    const int32_t type = GetDataTypeId<CTextureList::STextureData>();
    struct Case
    {
        const char* statement;
        CString text;
    };
    const Case cases[] = {{"TextureListTexture.GetName", "gfx/wide.dds"},
                          {"TextureListTexture.GetResolution", "2048x1024"},
                          {"TextureListTexture.GetFormat", "DXT5"},
                          {"TextureListFormatSize(TextureListTexture.GetSize)", "2.0 MB"}};
    for (const Case& c : cases)
    {
        CVlmDataValue result;
        ASSERT_TRUE(RunToolStatement(c.statement, &row, type, &result)) << c.statement;
        ASSERT_TRUE(result.Get<CString>()) << c.statement;
        EXPECT_EQ(*result.Get<CString>(), c.text) << c.statement;
    }
    // The test's reference and the row's own.
    EXPECT_EQ(row.GetRefcount(), texture->GetRefCount());
    EXPECT_EQ(row.GetRefcount(), 2);
    CVlmDataValue result;
    // The inner function gives text where the formatter needs a size, so the whole statement
    // fails.
    EXPECT_FALSE(RunToolStatement("TextureListFormatSize(TextureListTexture.GetName)", &row, type, &result));
    EXPECT_FALSE(
        RunToolStatement("TextureList.SetAutoUpdate('(int)1')", &list, GetDataTypeId<CTextureList>()));
    CVlmDataValue notText;
    // Here the argument is passed as a value beside the statement, not written inside it, and its
    // type is still checked.
    notText.Set(int32_t(3));
    EXPECT_FALSE(RunToolStatement("TextureList.SetFilterString", &list, GetDataTypeId<CTextureList>(),
                                  nullptr, &notText));
    CVlmDataValue text;
    text.Set(CString("none"));
    EXPECT_TRUE(RunToolStatement("TextureList.SetFilterString", &list, GetDataTypeId<CTextureList>(), nullptr,
                                 &text));
    EXPECT_EQ(list.GetFilterString(), "none");
}

TEST_F(TextureListTest, PressReachesEveryLiveViewer)
{
    AddTexture("gfx/pressed.dds", 16, 16);
    auto first = std::make_unique<CTextureViewer>();
    auto second = std::make_unique<CTextureViewer>();
    auto gone = std::make_unique<CTextureViewer>();
    // Destroyed before the press, so the list must no longer try to reach it.
    gone.reset();
    CTextureList list;
    const int index = RowOf(list, "gfx/pressed.dds");
    ASSERT_GE(index, 0);
    // Rows -1 and GetSize() lie just outside the valid range on either side, and a press there
    // must change nothing.
    for (const CVector2i cell : {CVector2i(0, -1), CVector2i(0, list.GetRows().GetSize())})
        list.OnItemPressed(cell);
    EXPECT_FALSE(first->GetTexture());
    // Only the second coordinate picks the texture. The column, 3 here, does not matter.
    list.OnItemPressed(CVector2i(3, index));
    for (CTextureViewer* viewer : {first.get(), second.get()})
    {
        EXPECT_EQ(viewer->GetTextureString(), "gfx/pressed.dds");
        EXPECT_TRUE(viewer->GetTexture());
    }
}

TEST_F(TextureListTest, AutoUpdateRebuildsAtEveryUpdate)
{
    {
        // A list with no content accepts the flag, and is then destroyed with it still on.
        CTextureList unbound;
        unbound.SetAutoUpdate(true);
        EXPECT_TRUE(unbound.GetAutoUpdate());
    }
    auto list = std::make_unique<CTextureList>();
    CVlmGuiWidget* content = list->CreateContent(context);
    ASSERT_TRUE(content);
    list->OnContentCreated(content);
    list->SetAutoUpdate(true);
    // The cache holds other textures too, so the checks compare with this count and not with a
    // fixed number.
    const int before = list->GetRows().GetSize();
    AddTexture("gfx/late.dds", 4, 4);
    context->Update();
    EXPECT_EQ(list->GetRows().GetSize(), before + 1);
    list->SetAutoUpdate(false);
    AddTexture("gfx/later.dds", 4, 4);
    // With the flag off, the update leaves the rows as they were, although the cache has grown.
    context->Update();
    EXPECT_EQ(list->GetRows().GetSize(), before + 1);

    list->SetAutoUpdate(true);
    // The content goes first while the automatic update is still on, and an update runs before the
    // list follows. Each must be able to disappear without the other being reached through a stale
    // pointer.
    CVlmGuiWidget::Destroy(content);
    context->Update();
    list.reset();
    // The destroyed list left no entry behind.
    context->Update();
}

} // namespace
