/*
 * Checks how shader files are loaded: parsing, merging of includes, lookups by name and the
 * process-wide cache. The tests write small files into the fixture's file system, load a root
 * through LoadShaderFile and read the merge order from the names and code, which carry each file's
 * tag. Includes are merged depth first, so a file's own includes come before it. The remaining
 * tests cover include cycles, missing files, the separate cached forms of a file as root and as
 * include, and threads asking for the same file at once.
 */
#include "vlm_gfx2/gfx_shaderfile.h"

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/vfs_fixture.h"

#include "tests/vlm_gfx2/start_together.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The shader-file cache lives for the process and is keyed by path, so every test writes its
// files under a folder of its own.
class ShaderFileLoadTest : public VfsTest
{
protected:
    // The base set-up runs first, as the file system must be there before a test writes to it. The
    // folder becomes the test's name and a run number, such as Name_1/.
    void SetUp() override
    {
        VfsTest::SetUp();
        // Numbered too, so that a repeated run does not find the files of the one before.
        static int runs = 0;
        m_folder = testing::UnitTest::GetInstance()->current_test_info()->name();
        m_folder += "_" + std::to_string(++runs) + "/";
    }

    // Writes gfx/FX/<test>/name and gives the name as an include would write it.
    CString WriteShader(const std::string& name, const std::string& text)
    {
        user.Write("gfx/FX/" + m_folder + name, text);
        return CString(m_folder + name);
    }

    // Turns an include name into the full path that LoadShaderFile takes and that the include list
    // holds.
    CString Path(const CString& name) const { return kShaderIncludeFolder + name; }

    // A file that includes the given names and declares a state, a struct, a main code and code
    // named after tag.
    std::string Declaring(const std::string& tag, const std::vector<std::string>& includes)
    {
        // Includes are written with the test's folder in front, since include names are relative
        // to the shader folder and not to the including file.
        std::string text = "includes = {";
        for (const std::string& include : includes)
            text += " \"" + m_folder + include + "\"";
        text += " }\n";
        text += "blendstate State_" + tag + " { }\n";
        text += "vertexstruct Struct_" + tag + " { float4 p : POSITION }\n";
        text += "pixelshader = { maincode Main_" + tag + " { code [[ " + tag + " ]] } }\n";
        // The semicolon separates the pieces, so the merged code reads as a list of files in merge
        // order, such as C;A;B;R;.
        text += "code [[ " + tag + ";]]\n";
        return text;
    }

    std::string m_folder;
};

// Joins the names in stored order, each followed by a space, so one string comparison checks both
// content and order.
CString Names(const CVlmArray<SGfxShaderBlendState>& states)
{
    CString names;
    for (const SGfxShaderBlendState& state : states)
        names += state.name + " ";
    return names;
}

CString Names(const CVlmArray<SGfxShaderVertexStruct>& structs)
{
    CString names;
    for (const SGfxShaderVertexStruct& vertexStruct : structs)
        names += vertexStruct.name + " ";
    return names;
}

CString Names(const CVlmArray<SGfxShaderMainCode>& mainCodes)
{
    CString names;
    for (const SGfxShaderMainCode& mainCode : mainCodes)
        names += mainCode.name + " ";
    return names;
}

TEST_F(ShaderFileLoadTest, IncludesMergeSoThatIncludedDeclarationsComeFirstAndRootStatesWin)
{
    // R includes A and B; A includes C, which sits in a sub-folder.
    WriteShader("sub/c.fxh", Declaring("C", {}));
    WriteShader("a.fxh", Declaring("A", {"sub/c.fxh"}));
    WriteShader("b.fxh", Declaring("B", {}));
    const CString root = Path(WriteShader("r.shader", Declaring("R", {"a.fxh", "b.fxh"})));

    CLogCapture log;
    CVlmPtr<CGfxShaderFile> file;
    LoadShaderFile(file, root);
    ASSERT_TRUE(file);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0);

    // C comes before A because A includes it; B follows as the root's second include. The root
    // itself is not in the list.
    ASSERT_EQ(file->m_includeFiles.GetSize(), 3);
    EXPECT_EQ(file->m_includeFiles[0], Path(CString(m_folder + "sub/c.fxh")));
    EXPECT_EQ(file->m_includeFiles[1], Path(CString(m_folder + "a.fxh")));
    EXPECT_EQ(file->m_includeFiles[2], Path(CString(m_folder + "b.fxh")));

    // States run the opposite way to the include list, root first, so a search from the front
    // meets the root's state before an included one of the same name.
    EXPECT_EQ(Names(file->m_blendStates), "State_R State_B State_A State_C ");
    const SGfxShaderDeclarations& shared = file->m_declarations[0];
    EXPECT_EQ(Names(shared.vertexStructs), "Struct_C Struct_A Struct_B Struct_R ");
    EXPECT_EQ(shared.code, "C;A;B;R;");
    // Index 0 holds the declarations shared by all stages. Index 2 holds the pixel shader's, which
    // the lookups address as stage 1.
    EXPECT_EQ(Names(file->m_declarations[2].mainCodes), "Main_C Main_A Main_B Main_R ");
    // Includes and effects are the root's own.
    EXPECT_EQ(file->m_includes.GetSize(), 2);
}

TEST_F(ShaderFileLoadTest, LookupsFindIncludedDeclarationsFirstAndSharedBeforeStage)
{
    WriteShader("inc.fxh", "maincode Main { input = \"FromInclude\" }\n"
                           "vertexstruct Vertex { float4 p : POSITION }\n");
    const CString root =
        Path(WriteShader("r.shader", "includes = { \"" + m_folder +
                                         "inc.fxh\" }\n"
                                         "effect Plain { }\n"
                                         "blendstate blendstate { }\n"
                                         "maincode main { input = \"FromRoot\" }\n"
                                         "maincode Shared { input = \"SharedLevel\" }\n"
                                         "pixelshader = {\n"
                                         "  maincode SHARED { input = \"StageLevel\" }\n"
                                         "  maincode OnlyStage { vertexstruct Own { float4 c : COLOR } }\n"
                                         "}\n"));
    CVlmPtr<CGfxShaderFile> file;
    LoadShaderFile(file, root);
    ASSERT_TRUE(file);

    ASSERT_NE(file->FindMainCode("MAIN", 1), nullptr);
    // Both files declare this main code, differing only in letter case. The included one is merged
    // first and so is found first, the reverse of what holds for states.
    EXPECT_EQ(file->FindMainCode("MAIN", 1)->input, "FromInclude");
    // The shared level is searched before the stage, so the pixel shader's declaration of the same
    // name stays hidden.
    EXPECT_EQ(file->FindMainCode("shared", 1)->input, "SharedLevel");
    EXPECT_NE(file->FindMainCode("onlystage", 1), nullptr);
    // Declared for the pixel shader only, so asking for stage 0 finds nothing.
    EXPECT_EQ(file->FindMainCode("OnlyStage", 0), nullptr);
    EXPECT_EQ(file->FindMainCode("Missing", 1), nullptr);

    const SGfxShaderMainCode* onlyStage = file->FindMainCode("OnlyStage", 1);
    EXPECT_NE(file->FindVertexStruct(nullptr, "vertex", 1), nullptr);
    // A struct declared inside a main code is visible only when that main code is passed in.
    EXPECT_EQ(file->FindVertexStruct(nullptr, "Own", 1), nullptr);
    EXPECT_NE(file->FindVertexStruct(onlyStage, "own", 1), nullptr);

    const SGfxShaderEffect* effect = file->FindEffect("PLAIN");
    ASSERT_NE(effect, nullptr);
    // The effect sets no blend state, so this looks up the name it carries by default, which
    // matches the state declared above regardless of case.
    EXPECT_NE(file->FindBlendState(effect->blendState.c_str()), nullptr);
    EXPECT_EQ(file->FindDepthStencilState(effect->depthStencilState.c_str()), nullptr);
    EXPECT_EQ(file->FindRasterizerState("RasterizerState"), nullptr);
}

TEST_F(ShaderFileLoadTest, CyclesSelfIncludesAndMissingFilesAreSkippedWithOneErrorEach)
{
    // R includes A, a missing file and itself; A includes itself and B; B includes A again.
    WriteShader("a.fxh", Declaring("A", {"a.fxh", "b.fxh"}));
    WriteShader("b.fxh", Declaring("B", {"a.fxh"}));
    const CString rootName = WriteShader("r.shader", Declaring("R", {"a.fxh", "missing.fxh", "r.shader"}));
    const CString root = Path(rootName);
    const CString a = Path(CString(m_folder + "a.fxh"));

    CLogCapture log;
    CVlmPtr<CGfxShaderFile> file;
    LoadShaderFile(file, root);
    ASSERT_TRUE(file);

    // In the order of the walk: A includes itself, B includes A while A is still open, the missing
    // file, and the root includes itself. Each costs one message and the load goes on.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 4);
    EXPECT_EQ(
        log.Count(
            LOG_CHANNEL_ERROR,
            ("Shader include file '" + Path(CString(m_folder + "missing.fxh")) + "' not loaded").c_str()),
        1);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ("'" + a + "' skipped: '" + a + "' includes it").c_str()), 1);
    EXPECT_EQ(
        log.Count(LOG_CHANNEL_ERROR,
                  ("'" + a + "' skipped: '" + Path(CString(m_folder + "b.fxh")) + "' includes it").c_str()),
        1);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ("'" + root + "' skipped: '" + root + "' includes it").c_str()),
              1);

    // B is finished first, since it is reached from within A; the skipped includes add no second
    // entry.
    ASSERT_EQ(file->m_includeFiles.GetSize(), 2);
    EXPECT_EQ(file->m_includeFiles[0], Path(CString(m_folder + "b.fxh")));
    EXPECT_EQ(file->m_includeFiles[1], a);
    EXPECT_EQ(file->m_declarations[0].code, "B;A;R;");
    EXPECT_EQ(Names(file->m_blendStates), "State_R State_A State_B ");
}

TEST_F(ShaderFileLoadTest, RootAndIncludeFormsAreCachedApart)
{
    WriteShader("leaf.fxh", Declaring("Leaf", {}));
    WriteShader("mid.fxh", Declaring("Mid", {"leaf.fxh"}));
    const CString first = Path(WriteShader("first.shader", Declaring("First", {"mid.fxh"})));
    const CString second = Path(WriteShader("second.shader", Declaring("Second", {"mid.fxh", "leaf.fxh"})));
    const CString mid = Path(CString(m_folder + "mid.fxh"));

    CVlmPtr<CGfxShaderFile> midAsRoot;
    // Loaded as a root first, so its merged form is already cached when the two files below
    // include it.
    LoadShaderFile(midAsRoot, mid);
    ASSERT_TRUE(midAsRoot);
    EXPECT_EQ(midAsRoot->m_declarations[0].code, "Leaf;Mid;");

    CVlmPtr<CGfxShaderFile> firstFile;
    LoadShaderFile(firstFile, first);
    CVlmPtr<CGfxShaderFile> secondFile;
    LoadShaderFile(secondFile, second);
    // Neither root sees mid's merged form, and leaf is merged once though two files include it.
    EXPECT_EQ(firstFile->m_declarations[0].code, "Leaf;Mid;First;");
    // The file lists leaf after mid, but leaf has already come in through mid, so its own include
    // adds nothing.
    EXPECT_EQ(secondFile->m_declarations[0].code, "Leaf;Mid;Second;");
    EXPECT_EQ(Names(secondFile->m_declarations[0].vertexStructs), "Struct_Leaf Struct_Mid Struct_Second ");

    CVlmPtr<CGfxShaderFile> midAsInclude;
    // The last argument asks for the form used for includes: the file's own declarations alone,
    // with nothing merged in.
    LoadShaderFile(midAsInclude, mid, true);
    ASSERT_TRUE(midAsInclude);
    EXPECT_NE(midAsInclude.Get(), midAsRoot.Get());
    EXPECT_EQ(midAsInclude->m_declarations[0].code, "Mid;");
    EXPECT_TRUE(midAsInclude->m_includeFiles.IsEmpty());

    CVlmPtr<CGfxShaderFile> again;
    LoadShaderFile(again, first);
    // An equal path and form gives back the same object, not just equal content.
    EXPECT_EQ(again.Get(), firstFile.Get());
}

TEST_F(ShaderFileLoadTest, MissingOrEmptyPathsGiveNoFileAndNoMessage)
{
    CLogCapture log;
    // Starts with a file so that the test sees the failed load clear it.
    CVlmPtr<CGfxShaderFile> file(new CGfxShaderFile);
    LoadShaderFile(file, Path(CString(m_folder + "none.shader")));
    EXPECT_FALSE(file);
    LoadShaderFile(file, CString());
    EXPECT_FALSE(file);
    // Unlike a missing include, a missing root logs nothing; the caller learns of it from the
    // empty pointer.
    EXPECT_TRUE(log.GetMessages().empty());

    // The key is the path exactly as given: another spelling is another entry.
    const CString path = Path(WriteShader("x.shader", "effect E { }\n"));
    CVlmPtr<CGfxShaderFile> plain;
    LoadShaderFile(plain, path);
    CVlmPtr<CGfxShaderFile> doubled;
    CString doubledPath = path;
    // A second slash after the folder still opens the same file but makes a different key, so the
    // file is read again and takes the next serial.
    doubledPath.insert(strlen(kShaderIncludeFolder), "/");
    LoadShaderFile(doubled, doubledPath);
    ASSERT_TRUE(plain);
    ASSERT_TRUE(doubled);
    EXPECT_NE(plain.Get(), doubled.Get());
    EXPECT_EQ(doubled->GetSerial(), plain->GetSerial() + 1);
}

TEST_F(ShaderFileLoadTest, ThreadsAskingForOneNewFileShareOneRead)
{
    std::string text;
    // Two thousand effects make the read long enough for the threads to overlap in it.
    for (int i = 0; i < 2000; ++i)
        text += "effect E" + std::to_string(i) + " { vertexshader = \"VS\" }\n";
    const CString path = Path(WriteShader("big.shader", text));

    // Reading the counter also uses up a number. If this gives n, the single file takes n + 1 and
    // the read at the end gives n + 2; a file for each thread would make it n + 9.
    const uint64_t before = NextShaderFileId();
    constexpr int kThreads = 8;
    std::vector<CVlmPtr<CGfxShaderFile>> results(kThreads);
    RunTogether(kThreads, [&](int i) { LoadShaderFile(results[i], path); });

    ASSERT_TRUE(results[0]);
    for (const CVlmPtr<CGfxShaderFile>& result : results)
        EXPECT_EQ(result.Get(), results[0].Get());
    EXPECT_EQ(results[0]->m_effects.GetSize(), 2000);
    // One file was made between the two counter reads.
    EXPECT_EQ(NextShaderFileId(), before + 2);
}

} // namespace
