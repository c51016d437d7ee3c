/*
 * Loads shader files, merges their includes into them and finds named records in the result.
 * LoadShaderFile serves a path from one of two caches; on a miss it reads the file and, for a root
 * file only, calls ResolveShaderIncludes before the file enters the cache. That step first walks
 * the includes depth first to fix an order, then merges them in reverse. The order matters beyond
 * the generated text, because lookups take the first record with a matching name. Both caches are
 * shared by the whole process and keep their files until exit.
 */
#include "vlm_gfx2/gfx_shaderfile.h"

#include "vlm_core/parser/lexer.h"
#include "vlm_core/parser/reader.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_log.h"
#include "vlm_gfx2/gfx_shadercache.h"
#include "vlm_gfx2/gfx_shaderfile_reader.h"
#include "vlm_gfx2/vlm_resource_cache.h"

#include <atomic>
#include <limits>

namespace
{

std::atomic<uint64_t> g_nextShaderFileId{0};

// The first match wins, ignoring case, so the order in which merging leaves the list decides
// between records of the same name. The result points into the list and not to a copy, so a later
// change to the list can invalidate it.
template <typename T>
const T* FindByName(const CVlmArray<T>& list, const char* name)
{
    if (!name)
        return nullptr;
    for (const T& record : list)
    {
        if (ShaderNamesEqual(record.name.c_str(), name))
            return &record;
    }
    return nullptr;
}

// Callers use stage + 1 as an index into the declaration levels, which is why the upper limit is
// one less than their number.
bool IsStage(int stage)
{
    return stage >= 0 && stage < kGfxShaderDeclarationLevels - 1;
}

template <typename T>
void PrependCopies(CVlmArray<T>& target, const CVlmArray<T>& included)
{
    target.InsertRange(0, included.GetData(), included.GetSize());
}

void MergeDeclarationLevel(SGfxShaderDeclarations& target, const SGfxShaderDeclarations& included)
{
    PrependCopies(target.textureSamplers, included.textureSamplers);
    PrependCopies(target.bufferTextures, included.bufferTextures);
    PrependCopies(target.rwBufferTextures, included.rwBufferTextures);
    PrependCopies(target.constantBuffers, included.constantBuffers);
    PrependCopies(target.vertexStructs, included.vertexStructs);
    PrependCopies(target.mainCodes, included.mainCodes);
    // Included code goes in front, like the records above, so that what it declares comes before
    // the code that uses it.
    target.code = included.code + target.code;
}

template <typename T>
void AppendCopies(CVlmArray<T>& target, const CVlmArray<T>& included)
{
    target.InsertRange(target.GetSize(), included.GetData(), included.GetSize());
}

// The cache keeps one reference to every file it holds; dropping them at exit lets the files go
// with the cache instead of outliving it unowned.
class CShaderFileCache
{
public:
    // Makes the cache hold a reference of its own to each file, which the destructor has to give
    // back.
    CShaderFileCache() { m_cache.SetKeepAlive(true); }
    ~CShaderFileCache()
    {
        // The array holds a second reference to each file, so the Release below drops the cache's
        // own one without deleting the file. The files go when the array does, at the end of this
        // body, while m_cache still exists.
        CVlmArray<CVlmPtr<CGfxShaderFile>> files;
        m_cache.CollectAll(files);
        for (CVlmPtr<CGfxShaderFile>& file : files)
            file->Release();
    }

    CVlmResourceCache<CGfxShaderFile, CString, CVlmRecursiveMutex, SGfxStringKeyHash> m_cache;
};

// Root files are cached merged and includes as written, each form under its own path.
CShaderFileCache g_rootShaderFiles;
CShaderFileCache g_includedShaderFiles;

bool Contains(const CVlmArray<CString>& list, const CString& path)
{
    return list.Find(path) >= 0;
}

// Walks a file's includes depth first. chain holds the files being walked, root first, so that an
// include leading back into it is told from a file that two others include.
void CollectShaderIncludes(const CGfxShaderFile& file, CVlmArray<CString>& chain, CVlmArray<CString>& visited,
                           CVlmArray<CString>& ordered)
{
    for (const CString& name : file.m_includes)
    {
        const CString path = kShaderIncludeFolder + name;
        // Must come before the visited test: apart from the root, a file on the chain is also in
        // visited, and a circular include would then be skipped without a message.
        if (Contains(chain, path))
        {
            VLM_LOG_ERROR("Shader include file '%s' skipped: '%s' includes it while it is being included",
                          path.c_str(), chain[chain.GetSize() - 1].c_str());
            continue;
        }
        if (Contains(visited, path))
            continue;
        // Marked before loading, so a missing file that several others include is tried and logged
        // once per root.
        visited.Add(path);
        CVlmPtr<CGfxShaderFile> included;
        // Loaded in its unmerged form, which leaves its own includes to the recursion below. A
        // merged form would bring shared includes in more than once.
        LoadShaderFile(included, path, true);
        if (!included)
        {
            VLM_LOG_ERROR("Shader include file '%s' not loaded", path.c_str());
            continue;
        }
        chain.Add(path);
        CollectShaderIncludes(*included, chain, visited, ordered);
        chain.Resize(chain.GetSize() - 1);
        // Added after its own includes, so each file follows what it depends on. If a root
        // includes A and B, and both include C, the order is C, A, B.
        ordered.Add(path);
    }
}

void ReadShaderFileAt(const CString& path, CGfxShaderFile& file)
{
    CTextLexer lexer(path);
    CReader reader(lexer);
    ReadShaderFile(reader, file);
}

} // namespace

SGfxSamplerProperties GetShaderFileSamplerDefaults()
{
    SGfxSamplerProperties sampler;
    sampler.minFilter = GFX_FILTER_LINEAR;
    sampler.magFilter = GFX_FILTER_LINEAR;
    sampler.mipFilter = GFX_FILTER_LINEAR;
    sampler.mipLodBias = 0.0f;
    // lowest() is the most negative float. min() would be the smallest positive one and would cut
    // off level 0.
    sampler.minLod = std::numeric_limits<float>::lowest();
    sampler.maxLod = std::numeric_limits<float>::max();
    sampler.maxAnisotropy = -1;
    sampler.addressU = GFX_ADDRESS_WRAP;
    sampler.addressV = GFX_ADDRESS_WRAP;
    sampler.addressW = GFX_ADDRESS_WRAP;
    sampler.comparison = GFX_COMPARISON_NEVER;
    sampler.kind = GFX_SAMPLER_REGULAR;
    return sampler;
}

// Folds only the ASCII letters, so the result does not depend on the locale. Neither pointer may
// be null. A shorter name ends the loop at its terminating zero, which differs from the other
// name's character there, so neither string is read past its end.
bool ShaderNamesEqual(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        char ca = *a;
        char cb = *b;
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<char>(cb - 'A' + 'a');
        if (ca != cb)
            return false;
        if (ca == 0)
            return true;
    }
}

uint64_t NextShaderFileId()
{
    // Gives the value before the addition, so the first id is 0. Relaxed order is enough because
    // the ids only have to differ and no other data is published through the counter.
    return g_nextShaderFileId.fetch_add(1, std::memory_order_relaxed);
}

const SGfxShaderEffect* CGfxShaderFile::FindEffect(const char* name) const
{
    return FindByName(m_effects, name);
}

const SGfxShaderBlendState* CGfxShaderFile::FindBlendState(const char* name) const
{
    return FindByName(m_blendStates, name);
}

const SGfxShaderDepthStencilState* CGfxShaderFile::FindDepthStencilState(const char* name) const
{
    return FindByName(m_depthStencilStates, name);
}

const SGfxShaderRasterizerState* CGfxShaderFile::FindRasterizerState(const char* name) const
{
    return FindByName(m_rasterizerStates, name);
}

const SGfxShaderMainCode* CGfxShaderFile::FindMainCode(const char* name, int stage) const
{
    // The :: is needed: inside the class the plain name finds this method, which hides the free
    // function.
    return ::FindMainCode(m_declarations, name, stage);
}

const SGfxShaderVertexStruct* CGfxShaderFile::FindVertexStruct(const SGfxShaderMainCode* mainCode,
                                                               const char* name, int stage) const
{
    return ::FindVertexStruct(m_declarations, mainCode, name, stage);
}

void MergeShaderDeclarations(SGfxShaderDeclarations* target, const SGfxShaderDeclarations* included)
{
    for (int level = 0; level < kGfxShaderDeclarationLevels; ++level)
        MergeDeclarationLevel(target[level], included[level]);
}

const SGfxShaderMainCode* FindMainCode(const SGfxShaderDeclarations* declarations, const char* name,
                                       int stage)
{
    // A shared main code hides one of the same name in the stage. With a stage out of range, only
    // the shared level is searched.
    if (const SGfxShaderMainCode* shared =
            FindByName(declarations[kGfxShaderSharedDeclarations].mainCodes, name))
        return shared;
    if (!IsStage(stage))
        return nullptr;
    return FindByName(declarations[stage + 1].mainCodes, name);
}

const SGfxShaderVertexStruct* FindVertexStruct(const SGfxShaderDeclarations* declarations,
                                               const SGfxShaderMainCode* mainCode, const char* name,
                                               int stage)
{
    // Searched from the widest scope to the narrowest, so a struct in the main code's own
    // declarations is found only if neither the shared level nor the stage has that name. Without
    // a main code the search ends after the stage.
    if (const SGfxShaderVertexStruct* shared =
            FindByName(declarations[kGfxShaderSharedDeclarations].vertexStructs, name))
        return shared;
    if (IsStage(stage))
    {
        if (const SGfxShaderVertexStruct* staged = FindByName(declarations[stage + 1].vertexStructs, name))
            return staged;
    }
    if (!mainCode)
        return nullptr;
    return FindByName(mainCode->declarations.vertexStructs, name);
}

void MergeIncludedShaderFile(CGfxShaderFile& root, const CGfxShaderFile& included)
{
    // States are appended while declarations are prepended. In a lookup by name the root's own
    // state therefore comes before an included one, but an included declaration comes before the
    // root's. Effects are not taken over from includes.
    AppendCopies(root.m_blendStates, included.m_blendStates);
    AppendCopies(root.m_depthStencilStates, included.m_depthStencilStates);
    AppendCopies(root.m_rasterizerStates, included.m_rasterizerStates);
    MergeShaderDeclarations(root.m_declarations, included.m_declarations);
}

void ResolveShaderIncludes(CGfxShaderFile& root, const CString& rootPath)
{
    CVlmArray<CString> chain;
    // The root counts as being walked from the start, so an include that leads back to it is
    // caught as circular.
    chain.Add(rootPath);
    CVlmArray<CString> visited;
    CVlmArray<CString>& ordered = root.m_includeFiles;
    CollectShaderIncludes(root, chain, visited, ordered);
    // Each merge puts its declarations in front of the earlier ones, so going backwards restores
    // the collected order: for C, A, B the merges run B, A, C and leave C, A, B, root. The states,
    // being appended, end up as root, B, A, C.
    for (int i = ordered.GetSize() - 1; i >= 0; --i)
    {
        CVlmPtr<CGfxShaderFile> included;
        LoadShaderFile(included, ordered[i], true);
        if (included)
            MergeIncludedShaderFile(root, *included);
    }
}

void LoadShaderFile(CVlmPtr<CGfxShaderFile>& out, const CString& path, bool include)
{
    out.Reset();
    auto& cache = (include ? g_includedShaderFiles : g_rootShaderFiles).m_cache;
    // Held while this thread reads the file: others asking for the path wait for the result.
    decltype(g_rootShaderFiles.m_cache)::CTicket ticket;
    CVlmPtr<CGfxShaderFile> file = cache.Find(path, ticket);
    if (file)
    {
        out = file;
        return;
    }
    // Nothing is cached for a missing file, so a later request looks for it again.
    if (path.empty() || !VfsFileExists(path))
        return;
    file = new CGfxShaderFile;
    ReadShaderFileAt(path, *file);
    // Done before Insert, so that a root file enters the cache with its includes already merged.
    if (!include)
        ResolveShaderIncludes(*file, path);
    out = cache.Insert(path, file.Get(), ticket);
}

void LoadShaderFile(CVlmPtr<CGfxShaderFile>& out, const CString& path)
{
    LoadShaderFile(out, path, false);
}
