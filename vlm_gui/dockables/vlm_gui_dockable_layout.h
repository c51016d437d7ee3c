// Dockable layouts as `.layout` files hold them: SLayoutDesc, one named layout with its tree of
// split containers whose leaves name dockable types, and the reader that collects the layouts of one
// file.
#pragma once

#include <cstdint>

#include "vlm_core/parser/persistent.h"
#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_string.h"

class CReader;
class CWriter;

// Keywords of the format.
constexpr int32_t kLayoutKeywordLayout = 179;
constexpr int32_t kLayoutKeywordName = 27;
constexpr int32_t kLayoutKeywordContainer = 864;
constexpr int32_t kLayoutKeywordDockable = 1373;
constexpr int32_t kLayoutKeywordLock = 1417;
constexpr int32_t kLayoutKeywordHorizontal = 153;
constexpr int32_t kLayoutKeywordSize = 47;
constexpr int32_t kLayoutKeywordId = 11;

struct SLayoutDesc : public CPersistent, public CVlmRefCounted
{
    // A tree node, written under its keyword.
    class CNode : public CPersistent, public CVlmRefCounted
    {
    public:
        explicit CNode(int32_t keyword) : keyword(keyword) {}
        ~CNode() override = default;
        // The keyword, "=" and the braced block.
        void WriteBlock(CWriter& writer) override;
        // `lock = yes`, only when set.
        void Write(CWriter& writer) override;
        // Takes `lock`.
        void ReadStatement(CReader& reader, int keyId) override;

        int32_t keyword;
        bool lock = false;
    };

    class CContainer : public CNode
    {
    public:
        CContainer() : CNode(kLayoutKeywordContainer) {}
        void Write(CWriter& writer) override;
        void ReadStatement(CReader& reader, int keyId) override;

        // Containers and dockables mixed, in file order.
        CVlmArray<CVlmPtr<CNode>> children;
        bool horizontal = true;
        float size = 1.0f;
    };

    class CDockable : public CNode
    {
    public:
        CDockable() : CNode(kLayoutKeywordDockable) {}
        void Write(CWriter& writer) override;
        void ReadStatement(CReader& reader, int keyId) override;

        // The name of a registered dockable type.
        CString id;
    };

    ~SLayoutDesc() override = default;
    // A layout writes nothing.
    void WriteBlock(CWriter&) override {}
    void Write(CWriter&) override {}
    void ReadStatement(CReader& reader, int keyId) override;

    CString name;
    // The docked part; a later `container` replaces an earlier one.
    CVlmPtr<CContainer> root;
    // Layout-level dockables, which open as free windows.
    CVlmArray<CVlmPtr<CDockable>> dockables;
};

// The layouts of one file, in file order.
class CVlmLayoutReader : public CPersistent
{
public:
    ~CVlmLayoutReader() override = default;
    void ReadStatement(CReader& reader, int keyId) override;

    CVlmArray<CVlmPtr<SLayoutDesc>> layouts;
};
