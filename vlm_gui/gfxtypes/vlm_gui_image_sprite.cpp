// The image sprite: its properties, frame grid, texture mapping, constant block and drawing.
#include "vlm_gui/gfxtypes/vlm_gui_image_sprite.h"

#include <algorithm>
#include <cmath>

#include "vlm_core/parser/reader.h"
#include "vlm_core/parser/token.h"
#include "vlm_core/parser/writer.h"
#include "vlm_gfx2/gfx_named_index.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/file/vlm_gui_property_writers.h"
#include "vlm_gui/vlm_gui_drawer.h"
#include "vlm_gui/vlm_gui_special_properties.h"

namespace
{

// Token ids of the property names, looked up once so that the SetProperty methods compare integers
// instead of strings. A new property needs a member here and a branch in one of those methods.
struct SSpriteTokens
{
    int texture = LookupToken("texture");
    int frame = LookupToken("frame");
    int spriteType = LookupToken("spriteType");
    int frameSize = LookupToken("framesize");
    int spriteBorder = LookupToken("spriteborder");
    int spriteBorderLeft = LookupToken("spriteborder_left");
    int spriteBorderRight = LookupToken("spriteborder_right");
    int spriteBorderTop = LookupToken("spriteborder_top");
    int spriteBorderBottom = LookupToken("spriteborder_bottom");
    int frameTransition = LookupToken("frame_transition");
    int alpha = LookupToken("alpha");
    int alphaRecursive = LookupToken("alpha_recursive");
    int color = LookupToken("color");
    int tintColor = LookupToken("tintcolor");
    int mirror = LookupToken("mirror");
    int enableFrameBlend = LookupToken("enable_frame_blend");
    int tileWhenScaled = LookupToken("tile_when_scaled");
    int textures = LookupToken("textures");
    int constantBuffers = LookupToken("constantbuffers");
    int modifyTexture = LookupToken("modify_texture");
    int translateUv = LookupToken("translate_uv");
    int rotateUv = LookupToken("rotate_uv");
    int blendMode = LookupToken("blend_mode");
    int name = LookupToken("name");
};

// The table is built on the first call, not during static initialisation, so the lookups do not
// depend on the order in which source files initialise their globals.
const SSpriteTokens& Tokens()
{
    static const SSpriteTokens tokens;
    return tokens;
}

// Indices into SSpriteTexture::borders. The order is left, right, top, bottom, while the constant
// block takes left, top, right, bottom, so FillLayerConstants has to reorder them.
enum EBorder
{
    BORDER_LEFT = 0,
    BORDER_RIGHT = 1,
    BORDER_TOP = 2,
    BORDER_BOTTOM = 3,
};

// Textures of one draw: the main one and three layers, with room to spare, without allocating.
constexpr int kInlineDrawTextures = 8;

// Null stands both for a missing handle and for a handle that yields no texture, so callers need a
// single test.
CGfxTexture* Resolve(const CVlmPtr<SVlmGuiTexture>& texture)
{
    return texture ? texture->Resolve() : nullptr;
}

// The uv of one axis of a cornered sprite: the border parts keep their texture-pixel size, the
// centre is stretched or repeated. A border of 0 has no part of its own, so the point falls into
// the centre (at the edge, t is 0 or 1).
float MapCorneredAxis(float p, float extent, float lowBorder, float highBorder, float uvLow, float uvHigh,
                      float frameOrigin, float frameExtent, float repeats, bool tiled)
{
    // With a border of 10 and a uvLow of 0.25, p = 5 gives frameOrigin + 0.125. The low border is
    // tested first, so a point where both borders meet belongs to it.
    if (lowBorder > 0.0f && p <= lowBorder)
        return frameOrigin + p / lowBorder * uvLow;
    // Measured back from the far edge, so that p equal to extent lands exactly on the end of the
    // frame.
    if (highBorder > 0.0f && extent - p <= highBorder)
        return frameOrigin + frameExtent - (extent - p) / highBorder * uvHigh;
    const float centre = extent - lowBorder - highBorder;
    // When the borders fill the whole extent there is no centre to divide by, and t stays 0.
    const float t = centre > 0.0f ? (p - lowBorder) / centre : 0.0f;
    const float centreUv = frameExtent - uvLow - uvHigh;
    // Tiling keeps the fraction of the repeat: with 2.5 repeats, t = 0.5 gives 1.25, which samples
    // a quarter of the way into the centre.
    const float along = tiled ? std::fmod(repeats * t, 1.0f) : t;
    return frameOrigin + uvLow + along * centreUv;
}

} // namespace

// ---- Properties

bool CVlmGuiImageSprite::SSpriteTexture::SetProperty(const SVlmGuiProperty& property)
{
    const SSpriteTokens& tokens = Tokens();
    const int token = property.tokenId;
    if (token == tokens.texture)
    {
        if (ReadGuiTextureProperty(property, texture))
            return true;
        VLM_GUI_ERROR(property, "property has wrong type");
        return false;
    }
    // The pair sets two borders per axis, x for left and right, y for top and bottom. It
    // overwrites single borders set earlier, so a `spriteborder_left` has to follow it to take
    // effect.
    if (token == tokens.spriteBorder)
    {
        CVector2i border;
        if (!GetGuiPropertyValue(property, border))
            return false;
        borders[BORDER_LEFT] = borders[BORDER_RIGHT] = border.x;
        borders[BORDER_TOP] = borders[BORDER_BOTTOM] = border.y;
        return true;
    }
    // The position in this list is the index into borders, so it must keep the order of EBorder.
    const int borderTokens[4] = {tokens.spriteBorderLeft, tokens.spriteBorderRight, tokens.spriteBorderTop,
                                 tokens.spriteBorderBottom};
    for (int i = 0; i < 4; ++i)
        if (token == borderTokens[i])
            return GetGuiPropertyValue(property, borders[i]);
    if (token == tokens.alpha || token == tokens.alphaRecursive)
        return GetGuiPropertyValue(property, alpha);
    if (token == tokens.frameSize)
        return GetGuiPropertyValue(property, frameSize);
    if (token == tokens.translateUv)
        return GetGuiPropertyValue(property, translateUv);
    if (token == tokens.rotateUv)
        return GetGuiPropertyValue(property, rotateUv);
    if (token == tokens.frame)
        return GetGuiPropertyValue(property, frame);
    if (token == tokens.frameTransition)
        return GetGuiPropertyValue(property, frameTransition);
    if (token == tokens.spriteType)
        return GetGuiPropertyValue(property, spriteType);
    if (token == tokens.blendMode)
        return GetGuiPropertyValue(property, blendMode);
    if (token == tokens.name)
        return GetGuiPropertyValue(property, name);
    // False covers an unknown name as well as a value that could not be read. AddLayer logs both
    // cases in the same way.
    return false;
}

bool CVlmGuiImageSprite::SetProperty(const SVlmGuiProperty& property)
{
    const SSpriteTokens& tokens = Tokens();
    const int token = property.tokenId;
    // The properties the main texture shares with a layer. `translate_uv`, `rotate_uv`,
    // `blend_mode` and `name` are absent, so the sprite itself refuses them and they are accepted
    // just inside a `modify_texture` block.
    const int mainTokens[] = {
        tokens.texture,           tokens.frame,           tokens.spriteType,         tokens.frameSize,
        tokens.spriteBorder,      tokens.spriteBorderTop, tokens.spriteBorderBottom, tokens.spriteBorderLeft,
        tokens.spriteBorderRight, tokens.frameTransition};
    if (std::find(std::begin(mainTokens), std::end(mainTokens), token) != std::end(mainTokens))
        return m_main.SetProperty(property);
    if (token == tokens.alpha || token == tokens.alphaRecursive)
    {
        // Read into a local first, so a failed read changes neither copy. The alpha is kept twice:
        // m_color.a goes into the draw colour and m_main.alpha into the constant block. A later
        // `color` replaces m_color as a whole, its alpha included, and leaves m_main.alpha as it
        // was.
        float alpha = 1.0f;
        if (!GetGuiPropertyValue(property, alpha))
            return false;
        m_color.a = alpha;
        m_main.alpha = alpha;
        return true;
    }
    if (token == tokens.color)
        return GetGuiPropertyValue(property, m_color);
    if (token == tokens.tintColor)
        return GetGuiPropertyValue(property, m_tintColor);
    if (token == tokens.mirror)
        return GetGuiPropertyValue(property, m_mirror);
    if (token == tokens.enableFrameBlend)
        return GetGuiPropertyValue(property, m_enableFrameBlend);
    if (token == tokens.tileWhenScaled)
        return GetGuiPropertyValue(property, m_tileWhenScaled);
    if (token == tokens.textures)
    {
        using TTextures = SVlmGuiSpriteTextures<CVlmPtr<SVlmGuiTexture>>;
        const TTextures* textures = property.value.Get<TTextures>();
        if (!textures)
        {
            VLM_GUI_ERROR(property, "property has wrong type");
            return false;
        }
        // The list is rebuilt only when the count, a texture or an index differs. Unequal counts
        // stop the loop before it starts, so entries is not read past its end.
        bool same = textures->entries.GetSize() == m_textures.GetSize();
        for (int i = 0; same && i < m_textures.GetSize(); ++i)
            same = textures->entries[i].texture == m_textures[i].texture &&
                   textures->entries[i].index == m_textures[i].index;
        if (!same)
        {
            m_textures.Clear();
            for (const TTextures::SEntry& entry : textures->entries)
                m_textures.Add({entry.texture, entry.index});
        }
        return true;
    }
    if (token == tokens.constantBuffers)
    {
        SVlmGuiSpriteConstantBuffers buffers;
        if (!GetGuiPropertyValue(property, buffers))
            return false;
        if (!(buffers == m_constantBuffers))
            m_constantBuffers = buffers;
        return true;
    }
    // Repeating `modify_texture` appends another layer instead of replacing the previous one, and
    // layers keep the order in which the properties arrive.
    if (token == tokens.modifyTexture)
        return AddLayer(property);
    return false;
}

// ---- Frame grid

CVector2f CVlmGuiImageSprite::GetTextureSize(const SSpriteTexture& sprite)
{
    const CGfxTexture* texture = Resolve(sprite.texture);
    const CGfxPixelBuffer* buffer = texture ? texture->GetPixelBuffer() : nullptr;
    if (!buffer)
        return {};
    return {float(buffer->GetProperties().width), float(buffer->GetProperties().height)};
}

// Frames count from 1, row by row, and 0 or less means the first. A 256 x 128 texture with 64 x 64
// frames has 4 columns and 2 rows; frame 6 gives k = 5, row 1, column 1, so the result is u 0.25,
// v 0.5, width 0.25, height 0.5. Without a usable grid or texture the default rectangle is
// returned.
SVlmGuiUvRect CVlmGuiImageSprite::GetFrameRect(const SSpriteTexture& sprite, int frame)
{
    const SVlmGuiUvRect whole;
    if (sprite.frameSize.x < 1 || sprite.frameSize.y < 1 || !Resolve(sprite.texture))
        return whole;
    const CVector2f textureSize = GetTextureSize(sprite);
    const float frameWidth = float(sprite.frameSize.x);
    const float frameHeight = float(sprite.frameSize.y);
    // The conversion cuts off the fraction, so a partial frame at the right or bottom edge does
    // not count.
    const int columns = int(textureSize.x / frameWidth);
    const int rows = int(textureSize.y / frameHeight);
    // A frame larger than the texture, or a texture without a size, gives no column or row.
    // Returning here also keeps the division by columns below from dividing by 0.
    if (columns < 1 || rows < 1)
        return whole;
    const int k = std::max(frame - 1, 0);
    // Both clamps together hold a frame past the end at the last cell. In a grid of 4 x 2, frame
    // 20 gives k = 19, row min(4, 1) = 1 and column min(15, 3) = 3.
    const int row = std::min(k / columns, rows - 1);
    const int column = std::min(k - row * columns, columns - 1);
    return {column * frameWidth / textureSize.x, row * frameHeight / textureSize.y,
            frameWidth / textureSize.x, frameHeight / textureSize.y};
}

// Zero means that there is no frame grid or that no whole frame fits the texture. GetDebugText
// writes nothing in that case.
int CVlmGuiImageSprite::GetFrameCount() const
{
    if (m_main.frameSize.x < 1 || m_main.frameSize.y < 1)
        return 0;
    const CVector2f textureSize = GetTextureSize(m_main);
    return int(textureSize.x / float(m_main.frameSize.x)) * int(textureSize.y / float(m_main.frameSize.y));
}

// One frame in texture pixels, or the whole texture when there is no grid. A true result promises
// that both sides are above 0, which MapToTexture relies on when it divides by them.
bool CVlmGuiImageSprite::GetFrameSize(CVector2f& size) const
{
    if (!Resolve(m_main.texture))
        return false;
    if (m_main.frameSize.x >= 1 && m_main.frameSize.y >= 1)
    {
        size = {float(m_main.frameSize.x), float(m_main.frameSize.y)};
        return true;
    }
    size = GetTextureSize(m_main);
    return size.x > 0.0f && size.y > 0.0f;
}

// ---- Mapping

CVector2f CVlmGuiImageSprite::MapToTexture(const CVector2f& point, const SVlmGuiRect& rect) const
{
    // The point is made relative to the rectangle and mirrored before any border is looked at, so
    // a mirrored sprite shows its left border on the right. In a width of 100, x = 10 is mapped as
    // if it were 90.
    CVector2f p{point.x - rect.x, point.y - rect.y};
    if (m_mirror & MIRROR_HORIZONTAL)
        p.x = rect.width - p.x;
    if (m_mirror & MIRROR_VERTICAL)
        p.y = rect.height - p.y;

    const SVlmGuiUvRect frame = GetFrameRect(m_main, m_main.frame);
    if (m_main.spriteType == SPRITE_TYPE_STRETCHED)
    {
        // An empty rectangle has no inside: its every point is the frame's origin.
        const float tx = rect.width > 0.0f ? p.x / rect.width : 0.0f;
        const float ty = rect.height > 0.0f ? p.y / rect.height : 0.0f;
        return {frame.u + frame.width * tx, frame.v + frame.height * ty};
    }

    // The cornered types need the frame's pixel size to turn borders into uv. Without a texture
    // there is none, and the default vector is returned.
    CVector2f frameSize;
    if (!GetFrameSize(frameSize))
        return {};
    float left = float(m_main.borders[BORDER_LEFT]);
    float right = float(m_main.borders[BORDER_RIGHT]);
    float top = float(m_main.borders[BORDER_TOP]);
    float bottom = float(m_main.borders[BORDER_BOTTOM]);
    // Borders that do not fit share the rectangle in proportion.
    if (left + right > rect.width)
    {
        // Borders of 30 and 10 in a width of 20 become 15 and 5. The second takes what the first
        // leaves, so the pair fills the width and the centre vanishes. The same is done for the
        // height below.
        left = left * rect.width / (left + right);
        right = rect.width - left;
    }
    if (top + bottom > rect.height)
    {
        top = top * rect.height / (top + bottom);
        bottom = rect.height - top;
    }
    // The border's share of the frame, scaled to the frame's share of the texture: 8 pixels of a
    // frame 64 wide that covers 0.25 of the texture give 0.03125. The reduced border is used, so a
    // border that had to shrink shows fewer texture pixels instead of squeezing them.
    const float uLeft = left / frameSize.x * frame.width;
    const float uRight = right / frameSize.x * frame.width;
    const float vTop = top / frameSize.y * frame.height;
    const float vBottom = bottom / frameSize.y * frame.height;

    const bool tiled = m_main.spriteType == SPRITE_TYPE_CORNERED_TILED;
    float repeatsX = 1.0f;
    float repeatsY = 1.0f;
    // The centre of the frame at its own size is one tile. A frame 64 wide with borders of 8 has a
    // centre of 48, so a rectangle 208 wide repeats it (208 - 16) / 48 = 4 times. If either axis
    // has no centre, both keep one repeat.
    const float centreX = frameSize.x - left - right;
    const float centreY = frameSize.y - top - bottom;
    if (tiled && centreX > 0.0f && centreY > 0.0f)
    {
        repeatsX = (rect.width - left - right) / centreX;
        repeatsY = (rect.height - top - bottom) / centreY;
    }
    return {
        MapCorneredAxis(p.x, rect.width, left, right, uLeft, uRight, frame.u, frame.width, repeatsX, tiled),
        MapCorneredAxis(p.y, rect.height, top, bottom, vTop, vBottom, frame.v, frame.height, repeatsY,
                        tiled)};
}

// ---- Constant block

void CVlmGuiImageSprite::FillLayerConstants(SVlmGuiSpriteConstants& constants, const SSpriteTexture& sprite,
                                            int entry)
{
    // Writes one sprite's part of the block; entry 0 is the main sprite and the layers follow from
    // 1. A missing texture is no error here.
    const CVector2f textureSize = GetTextureSize(sprite);
    const float frameWidth = float(sprite.frameSize.x);
    const float frameHeight = float(sprite.frameSize.y);
    float* size = constants.textureSize[entry];
    size[0] = textureSize.x;
    size[1] = textureSize.y;
    // The fraction of the texture that one frame covers, for example 64 / 256 = 0.25. It is 0
    // without a frame size or a texture size, which also avoids the division by 0.
    size[2] = frameWidth != 0.0f && textureSize.x > 0.0f ? frameWidth / textureSize.x : 0.0f;
    size[3] = frameHeight != 0.0f && textureSize.y > 0.0f ? frameHeight / textureSize.y : 0.0f;

    float* borders = constants.borders[entry];
    // The block's order is left, top, right, bottom, so the borders are named one by one and must
    // not be copied as an array.
    borders[0] = float(sprite.borders[BORDER_LEFT]);
    borders[1] = float(sprite.borders[BORDER_TOP]);
    borders[2] = float(sprite.borders[BORDER_RIGHT]);
    borders[3] = float(sprite.borders[BORDER_BOTTOM]);

    float* uv = constants.uvTransform[entry];
    uv[0] = sprite.translateUv.x;
    uv[1] = sprite.translateUv.y;
    uv[2] = sprite.rotateUv;
    uv[3] = sprite.alpha;

    constants.frameTransitionAmount[entry] = sprite.frameTransition.amount;

    int32_t* frame = constants.frame[entry];
    // Properties count frames from 1 and the block from 0. An unset 0 and a 1 both give the first
    // frame, as in GetFrameRect, but no upper clamp is applied here.
    frame[0] = std::max(sprite.frame - 1, 0);
    frame[1] = std::max(sprite.frameTransition.frame - 1, 0);
    frame[2] = sprite.spriteType;
    frame[3] = sprite.blendMode;

    int32_t* grid = constants.frameGrid[entry];
    grid[0] = sprite.frameSize.x;
    grid[1] = sprite.frameSize.y;
    // Columns and rows mean nothing without a frame grid, and a division by 0 would not be a number.
    grid[2] = sprite.HasFrameGrid() ? int32_t(textureSize.x / frameWidth) : 0;
    grid[3] = sprite.HasFrameGrid() ? int32_t(textureSize.y / frameHeight) : 0;
}

void CVlmGuiImageSprite::FillSpriteConstants(SVlmGuiSpriteConstants& constants,
                                             const CVector2f& drawSize) const
{
    constants.Reset();
    constants.drawSize[0] = drawSize.x;
    constants.drawSize[1] = drawSize.y;
    // The count includes the main sprite. The limit in AddLayer keeps i + 1 below
    // kVlmGuiMaxNumSprites.
    constants.numSprites = m_layers.GetSize() + 1;
    FillLayerConstants(constants, m_main, 0);
    for (int i = 0; i < m_layers.GetSize(); ++i)
        FillLayerConstants(constants, m_layers[i], i + 1);
}

// ---- Drawing

void CVlmGuiImageSprite::GetTextures(CVlmArray<CGfxTexture*>& textures) const
{
    // The main texture is added even when it is null, so that it keeps slot 0 and the layers start
    // behind it.
    textures.Add(Resolve(m_main.texture));
    for (const SSpriteTexture& layer : m_layers)
        if (layer.texture)
            textures.Add(Resolve(layer.texture));
}

// The product per channel, alpha included: a colour alpha of 0.5 under a tint alpha of 0.5 draws
// at 0.25.
CColor CVlmGuiImageSprite::GetDrawColor() const
{
    return {m_color.r * m_tintColor.r, m_color.g * m_tintColor.g, m_color.b * m_tintColor.b,
            m_color.a * m_tintColor.a};
}

// Prepares the thread's render context for the draw that follows, so Draw has to call it before it
// hands the rectangle to the drawer. Without a context or a texture name index nothing is bound,
// the constant buffers included.
void CVlmGuiImageSprite::BindResources() const
{
    CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext();
    if (!context || g_namedTextureVlmTexture < 0)
        return;
    // The textures list binds over the sprite's own textures; the table is compared once, with
    // both applied, so that a slot both write is not marked changed at every draw.
    CGfxTexture* wanted[kGfxTextureSlots];
    // Starting from the current table leaves the slots this sprite does not write as they are when
    // the whole table is set below.
    std::copy(std::begin(context->m_textures), std::begin(context->m_textures) + kGfxTextureSlots, wanted);
    CVlmHybridArray<CGfxTexture*, kInlineDrawTextures> textures;
    GetTextures(textures);
    CGfxRenderContext::SetBindingSlots(wanted, g_namedTextureVlmTexture, 0, textures.GetData(),
                                       textures.GetSize());
    for (const STextureSlot& slot : m_textures)
    {
        CGfxTexture* texture = Resolve(slot.texture);
        CGfxRenderContext::SetBindingSlots(wanted, g_namedTextureVlmTexture, slot.index, &texture, 1);
    }
    // The tables are marked dirty only when the call reports a change, so drawing the same sprite
    // again does not cause another texture update.
    if (CGfxRenderContext::SetBindingSlots(context->m_textures, 0, 0, wanted, kGfxTextureSlots))
        context->m_dirtyTables |= kGfxDirtyTextures;

    if (g_namedConstantBufferVlmConstantBuffer < 0)
        return;
    for (const SVlmGuiSpriteConstantBuffers::SEntry& entry : m_constantBuffers.entries)
    {
        CGfxConstantBuffer* buffer = entry.buffer.Get();
        if (CGfxRenderContext::SetBindingSlots(
                context->m_constantBuffers, g_namedConstantBufferVlmConstantBuffer, entry.slot, &buffer, 1))
            context->m_dirtyTables |= kGfxDirtyConstantBuffers;
    }
}

void CVlmGuiImageSprite::GetDebugText(CString& text) const
{
    // The frame is printed as it was set, not clamped, so it can be larger than the count beside
    // it.
    const int count = GetFrameCount();
    if (count < 1)
        return;
    char line[64];
    snprintf(line, sizeof(line), "Frame: %d/%d\n", m_main.frame, count);
    text += line;
}

// ---- The textures value as text

void SVlmGuiSpriteTexturesFile::STextureReader::ReadStatement(CReader& reader, int keyId)
{
    // Reads the inside of one entry, `file` and `index` in any order. Other keys go to the base
    // class.
    static const int kTokenFile = LookupToken("file");
    static const int kTokenIndex = LookupToken("index");
    if (keyId == kTokenFile)
        reader.ReadString(file);
    else if (keyId == kTokenIndex)
        reader.ReadUint(index);
    else
        CPersistent::ReadStatement(reader, keyId);
}

// The key is ignored: a statement whose value is a block becomes an entry, whatever its name. Any
// other value is reported and skipped, so that reading goes on with the next statement.
void SVlmGuiSpriteTexturesFile::ReadStatement(CReader& reader, int)
{
    if (reader.GetValueToken().m_Id != TOKEN_OPEN_BRACE)
    {
        reader.ReportUnexpectedToken();
        reader.SkipValue();
        return;
    }
    STextureReader entry;
    entry.ReadBlock(reader);
    textures.entries.Add({entry.file, int32_t(entry.index)});
}

// Writes the form that ReadStatement takes back, one line per entry, such as texture = { file =
// "a" index = 2 }. In this file form the entry's texture member is the path as text, not a
// texture.
void WriteSpriteTexturesValue(CWriter& writer, const SVlmGuiSpriteTexturesFile& value)
{
    static const int kTokenTexture = LookupToken("texture");
    static const int kTokenFile = LookupToken("file");
    static const int kTokenIndex = LookupToken("index");
    // Blanks and line breaks are text-mode layout; the binary writer leaves them out.
    writer.WriteToken(TOKEN_OPEN_BRACE);
    writer.WriteToken(TOKEN_NEWLINE);
    for (const SVlmGuiSpriteTextures<CString>::SEntry& entry : value.textures.entries)
    {
        const int head[] = {kTokenTexture, TOKEN_SPACE, TOKEN_EQUALS, TOKEN_SPACE,  TOKEN_OPEN_BRACE,
                            TOKEN_SPACE,   kTokenFile,  TOKEN_SPACE,  TOKEN_EQUALS, TOKEN_SPACE};
        for (int token : head)
            writer.WriteToken(token);
        writer.WriteQuotedString(entry.texture.c_str(), false);
        const int middle[] = {TOKEN_SPACE, kTokenIndex, TOKEN_SPACE, TOKEN_EQUALS, TOKEN_SPACE};
        for (int token : middle)
            writer.WriteToken(token);
        writer.WriteUint(uint32_t(entry.index));
        const int tail[] = {TOKEN_SPACE, TOKEN_CLOSE_BRACE, TOKEN_NEWLINE, TOKEN_SPACE};
        for (int token : tail)
            writer.WriteToken(token);
    }
    writer.WriteIndent();
    writer.WriteToken(TOKEN_CLOSE_BRACE);
    writer.WriteToken(TOKEN_NEWLINE);
}

// ---- Keyword values

namespace
{

// Compares a trimmed, lower-case copy, so the words must be given in lower case. The position of
// the word is the enumerator's value, so each table has to follow its enum from 0 without gaps.
// Without a match, out keeps its value.
template <typename TEnum, int N>
bool ReadKeyword(const CString& text, const char* const (&words)[N], TEnum& out)
{
    CString word = text;
    word.Trim();
    word.ToLower();
    for (int i = 0; i < N; ++i)
    {
        if (word == words[i])
        {
            out = TEnum(i);
            return true;
        }
    }
    return false;
}

} // namespace

bool ReadSpriteType(const CString& text, CVlmGuiImageSprite::ESpriteType& type)
{
    // " CorneredTiled " is found at position 1. Position 0, stretched, is also what
    // ConvertSpriteKeyword stores for an unknown word.
    static const char* const kWords[] = {"stretched", "corneredtiled", "corneredstretched"};
    return ReadKeyword(text, kWords, type);
}

bool ReadBlendMode(const CString& text, CVlmGuiImageSprite::EBlendMode& mode)
{
    // The position reaches the shader as a number through FillLayerConstants, for example 2 for
    // multiply, so reordering the words changes what is drawn.
    static const char* const kWords[] = {"add",     "overlay", "multiply",      "colordodge",
                                         "lighten", "darken",  "alphamultiply", "mask"};
    return ReadKeyword(text, kWords, mode);
}

// ---- Layers and drawing

bool CVlmGuiImageSprite::AddLayer(const SVlmGuiProperty& property)
{
    // The value is a nested description whose properties are those of one layer.
    const SVlmGuiOptimizedDesc* description = GetGuiPropertyPointer<SVlmGuiOptimizedDesc>(property);
    if (!description)
    {
        VLM_GUI_ERROR(property, "modify_texture property has wrong type");
        return false;
    }
    // The constant block has room for the main sprite and three layers; a fourth would overrun it.
    if (m_layers.GetSize() >= kVlmGuiMaxNumSprites - 1)
    {
        VLM_GUI_ERRORF(property, "Too many modify_texture layers: a sprite takes at most %d",
                       kVlmGuiMaxNumSprites - 1);
        return false;
    }
    // The layer is filled as a local and added at the end. A property that fails is logged and
    // skipped, and the layer is still added with the others.
    SSpriteTexture layer;
    // The block's name is not among its properties, so it is wrapped in one and takes the same
    // path through SSpriteTexture::SetProperty, with the block's debug data as its source place.
    SVlmGuiProperty name;
    name.tokenId = Tokens().name;
    name.value.Set(description->name);
    name.debugData = description->debugData;
    layer.SetProperty(name);
    for (const SVlmGuiProperty& layerProperty : description->properties)
        if (!layer.SetProperty(layerProperty))
            VLM_GUI_ERRORF(layerProperty, "Failed setting property '%s'(%d)",
                           GetTokenText(layerProperty.tokenId).c_str(), layerProperty.tokenId);
    // Data properties and callbacks are logged and ignored; they do not stop the layer from being
    // added.
    if (!description->dataProperties.IsEmpty() || !description->callbacks.IsEmpty())
        VLM_GUI_ERROR(property, "modify_texture properties does not support data properties");
    m_layers.Add(layer);
    return true;
}

// The default effect is drawn without a constant block, so it suits just one stretched picture
// without layers or frames. Anything else needs an effect that reads the block. The result may be
// null when that effect is not set.
CGfxEffect* CVlmGuiImageSprite::ChooseEffect(const SVlmGuiEffects& effects) const
{
    const bool plain =
        m_layers.IsEmpty() && m_main.spriteType == SPRITE_TYPE_STRETCHED && !m_main.HasFrameGrid();
    if (plain)
        return effects.defaultEffect.Get();
    return m_enableFrameBlend ? effects.frameBlendEffect.Get() : effects.spriteEffect.Get();
}

void CVlmGuiImageSprite::Draw(CVlmGuiDrawer& drawer, const SVlmGuiEffects& effects,
                              const CVector2f& widgetSize, const SVlmGuiRect& rect) const
{
    // The main texture decides: without it the layers are not drawn either.
    if (!Resolve(m_main.texture))
        return;
    // Borders and tiles are laid out in GUI units and scale with the widget, unless the sprite tiles
    // at the drawn size.
    const CVector2f drawSize = m_tileWhenScaled ? CVector2f(rect.width, rect.height) : widgetSize;
    BindResources();
    // With layers the sprite effect is taken directly, whatever m_enableFrameBlend says;
    // ChooseEffect is reached only through DrawSprite.
    if (m_layers.IsEmpty())
        DrawSprite(drawer, effects, drawSize, rect);
    else
        DrawWithConstants(drawer, effects.spriteEffect.Get(), drawSize, rect);
}

void CVlmGuiImageSprite::DrawSprite(CVlmGuiDrawer& drawer, const SVlmGuiEffects& effects,
                                    const CVector2f& drawSize, const SVlmGuiRect& rect) const
{
    CGfxEffect* effect = ChooseEffect(effects);
    // Any effect other than the default one gets the constant block. A null choice beside a set
    // default also goes this way, and DrawWithConstants then draws nothing.
    if (effect != effects.defaultEffect.Get())
    {
        DrawWithConstants(drawer, effect, drawSize, rect);
        return;
    }
    // The full texture range is right here because the default effect is chosen without a frame
    // grid. Mirroring is left to the drawer.
    if (effect)
        drawer.DrawTexturedRect(effect, rect, CVector4f(0.0f, 0.0f, 1.0f, 1.0f), GetDrawColor(), m_mirror);
}

void CVlmGuiImageSprite::DrawWithConstants(CVlmGuiDrawer& drawer, CGfxEffect* effect,
                                           const CVector2f& drawSize, const SVlmGuiRect& rect) const
{
    // A missing effect draws nothing and is not logged.
    if (!effect)
        return;
    SVlmGuiSpriteConstants constants;
    FillSpriteConstants(constants, drawSize);
    drawer.DrawSpriteRect(effect, rect, constants, GetDrawColor(), m_mirror);
}

// ---- Converters and the registry's reader and writer

namespace
{

// An unknown word is logged with the text as written and still added, as 0.
template <typename TEnum>
bool ConvertSpriteKeyword(const SVlmGuiProperty& property, SVlmGuiOptimizedDesc& optimized, bool mayRepeat,
                          bool (*read)(const CString&, TEnum&), const char* unknownFormat)
{
    // The value must still be text. Another type fails the conversion, while an unknown word is
    // only logged.
    const CString* text = GetGuiPropertyPointer<CString>(property);
    if (!text)
    {
        VLM_GUI_ERROR(property, "Missing CString property when processing enum");
        return false;
    }
    // The readers leave value alone when they find no match, so 0 remains: stretched for a sprite
    // type, add for a blend mode. The format must take exactly one string.
    TEnum value = TEnum(0);
    if (!read(*text, value))
        VLM_GUI_ERRORF(property, unknownFormat, text->c_str());
    return AddConvertedGuiProperty(optimized, property, value, mayRepeat);
}

} // namespace

bool ConvertSpriteTypeProperty(CVlmGuiContext*, const SVlmGuiProperty& property, const SVlmGuiResolvedDesc&,
                               SVlmGuiOptimizedDesc& optimized, bool mayRepeat)
{
    return ConvertSpriteKeyword(property, optimized, mayRepeat, &ReadSpriteType, "Unknown sprite type '%s'");
}

bool ConvertBlendModeProperty(CVlmGuiContext*, const SVlmGuiProperty& property, const SVlmGuiResolvedDesc&,
                              SVlmGuiOptimizedDesc& optimized, bool mayRepeat)
{
    return ConvertSpriteKeyword(property, optimized, mayRepeat, &ReadBlendMode, "Unknown blend mode '%s'");
}

// Turns the paths read from the file into texture handles, one new handle per entry, with order
// and index kept. SetProperty expects this converted type and refuses the file form.
bool ConvertSpriteTexturesProperty(CVlmGuiContext*, const SVlmGuiProperty& property,
                                   const SVlmGuiResolvedDesc&, SVlmGuiOptimizedDesc& optimized,
                                   bool mayRepeat)
{
    const SVlmGuiSpriteTexturesFile* file = GetGuiPropertyPointer<SVlmGuiSpriteTexturesFile>(property);
    if (!file)
    {
        VLM_GUI_ERROR(property, "Invalid textures property");
        return false;
    }
    SVlmGuiSpriteTextures<CVlmPtr<SVlmGuiTexture>> textures;
    for (const SVlmGuiSpriteTextures<CString>::SEntry& entry : file->textures.entries)
        textures.entries.Add({CVlmPtr<SVlmGuiTexture>(new SVlmGuiTexture(entry.texture)), entry.index});
    return AddConvertedGuiProperty(optimized, property, textures, mayRepeat);
}

bool ReadGuiSpriteTexturesProperty(SVlmGuiWidgetDesc& description, CReader& reader, int32_t keyId,
                                   GuiFile::SNode*, bool mayRepeat, SVlmGuiDebugData* debugData)
{
    // Anything but a block is refused before a token is consumed, so the reader stays where it was
    // for the caller.
    if (reader.GetValueToken().m_Id != TOKEN_OPEN_BRACE)
        return false;
    // The paths are stored as text at this stage, which lets the same value be written back by
    // WriteGuiSpriteTexturesProperty.
    SVlmGuiSpriteTexturesFile file;
    file.ReadBlock(reader);
    return AddGuiProperty(description.properties, keyId, file, mayRepeat, debugData);
}

bool WriteGuiSpriteTexturesProperty(CVlmGuiFactory&, CWriter& writer, const SVlmGuiProperty& property)
{
    // The type is checked before the name is written, so a failure leaves no half-written property
    // in the output.
    const SVlmGuiSpriteTexturesFile* file = GetGuiPropertyPointer<SVlmGuiSpriteTexturesFile>(property);
    if (!file)
        return false;
    WriteGuiPropertyName(writer, property.tokenId);
    WriteSpriteTexturesValue(writer, *file);
    return true;
}
