// HLSL spellings of the engine's shader vocabulary, put in front of every Direct3D 11 stage.

#define VLM_COLOR SV_Target
#define VLM_POSITION SV_Position
#define VLM_VertexID SV_VertexID

// A texture with the sampler it is read through, declared by the builder as
// "static VlmTextureSampler2D name = { name_Texture, _sampler_0_ };".
struct VlmTextureSampler2D { Texture2D _Texture; SamplerState _Sampler; };
struct VlmTextureSampler2DCmp { Texture2D _Texture; SamplerComparisonState _Sampler; };
struct VlmTextureSampler2DArray { Texture2DArray _Texture; SamplerState _Sampler; };
struct VlmTextureSampler2DArrayCmp { Texture2DArray _Texture; SamplerComparisonState _Sampler; };
struct VlmTextureSamplerCube { TextureCube _Texture; SamplerState _Sampler; };
struct VlmTextureSamplerCubeCmp { TextureCube _Texture; SamplerComparisonState _Sampler; };
struct VlmTextureSampler3D { Texture3D _Texture; SamplerState _Sampler; };
struct VlmTextureSampler2DMS { Texture2DMS<float4> _Texture; };

#define SampleTexture( TS, UV ) TS._Texture.Sample( TS._Sampler, UV )
#define SampleTextureLevel( TS, UV, LEVEL ) TS._Texture.SampleLevel( TS._Sampler, UV, LEVEL )
#define SampleTextureCmp( TS, UV, REF ) TS._Texture.SampleCmpLevelZero( TS._Sampler, UV, REF )
#define LoadTextureMS( TS, PIXEL, SAMPLE ) TS._Texture.Load( PIXEL, SAMPLE )

#define VlmBufferInt Buffer<int>
#define VlmBufferInt2 Buffer<int2>
#define VlmBufferInt3 Buffer<int3>
#define VlmBufferInt4 Buffer<int4>
#define VlmBufferUint Buffer<uint>
#define VlmBufferUint2 Buffer<uint2>
#define VlmBufferUint3 Buffer<uint3>
#define VlmBufferUint4 Buffer<uint4>
#define VlmBufferFloat Buffer<float>
#define VlmBufferFloat2 Buffer<float2>
#define VlmBufferFloat3 Buffer<float3>
#define VlmBufferFloat4 Buffer<float4>
#define VlmRWBufferInt RWBuffer<int>
#define VlmRWBufferInt2 RWBuffer<int2>
#define VlmRWBufferInt3 RWBuffer<int3>
#define VlmRWBufferInt4 RWBuffer<int4>
#define VlmRWBufferUint RWBuffer<uint>
#define VlmRWBufferUint2 RWBuffer<uint2>
#define VlmRWBufferUint3 RWBuffer<uint3>
#define VlmRWBufferUint4 RWBuffer<uint4>
#define VlmRWBufferFloat RWBuffer<float>
#define VlmRWBufferFloat2 RWBuffer<float2>
#define VlmRWBufferFloat3 RWBuffer<float3>
#define VlmRWBufferFloat4 RWBuffer<float4>

#define LoadBuffer( BUFFER, INDEX ) BUFFER.Load( INDEX )
#define StoreBuffer( BUFFER, INDEX, VALUE ) BUFFER[ INDEX ] = VALUE

#define VlmMul( MATRIX, VECTOR ) mul( MATRIX, VECTOR )
