// Shader helpers shared by both languages, written with the names both preambles define.

#define VLM_PI 3.14159265358979
#define VLM_EPSILON 0.00001

// sRGB transfer by the usual power-of-2.2 approximation.
float3 VlmToLinear( float3 Color )
{
	return pow( max( Color, float3( 0.0, 0.0, 0.0 ) ), float3( 2.2, 2.2, 2.2 ) );
}

float3 VlmToGamma( float3 Color )
{
	return pow( max( Color, float3( 0.0, 0.0, 0.0 ) ), float3( 1.0 / 2.2, 1.0 / 2.2, 1.0 / 2.2 ) );
}

float4 VlmPremultiplyAlpha( float4 Color )
{
	return float4( Color.rgb * Color.a, Color.a );
}
