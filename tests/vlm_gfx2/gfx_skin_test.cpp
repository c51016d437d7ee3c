/*
 * Tests skins, which replace the texture files of gfx/skinned by files of the same name from other
 * folders. A test writes images and .skin files into the test file system and then calls
 * InitGfxSkins, which reads them, numbers the skinnable files and gives ids to the valid skins.
 * Textures are then looked up through references that follow the active skin. The files have to be
 * in place before the init, and ShutdownGfxSkins has to come before the next one for a clean
 * start.
 */
#include "vlm_gfx2/gfx_skin.h"

#include "vlm_core/console_command.h"
#include "vlm_core/vlm_paths.h"

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "tests/vlm_gfx2/gfx_test_backend.h"
#include "tests/vlm_gfx2/gfx_test_images.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

// The position in this list is the skinnable index the tests expect: 0 for a.dds, 1 for b.png and
// 2 for c.bmp.
const std::vector<std::string> kSkinnable = {"a.dds", "b.png", "c.bmp"};

// The skinnable files gfx/skinned/{a.dds,b.png,c.bmp}; the loader tells image kinds by their
// bytes, so each is a small DDS image whose width tells the files apart.
class GfxSkinTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        // The path table is shared by the process, so it is emptied to keep entries of an earlier
        // test out of this one.
        GetPathTable().Clear();
        m_gfx = new CGfxSystemFixture;
        ASSERT_TRUE(m_gfx->created);
        WriteImages("gfx/skinned", kSkinnable, 4);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the skins go while the gfx system still exists, and the files
        // go last.
        ShutdownGfxSkins();
        delete m_gfx;
        VfsTest::TearDown();
    }

    void WriteImages(const std::string& folder, const std::vector<std::string>& names, uint32_t width)
    {
        for (const std::string& name : names)
            user.Write(folder + "/" + name, MakeTestDds(width, 4, EDdsKind::Bgra32));
    }

    void WriteDarkSkin()
    {
        // The skin's name comes from the name property, and the replacements are searched for in
        // the folder property. The images are 8 wide where the originals are 4.
        user.Write("gfx/skins/dark.skin", "name = \"dark\"\nfolder = \"gfx/skinned_dark\"\n");
        WriteImages("gfx/skinned_dark", kSkinnable, 8);
    }

    static SConsoleCommandResult SkinCommand(const ConsoleArguments& arguments)
    {
        const SConsoleCommand* command = CConsoleCommandRegistry::GetInstance().Find("gfx.skin");
        // EXPECT is used because ASSERT cannot return from a function with a result. If the
        // command is not registered, the caller gets a default result instead of a call through
        // null.
        EXPECT_TRUE(command);
        return command ? command->callback(arguments) : SConsoleCommandResult();
    }

    static std::vector<CString> Names()
    {
        std::vector<CString> names;
        // Joins id and name, as in "1-dark", so one comparison checks the ids, the names and their
        // order.
        for (const SGfxSkin& skin : GetGfxSkins())
            names.push_back(std::to_string(skin.id) + "-" + skin.name);
        return names;
    }

    // A pointer, because the system must be made after VfsTest::SetUp and destroyed before
    // VfsTest::TearDown. A plain member would be constructed before the one and destroyed after
    // the other.
    CGfxSystemFixture* m_gfx = nullptr;
};

// The default skin maps each index to the original file itself, so it has overrides but no
// overridden paths.
TEST_F(GfxSkinTest, DefaultSkinListsTheSkinnableFilesKindByKind)
{
    InitGfxSkins();
    ASSERT_EQ(Names(), (std::vector<CString>{"0-default"}));
    const SGfxSkin& skin = GetGfxSkins()[0];
    EXPECT_TRUE(IsActiveGfxSkin("default"));
    EXPECT_EQ(skin.folders.GetSize(), 1);
    EXPECT_EQ(skin.folders[0], "gfx/skinned");
    for (int i = 0; i < 3; ++i)
    {
        const CString path = "gfx/skinned/" + kSkinnable[i];
        EXPECT_EQ(GetSkinnableIndex(path), i) << path;
        EXPECT_EQ(skin.overrides.Find(uint32_t(i))->GetValue(), path);
    }
    EXPECT_TRUE(skin.overriddenPaths.IsEmpty());
    // Paths are matched byte for byte.
    EXPECT_EQ(SGfxSkinnedTexture("GFX/Skinned/a.dds").index, -1);
}

TEST_F(GfxSkinTest, SkinnedReferencesFollowTheActiveSkinAndBack)
{
    WriteDarkSkin();
    InitGfxSkins();
    ASSERT_EQ(Names(), (std::vector<CString>{"0-default", "1-dark"}));
    const SGfxSkin& dark = GetGfxSkins()[1];
    EXPECT_EQ(dark.file, "gfx/skins/dark.skin");
    ASSERT_EQ(dark.skinFiles.GetSize(), 3);
    // The skin files and the paths they override are listed in index order, so entry 0 belongs to
    // a.dds and entry 2 to c.bmp.
    EXPECT_EQ(dark.skinFiles[0], "gfx/skinned_dark/a.dds");
    EXPECT_EQ(dark.overriddenPaths[2], "gfx/skinned/c.bmp");

    SGfxSkinnedTexture reference("gfx/skinned/b.png");
    // Both textures are fetched directly by path, to have the objects at hand that the reference
    // must return before and after the switch.
    CVlmPtr<CGfxTexture> base = m_gfx->Gfx()->GetTexture("gfx/skinned/b.png", false);
    CVlmPtr<CGfxTexture> skinned = m_gfx->Gfx()->GetTexture("gfx/skinned_dark/b.png", false);
    ASSERT_TRUE(base && skinned);
    EXPECT_EQ(reference.index, 1);
    EXPECT_EQ(reference.GetTexture().Get(), base.Get());

    SConsoleCommandResult result = SkinCommand({"dark"});
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.output, "Switched skin: 1-dark");
    EXPECT_EQ(reference.GetTexture().Get(), skinned.Get());
    // One switch has taken place since the init.
    EXPECT_EQ(reference.generation, 1u);

    EXPECT_TRUE(SelectGfxSkin("default"));
    EXPECT_EQ(reference.GetTexture().Get(), base.Get());
    // An unknown name is refused here and the active skin stays, whereas the console command falls
    // back to id 0.
    EXPECT_FALSE(SelectGfxSkin("light"));
    EXPECT_TRUE(IsActiveGfxSkin("default"));
}

// Each case puts a faulty x.skin next to the valid dark skin. The errors must be exactly the
// listed ones, and the dark skin must keep its id.
TEST_F(GfxSkinTest, InvalidSkinsAreLoggedAndTakeNoId)
{
    struct Case
    {
        const char* skin;
        std::vector<std::string> files; // under gfx/skinned_x
        std::vector<std::string> messages;
    };
    // The four cases cover a skin that leaves skinnable files without a replacement, one with a
    // file that replaces nothing, one without a name, and one without a folder. The last reports
    // each of the three missing files and then the lack of overrides, so four errors.
    const Case cases[] = {
        {"name = \"x\" folder = \"gfx/skinned_x\"",
         {"a.dds"},
         {"gfx/skins/x.skin: missing skinned file: gfx/skinned/b.png",
          "gfx/skins/x.skin: missing skinned file: gfx/skinned/c.bmp"}},
        {"name = \"x\" folder = \"gfx/skinned_x\"",
         {"a.dds", "b.png", "c.bmp", "extra.dds"},
         {"gfx/skins/x.skin: gfx/skinned_x/extra.dds: does not override a corresponding file in the skinned "
          "path: gfx/skinned"}},
        {"folder = \"gfx/skinned_x\"",
         {"a.dds", "b.png", "c.bmp"},
         {"gfx/skins/x.skin: missing required property: name"}},
        {"name = \"x\"",
         {},
         {"gfx/skins/x.skin: missing skinned file: gfx/skinned/a.dds",
          "gfx/skins/x.skin: missing skinned file: gfx/skinned/b.png",
          "gfx/skins/x.skin: missing skinned file: gfx/skinned/c.bmp",
          "gfx/skins/x.skin: does not override any files"}},
    };
    WriteDarkSkin();
    for (const Case& c : cases)
    {
        // Files of the previous case must go, or extra.dds from the second case would add an error
        // to the third.
        std::filesystem::remove_all(user.path + "/gfx/skinned_x");
        user.Write("gfx/skins/x.skin", c.skin);
        WriteImages("gfx/skinned_x", c.files, 8);
        // Opened just before the init, so that messages from writing the files are not counted.
        CLogCapture log;
        InitGfxSkins();
        for (const std::string& message : c.messages)
            EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, message.c_str()), 1) << c.skin << ": " << message;
        // The total is checked as well, so an error the case does not list makes it fail.
        EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), int(c.messages.size())) << c.skin;
        // dark.skin is read before x.skin, which takes no id.
        EXPECT_EQ(Names(), (std::vector<CString>{"0-default", "1-dark"})) << c.skin;
        ShutdownGfxSkins();
    }
}

TEST_F(GfxSkinTest, FolderListedLaterWins)
{
    user.Write("gfx/skins/mixed.skin", "name = \"mixed\"\nfolder = \"gfx/one\"\nfolder = \"gfx/two\"\n");
    WriteImages("gfx/one", kSkinnable, 8);
    WriteImages("gfx/two", {"a.dds"}, 16);
    InitGfxSkins();
    ASSERT_EQ(Names(), (std::vector<CString>{"0-default", "1-mixed"}));
    const SGfxSkin& mixed = GetGfxSkins()[1];
    EXPECT_EQ(mixed.overrides.Find(0u)->GetValue(), "gfx/two/a.dds");
    EXPECT_EQ(mixed.overrides.Find(1u)->GetValue(), "gfx/one/b.png");
    EXPECT_EQ(mixed.skinFiles.GetSize(), 3);
}

TEST_F(GfxSkinTest, SkinCommandChoosesByNameOrClampedId)
{
    InitGfxSkins();
    struct Case
    {
        ConsoleArguments arguments;
        bool success;
        const char* output;
    };
    // With the default skin alone the highest id is 0, so 5 is clamped down to 0 and -1 up to it.
    // A word that is no skin name ends at 0 too and still succeeds. Anything but exactly one
    // argument is refused.
    const Case cases[] = {
        {{"5"}, true, "Switched skin: 0-default"},
        {{"-1"}, true, "Switched skin: 0-default"},
        {{"nothing"}, true, "Switched skin: 0-default"},
        {{"default", "1"}, false, "Provide the skin id as argument to this command"},
        {{}, false, "Provide the skin id as argument to this command"},
    };
    for (const Case& c : cases)
    {
        SConsoleCommandResult result = SkinCommand(c.arguments);
        EXPECT_EQ(result.success, c.success) << c.output;
        EXPECT_EQ(result.output, c.output);
    }
}

// The dark skin is active when the skins shut down, and nothing of it may survive: the list is
// empty, the active id is 0 and paths have no index. The second init then gives the same ids and
// starts on the default skin.
TEST_F(GfxSkinTest, SecondStartBeginsAtZeroAgain)
{
    WriteDarkSkin();
    InitGfxSkins();
    EXPECT_TRUE(SelectGfxSkin("dark"));
    ShutdownGfxSkins();
    EXPECT_TRUE(GetGfxSkins().IsEmpty());
    EXPECT_EQ(GetActiveGfxSkinId(), 0u);
    EXPECT_EQ(GetSkinnableIndex("gfx/skinned/a.dds"), -1);

    InitGfxSkins();
    EXPECT_EQ(Names(), (std::vector<CString>{"0-default", "1-dark"}));
    EXPECT_TRUE(IsActiveGfxSkin("default"));
    EXPECT_EQ(GetSkinnableIndex("gfx/skinned/a.dds"), 0);
}

} // namespace
