// Inside the Direct3D 11 stand-in: the shared state behind one lock (configuration, call log,
// injected failures, live objects), the counted object base and the format facts it validates
// with.
#pragma once

#include "platform/d3d11/d3d11_standin.h"

#include <atomic>
#include <cstdarg>
#include <initializer_list>
#include <mutex>
#include <string>

namespace d3d11_standin
{

class CObjectBase
{
public:
    explicit CObjectBase(const char* kind);
    virtual ~CObjectBase();
    CObjectBase(const CObjectBase&) = delete;
    CObjectBase& operator=(const CObjectBase&) = delete;

    UINT GetId() const { return m_id; }
    const char* GetKind() const { return m_kind; }
    ULONG GetCount() const { return m_count.load(); }

protected:
    std::atomic<ULONG> m_count{1};

private:
    const char* m_kind;
    UINT m_id;
};

// A counted object offering the interface chain of T; extra ids are the bases T answers for.
template <typename T>
class CObject : public T, public CObjectBase
{
public:
    CObject(const char* kind, std::initializer_list<IID> ids) : CObjectBase(kind)
    {
        for (const IID& id : ids)
            if (m_idCount < kMaxIds)
                m_ids[m_idCount++] = id;
    }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        for (int i = 0; i < m_idCount; ++i)
        {
            if (m_ids[i] == riid)
            {
                AddRef();
                *object = static_cast<T*>(this);
                return S_OK;
            }
        }
        *object = nullptr;
        return QueryOther(riid, object);
    }
    ULONG AddRef() override { return ++m_count; }
    ULONG Release() override
    {
        const ULONG count = --m_count;
        if (count == 0)
            delete this;
        return count;
    }

protected:
    // Interfaces served by another object (the device's DXGI side).
    virtual HRESULT QueryOther(REFIID, void**) { return E_NOINTERFACE; }

private:
    static constexpr int kMaxIds = 6;
    IID m_ids[kMaxIds] = {};
    int m_idCount = 0;
};

// The stand-in object behind an interface pointer of it, or null.
CObjectBase* FindObject(IUnknown* object);

// Appends one line to the call log.
void LogCall(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "#id" or "null".
std::string Name(IUnknown* object);
// The injected result of the method's next call, S_OK when none is pending.
HRESULT TakeFailure(const char* method);
SD3D11StandInConfig GetConfig();
void RecordDraw(const SD3D11DrawRecord& draw);
void RecordPresent(UINT interval);
void GetDefaultWindowSize(UINT& width, UINT& height);
// One "kind #id, Refcount: n" text per live object, oldest first.
std::vector<std::string> DescribeLiveObjects();

// Facts of a DXGI format: bits per pixel (block bytes for compressed ones), its typeless family.
struct SFormatInfo
{
    UINT bitsPerPixel;
    UINT blockBytes;
    DXGI_FORMAT family;
    bool typeless;
    bool depth;
};
// Null for formats the stand-in does not know.
const SFormatInfo* GetFormatInfo(DXGI_FORMAT format);
// Row bytes and row count of a subresource of the given size.
void GetSubresourceLayout(DXGI_FORMAT format, UINT width, UINT height, UINT& rowBytes, UINT& rows);

template <typename T>
void SafeRelease(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

} // namespace d3d11_standin
