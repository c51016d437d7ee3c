/*
 * Checks the two levels of shader caching: compiled binaries on disk and live shader objects in
 * memory. On disk, a key built from flags, length and source hash names a pair of files, and a
 * lookup counts as a hit only if the stored source matches the one asked for. In memory, GetShader
 * returns a living shader for an equal source or calls CreateShader, which the test master
 * overrides to count compiles and fake failures.
 */
#include "vlm_gfx2/gfx_shadercache.h"

#include "tests/vlm_core/vfs_fixture.h"

#include "tests/vlm_gfx2/start_together.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace
{

CString HexOf(uint32_t value)
{
    CString text;
    AppendHex(text, value);
    return text;
}

TEST(ShaderCacheKeyTest, NumbersAreWrittenLeastSignificantDigitFirst)
{
    // The lowest four bits come first: 0x12AB has the digits B, A, 2, 1 from the bottom, then four
    // zeros to fill eight places.
    EXPECT_EQ(HexOf(0x12AB), "BA210000");
    EXPECT_EQ(HexOf(0), "00000000");
    EXPECT_EQ(HexOf(0xFEDCBA98), "89ABCDEF");

    const char source[] = "float4 main() : SV_Target { return 1; }";
    const int length = static_cast<int>(strlen(source));
    CString key;
    BuildShaderCacheKey(key, source, length, 0);
    // Three numbers of eight digits each: flags at 0, length at 8, hash at 16, so 24 characters in
    // all.
    ASSERT_EQ(key.size(), static_cast<size_t>(kShaderCacheKeyLength));
    EXPECT_EQ(key.substr(0, 8), "00000000");
    EXPECT_EQ(key.substr(8, 8), HexOf(static_cast<uint32_t>(length)));
    EXPECT_EQ(key.substr(16), HexOf(MurmurHash3(source, length)));

    // The hash stops at the first zero byte; the length does not.
    const char withZero[] = "abc\0def";
    // Seven bytes are passed, so the length part is 70000000, yet the hash covers just the three
    // bytes before the zero.
    BuildShaderCacheKey(key, withZero, 7, 0x11);
    EXPECT_EQ(key, HexOf(0x11) + HexOf(7) + HexOf(MurmurHash3("abc", 3)));
}

class ShaderDiskCacheTest : public VfsTest
{
protected:
    // Goes by the string's size, not by a terminator, so binaries with zero bytes inside keep
    // their full length.
    CVlmArray<uint8_t> Bytes(const std::string& text)
    {
        CVlmArray<uint8_t> bytes;
        bytes.Assign(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
        return bytes;
    }

    // The default flags must equal those of Prefix, or entries written by Store would not be
    // found.
    bool Lookup(const std::string& source, CVlmArray<uint8_t>& binary, uint32_t flags = 5)
    {
        CString key;
        return LookupShaderBinaryCache(m_folder, key, source.data(), static_cast<int>(source.size()), flags,
                                       binary);
    }

    CString Prefix(const std::string& source, uint32_t flags = 5)
    {
        CString key;
        BuildShaderCacheKey(key, source.data(), static_cast<int>(source.size()), flags);
        return m_folder + key;
    }

    // Prefix and source are separate arguments so that a test can file one source under another's
    // key.
    void Store(const CString& prefix, const std::string& source, const std::string& binary)
    {
        WriteShaderSourceCache(prefix, source.data(), static_cast<int>(source.size()));
        WriteShaderBinaryCache(prefix, Bytes(binary));
    }

    const CString m_folder = GetShaderCacheFolder("vs_5_0");
};

TEST_F(ShaderDiskCacheTest, StoredEntryIsFoundWithItsExactBytes)
{
    EXPECT_EQ(m_folder, "shadercache/dx11/vs_5_0/");
    const std::string source = "VS source";
    CVlmArray<uint8_t> binary;
    EXPECT_FALSE(Lookup(source, binary));

    // The explicit length keeps the zero in the second byte from cutting the string short.
    const std::string code("\x01\x00\x02\xFF", 4);
    Store(Prefix(source), source, code);
    EXPECT_EQ(user.Read(std::string(Prefix(source)) + ".scache"), source);
    EXPECT_EQ(user.Read(std::string(Prefix(source)) + ".bin"), code);

    ASSERT_TRUE(Lookup(source, binary));
    EXPECT_EQ(binary, Bytes(code));
    // Other flags make another key.
    EXPECT_FALSE(Lookup(source, binary, 6));
}

TEST_F(ShaderDiskCacheTest, ForgedCollisionMissesAndIsRewritten)
{
    const std::string source = "source A";
    // As long as the first source, so a check of the length would not tell them apart; only
    // comparing the text does.
    const std::string other = "source B";
    // Another source stored under this source's key, as a hash collision would leave it.
    Store(Prefix(source), other, "old code");
    CVlmArray<uint8_t> binary;
    EXPECT_FALSE(Lookup(source, binary));

    Store(Prefix(source), source, "new code");
    ASSERT_TRUE(Lookup(source, binary));
    EXPECT_EQ(binary, Bytes("new code"));
}

TEST_F(ShaderDiskCacheTest, SourceWithoutBinaryOrOfAnotherLengthIsAMiss)
{
    const std::string source = "compile failed";
    WriteShaderSourceCache(Prefix(source), source.data(), static_cast<int>(source.size()));
    // An empty binary writes nothing.
    WriteShaderBinaryCache(Prefix(source), CVlmArray<uint8_t>());
    CVlmArray<uint8_t> binary;
    EXPECT_FALSE(Lookup(source, binary));

    // The first seven characters of the stored source, so comparing just that many bytes would
    // match. The entry must miss because the stored source is 14 bytes long.
    const std::string shorter = "compile";
    Store(Prefix(shorter), source, "code");
    EXPECT_FALSE(Lookup(shorter, binary));
}

class CCountingShader : public CGfxShader
{
public:
    // Keeps a reference to the counter, so the master that owns it must outlive its shaders. The
    // tests declare the master first for that reason.
    explicit CCountingShader(std::atomic<int>& alive) : m_alive(alive) { ++m_alive; }
    ~CCountingShader() override { --m_alive; }

private:
    std::atomic<int>& m_alive;
};

// Stands in for a back end: a source containing the word error fails and leaves the result empty,
// any other gives a new shader. Each attempt counts as a compile, failed ones too.
class CTestShaderMaster : public CGfxMasterContextShaderAPI
{
public:
    void CreateShader(CVlmPtr<CGfxShader>& out, const char* source, int length, int stage) override
    {
        ++compiles;
        lastStage = stage;
        if (CString(source, static_cast<size_t>(length)).find("error") != CString::npos)
            return;
        out = new CCountingShader(alive);
    }

    std::atomic<int> compiles{0};
    std::atomic<int> alive{0};
    int lastStage = -1;
};

TEST(ShaderMemoryCacheTest, EqualSourcesShareOneShaderWhileItLives)
{
    CTestShaderMaster master;
    const char source[] = "float4 main() { return 0; } trailing";
    CVlmPtr<CGfxShader> first;
    CVlmPtr<CGfxShader> second;
    // 27 characters end at the closing brace, so the trailing word is not part of the source and
    // both calls ask for the same text.
    master.GetShader(first, source, 27, 1);
    master.GetShader(second, "float4 main() { return 0; }", 27, 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(master.compiles, 1);
    EXPECT_EQ(master.lastStage, 1);

    CVlmPtr<CGfxShader> other;
    master.GetShader(other, source, static_cast<int>(strlen(source)), 0);
    EXPECT_NE(other.Get(), first.Get());
    EXPECT_EQ(master.compiles, 2);

    // The cache holds no reference: once the last holder lets go, the next request compiles.
    first.Reset();
    second.Reset();
    // The one still alive is the shader held by other.
    EXPECT_EQ(master.alive, 1);
    master.GetShader(first, source, 27, 1);
    EXPECT_EQ(master.compiles, 3);
}

TEST(ShaderMemoryCacheTest, FailedCompileIsNotCached)
{
    CTestShaderMaster master;
    CVlmPtr<CGfxShader> shader;
    master.GetShader(shader, "error", 5, 0);
    EXPECT_FALSE(shader);
    master.GetShader(shader, "error", 5, 0);
    EXPECT_FALSE(shader);
    // Each request tried anew, so a failure is not remembered.
    EXPECT_EQ(master.compiles, 2);
}

TEST(ShaderMemoryCacheTest, ThreadsAskingForOneSourceCompileItOnce)
{
    CTestShaderMaster master;
    constexpr int kThreads = 8;
    // Sized in advance so that each thread writes its own slot. The slots also hold the shader
    // alive; otherwise a late thread could find it gone and compile again.
    std::vector<CVlmPtr<CGfxShader>> results(kThreads);
    RunTogether(kThreads, [&](int i) { master.GetShader(results[i], "shared source", 13, 2); });
    EXPECT_EQ(master.compiles, 1);
    for (const CVlmPtr<CGfxShader>& result : results)
        EXPECT_EQ(result.Get(), results[0].Get());
}

} // namespace
