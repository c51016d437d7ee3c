# The texture viewer's effects: the texture sampled linearly (VlmGuiDefaultLinear) or by nearest
# texel (VlmGuiDefaultPoint), its channels mixed by the viewer's matrix and addend at constant-buffer
# slot 2, mirrored vertically when flip is 1, and with TO_GAMMA converted to gamma space. The quad
# and its vertex shader are the GUI's own (gfx/FX/vlmgui.shader).

effect VlmGuiDefaultLinear
{
	vertexshader = "VS_TextureViewer"
	pixelshader = "PS_TextureViewerLinear"
	blendstate = "TextureViewerBlend"
	depthstencilstate = "TextureViewerDepth"
	rasterizerstate = "TextureViewerRaster"
}

effect VlmGuiDefaultLinearDisabled
{
	vertexshader = "VS_TextureViewer"
	pixelshader = "PS_TextureViewerLinear"
	defines = { "VLM_GUI_DISABLED" }
	blendstate = "TextureViewerBlend"
	depthstencilstate = "TextureViewerDepth"
	rasterizerstate = "TextureViewerRaster"
}

effect VlmGuiDefaultPoint
{
	vertexshader = "VS_TextureViewer"
	pixelshader = "PS_TextureViewerPoint"
	blendstate = "TextureViewerBlend"
	depthstencilstate = "TextureViewerDepth"
	rasterizerstate = "TextureViewerRaster"
}

effect VlmGuiDefaultPointDisabled
{
	vertexshader = "VS_TextureViewer"
	pixelshader = "PS_TextureViewerPoint"
	defines = { "VLM_GUI_DISABLED" }
	blendstate = "TextureViewerBlend"
	depthstencilstate = "TextureViewerDepth"
	rasterizerstate = "TextureViewerRaster"
}

blendstate TextureViewerBlend
{
	blendenable = yes
	sourceblend = src_alpha
	destblend = inv_src_alpha
	sourcealpha = one
	destalpha = inv_src_alpha
}

depthstencilstate TextureViewerDepth
{
	depthenable = no
	depthwriteenable = no
}

rasterizerstate TextureViewerRaster
{
	cullmode = none
}

vertexstruct VS_VLMGUI_INPUT
{
	float2 vlmGuiCorner : POSITION
	float4 vlmGuiRect : TEXCOORD0
	float4 vlmGuiUvRect : TEXCOORD1
	float4 vlmGuiColor : COLOR0
}

vertexstruct VS_VLMGUI_OUTPUT
{
	float4 position : VLM_POSITION
	float2 uv : TEXCOORD0
	float4 color : TEXCOORD1
	float2 corner : TEXCOORD2
}

constantbuffer( VlmGuiConstants )
{
	float2 VlmGuiScreenSize
}

constantbuffer( VlmGuiWidgetConstants )
{
	float4 VlmGuiColorMultiplier
	float2 VlmGuiOffset
}

vertexshader =
{
	maincode VS_TextureViewer
	{
		input = "VS_VLMGUI_INPUT"
		output = "VS_VLMGUI_OUTPUT"
		code
		[[
			VLM_MAIN
			{
				VS_VLMGUI_OUTPUT Output;
				float2 Pixel = Input.vlmGuiRect.xy + Input.vlmGuiCorner * Input.vlmGuiRect.zw + VlmGuiOffset;
				float2 Clip = Pixel / VlmGuiScreenSize * 2.0 - float2( 1.0, 1.0 );
				Output.position = float4( Clip.x, -Clip.y, 0.0, 1.0 );
				Output.uv = Input.vlmGuiUvRect.xy + Input.vlmGuiCorner * Input.vlmGuiUvRect.zw;
				Output.color = Input.vlmGuiColor * VlmGuiColorMultiplier;
				Output.corner = Input.vlmGuiCorner;
				return Output;
			}
		]]
	}
}

pixelshader =
{
	maincode PS_TextureViewerLinear
	{
		input = "VS_VLMGUI_OUTPUT"
		output = "VLM_COLOR"

		texturesampler TextureViewerTexture
		{
			index = 0
			minfilter = linear
			magfilter = linear
			mipfilter = linear
			samplemodeu = clamp
			samplemodev = clamp
		}

		constantbuffer( VlmConstantBuffer2 )
		{
			float4 TextureViewerMatrix[4]
			float4 TextureViewerAddend
			float TextureViewerFlip
		}

		code
		[[
			VLM_MAIN
			{
				float2 UV = Input.uv;
				if ( TextureViewerFlip > 0.5 )
					UV.y = 1.0 - UV.y;
				float4 Texel = SampleTexture( TextureViewerTexture, UV );
				float4 Color = TextureViewerAddend;
				Color += Texel.r * TextureViewerMatrix[0];
				Color += Texel.g * TextureViewerMatrix[1];
				Color += Texel.b * TextureViewerMatrix[2];
				Color += Texel.a * TextureViewerMatrix[3];
			#ifdef TO_GAMMA
				Color.rgb = pow( saturate( Color.rgb ), float3( 1.0 / 2.2, 1.0 / 2.2, 1.0 / 2.2 ) );
			#endif
				Color *= Input.color;
			#ifdef VLM_GUI_DISABLED
				float Grey = dot( Color.rgb, float3( 0.299, 0.587, 0.114 ) );
				Color.rgb = float3( Grey, Grey, Grey );
			#endif
				return Color;
			}
		]]
	}

	maincode PS_TextureViewerPoint
	{
		input = "VS_VLMGUI_OUTPUT"
		output = "VLM_COLOR"

		texturesampler TextureViewerTexture
		{
			index = 0
			minfilter = point
			magfilter = point
			mipfilter = point
			samplemodeu = clamp
			samplemodev = clamp
		}

		constantbuffer( VlmConstantBuffer2 )
		{
			float4 TextureViewerMatrix[4]
			float4 TextureViewerAddend
			float TextureViewerFlip
		}

		code
		[[
			VLM_MAIN
			{
				float2 UV = Input.uv;
				if ( TextureViewerFlip > 0.5 )
					UV.y = 1.0 - UV.y;
				float4 Texel = SampleTexture( TextureViewerTexture, UV );
				float4 Color = TextureViewerAddend;
				Color += Texel.r * TextureViewerMatrix[0];
				Color += Texel.g * TextureViewerMatrix[1];
				Color += Texel.b * TextureViewerMatrix[2];
				Color += Texel.a * TextureViewerMatrix[3];
			#ifdef TO_GAMMA
				Color.rgb = pow( saturate( Color.rgb ), float3( 1.0 / 2.2, 1.0 / 2.2, 1.0 / 2.2 ) );
			#endif
				Color *= Input.color;
			#ifdef VLM_GUI_DISABLED
				float Grey = dot( Color.rgb, float3( 0.299, 0.587, 0.114 ) );
				Color.rgb = float3( Grey, Grey, Grey );
			#endif
				return Color;
			}
		]]
	}
}
