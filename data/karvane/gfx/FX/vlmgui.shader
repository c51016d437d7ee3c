# The GUI's effects. Every GUI primitive is a unit quad in slot 0 (corners (0,0), (1,0), (0,1),
# (1,1)) stretched over the rectangle of its 36-byte instance record in slot 1. Positions are GUI
# pixels from the top-left corner; the vertex shader writes Direct3D clip space (y up) and the GLSL
# builder flips y for OpenGL.
#
# VlmGuiDefault and VlmGuiDefaultDisabled are built three ways by the gfx types: plain (a textured
# quad), with VLM_GUI_SPRITE_EFFECT (frames, corners and texture layers from VlmGuiSpriteConstants)
# and with VLM_GUI_FRAME_BLEND_EFFECT as well (the transition frame mixed in).

effect VlmDefaultGUI
{
	vertexshader = "VS_VlmGui"
	pixelshader = "PS_VlmGuiColor"
	blendstate = "VlmGuiBlend"
	depthstencilstate = "VlmGuiDepth"
	rasterizerstate = "VlmGuiRaster"
}

effect VlmDefaultGUIDebug
{
	vertexshader = "VS_VlmGui"
	pixelshader = "PS_VlmGuiColor"
	blendstate = "VlmGuiBlend"
	depthstencilstate = "VlmGuiDepth"
	rasterizerstate = "VlmGuiRaster"
}

effect VlmDefaultGUITextUnderline
{
	vertexshader = "VS_VlmGui"
	pixelshader = "PS_VlmGuiColor"
	blendstate = "VlmGuiBlend"
	depthstencilstate = "VlmGuiDepth"
	rasterizerstate = "VlmGuiRaster"
}

effect VlmDefaultGUITexture
{
	vertexshader = "VS_VlmGui"
	pixelshader = "PS_VlmGuiTexture"
	blendstate = "VlmGuiBlend"
	depthstencilstate = "VlmGuiDepth"
	rasterizerstate = "VlmGuiRaster"
}

effect VlmDefaultGUITextIcon
{
	vertexshader = "VS_VlmGui"
	pixelshader = "PS_VlmGuiTexture"
	blendstate = "VlmGuiBlend"
	depthstencilstate = "VlmGuiDepth"
	rasterizerstate = "VlmGuiRaster"
}

effect VlmDefaultGUIText
{
	vertexshader = "VS_VlmGui"
	pixelshader = "PS_VlmGuiGlyph"
	blendstate = "VlmGuiBlend"
	depthstencilstate = "VlmGuiDepth"
	rasterizerstate = "VlmGuiRaster"
}

effect VlmDefaultGUITextGlow
{
	vertexshader = "VS_VlmGui"
	pixelshader = "PS_VlmGuiGlyph"
	blendstate = "VlmGuiBlend"
	depthstencilstate = "VlmGuiDepth"
	rasterizerstate = "VlmGuiRaster"
}

effect VlmGuiDefault
{
	vertexshader = "VS_VlmGui"
	pixelshader = "PS_VlmGuiSprite"
	blendstate = "VlmGuiBlend"
	depthstencilstate = "VlmGuiDepth"
	rasterizerstate = "VlmGuiRaster"
}

effect VlmGuiDefaultDisabled
{
	vertexshader = "VS_VlmGui"
	pixelshader = "PS_VlmGuiSprite"
	defines = { "VLM_GUI_DISABLED" }
	blendstate = "VlmGuiBlend"
	depthstencilstate = "VlmGuiDepth"
	rasterizerstate = "VlmGuiRaster"
}

# The button looks' states: each adds the button's colour shift, written by the look before it
# draws, to the sprite's colour.
effect VlmButtonUp
{
	vertexshader = "VS_VlmGui"
	pixelshader = "PS_VlmGuiSprite"
	defines = { "VLM_GUI_BUTTON" }
	blendstate = "VlmGuiBlend"
	depthstencilstate = "VlmGuiDepth"
	rasterizerstate = "VlmGuiRaster"
}

effect VlmButtonOver
{
	vertexshader = "VS_VlmGui"
	pixelshader = "PS_VlmGuiSprite"
	defines = { "VLM_GUI_BUTTON" }
	blendstate = "VlmGuiBlend"
	depthstencilstate = "VlmGuiDepth"
	rasterizerstate = "VlmGuiRaster"
}

effect VlmButtonDown
{
	vertexshader = "VS_VlmGui"
	pixelshader = "PS_VlmGuiSprite"
	defines = { "VLM_GUI_BUTTON" }
	blendstate = "VlmGuiBlend"
	depthstencilstate = "VlmGuiDepth"
	rasterizerstate = "VlmGuiRaster"
}

effect VlmButtonDisabled
{
	vertexshader = "VS_VlmGui"
	pixelshader = "PS_VlmGuiSprite"
	defines = { "VLM_GUI_BUTTON" "VLM_GUI_DISABLED" }
	blendstate = "VlmGuiBlend"
	depthstencilstate = "VlmGuiDepth"
	rasterizerstate = "VlmGuiRaster"
}

# The progress bar: the quad is cut at the fraction, the filled sprite (texture 0) on one side and
# the empty one (texture 1) on the other, from the look's four constants.
effect VlmProgressBar
{
	vertexshader = "VS_VlmGui"
	pixelshader = "PS_VlmProgressBar"
	blendstate = "VlmGuiBlend"
	depthstencilstate = "VlmGuiDepth"
	rasterizerstate = "VlmGuiRaster"
}

effect VlmProgressBarDisabled
{
	vertexshader = "VS_VlmGui"
	pixelshader = "PS_VlmProgressBar"
	defines = { "VLM_GUI_DISABLED" }
	blendstate = "VlmGuiBlend"
	depthstencilstate = "VlmGuiDepth"
	rasterizerstate = "VlmGuiRaster"
}

# The framed progress bar shows one frame of its sprite, as any sprite.
effect VlmFramedProgressBar
{
	vertexshader = "VS_VlmGui"
	pixelshader = "PS_VlmGuiSprite"
	blendstate = "VlmGuiBlend"
	depthstencilstate = "VlmGuiDepth"
	rasterizerstate = "VlmGuiRaster"
}

effect VlmFramedProgressBarDisabled
{
	vertexshader = "VS_VlmGui"
	pixelshader = "PS_VlmGuiSprite"
	defines = { "VLM_GUI_DISABLED" }
	blendstate = "VlmGuiBlend"
	depthstencilstate = "VlmGuiDepth"
	rasterizerstate = "VlmGuiRaster"
}

# Pie slices: a fan of points in the square (-1, -1)-(1, 1) spread over the instance rectangle,
# shaped by the mask (texture 4) and brightened by the look's tint. A slice look whose effectname is
# "VlmPieSliceDisabled" draws grey.
effect VlmPieSliceDefault
{
	vertexshader = "VS_VlmPieSlice"
	pixelshader = "PS_VlmPieSlice"
	blendstate = "VlmGuiBlend"
	depthstencilstate = "VlmGuiDepth"
	rasterizerstate = "VlmGuiRaster"
}

effect VlmPieSliceDisabledDefault
{
	vertexshader = "VS_VlmPieSlice"
	pixelshader = "PS_VlmPieSlice"
	defines = { "VLM_GUI_DISABLED" }
	blendstate = "VlmGuiBlend"
	depthstencilstate = "VlmGuiDepth"
	rasterizerstate = "VlmGuiRaster"
}

# The debug overlay's mark of a widget lying outside its parent: stripes across the rectangle that
# drift with the time, so a mark never passes for part of the GUI.
effect VlmOutsideRect
{
	vertexshader = "VS_VlmGui"
	pixelshader = "PS_VlmOutsideRect"
	blendstate = "VlmGuiBlend"
	depthstencilstate = "VlmGuiDepth"
	rasterizerstate = "VlmGuiRaster"
}

# The colour picker's swatch, area and slider: each draws from the picker's colour and mode two
# slots after the GUI constants, whatever texture its sprite has.
effect VlmColorPickerSwatch
{
	vertexshader = "VS_VlmGui"
	pixelshader = "PS_VlmColorPicker"
	defines = { "VLM_COLOR_PICKER_SWATCH" }
	blendstate = "VlmGuiBlend"
	depthstencilstate = "VlmGuiDepth"
	rasterizerstate = "VlmGuiRaster"
}

effect VlmColorPickerSwatchDisabled
{
	vertexshader = "VS_VlmGui"
	pixelshader = "PS_VlmColorPicker"
	defines = { "VLM_COLOR_PICKER_SWATCH" "VLM_GUI_DISABLED" }
	blendstate = "VlmGuiBlend"
	depthstencilstate = "VlmGuiDepth"
	rasterizerstate = "VlmGuiRaster"
}

effect VlmColorPickerArea
{
	vertexshader = "VS_VlmGui"
	pixelshader = "PS_VlmColorPicker"
	defines = { "VLM_COLOR_PICKER_AREA" }
	blendstate = "VlmGuiBlend"
	depthstencilstate = "VlmGuiDepth"
	rasterizerstate = "VlmGuiRaster"
}

effect VlmColorPickerAreaDisabled
{
	vertexshader = "VS_VlmGui"
	pixelshader = "PS_VlmColorPicker"
	defines = { "VLM_COLOR_PICKER_AREA" "VLM_GUI_DISABLED" }
	blendstate = "VlmGuiBlend"
	depthstencilstate = "VlmGuiDepth"
	rasterizerstate = "VlmGuiRaster"
}

effect VlmColorPickerSlider
{
	vertexshader = "VS_VlmGui"
	pixelshader = "PS_VlmColorPicker"
	defines = { "VLM_COLOR_PICKER_SLIDER" }
	blendstate = "VlmGuiBlend"
	depthstencilstate = "VlmGuiDepth"
	rasterizerstate = "VlmGuiRaster"
}

effect VlmColorPickerSliderDisabled
{
	vertexshader = "VS_VlmGui"
	pixelshader = "PS_VlmColorPicker"
	defines = { "VLM_COLOR_PICKER_SLIDER" "VLM_GUI_DISABLED" }
	blendstate = "VlmGuiBlend"
	depthstencilstate = "VlmGuiDepth"
	rasterizerstate = "VlmGuiRaster"
}

# Straight alpha over what is there; the destination's alpha keeps what the GUI covers.
blendstate VlmGuiBlend
{
	blendenable = yes
	sourceblend = src_alpha
	destblend = inv_src_alpha
	sourcealpha = one
	destalpha = inv_src_alpha
}

depthstencilstate VlmGuiDepth
{
	depthenable = no
	depthwriteenable = no
}

# Not applied by the drawer, which keeps its own state for clipping.
rasterizerstate VlmGuiRaster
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
	maincode VS_VlmGui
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

	maincode VS_VlmPieSlice
	{
		input = "VS_VLMGUI_INPUT"
		output = "VS_VLMGUI_OUTPUT"
		code
		[[
			VLM_MAIN
			{
				VS_VLMGUI_OUTPUT Output;
				float2 Unit = Input.vlmGuiCorner * 0.5 + float2( 0.5, 0.5 );
				float2 Pixel = Input.vlmGuiRect.xy + Unit * Input.vlmGuiRect.zw;
				float2 Clip = Pixel / VlmGuiScreenSize * 2.0 - float2( 1.0, 1.0 );
				Output.position = float4( Clip.x, -Clip.y, 0.0, 1.0 );
				Output.uv = Unit;
				Output.color = Input.vlmGuiColor;
				Output.corner = Unit;
				return Output;
			}
		]]
	}
}

pixelshader =
{
	texturesampler VlmGuiTexture0
	{
		index = 0
		minfilter = linear
		magfilter = linear
		mipfilter = linear
		samplemodeu = clamp
		samplemodev = clamp
	}

	maincode PS_VlmGuiColor
	{
		input = "VS_VLMGUI_OUTPUT"
		output = "VLM_COLOR"
		code
		[[
			VLM_MAIN
			{
				return Input.color;
			}
		]]
	}

	maincode PS_VlmGuiTexture
	{
		input = "VS_VLMGUI_OUTPUT"
		output = "VLM_COLOR"
		code
		[[
			VLM_MAIN
			{
				return SampleTexture( VlmGuiTexture0, Input.uv ) * Input.color;
			}
		]]
	}

	# Glyph pages hold coverage in their one 8-bit channel.
	maincode PS_VlmGuiGlyph
	{
		input = "VS_VLMGUI_OUTPUT"
		output = "VLM_COLOR"
		code
		[[
			VLM_MAIN
			{
				float Coverage = SampleTexture( VlmGuiTexture0, Input.uv ).r;
				return float4( Input.color.rgb, Input.color.a * Coverage );
			}
		]]
	}

	maincode PS_VlmGuiSprite
	{
		input = "VS_VLMGUI_OUTPUT"
		output = "VLM_COLOR"

		texturesampler VlmGuiTexture1
		{
			index = 1
			minfilter = linear
			magfilter = linear
			mipfilter = linear
			samplemodeu = clamp
			samplemodev = clamp
		}
		texturesampler VlmGuiTexture2
		{
			index = 2
			minfilter = linear
			magfilter = linear
			mipfilter = linear
			samplemodeu = clamp
			samplemodev = clamp
		}
		texturesampler VlmGuiTexture3
		{
			index = 3
			minfilter = linear
			magfilter = linear
			mipfilter = linear
			samplemodeu = clamp
			samplemodev = clamp
		}

		# A button look's colour shift, two slots after the GUI constants.
		constantbuffer( VlmConstantBuffer2 )
		{
			float3 VlmButtonShift
		}

		# Entry i describes sprite i: 0 the main sprite, then the layers. The four transition
		# amounts share one float4, since an array of floats would give each its own 16 bytes.
		constantbuffer( VlmGuiSpriteConstants )
		{
			float4 VlmGuiSpriteTextureSize[4]
			float4 VlmGuiSpriteBorder[4]
			float4 VlmGuiSpriteUvTransform[4]
			float4 VlmGuiSpriteDrawSize
			float4 VlmGuiSpriteTransition
			int4 VlmGuiSpriteFrame[4]
			int4 VlmGuiSpriteGrid[4]
			int VlmGuiSpriteCount
		}

		code
		[[
			float4 VlmGuiSampleSprite( int Index, float2 UV )
			{
				if ( Index == 1 )
					return SampleTexture( VlmGuiTexture1, UV );
				if ( Index == 2 )
					return SampleTexture( VlmGuiTexture2, UV );
				if ( Index == 3 )
					return SampleTexture( VlmGuiTexture3, UV );
				return SampleTexture( VlmGuiTexture0, UV );
			}

		#ifdef VLM_GUI_SPRITE_EFFECT
			// The frame's uv rectangle (u, v, width, height); frames count from 0 here, left to
			// right, then top to bottom; without a frame grid the whole texture.
			float4 VlmGuiFrameRect( int Index, int Frame )
			{
				int4 Grid = VlmGuiSpriteGrid[Index];
				float2 FrameUv = VlmGuiSpriteTextureSize[Index].zw;
				if ( Grid.x < 1 || Grid.y < 1 || Grid.z < 1 || Grid.w < 1 )
					return float4( 0.0, 0.0, 1.0, 1.0 );
				int Row = min( Frame / Grid.z, Grid.w - 1 );
				int Column = min( Frame - Row * Grid.z, Grid.z - 1 );
				return float4( float( Column ) * FrameUv.x, float( Row ) * FrameUv.y, FrameUv.x, FrameUv.y );
			}

			// One axis of a cornered sprite: the borders keep their texture-pixel size (shrunk
			// together when the rectangle is too small for both), the centre stretches or repeats.
			float VlmGuiCorneredAxis( float P, float Size, float Low, float High, float FramePixels,
				float FrameStart, float FrameExtent, bool Tiled )
			{
				if ( Low + High > Size )
				{
					Low = Low * Size / ( Low + High );
					High = Size - Low;
				}
				float LowUv = Low / FramePixels * FrameExtent;
				float HighUv = High / FramePixels * FrameExtent;
				if ( P <= Low )
					return FrameStart + ( Low > 0.0 ? P / Low * LowUv : 0.0 );
				if ( Size - P <= High )
					return FrameStart + FrameExtent - ( High > 0.0 ? ( Size - P ) / High * HighUv : 0.0 );
				float T = ( P - Low ) / max( Size - Low - High, VLM_EPSILON );
				float Centre = FrameExtent - LowUv - HighUv;
				float Inner = FramePixels - Low - High;
				if ( Tiled && Inner > 0.0 )
					T = frac( T * ( Size - Low - High ) / Inner );
				return FrameStart + LowUv + T * Centre;
			}

			float2 VlmGuiSpriteUv( int Index, int Frame, float2 Corner )
			{
				float2 Size = VlmGuiSpriteDrawSize.xy;
				float2 P = Corner * Size;
				float4 Rect = VlmGuiFrameRect( Index, Frame );
				int Type = VlmGuiSpriteFrame[Index].z;
				float2 UV;
				if ( Type == 0 )
				{
					UV = Rect.xy + Rect.zw * Corner;
				}
				else
				{
					float2 FramePixels = float2( VlmGuiSpriteGrid[Index].xy );
					if ( FramePixels.x < 1.0 || FramePixels.y < 1.0 )
						FramePixels = VlmGuiSpriteTextureSize[Index].xy;
					FramePixels = max( FramePixels, float2( 1.0, 1.0 ) );
					float4 Border = VlmGuiSpriteBorder[Index];
					bool Tiled = Type == 1;
					UV.x = VlmGuiCorneredAxis( P.x, Size.x, Border.x, Border.z, FramePixels.x, Rect.x, Rect.z, Tiled );
					UV.y = VlmGuiCorneredAxis( P.y, Size.y, Border.y, Border.w, FramePixels.y, Rect.y, Rect.w, Tiled );
				}
				float4 Transform = VlmGuiSpriteUvTransform[Index];
				float Sine = sin( Transform.z );
				float Cosine = cos( Transform.z );
				float2 Centred = UV - float2( 0.5, 0.5 );
				UV = float2( Centred.x * Cosine - Centred.y * Sine, Centred.x * Sine + Centred.y * Cosine );
				return UV + float2( 0.5, 0.5 ) + Transform.xy;
			}

			float4 VlmGuiSpriteSample( int Index, float2 Corner )
			{
				float4 Color = VlmGuiSampleSprite( Index, VlmGuiSpriteUv( Index, VlmGuiSpriteFrame[Index].x, Corner ) );
			#ifdef VLM_GUI_FRAME_BLEND_EFFECT
				float4 Next = VlmGuiSampleSprite( Index, VlmGuiSpriteUv( Index, VlmGuiSpriteFrame[Index].y, Corner ) );
				Color = lerp( Color, Next, VlmGuiSpriteTransition[Index] );
			#endif
				Color.a *= VlmGuiSpriteUvTransform[Index].w;
				return Color;
			}

			float3 VlmGuiBlendLayer( float3 Base, float3 Layer, int Mode )
			{
				if ( Mode == 0 )
					return Base + Layer;
				if ( Mode == 1 )
				{
					float3 Low = 2.0 * Base * Layer;
					float3 High = float3( 1.0, 1.0, 1.0 ) - 2.0 * ( float3( 1.0, 1.0, 1.0 ) - Base ) * ( float3( 1.0, 1.0, 1.0 ) - Layer );
					return lerp( Low, High, step( float3( 0.5, 0.5, 0.5 ), Base ) );
				}
				if ( Mode == 2 )
					return Base * Layer;
				if ( Mode == 3 )
					return Base / max( float3( 1.0, 1.0, 1.0 ) - Layer, float3( VLM_EPSILON, VLM_EPSILON, VLM_EPSILON ) );
				if ( Mode == 4 )
					return max( Base, Layer );
				if ( Mode == 5 )
					return min( Base, Layer );
				return Base;
			}
		#endif
		]]
		code
		[[
			VLM_MAIN
			{
			#ifdef VLM_GUI_SPRITE_EFFECT
				float4 Color = VlmGuiSpriteSample( 0, Input.corner );
				for ( int Index = 1; Index < VLM_GUI_MAX_NUM_SPRITES; ++Index )
				{
					if ( Index >= VlmGuiSpriteCount )
						break;
					float4 Layer = VlmGuiSpriteSample( Index, Input.corner );
					int Mode = VlmGuiSpriteFrame[Index].w;
					if ( Mode == 6 )
						Color.a *= Layer.a;
					else if ( Mode == 7 )
						Color.a *= dot( Layer.rgb, float3( 0.299, 0.587, 0.114 ) ) * Layer.a;
					else
						Color.rgb = lerp( Color.rgb, saturate( VlmGuiBlendLayer( Color.rgb, Layer.rgb, Mode ) ), Layer.a );
				}
			#else
				float4 Color = SampleTexture( VlmGuiTexture0, Input.uv );
			#endif
				Color *= Input.color;
			#ifdef VLM_GUI_BUTTON
				Color.rgb = saturate( Color.rgb + VlmButtonShift );
			#endif
			#ifdef VLM_GUI_DISABLED
				float Grey = dot( Color.rgb, float3( 0.299, 0.587, 0.114 ) );
				Color.rgb = float3( Grey, Grey, Grey );
			#endif
				return Color;
			}
		]]
	}

	maincode PS_VlmProgressBar
	{
		input = "VS_VLMGUI_OUTPUT"
		output = "VLM_COLOR"

		texturesampler VlmGuiTexture1
		{
			index = 1
			minfilter = linear
			magfilter = linear
			mipfilter = linear
			samplemodeu = clamp
			samplemodev = clamp
		}

		# The filled extent per axis, then where the fill starts (0 or 1) and the way it runs
		# (-1 from the start, 1 towards it).
		constantbuffer( VlmConstantBuffer2 )
		{
			float4 VlmProgress
		}

		code
		[[
			VLM_MAIN
			{
				// Measured from the fill's start, each axis runs from 0 to -1 across the quad.
				float2 Along = ( Input.corner - VlmProgress.zz ) * VlmProgress.ww;
				float4 Color;
				if ( Along.x >= -VlmProgress.x && Along.y >= -VlmProgress.y )
					Color = SampleTexture( VlmGuiTexture0, Input.uv );
				else
					Color = SampleTexture( VlmGuiTexture1, Input.uv );
				Color *= Input.color;
			#ifdef VLM_GUI_DISABLED
				float Grey = dot( Color.rgb, float3( 0.299, 0.587, 0.114 ) );
				Color.rgb = float3( Grey, Grey, Grey );
			#endif
				return Color;
			}
		]]
	}

	maincode PS_VlmPieSlice
	{
		input = "VS_VLMGUI_OUTPUT"
		output = "VLM_COLOR"

		texturesampler VlmGuiTexture4
		{
			index = 4
			minfilter = linear
			magfilter = linear
			mipfilter = linear
			samplemodeu = clamp
			samplemodev = clamp
		}

		# The hover tint, two slots after the GUI constants.
		constantbuffer( VlmConstantBuffer2 )
		{
			float3 VlmPieTint
		}

		code
		[[
			VLM_MAIN
			{
				float4 Color = Input.color;
			#ifdef VLM_GUI_SPRITE_EFFECT
				Color *= SampleTexture( VlmGuiTexture0, Input.uv );
			#endif
				Color.rgb = saturate( Color.rgb + VlmPieTint );
				Color.a *= SampleTexture( VlmGuiTexture4, Input.uv ).a;
			#ifdef VLM_GUI_DISABLED
				float Grey = dot( Color.rgb, float3( 0.299, 0.587, 0.114 ) );
				Color.rgb = float3( Grey, Grey, Grey );
			#endif
				return Color;
			}
		]]
	}

	maincode PS_VlmOutsideRect
	{
		input = "VS_VLMGUI_OUTPUT"
		output = "VLM_COLOR"

		# The marked rectangle (x, y, width, height) and the context's time in seconds.
		constantbuffer( VlmGuiSpriteConstants )
		{
			float4 VlmOutsideRectBounds
			float VlmOutsideTime
		}

		code
		[[
			VLM_MAIN
			{
				float2 Pixel = VlmOutsideRectBounds.xy + Input.corner * VlmOutsideRectBounds.zw;
				float Stripe = frac( ( Pixel.x + Pixel.y + VlmOutsideTime * 16.0 ) / 12.0 );
				float Alpha = Stripe < 0.5 ? 0.6 : 0.15;
				return float4( 1.0, 0.0, 1.0, Alpha );
			}
		]]
	}

	# The picker's mode picks the components: 0 red, 1 green, 2 blue, 3 alpha, 4 hue,
	# 5 saturation, 6 value. The area spans two components across x and up y, the slider one up y,
	# the swatch shows the colour itself.
	maincode PS_VlmColorPicker
	{
		input = "VS_VLMGUI_OUTPUT"
		output = "VLM_COLOR"

		constantbuffer( VlmConstantBuffer2 )
		{
			float4 VlmPickerColor
			int VlmPickerMode
		}

		code
		[[
			float3 VlmPickerHsvToRgb( float H, float S, float V )
			{
				float3 K = saturate( abs( frac( float3( H, H, H ) + float3( 1.0, 2.0 / 3.0, 1.0 / 3.0 ) ) * 6.0 - float3( 3.0, 3.0, 3.0 ) ) - float3( 1.0, 1.0, 1.0 ) );
				return V * lerp( float3( 1.0, 1.0, 1.0 ), K, S );
			}

			float3 VlmPickerRgbToHsv( float3 C )
			{
				float4 K = float4( 0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0 );
				float4 P = lerp( float4( C.b, C.g, K.w, K.z ), float4( C.g, C.b, K.x, K.y ), step( C.b, C.g ) );
				float4 Q = lerp( float4( P.x, P.y, P.w, C.r ), float4( C.r, P.y, P.z, P.x ), step( P.x, C.r ) );
				float D = Q.x - min( Q.w, Q.y );
				return float3( abs( Q.z + ( Q.w - Q.y ) / ( 6.0 * D + 1.0e-10 ) ), D / ( Q.x + 1.0e-10 ), Q.x );
			}
		]]
		code
		[[
			VLM_MAIN
			{
				float3 Rgb = VlmPickerColor.rgb;
				float3 Hsv = VlmPickerRgbToHsv( Rgb );
				float Alpha = 1.0;
				float X = Input.corner.x;
				float Y = 1.0 - Input.corner.y;
			#ifdef VLM_COLOR_PICKER_AREA
				if ( VlmPickerMode == 0 )
					Rgb = float3( Rgb.r, Y, X );
				else if ( VlmPickerMode == 1 )
					Rgb = float3( Y, Rgb.g, X );
				else if ( VlmPickerMode == 2 )
					Rgb = float3( X, Y, Rgb.b );
				else if ( VlmPickerMode == 4 )
					Rgb = VlmPickerHsvToRgb( Hsv.x, X, Y );
				else if ( VlmPickerMode == 5 )
					Rgb = VlmPickerHsvToRgb( X, Hsv.y, Y );
				else if ( VlmPickerMode == 6 )
					Rgb = VlmPickerHsvToRgb( X, Y, Hsv.z );
			#else
			#ifdef VLM_COLOR_PICKER_SLIDER
				if ( VlmPickerMode == 0 )
					Rgb.r = Y;
				else if ( VlmPickerMode == 1 )
					Rgb.g = Y;
				else if ( VlmPickerMode == 2 )
					Rgb.b = Y;
				else if ( VlmPickerMode == 3 )
					Alpha = Y;
				else if ( VlmPickerMode == 4 )
					Rgb = VlmPickerHsvToRgb( Y, 1.0, 1.0 );
				else if ( VlmPickerMode == 5 )
					Rgb = VlmPickerHsvToRgb( Hsv.x, Y, Hsv.z );
				else if ( VlmPickerMode == 6 )
					Rgb = VlmPickerHsvToRgb( Hsv.x, Hsv.y, Y );
			#else
				Alpha = VlmPickerColor.a;
			#endif
			#endif
				float4 Color = float4( Rgb, Alpha ) * Input.color;
			#ifdef VLM_GUI_DISABLED
				float Grey = dot( Color.rgb, float3( 0.299, 0.587, 0.114 ) );
				Color.rgb = float3( Grey, Grey, Grey );
			#endif
				return Color;
			}
		]]
	}
}
