# Thin coloured lines for debug and tool drawing. DebugLines takes 3D points (16-byte vertices),
# DebugLines2D window pixels (12-byte vertices); both carry a B8G8R8A8 colour. DebugSphere draws the
# unit sphere's line vertices moved to a centre and scaled by a radius, in one colour, all three
# taken from VlmConstantBuffer + 1. The caller uploads
# the projection's four rows to VlmConstantBuffer: a point (x, y, z, 1) times the rows is the
# Direct3D clip position, and the GLSL builder flips y for OpenGL.

effect DebugLines
{
	vertexshader = "VS_DebugLines"
	pixelshader = "PS_DebugLines"
	blendstate = "DebugLinesBlend"
	depthstencilstate = "DebugLinesDepth"
	rasterizerstate = "DebugLinesRaster"
}

effect DebugLines2D
{
	vertexshader = "VS_DebugLines2D"
	pixelshader = "PS_DebugLines"
	blendstate = "DebugLinesBlend"
	depthstencilstate = "DebugLinesDepth"
	rasterizerstate = "DebugLinesRaster"
}

effect DebugSphere
{
	vertexshader = "VS_DebugSphere"
	pixelshader = "PS_DebugLines"
	blendstate = "DebugLinesBlend"
	depthstencilstate = "DebugLinesDepth"
	rasterizerstate = "DebugLinesRaster"
}

blendstate DebugLinesBlend
{
	blendenable = yes
	sourceblend = src_alpha
	destblend = inv_src_alpha
	sourcealpha = one
	destalpha = inv_src_alpha
}

# The line renderer sets its own depth-stencil state over this one.
depthstencilstate DebugLinesDepth
{
	depthenable = yes
	depthwriteenable = yes
}

rasterizerstate DebugLinesRaster
{
	cullmode = none
	scissor = no
}

vertexstruct VS_DEBUGLINES_INPUT
{
	float3 position : POSITION
	float4 color : COLOR0
}

vertexstruct VS_DEBUGLINES2D_INPUT
{
	float2 position : POSITION
	float4 color : COLOR0
}

vertexstruct VS_DEBUGLINES_OUTPUT
{
	float4 position : VLM_POSITION
	float4 color : TEXCOORD0
}

constantbuffer( VlmConstantBuffer )
{
	float4 VlmLineProjection[4]
}

vertexshader =
{
	maincode VS_DebugLines
	{
		input = "VS_DEBUGLINES_INPUT"
		output = "VS_DEBUGLINES_OUTPUT"
		code
		[[
			VLM_MAIN
			{
				VS_DEBUGLINES_OUTPUT Output;
				Output.position = Input.position.x * VlmLineProjection[0] + Input.position.y * VlmLineProjection[1]
					+ Input.position.z * VlmLineProjection[2] + VlmLineProjection[3];
				Output.color = Input.color;
				return Output;
			}
		]]
	}

	maincode VS_DebugSphere
	{
		input = "VS_DEBUGLINES_INPUT"
		output = "VS_DEBUGLINES_OUTPUT"
		constantbuffer( 1 )
		{
			float4 VlmSphereCentreRadius
			float4 VlmSphereColor
		}
		code
		[[
			VLM_MAIN
			{
				VS_DEBUGLINES_OUTPUT Output;
				float3 p = VlmSphereCentreRadius.xyz + Input.position * VlmSphereCentreRadius.w;
				Output.position = p.x * VlmLineProjection[0] + p.y * VlmLineProjection[1]
					+ p.z * VlmLineProjection[2] + VlmLineProjection[3];
				Output.color = VlmSphereColor;
				return Output;
			}
		]]
	}

	maincode VS_DebugLines2D
	{
		input = "VS_DEBUGLINES2D_INPUT"
		output = "VS_DEBUGLINES_OUTPUT"
		code
		[[
			VLM_MAIN
			{
				VS_DEBUGLINES_OUTPUT Output;
				Output.position = Input.position.x * VlmLineProjection[0] + Input.position.y * VlmLineProjection[1]
					+ VlmLineProjection[3];
				Output.color = Input.color;
				return Output;
			}
		]]
	}
}

pixelshader =
{
	maincode PS_DebugLines
	{
		input = "VS_DEBUGLINES_OUTPUT"
		output = "VLM_COLOR"
		code
		[[
			VLM_MAIN
			{
				return Input.color;
			}
		]]
	}
}
