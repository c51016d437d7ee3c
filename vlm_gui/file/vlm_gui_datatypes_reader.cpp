/*
 * Turns the text of GUI script properties into typed values in two stages. The readers take a
 * value from the CReader's current token and add it to the file description; the converters later
 * take a property of the resolved description, where keywords are still strings, and add its final
 * value to the widget description. Keyword and bit-set conversion is driven by constant tables
 * that two shared routines search. Unknown words are logged and then skipped or read as 0 instead
 * of stopping the conversion. The functions keep no state of their own between calls.
 */
#include "vlm_gui/file/vlm_gui_datatypes_reader.h"

#include <cstdio>
#include <cstdlib>

#include "vlm_audio2/common/vlm_audio2.h"
#include "vlm_core/parser/lexer.h"
#include "vlm_core/parser/reader.h"
#include "vlm_core/parser/string_list_reader.h"
#include "vlm_core/parser/token.h"
#include "vlm_core/vlm_log.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_factory.h"

namespace
{

// A size or position has two components; more are logged and dropped.
constexpr int kPercentVectorComponents = 2;

// Scans the reader's value token with a single sscanf conversion, so format must fit T. Text after
// the number is not looked at: "12px" would read as 12 with %i. If nothing converts, value becomes
// 0 and the token is recorded as malformed.
template <typename T>
bool ScanValue(CReader& reader, const char* format, T& value)
{
    if (std::sscanf(reader.GetValueToken().GetText(), format, &value) == 1)
        return true;
    value = 0;
    reader.ReportMalformedToken();
    return false;
}

// Reads into a plain array, then copies element by element into the vector. The array starts as
// zeros and is copied whatever the result, so value is overwritten even when the read fails.
template <typename TVector, typename TComponent>
bool ReadFixedVector(CReader& reader, TVector& value)
{
    TComponent components[TVector::kSize] = {};
    const bool read = reader.ReadFixedArray(components);
    for (int i = 0; i < TVector::kSize; ++i)
        value[i] = components[i];
    return read;
}

// The trimmed, lower-cased word, or "" for a property without a string.
CString KeywordOf(const CString* text)
{
    CString word = text ? *text : CString();
    word.Trim();
    word.ToLower();
    return word;
}

// The value is cast straight to the enumeration by ConvertGuiEnumProperty, so it must agree with
// the enumerator the word stands for.
struct SKeyword
{
    const char* word;
    int32_t value;
};

// The keyword table and unknown-keyword message of each enumeration a keyword property names.
template <typename T>
struct SGuiKeywords;

// Specialises SGuiKeywords for one type, which ties the table to the converter at compile time:
// ConvertGuiEnumProperty cannot be instantiated for a type without a table. The message needs
// exactly one %s, which receives the text as written in the script.
#define VLM_GUI_KEYWORDS(type, message, ...)                                                                 \
    template <>                                                                                              \
    struct SGuiKeywords<type>                                                                                \
    {                                                                                                        \
        static constexpr const char* kUnknown = message;                                                     \
        static constexpr SKeyword kWords[] = {__VA_ARGS__};                                                  \
    }

VLM_GUI_KEYWORDS(VlmGui::EDirection, "Unknown direction '%s'", {"horizontal", 0}, {"vertical", 1});
// This table hangs on plain int32_t. A type can have only one table, so another keyword property
// would need a type of its own.
VLM_GUI_KEYWORDS(int32_t, "Unknown focus policy '%s'", {"none", 0}, {"click", 1}, {"tab", 2}, {"all", 3});
VLM_GUI_KEYWORDS(VlmGui::EAnchor, "Unknown anchor '%s'", {"topleft", 0}, {"topright", 1}, {"bottomleft", 2},
                 {"bottomright", 3});
VLM_GUI_KEYWORDS(VlmGui::EModality, "Unknown modality '%s'", {"all", 0}, {"gui", 1});
VLM_GUI_KEYWORDS(VlmGui::EStackMode, "Unknown stack mode '%s'", {"none", 0}, {"top", 1}, {"bottom", 2},
                 {"front", 3}, {"behind", 4});
// Aliases are simply repeated values: "no" and "none" both give 0, "yes" and "all" both give 3.
VLM_GUI_KEYWORDS(VlmGui::EInheritVisibilityMode, "Unknown inherit visibility '%s'", {"no", 0}, {"none", 0},
                 {"visible", 1}, {"hidden", 2}, {"yes", 3}, {"all", 3});
VLM_GUI_KEYWORDS(VlmGui::EScrollBarPolicy, "Unknown scrollbarpolicy '%s'", {"as_needed", 0},
                 {"always_off", 1}, {"always_on", 2});
VLM_GUI_KEYWORDS(VlmGui::EAlign, "Unknown align '%s'", {"noalign", 0}, {"top", 1}, {"bottom", 2}, {"left", 3},
                 {"right", 4});
// The values are not consecutive: "expanding" is 5 and no word gives 4, so a value cannot be
// derived from its place in the list.
VLM_GUI_KEYWORDS(VlmGui::ELayoutPolicy, "Unknown layoutpolicy '%s'", {"fixed", 0}, {"growing", 1},
                 {"shrinking", 2}, {"preferred", 3}, {"expanding", 5});
VLM_GUI_KEYWORDS(VlmGui::EElide, "Unknown elide '%s'", {"none", 0}, {"right", 1}, {"left", 2}, {"middle", 3});
VLM_GUI_KEYWORDS(VlmGui::EFontWeight, "Unknown font weight '%s'", {"regular", 0}, {"light", 1},
                 {"semibold", 2}, {"bold", 3}, {"extrabold", 4});
VLM_GUI_KEYWORDS(VlmGui::EButtonTrigger, "Unknown button trigger '%s'", {"none", 0}, {"press", 1},
                 {"release", 2}, {"doubleclick", 3});
VLM_GUI_KEYWORDS(VlmGui::EButtonIgnore, "Unknown button ignore '%s'", {"none", 0}, {"left", 1}, {"right", 2});
VLM_GUI_KEYWORDS(VlmGui::EReorderOnMouse, "Unknown reorder '%s'", {"never", 0}, {"presstop", 1},
                 {"pressbottom", 2}, {"releasetop", 3}, {"releasebottom", 4});

#undef VLM_GUI_KEYWORDS

// A word of a bit set: the bits it sets and those it clears first.
struct SBitWord
{
    const char* word;
    int32_t set;
    int32_t clear;
};

// Which defaults ParseGuiBitSet puts in for a horizontal or vertical part that is not exactly one
// direction. NONE also turns off the check for contradicting words.
enum class EBitSetFill
{
    // Nothing is filled in.
    NONE,
    // Left and top, silently when a part is missing.
    ANCHOR,
    // Left and vcenter.
    ALIGNMENT,
};

// Everything that sets one bit-set property apart from another, so that ParseGuiBitSet can serve
// all four. With fill NONE the horizontal and vertical messages are not used and may be null.
struct SBitSetRules
{
    const char* missing;
    const char* unknownPiece;
    // The message quotes the piece trimmed and lower-cased rather than as written.
    bool quoteKeyword;
    // The mask before any word is applied. Alignment starts with TEXT_ALIGN_BASELINE, which the
    // word "nobaseline" takes away again.
    int32_t start;
    EBitSetFill fill;
    const char* horizontalMessage;
    const char* verticalMessage;
    // Points to a table of wordCount entries that is not copied, so the table must live as long as
    // the rules.
    const SBitWord* words;
    int wordCount;
};

// As a clear mask this leaves nothing: ~(-1) is 0, so the word discards all bits gathered before
// it.
constexpr int32_t kAllBits = -1;

// "center" is both centre bits at once, 4 + 64 = 68, the same as "hcenter|vcenter". Bits 1, 2 and
// 4 are the horizontal directions and 16, 32 and 64 the vertical ones; ParseGuiBitSet checks
// against these same numbers.
constexpr SBitWord kAnchorWords[] = {{"left", 1, 0},    {"right", 2, 0},    {"hcenter", 4, 0}, {"top", 16, 0},
                                     {"bottom", 32, 0}, {"vcenter", 64, 0}, {"center", 68, 0}};
constexpr SBitWord kAlignmentWords[] = {
    {"left", 1, 0},    {"right", 2, 0},    {"hcenter", 4, 0}, {"top", 16, 0},
    {"bottom", 32, 0}, {"vcenter", 64, 0}, {"center", 68, 0}, {"nobaseline", 0, TEXT_ALIGN_BASELINE}};
// The order of words matters with "none": "horizontal|none" ends as 0, while "none|horizontal"
// ends as MIRROR_HORIZONTAL.
constexpr SBitWord kMirrorWords[] = {
    {"horizontal", MIRROR_HORIZONTAL, 0}, {"vertical", MIRROR_VERTICAL, 0}, {"none", 0, kAllBits}};
// Here "none" neither sets nor clears a bit, unlike in the mirror table: it gives 0 on its own,
// but "left|none" keeps FILTER_MOUSE_LEFT.
constexpr SBitWord kFilterMouseWords[] = {{"left", FILTER_MOUSE_LEFT, 0}, {"right", FILTER_MOUSE_RIGHT, 0},
                                          {"mid", FILTER_MOUSE_MID, 0},   {"wheel", FILTER_MOUSE_WHEEL, 0},
                                          {"all", FILTER_MOUSE_ALL, 0},   {"none", 0, 0}};

constexpr SBitSetRules kAnchorRules = {
    "Missing CString property for EWidgetAnchor",
    "Unknown anchor '%s'",
    false,
    0,
    EBitSetFill::ANCHOR,
    "Unknown horizontal anchor in '%s', will use left for horizontal anchor",
    "Unknown vertical anchor in '%s', will use top for vertical anchor",
    kAnchorWords,
    static_cast<int>(std::size(kAnchorWords))};
constexpr SBitSetRules kAlignmentRules = {
    "Missing CString property for ETextAlignment",
    "Unknown alignment '%s'",
    false,
    TEXT_ALIGN_BASELINE,
    EBitSetFill::ALIGNMENT,
    "Unknown horizontal alignment in '%s', will use left for horizontal alignment",
    "Unknown vertical alignment in '%s', will use vcenter for vertical alignment",
    kAlignmentWords,
    static_cast<int>(std::size(kAlignmentWords))};
constexpr SBitSetRules kMirrorRules = {"Missing CString property for EMirror",
                                       "Unknown mirror '%s'",
                                       false,
                                       0,
                                       EBitSetFill::NONE,
                                       nullptr,
                                       nullptr,
                                       kMirrorWords,
                                       static_cast<int>(std::size(kMirrorWords))};
constexpr SBitSetRules kFilterMouseRules = {"Missing CString property for EFilterMouse",
                                            "Unknown mouse filter option '%s'",
                                            true,
                                            0,
                                            EBitSetFill::NONE,
                                            nullptr,
                                            nullptr,
                                            kFilterMouseWords,
                                            static_cast<int>(std::size(kFilterMouseWords))};

// Compares whole values instead of testing bits, so both 0 and a combination such as 1 | 2 = 3
// fail.
bool IsSingleBit(int32_t bits, int32_t a, int32_t b, int32_t c)
{
    return bits == a || bits == b || bits == c;
}

// Fills in or replaces a part that is not exactly one direction; a part that was given but
// contradicts itself is reported first.
void NormalisePart(const SVlmGuiProperty& property, const CString& text, int32_t& mask, int32_t partMask,
                   const int32_t (&single)[3], int32_t fallback, const char* message)
{
    // For example, "left|right" leaves 1 | 2 = 3 in the horizontal part, which is none of 1, 2 and
    // 4, so it is reported and replaced with left. A part of 0 was not given at all and gets the
    // fallback without a message.
    const int32_t part = mask & partMask;
    if (IsSingleBit(part, single[0], single[1], single[2]))
        return;
    if (part != 0)
        VLM_GUI_ERRORF(property, message, text.c_str());
    // The whole part is cleared before the fallback goes in; or-ing alone would keep the
    // contradicting bits. The other part stays as it is.
    mask = (mask & ~partMask) | fallback;
}

// False, with the rules' message, for a property that holds no string.
bool ParseGuiBitSet(const SVlmGuiProperty& property, const SBitSetRules& rules, int32_t& mask)
{
    const CString* text = property.value.Get<CString>();
    if (!text)
    {
        VLM_GUI_ERROR(property, rules.missing);
        return false;
    }
    // Set only once the string is known to exist, so a failing call leaves the caller's mask
    // unchanged.
    mask = rules.start;
    for (const CString& piece : text->Split('|'))
    {
        const CString word = KeywordOf(&piece);
        const SBitWord* match = nullptr;
        for (int i = 0; i < rules.wordCount && !match; ++i)
            if (word == rules.words[i].word)
                match = &rules.words[i];
        if (!match)
        {
            // An unknown piece is only skipped: the remaining words still count and the function
            // still returns true.
            VLM_GUI_ERRORF(property, rules.unknownPiece, (rules.quoteKeyword ? word : piece).c_str());
            continue;
        }
        mask = (mask & ~match->clear) | match->set;
    }
    // Only anchors and alignments go on from here. As an anchor, "right" gives 2 and then gains
    // TEXT_ALIGN_TOP; as an alignment it gains TEXT_ALIGN_VCENTER.
    if (rules.fill == EBitSetFill::NONE)
        return true;
    NormalisePart(property, *text, mask, TEXT_ALIGN_HORIZONTAL_MASK, {1, 2, 4}, TEXT_ALIGN_LEFT,
                  rules.horizontalMessage);
    NormalisePart(property, *text, mask, TEXT_ALIGN_VERTICAL_MASK, {16, 32, 64},
                  rules.fill == EBitSetFill::ANCHOR ? TEXT_ALIGN_TOP : TEXT_ALIGN_VCENTER,
                  rules.verticalMessage);
    return true;
}

// Stores the mask as a plain int32_t. A property that must be stored as another type calls
// ParseGuiBitSet itself and casts the mask, as the mirror and mouse filter converters do.
bool ConvertGuiBitSet(const SVlmGuiProperty& property, const SBitSetRules& rules,
                      SVlmGuiOptimizedDesc& optimized, bool mayRepeat)
{
    int32_t mask = 0;
    if (!ParseGuiBitSet(property, rules, mask))
        return false;
    return AddConvertedGuiProperty(optimized, property, mask, mayRepeat);
}

// A returned string still belongs to the property, so the pointer is good only while the property
// lives unchanged.
const char* TextOrEmpty(const SVlmGuiProperty& property)
{
    const CString* text = property.value.Get<CString>();
    return text ? text->c_str() : "";
}

} // namespace

// Only the exact lower-case words count. "Yes" or "1" is recorded as malformed and reads as false,
// which the comparison with "yes" has already stored.
bool ReadGuiValue(CReader& reader, bool& value)
{
    const char* text = reader.GetValueToken().GetText();
    value = CString(text) == "yes";
    if (value || CString(text) == "no")
        return true;
    reader.ReportMalformedToken();
    return false;
}

bool ReadGuiValue(CReader& reader, int32_t& value)
{
    // %i takes the base from the prefix: "0x10" reads as 16 and "010" as 8.
    return ScanValue(reader, "%i", value);
}

bool ReadGuiValue(CReader& reader, uint32_t& value)
{
    return ScanValue(reader, "%u", value);
}

bool ReadGuiValue(CReader& reader, float& value)
{
    return ScanValue(reader, "%f", value);
}

// Success is judged by whether this read gave the reader its first error. If the reader had errors
// before, a new one cannot be told apart and the result is true.
bool ReadGuiValue(CReader& reader, CString& value)
{
    const bool hadErrors = reader.HasErrors();
    reader.ReadString(value);
    return hadErrors || !reader.HasErrors();
}

bool ReadGuiValue(CReader& reader, CVector2f& value)
{
    return ReadFixedVector<CVector2f, float>(reader, value);
}

bool ReadGuiValue(CReader& reader, CVector3f& value)
{
    return ReadFixedVector<CVector3f, float>(reader, value);
}

bool ReadGuiValue(CReader& reader, CVector2i& value)
{
    return ReadFixedVector<CVector2i, int32_t>(reader, value);
}

// Goes through a CVector4f so that the shared vector code reads the four components, which then
// reach CColor in the order they were read.
bool ReadGuiValue(CReader& reader, CColor& value)
{
    CVector4f components;
    const bool read = ReadFixedVector<CVector4f, float>(reader, components);
    value = CColor{components[0], components[1], components[2], components[3]};
    return read;
}

// Follows the rule of the single string: false only when this read causes the reader's first
// error.
bool ReadGuiValue(CReader& reader, CVlmArray<CString>& value)
{
    const bool hadErrors = reader.HasErrors();
    ReadStringListValue(reader, value);
    return hadErrors || !reader.HasErrors();
}

// The percent sign is cut off before the conversion and the flag keeps the unit: "50%" becomes
// "50", then 50 * 0.01 = 0.5. A lone "%" gives 0 with the flag set.
void ParseGuiPercentComponent(const char* text, float& value, bool& percent)
{
    CString number(text);
    percent = !number.empty() && number.back() == '%';
    if (percent)
        number.pop_back();
    value = static_cast<float>(std::strtod(number.c_str(), nullptr));
    if (percent)
        value = static_cast<float>(value * 0.01f);
}

// Unlike the plain number readers, this records no malformed token: text such as "wide" becomes 0
// pixels and is still added.
bool ReadGuiPercentProperty(SVlmGuiFileDesc& description, CReader& reader, int32_t tokenId, GuiFile::SNode*,
                            bool mayRepeat, SVlmGuiDebugData* debugData)
{
    CVlmGuiPercentValue<1> value;
    ParseGuiPercentComponent(reader.GetValueToken().GetText(), value.values[0], value.percent[0]);
    return AddGuiProperty(description.properties, tokenId, value, mayRepeat, debugData);
}

// Expects the reader to stand on the opening brace already. Components are consumed up to the
// closing brace even after the second one, so that the rest of the list is not left over for
// whatever is read next.
bool ReadGuiPercentVectorProperty(SVlmGuiFileDesc& description, CReader& reader, int32_t tokenId,
                                  GuiFile::SNode*, bool mayRepeat, SVlmGuiDebugData* debugData)
{
    CLexer& lexer = reader.GetLexer();
    if (lexer.GetCurrentToken().m_Id != TOKEN_OPEN_BRACE)
    {
        reader.ReportMalformedToken();
        reader.SkipValue();
        return false;
    }
    CVlmGuiPercentValue<kPercentVectorComponents> value;
    for (int index = 0;; ++index)
    {
        // Looks ahead so that the closing brace or the end of the input stops the loop before
        // being taken as a component. The peeked token is read through the lexer's current token.
        reader.PeekToken();
        const int peeked = lexer.GetCurrentToken().m_Id;
        if (peeked == TOKEN_CLOSE_BRACE || peeked == TOKEN_END_OF_INPUT)
            break;
        // A 0 from NextToken abandons the property: nothing is added, not even the components
        // already read.
        if (reader.NextToken() == 0)
            return false;
        if (index >= kPercentVectorComponents)
        {
            VLM_LOG_ERROR("Index out of bounds for gui percent value %d >= %d at:%s", index,
                          kPercentVectorComponents, reader.GetLocationText().c_str());
            // The index keeps counting, so each surplus component is logged with its own position:
            // { 1 2 3 4 } logs indexes 2 and 3.
            continue;
        }
        ParseGuiPercentComponent(lexer.GetCurrentToken().GetText(), value.values[index],
                                 value.percent[index]);
    }
    // Consumes the closing brace that was only peeked at. With fewer than two components, the
    // others keep the values CVlmGuiPercentValue starts with.
    reader.NextToken();
    return AddGuiProperty(description.properties, tokenId, value, mayRepeat, debugData);
}

bool ReadGuiUnreadableProperty(SVlmGuiFileDesc&, CReader&, int32_t, GuiFile::SNode*, bool, SVlmGuiDebugData*)
{
    return false;
}

// For properties whose value needs no change. A token the widget description already holds is
// refused unless mayRepeat is set.
bool ConvertGuiCopyProperty(CVlmGuiContext*, const SVlmGuiProperty& property, const SVlmGuiResolvedDesc&,
                            SVlmGuiOptimizedDesc& optimized, bool mayRepeat)
{
    return optimized.AddProperty(property, mayRepeat);
}

bool ConvertGuiDropProperty(CVlmGuiContext*, const SVlmGuiProperty&, const SVlmGuiResolvedDesc&,
                            SVlmGuiOptimizedDesc&, bool)
{
    return true;
}

// Searches T's table from the start and stores the first match, so " Tab " as a focus policy is
// looked up as "tab" and gives 2. A missing string does not end the function either: it is logged
// and 0 is stored. The result therefore depends only on whether the property could be added.
template <typename T>
bool ConvertGuiEnumProperty(CVlmGuiContext*, const SVlmGuiProperty& property, const SVlmGuiResolvedDesc&,
                            SVlmGuiOptimizedDesc& optimized, bool mayRepeat)
{
    const CString* text = property.value.Get<CString>();
    if (!text)
        VLM_GUI_ERROR(property, "Missing CString property when processing enum");
    const CString word = KeywordOf(text);
    int32_t value = 0;
    bool known = false;
    for (const SKeyword& keyword : SGuiKeywords<T>::kWords)
    {
        if (word == keyword.word)
        {
            value = keyword.value;
            known = true;
            break;
        }
    }
    if (!known)
        VLM_GUI_ERRORF(property, SGuiKeywords<T>::kUnknown, text ? text->c_str() : "");
    return AddConvertedGuiProperty(optimized, property, static_cast<T>(value), mayRepeat);
}

// The template body exists only in this file, so each T needs an explicit instantiation for other
// files to link against. A new keyword type needs both a table above and a line here.
#define VLM_GUI_ENUM_CONVERTER(type)                                                                         \
    template bool ConvertGuiEnumProperty<type>(CVlmGuiContext*, const SVlmGuiProperty&,                      \
                                               const SVlmGuiResolvedDesc&, SVlmGuiOptimizedDesc&, bool)
VLM_GUI_ENUM_CONVERTER(VlmGui::EDirection);
VLM_GUI_ENUM_CONVERTER(int32_t);
VLM_GUI_ENUM_CONVERTER(VlmGui::EAnchor);
VLM_GUI_ENUM_CONVERTER(VlmGui::EModality);
VLM_GUI_ENUM_CONVERTER(VlmGui::EStackMode);
VLM_GUI_ENUM_CONVERTER(VlmGui::EInheritVisibilityMode);
VLM_GUI_ENUM_CONVERTER(VlmGui::EScrollBarPolicy);
VLM_GUI_ENUM_CONVERTER(VlmGui::EAlign);
VLM_GUI_ENUM_CONVERTER(VlmGui::ELayoutPolicy);
VLM_GUI_ENUM_CONVERTER(VlmGui::EElide);
VLM_GUI_ENUM_CONVERTER(VlmGui::EFontWeight);
VLM_GUI_ENUM_CONVERTER(VlmGui::EButtonTrigger);
VLM_GUI_ENUM_CONVERTER(VlmGui::EButtonIgnore);
VLM_GUI_ENUM_CONVERTER(VlmGui::EReorderOnMouse);
#undef VLM_GUI_ENUM_CONVERTER

bool ConvertGuiTextAlignmentProperty(CVlmGuiContext*, const SVlmGuiProperty& property,
                                     const SVlmGuiResolvedDesc&, SVlmGuiOptimizedDesc& optimized,
                                     bool mayRepeat)
{
    return ConvertGuiBitSet(property, kAlignmentRules, optimized, mayRepeat);
}

bool ConvertGuiWidgetAnchorProperty(CVlmGuiContext*, const SVlmGuiProperty& property,
                                    const SVlmGuiResolvedDesc&, SVlmGuiOptimizedDesc& optimized,
                                    bool mayRepeat)
{
    return ConvertGuiBitSet(property, kAnchorRules, optimized, mayRepeat);
}

bool ConvertGuiMirrorProperty(CVlmGuiContext*, const SVlmGuiProperty& property, const SVlmGuiResolvedDesc&,
                              SVlmGuiOptimizedDesc& optimized, bool mayRepeat)
{
    int32_t mask = 0;
    if (!ParseGuiBitSet(property, kMirrorRules, mask))
        return false;
    // Stored as the sprite reads it, so `mirror = horizontal` reaches the picture.
    return AddConvertedGuiProperty(optimized, property, static_cast<EMirror>(mask), mayRepeat);
}

bool ConvertGuiFilterMouseProperty(CVlmGuiContext*, const SVlmGuiProperty& property,
                                   const SVlmGuiResolvedDesc&, SVlmGuiOptimizedDesc& optimized,
                                   bool mayRepeat)
{
    int32_t mask = 0;
    if (!ParseGuiBitSet(property, kFilterMouseRules, mask))
        return false;
    // Narrowed to one byte, so the FILTER_MOUSE_ values have to fit in eight bits to survive.
    return AddConvertedGuiProperty(optimized, property, static_cast<uint8_t>(mask), mayRepeat);
}

CVlmAudio2EventInfo* GetGuiSoundEventInfo(const SVlmGuiProperty& property)
{
    const CString* name = property.value.Get<CString>();
    CVlmAudio2* audio = GetAudioContext();
    if (!name || name->empty() || !audio)
        return nullptr;
    return audio->GetEventInfo(name->c_str(), false);
}

// A value without a string is logged but still added, with a null event. An empty name or a
// missing audio context also gives null, without a message here, so code that reads the property
// must handle null.
bool ConvertGuiSoundProperty(CVlmGuiContext*, const SVlmGuiProperty& property, const SVlmGuiResolvedDesc&,
                             SVlmGuiOptimizedDesc& optimized, bool mayRepeat)
{
    if (!property.value.Holds<CString>())
        VLM_GUI_ERROR(property, "Missing CString property for sound");
    return AddConvertedGuiProperty(optimized, property, GetGuiSoundEventInfo(property), mayRepeat);
}

// Gives the same result as any other sound property, so a change to ConvertGuiSoundProperty
// applies here too.
bool ConvertGuiDefaultSoundProperty(CVlmGuiContext* context, const SVlmGuiProperty& property,
                                    const SVlmGuiResolvedDesc& resolved, SVlmGuiOptimizedDesc& optimized,
                                    bool mayRepeat)
{
    return ConvertGuiSoundProperty(context, property, resolved, optimized, mayRepeat);
}

bool ConvertGuiDataModelProperty(CVlmGuiContext*, const SVlmGuiProperty& property, const SVlmGuiResolvedDesc&,
                                 SVlmGuiOptimizedDesc&, bool)
{
    VLM_GUI_ERRORF(property, "Invalid data property '%s'", TextOrEmpty(property));
    return false;
}

// Sets a field of the widget description instead of adding a property, so no duplicate check
// applies and a later gfx type replaces an earlier one. On failure gfxTypeId keeps its former
// value.
bool ConvertGuiGfxTypeProperty(CVlmGuiContext* context, const SVlmGuiProperty& property,
                               const SVlmGuiResolvedDesc&, SVlmGuiOptimizedDesc& optimized, bool)
{
    const CString* name = property.value.Get<CString>();
    if (!name)
    {
        VLM_GUI_ERROR(property, "Missing CString property for SGfxType");
        return false;
    }
    const int32_t tokenId = LookupToken(name->c_str());
    // Without a context there is no factory to ask, so the name is reported as invalid as well.
    if (!context || !context->GetFactory().FindGfxType(tokenId))
    {
        VLM_GUI_ERRORF(property, "Invalid gfxtype '%s'", name->c_str());
        return false;
    }
    optimized.gfxTypeId = tokenId;
    return true;
}
