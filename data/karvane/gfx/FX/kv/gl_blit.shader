# Draws a swap chain's image onto the window: one triangle over the whole window, sampling texture
# unit 0. The vertices are (x, y, corner, 0) in clip space; the builder negates y on the way out,
# so the texture coordinates are taken from the unflipped position to keep the image upright.
effect blit
{
	vertexshader = "VS_Blit"
	pixelshader = "PS_Blit"
	blendstate = "BlitBlend"
	depthstencilstate = "BlitDepth"
	rasterizerstate = "BlitRaster"
}

blendstate BlitBlend
{
	blendenable = no
}

depthstencilstate BlitDepth
{
	depthenable = no
	depthwriteenable = no
}

rasterizerstate BlitRaster
{
	cullmode = none
}

vertexstruct VS_BLIT_INPUT
{
	int4 position : POSITION
}

vertexstruct VS_BLIT_OUTPUT
{
	float4 position : VLM_POSITION
	float2 uv : TEXCOORD0
}

pixelshader =
{
	texturesampler Image
	{
		index = 0
		minfilter = point
		magfilter = point
		mipfilter = point
		samplemodeu = clamp
		samplemodev = clamp
	}
}

vertexshader =
{
	maincode VS_Blit
	{
		input = "VS_BLIT_INPUT"
		output = "VS_BLIT_OUTPUT"
		code
		[[
			VLM_MAIN
			{
				VS_BLIT_OUTPUT Output;
				float2 position = float2( Input.position.xy );
				Output.position = float4( position, 0.0, 1.0 );
				Output.uv = position * 0.5 + 0.5;
				return Output;
			}
		]]
	}
}

pixelshader =
{
	maincode PS_Blit
	{
		input = "VS_BLIT_OUTPUT"
		output = "VLM_COLOR"
		code
		[[
			VLM_MAIN
			{
				return SampleTexture( Image, Input.uv );
			}
		]]
	}
}
