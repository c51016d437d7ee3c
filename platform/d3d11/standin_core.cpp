/*
 * Lets a program exercise Direct3D 11 code without the real API by keeping one process-wide record
 * of what happened and what should fail. Functions inside the namespace write to that record or
 * consume it: objects register on construction, calls are logged, injected failures are used up.
 * The global functions set it up and read it back, returning copies so callers can inspect results
 * without holding the lock. Format facts are separate from that record: a table built once on
 * first use answers them without the lock. The final part supplies FormatMessageA and LocalFree
 * over a fixed list of error texts.
 */
#include "platform/d3d11/standin_core.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

namespace d3d11_standin
{
namespace
{

struct SFailure
{
    // Uses left: a positive count goes down with each use, zero is spent, and a negative count
    // never runs out.
    int times;
    HRESULT result;
};

// Everything shared between threads, behind one lock: creation may run on several at once.
struct SState
{
    // Not recursive, so code holding it must not call another function here that takes it, LogCall
    // included.
    std::mutex lock;
    SD3D11StandInConfig config;
    std::vector<std::string> log;
    std::map<std::string, SFailure> failures;
    // Borrowed pointers: the constructor adds each object and the destructor removes it, so an
    // entry never outlives its object.
    std::set<CObjectBase*> live;
    std::vector<SD3D11DrawRecord> draws;
    std::vector<UINT> presents;
    UINT windowWidth = 640;
    UINT windowHeight = 480;
    // Starts at 1, which leaves 0 free for GetD3D11ObjectId to mean "no object".
    UINT nextId = 1;
};

// The static local is initialised once even when several threads arrive first together, and it
// exists before any earlier static constructor can need it.
SState& State()
{
    // Never destroyed: objects may be released by static destructors after main.
    static SState* state = new SState;
    return *state;
}

} // namespace

// The id is set before the object enters the live set, and both happen under the lock, so
// DescribeLiveObjects never sees an object without its id. The kind pointer is kept, not copied,
// so the text must outlive the object.
CObjectBase::CObjectBase(const char* kind) : m_kind(kind)
{
    SState& state = State();
    std::lock_guard<std::mutex> lock(state.lock);
    m_id = state.nextId++;
    state.live.insert(this);
}

CObjectBase::~CObjectBase()
{
    SState& state = State();
    std::lock_guard<std::mutex> lock(state.lock);
    state.live.erase(this);
}

CObjectBase* FindObject(IUnknown* object)
{
    // A cross-cast: in CObject the interface and CObjectBase are sibling bases, so only the
    // run-time type links them. An object that does not derive from CObjectBase yields null.
    return object ? dynamic_cast<CObjectBase*>(object) : nullptr;
}

void LogCall(const char* format, ...)
{
    // Formatting happens before the lock is taken, which keeps the locked part short. Text beyond
    // 1023 characters is cut off, and the line stays terminated.
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    SState& state = State();
    std::lock_guard<std::mutex> lock(state.lock);
    state.log.emplace_back(line);
}

// Takes no lock, and returns "null" for a foreign object as well as for a null pointer.
std::string Name(IUnknown* object)
{
    CObjectBase* base = FindObject(object);
    return base ? "#" + std::to_string(base->GetId()) : std::string("null");
}

// Looks up the exact method name and uses up one injected failure. With times at 2, two calls
// return the stored result and the third returns S_OK; the spent entry stays in the map at zero.
// The test and the decrement share one lock, so two threads cannot both take the last failure.
HRESULT TakeFailure(const char* method)
{
    SState& state = State();
    std::lock_guard<std::mutex> lock(state.lock);
    auto found = state.failures.find(method);
    if (found == state.failures.end() || found->second.times == 0)
        return S_OK;
    if (found->second.times > 0)
        --found->second.times;
    return found->second.result;
}

void RecordDraw(const SD3D11DrawRecord& draw)
{
    SState& state = State();
    std::lock_guard<std::mutex> lock(state.lock);
    state.draws.push_back(draw);
}

void RecordPresent(UINT interval)
{
    SState& state = State();
    std::lock_guard<std::mutex> lock(state.lock);
    state.presents.push_back(interval);
}

// Both values are read under one lock, so a concurrent SetD3D11DefaultWindowSize cannot leave a
// width paired with an old height.
void GetDefaultWindowSize(UINT& width, UINT& height)
{
    SState& state = State();
    std::lock_guard<std::mutex> lock(state.lock);
    width = state.windowWidth;
    height = state.windowHeight;
}

SD3D11StandInConfig GetConfig()
{
    SState& state = State();
    std::lock_guard<std::mutex> lock(state.lock);
    return state.config;
}

std::vector<std::string> DescribeLiveObjects()
{
    SState& state = State();
    std::lock_guard<std::mutex> lock(state.lock);
    // The live set is ordered by address; keying by id restores creation order. The getters used
    // here take no lock, which matters because it is already held.
    std::map<UINT, std::string> byId;
    for (CObjectBase* object : state.live)
        byId[object->GetId()] = std::string(object->GetKind()) + " #" + std::to_string(object->GetId()) +
                                ", Refcount: " + std::to_string(object->GetCount());
    std::vector<std::string> texts;
    for (auto& [id, text] : byId)
        texts.push_back(std::move(text));
    return texts;
}

namespace
{

struct SFormatRow
{
    // Both ends are included, and every enum value between them takes this row's facts, so a run
    // must not span a foreign format.
    DXGI_FORMAT first;
    DXGI_FORMAT last;
    UINT bitsPerPixel;
    // Bytes per 4x4 block, or 0 for uncompressed formats. The bits per pixel of a compressed row
    // are the average: 8 bytes over 16 pixels gives 4.
    UINT blockBytes;
    // The family's typeless format, or the format itself for formats without one.
    DXGI_FORMAT family;
};

// Runs of formats that share a size and a family; the family's head is its typeless member.
constexpr SFormatRow kFormatRows[] = {
    {DXGI_FORMAT_R32G32B32A32_TYPELESS, DXGI_FORMAT_R32G32B32A32_SINT, 128, 0,
     DXGI_FORMAT_R32G32B32A32_TYPELESS},
    {DXGI_FORMAT_R32G32B32_TYPELESS, DXGI_FORMAT_R32G32B32_SINT, 96, 0, DXGI_FORMAT_R32G32B32_TYPELESS},
    {DXGI_FORMAT_R16G16B16A16_TYPELESS, DXGI_FORMAT_R16G16B16A16_SINT, 64, 0,
     DXGI_FORMAT_R16G16B16A16_TYPELESS},
    {DXGI_FORMAT_R32G32_TYPELESS, DXGI_FORMAT_R32G32_SINT, 64, 0, DXGI_FORMAT_R32G32_TYPELESS},
    {DXGI_FORMAT_R32G8X24_TYPELESS, DXGI_FORMAT_X32_TYPELESS_G8X24_UINT, 64, 0,
     DXGI_FORMAT_R32G8X24_TYPELESS},
    {DXGI_FORMAT_R10G10B10A2_TYPELESS, DXGI_FORMAT_R10G10B10A2_UINT, 32, 0, DXGI_FORMAT_R10G10B10A2_TYPELESS},
    {DXGI_FORMAT_R11G11B10_FLOAT, DXGI_FORMAT_R11G11B10_FLOAT, 32, 0, DXGI_FORMAT_R11G11B10_FLOAT},
    {DXGI_FORMAT_R8G8B8A8_TYPELESS, DXGI_FORMAT_R8G8B8A8_SINT, 32, 0, DXGI_FORMAT_R8G8B8A8_TYPELESS},
    {DXGI_FORMAT_R16G16_TYPELESS, DXGI_FORMAT_R16G16_SINT, 32, 0, DXGI_FORMAT_R16G16_TYPELESS},
    {DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_R32_SINT, 32, 0, DXGI_FORMAT_R32_TYPELESS},
    {DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_X24_TYPELESS_G8_UINT, 32, 0, DXGI_FORMAT_R24G8_TYPELESS},
    {DXGI_FORMAT_R8G8_TYPELESS, DXGI_FORMAT_R8G8_SINT, 16, 0, DXGI_FORMAT_R8G8_TYPELESS},
    {DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_R16_SINT, 16, 0, DXGI_FORMAT_R16_TYPELESS},
    {DXGI_FORMAT_R8_TYPELESS, DXGI_FORMAT_R8_SINT, 8, 0, DXGI_FORMAT_R8_TYPELESS},
    {DXGI_FORMAT_A8_UNORM, DXGI_FORMAT_A8_UNORM, 8, 0, DXGI_FORMAT_A8_UNORM},
    {DXGI_FORMAT_R1_UNORM, DXGI_FORMAT_R1_UNORM, 1, 0, DXGI_FORMAT_R1_UNORM},
    {DXGI_FORMAT_R9G9B9E5_SHAREDEXP, DXGI_FORMAT_R9G9B9E5_SHAREDEXP, 32, 0, DXGI_FORMAT_R9G9B9E5_SHAREDEXP},
    {DXGI_FORMAT_R8G8_B8G8_UNORM, DXGI_FORMAT_R8G8_B8G8_UNORM, 32, 0, DXGI_FORMAT_R8G8_B8G8_UNORM},
    {DXGI_FORMAT_G8R8_G8B8_UNORM, DXGI_FORMAT_G8R8_G8B8_UNORM, 32, 0, DXGI_FORMAT_G8R8_G8B8_UNORM},
    {DXGI_FORMAT_BC1_TYPELESS, DXGI_FORMAT_BC1_UNORM_SRGB, 4, 8, DXGI_FORMAT_BC1_TYPELESS},
    {DXGI_FORMAT_BC2_TYPELESS, DXGI_FORMAT_BC2_UNORM_SRGB, 8, 16, DXGI_FORMAT_BC2_TYPELESS},
    {DXGI_FORMAT_BC3_TYPELESS, DXGI_FORMAT_BC3_UNORM_SRGB, 8, 16, DXGI_FORMAT_BC3_TYPELESS},
    {DXGI_FORMAT_BC4_TYPELESS, DXGI_FORMAT_BC4_SNORM, 4, 8, DXGI_FORMAT_BC4_TYPELESS},
    {DXGI_FORMAT_BC5_TYPELESS, DXGI_FORMAT_BC5_SNORM, 8, 16, DXGI_FORMAT_BC5_TYPELESS},
    {DXGI_FORMAT_B5G6R5_UNORM, DXGI_FORMAT_B5G6R5_UNORM, 16, 0, DXGI_FORMAT_B5G6R5_UNORM},
    {DXGI_FORMAT_B5G5R5A1_UNORM, DXGI_FORMAT_B5G5R5A1_UNORM, 16, 0, DXGI_FORMAT_B5G5R5A1_UNORM},
    {DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM, 32, 0, DXGI_FORMAT_B8G8R8A8_TYPELESS},
    {DXGI_FORMAT_B8G8R8X8_UNORM, DXGI_FORMAT_B8G8R8X8_UNORM, 32, 0, DXGI_FORMAT_B8G8R8X8_TYPELESS},
    {DXGI_FORMAT_R10G10B10_XR_BIAS_A2_UNORM, DXGI_FORMAT_R10G10B10_XR_BIAS_A2_UNORM, 32, 0,
     DXGI_FORMAT_R10G10B10_XR_BIAS_A2_UNORM},
    {DXGI_FORMAT_B8G8R8A8_TYPELESS, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, 32, 0, DXGI_FORMAT_B8G8R8A8_TYPELESS},
    {DXGI_FORMAT_B8G8R8X8_TYPELESS, DXGI_FORMAT_B8G8R8X8_UNORM_SRGB, 32, 0, DXGI_FORMAT_B8G8R8X8_TYPELESS},
    {DXGI_FORMAT_BC6H_TYPELESS, DXGI_FORMAT_BC6H_SF16, 8, 16, DXGI_FORMAT_BC6H_TYPELESS},
    {DXGI_FORMAT_BC7_TYPELESS, DXGI_FORMAT_BC7_UNORM_SRGB, 8, 16, DXGI_FORMAT_BC7_TYPELESS},
};

// Only these concrete formats get the depth flag; the typeless formats of their families do not.
constexpr DXGI_FORMAT kDepthFormats[] = {DXGI_FORMAT_D32_FLOAT_S8X24_UINT, DXGI_FORMAT_D32_FLOAT,
                                         DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_D16_UNORM};

// Array size, one past the highest format in the rows. A row for a later format needs this raised,
// or the constructor writes out of bounds.
constexpr int kKnownFormats = DXGI_FORMAT_BC7_UNORM_SRGB + 1;

struct SFormatTable
{
    SFormatInfo info[kKnownFormats] = {};
    bool known[kKnownFormats] = {};

    SFormatTable()
    {
        for (const SFormatRow& row : kFormatRows)
        {
            for (UINT format = row.first; format <= row.last; ++format)
            {
                known[format] = true;
                // The head of a run counts as typeless only if the run has more than one member.
                // R11G11B10_FLOAT is its own family but stands alone, so it is not typeless;
                // B8G8R8A8_UNORM stands alone too and names a family outside its row.
                info[format] = {row.bitsPerPixel, row.blockBytes, row.family,
                                format == row.family && row.first != row.last, false};
            }
        }
        // Must follow the rows, since each row assigns the whole entry with depth false.
        for (DXGI_FORMAT format : kDepthFormats)
            info[format].depth = true;
    }
};

} // namespace

const SFormatInfo* GetFormatInfo(DXGI_FORMAT format)
{
    // Built on first use and kept until exit, so returned pointers stay valid and can be compared
    // or stored.
    static const SFormatTable table;
    // The range check comes first to guard the index. DXGI_FORMAT_UNKNOWN is in range but belongs
    // to no row, so it gives null.
    return format < kKnownFormats && table.known[format] ? &table.info[format] : nullptr;
}

void GetSubresourceLayout(DXGI_FORMAT format, UINT width, UINT height, UINT& rowBytes, UINT& rows)
{
    const SFormatInfo* info = GetFormatInfo(format);
    if (!info)
    {
        rowBytes = rows = 0;
        return;
    }
    if (info->blockBytes)
    {
        // Partial blocks round up: a 10x10 BC1 image has (10 + 3) / 4 = 3 blocks across, so 24
        // bytes per row and 3 rows of blocks. A 1x1 mip still takes one whole block.
        rowBytes = (width + 3) / 4 * info->blockBytes;
        rows = (height + 3) / 4;
        return;
    }
    // Rounds up to whole bytes, which matters for the 1-bit format: 10 pixels take (10 + 7) / 8 =
    // 2 bytes. Rows are tightly packed, with no alignment padding.
    rowBytes = (width * info->bitsPerPixel + 7) / 8;
    rows = height;
}

} // namespace d3d11_standin

using namespace d3d11_standin;

// Starts a new run but keeps the live objects, the id counter and the window size, so objects
// still held from before remain counted and ids are never reused by a reset.
void ConfigureD3D11StandIn(const SD3D11StandInConfig& config)
{
    SState& state = State();
    std::lock_guard<std::mutex> lock(state.lock);
    state.config = config;
    state.log.clear();
    state.failures.clear();
    state.draws.clear();
    state.presents.clear();
}

void ResetD3D11StandIn()
{
    ConfigureD3D11StandIn(SD3D11StandInConfig());
}

// Replaces any earlier entry for the same method instead of adding to it; a count of 0 disarms it.
void FailD3D11Call(const char* method, int times, HRESULT result)
{
    SState& state = State();
    std::lock_guard<std::mutex> lock(state.lock);
    state.failures[method] = {times, result};
}

std::vector<std::string> GetD3D11CallLog()
{
    SState& state = State();
    std::lock_guard<std::mutex> lock(state.lock);
    return state.log;
}

void ClearD3D11CallLog()
{
    SState& state = State();
    std::lock_guard<std::mutex> lock(state.lock);
    state.log.clear();
}

std::vector<SD3D11DrawRecord> GetD3D11Draws()
{
    SState& state = State();
    std::lock_guard<std::mutex> lock(state.lock);
    return state.draws;
}

std::vector<UINT> GetD3D11PresentIntervals()
{
    SState& state = State();
    std::lock_guard<std::mutex> lock(state.lock);
    return state.presents;
}

void SetD3D11DefaultWindowSize(UINT width, UINT height)
{
    SState& state = State();
    std::lock_guard<std::mutex> lock(state.lock);
    state.windowWidth = width;
    state.windowHeight = height;
}

std::vector<std::string> GetD3D11Calls(const char* method)
{
    // The trailing space stops "Draw" from matching a line such as "DrawIndexed 3"; a line holding
    // just the method name is matched by the equality test.
    const std::string prefix = std::string(method) + " ";
    std::vector<std::string> calls;
    for (const std::string& line : GetD3D11CallLog())
        if (line == method || line.compare(0, prefix.size(), prefix) == 0)
            calls.push_back(line);
    return calls;
}

UINT GetD3D11ObjectId(IUnknown* object)
{
    CObjectBase* base = FindObject(object);
    return base ? base->GetId() : 0;
}

int CountLiveD3D11Objects()
{
    SState& state = State();
    std::lock_guard<std::mutex> lock(state.lock);
    return static_cast<int>(state.live.size());
}

DXGI_FORMAT GetD3D11FormatFamily(DXGI_FORMAT format)
{
    const SFormatInfo* info = GetFormatInfo(format);
    return info ? info->family : DXGI_FORMAT_UNKNOWN;
}

namespace
{

struct SErrorText
{
    HRESULT code;
    const char* text;
};

// The texts of the results the stand-in itself gives.
constexpr SErrorText kErrorTexts[] = {
    {E_FAIL, "Unspecified error\r\n"},
    {E_NOINTERFACE, "No such interface supported\r\n"},
    {E_POINTER, "Invalid pointer\r\n"},
    {E_OUTOFMEMORY, "Not enough memory resources are available to complete this operation.\r\n"},
    {E_INVALIDARG, "The parameter is incorrect.\r\n"},
    {DXGI_ERROR_NOT_FOUND, "The object was not found.\r\n"},
    {DXGI_ERROR_INVALID_CALL, "The application made a call that is invalid.\r\n"},
    {DXGI_ERROR_DEVICE_REMOVED, "The GPU device instance has been suspended.\r\n"},
    {DXGI_ERROR_WAS_STILL_DRAWING, "The GPU was busy at the moment when a call was made.\r\n"},
};

} // namespace

// Handles only the listed codes and returns the length without the terminator, or 0 when the code
// is unlisted, the buffer is null or the text does not fit.
DWORD FormatMessageA(DWORD flags, const void*, DWORD messageId, DWORD, char* buffer, DWORD size, void*)
{
    const char* text = nullptr;
    for (const SErrorText& entry : kErrorTexts)
        if (static_cast<DWORD>(entry.code) == messageId)
            text = entry.text;
    if (!text || !buffer)
        return 0;
    const size_t length = std::strlen(text);
    // With this flag the buffer argument is really the address of a char pointer, which receives a
    // new block that the caller frees through LocalFree.
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER)
    {
        char* copy = static_cast<char*>(std::malloc(length + 1));
        std::memcpy(copy, text, length + 1);
        *reinterpret_cast<char**>(buffer) = copy;
        return static_cast<DWORD>(length);
    }
    // The terminator needs room too: "Invalid pointer\r\n" is 17 characters, so a size of 17 fails
    // and 18 works.
    if (size <= length)
        return 0;
    std::memcpy(buffer, text, length + 1);
    return static_cast<DWORD>(length);
}

// Must stay paired with the malloc in FormatMessageA. Null is accepted, and the null result is how
// LocalFree reports success.
void* LocalFree(void* memory)
{
    std::free(memory);
    return nullptr;
}
