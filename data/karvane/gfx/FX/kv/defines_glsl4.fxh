// GLSL 4.10 spellings of the engine's shader vocabulary, put in front of every OpenGL stage, so
// that shader code written with HLSL type and function names compiles here too.

#define float2 vec2
#define float3 vec3
#define float4 vec4
#define int2 ivec2
#define int3 ivec3
#define int4 ivec4
#define uint2 uvec2
#define uint3 uvec3
#define uint4 uvec4
#define bool2 bvec2
#define bool3 bvec3
#define bool4 bvec4
#define float2x2 mat2
#define float3x3 mat3
#define float4x4 mat4

#define lerp mix
#define frac fract
#define ddx dFdx
#define ddy dFdy
#define rsqrt inversesqrt
#define saturate( X ) clamp( X, 0.0, 1.0 )

#define VlmTextureSampler2D sampler2D
#define VlmTextureSampler2DCmp sampler2DShadow
#define VlmTextureSampler2DArray sampler2DArray
#define VlmTextureSampler2DArrayCmp sampler2DArrayShadow
#define VlmTextureSamplerCube samplerCube
#define VlmTextureSamplerCubeCmp samplerCubeShadow
#define VlmTextureSampler2DMS sampler2DMS

#define SampleTexture( TS, UV ) texture( TS, UV )
#define SampleTextureLevel( TS, UV, LEVEL ) textureLod( TS, UV, LEVEL )
#define SampleTextureCmp( TS, UV, REF ) texture( TS, vec3( UV, REF ) )
#define LoadTextureMS( TS, PIXEL, SAMPLE ) texelFetch( TS, PIXEL, SAMPLE )

#define VlmBufferInt isamplerBuffer
#define VlmBufferInt2 isamplerBuffer
#define VlmBufferInt3 isamplerBuffer
#define VlmBufferInt4 isamplerBuffer
#define VlmBufferUint usamplerBuffer
#define VlmBufferUint2 usamplerBuffer
#define VlmBufferUint3 usamplerBuffer
#define VlmBufferUint4 usamplerBuffer
#define VlmBufferFloat samplerBuffer
#define VlmBufferFloat2 samplerBuffer
#define VlmBufferFloat3 samplerBuffer
#define VlmBufferFloat4 samplerBuffer

#define LoadBuffer( BUFFER, INDEX ) texelFetch( BUFFER, int( INDEX ) )

#define VlmMul( MATRIX, VECTOR ) ( ( MATRIX ) * ( VECTOR ) )
