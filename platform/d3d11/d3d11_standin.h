// Test controls of the in-memory Direct3D 11 stand-in: the adapters the machine seems to have, the
// device's feature level, failures to inject, the log of calls made, and read-back of what the
// stand-in keeps (resource bytes, the shader code's semantics and registers, live objects).
#pragma once

#include "platform/d3d11/d3d11.h"

#include <string>
#include <vector>

struct SD3D11StandInAdapter
{
    std::wstring description = L"In-memory Direct3D 11 stand-in (draws nothing)";
    UINT vendorId = 0x1414;
    UINT deviceId = 0x8c;
    UINT subSysId = 0;
    UINT revision = 0;
    SIZE_T dedicatedVideoMemory = 0;
    bool failGetDesc = false;
};

struct SD3D11StandInConfig
{
    std::vector<SD3D11StandInAdapter> adapters = {SD3D11StandInAdapter()};
    // Without it the adapters' factory offers only IDXGIFactory and IDXGIFactory1.
    bool factory2 = true;
    D3D_FEATURE_LEVEL featureLevel = D3D_FEATURE_LEVEL_11_0;
};

// Replaces the configuration and clears the call log and pending failures. Objects already made
// keep what they were made with.
void ConfigureD3D11StandIn(const SD3D11StandInConfig& config);
// The default configuration again.
void ResetD3D11StandIn();

// The next times calls of the named method ("CreateDXGIFactory1", "CreateBuffer", "Present", ...)
// fail with result; a negative count fails every call until the next configuration.
void FailD3D11Call(const char* method, int times = 1, HRESULT result = E_FAIL);

// One line per call since the last configuration, "Method key=value ...", objects named "#id".
std::vector<std::string> GetD3D11CallLog();
void ClearD3D11CallLog();
// The lines of the log that begin with the method name and a blank (or equal it).
std::vector<std::string> GetD3D11Calls(const char* method);

// The id by which the call log names an object of the stand-in; 0 for null or a foreign object.
UINT GetD3D11ObjectId(IUnknown* object);
// Objects of the stand-in alive now, devices and contexts included.
int CountLiveD3D11Objects();

// The bytes the stand-in keeps for one subresource, tightly packed rows; empty when there is none.
std::vector<UINT8> ReadD3D11Subresource(ID3D11Resource* resource, UINT subresource);
// The pitches a subresource's initial data was given with; both 0 when it had none.
void GetD3D11InitialPitches(ID3D11Resource* resource, UINT subresource, UINT& rowPitch, UINT& slicePitch);

// The head of a format's family as the stand-in validates views with: its typeless member, or the
// format itself when the family has none; DXGI_FORMAT_UNKNOWN for formats it does not know.
DXGI_FORMAT GetD3D11FormatFamily(DXGI_FORMAT format);

struct SD3D11ShaderInput
{
    // Upper case, as Direct3D compares them: "POSITION", "TEXCOORD0".
    std::string semantic;
    UINT location = 0;
};

struct SD3D11ShaderReflection
{
    // 0 vertex, 1 pixel, 2 compute; -1 when the code is no shader the stand-in made.
    int stage = -1;
    // The entry's inputs that are not system values.
    std::vector<SD3D11ShaderInput> inputs;
    // "b0", "t3", "s1", "u0": constant buffers, then textures, samplers and unordered views, each by
    // number.
    std::vector<std::string> registers;
};

// What was bound when a draw or dispatch was recorded; objects by their ids, 0 for none.
struct SD3D11DrawRecord
{
    // "Draw 6 0", "DrawIndexed 6 0 0", "Dispatch 1 1 1" ...
    std::string call;
    UINT vertexShader = 0;
    UINT pixelShader = 0;
    UINT computeShader = 0;
    UINT inputLayout = 0;
    UINT topology = 0;
    UINT indexBuffer = 0;
    UINT depthStencil = 0;
    std::vector<UINT> renderTargets;
    std::vector<UINT> vertexBuffers;
    // By stage: 0 vertex, 1 pixel, 2 compute; by register.
    std::vector<UINT> constantBuffers[3];
    std::vector<UINT> shaderResources[3];
    std::vector<UINT> samplers[3];
};

// The draws and dispatches since the last configuration, in order.
std::vector<SD3D11DrawRecord> GetD3D11Draws();

// The interval of each Present since the last configuration.
std::vector<UINT> GetD3D11PresentIntervals();

// The size a swap chain of width or height 0 takes when SDL knows no window of its handle.
void SetD3D11DefaultWindowSize(UINT width, UINT height);

// Reads what compiled code says of itself; false for code that is not the compiler's SPIR-V.
bool ReflectD3D11Shader(const void* code, SIZE_T size, SD3D11ShaderReflection& out);
