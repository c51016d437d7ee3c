/*
 * Ties program variables and functions to names, so that text from the console or the launch
 * arguments can change them at run time. For value tweakables the text goes through SetFromText,
 * which parses it and hands the result to SetValue; that stores it and fires the change callbacks
 * when it differs from the bound value. Registering a name first looks for a tweakable to re-bind
 * and makes a new one only when none fits. Launch values are also kept in an override table, so
 * they reach tweakables registered before and after the launch arguments are read. The list and
 * the table are shared without a lock.
 */
#include "vlm_core/tweakable.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vlm_core/vlm_log.h"

namespace
{

// The float nearest 1/2.2.
constexpr float kInverseGamma = 0.45454544f;
constexpr float kGamma = 2.2f;

CString LowerCopy(const CString& text)
{
    CString lower(text);
    lower.ToLower();
    return lower;
}

bool EqualsIgnoringCase(const CString& a, const CString& b)
{
    // Comparing the sizes first saves the two lower-cased copies for most names in the list.
    return a.size() == b.size() && LowerCopy(a) == LowerCopy(b);
}

template <typename Kind>
Kind* FindAndRebind(const char* name, void* variable)
{
    // Names are one vocabulary whatever their letter case: another module's "mesh.lodbias" is the
    // same tweakable as "Mesh.LodBias".
    const CString wanted(name);
    for (CTweakable* tweakable : GetTweakables())
    {
        if (!EqualsIgnoringCase(tweakable->GetName(), wanted))
            continue;
        // The first tweakable of the name decides. If it is of another kind the result is null and
        // the search ends, so the Register functions then make a new tweakable under the same
        // name.
        Kind* found = tweakable->As<Kind>();
        if (found)
            found->Rebind(name, variable);
        return found;
    }
    return nullptr;
}

// Sets the override and the first registered tweakable of that name (ignoring case).
void ApplyLaunchPair(const CString& piece)
{
    // "a=2" gives two parts and "a" gives one, which counts as "true"; "a=b=c" gives three and is
    // ignored.
    const std::vector<CString> parts = piece.Split('=');
    if (parts.size() > 2)
        return;
    CString name = parts[0].TrimCopy();
    // Register looks overrides up by lower-cased name, so the key must be lower case too.
    name.ToLower();
    const CString value = parts.size() == 2 ? parts[1].TrimCopy() : CString("true");
    if (name.empty() || value.empty())
        return;
    // A later pair of the same name replaces an earlier one. The value is recorded even when the
    // tweakable already exists.
    GetTweakableOverrides()[name] = value;
    for (CTweakable* tweakable : GetTweakables())
    {
        if (EqualsIgnoringCase(tweakable->GetName(), name))
        {
            tweakable->SetFromText(value);
            break;
        }
    }
}

} // namespace

SConsoleCommandResult CTweakable::Execute(const ConsoleArguments& arguments)
{
    if (!arguments.empty())
        SetFromText(arguments[0]);
    SConsoleCommandResult result;
    // The text is read back after setting, so the reply shows what was really stored: with an int
    // range of 0 to 10, the argument "50" answers "Value 10". Arguments after the first are
    // ignored.
    result.output = CString("Value ") + GetValueText();
    return result;
}

// Must run after construction, not from this class's constructor, because SetFromText is pure
// virtual here and needs the concrete class. Calling it twice would list the tweakable twice.
void CTweakable::Register()
{
    const TweakableOverrides& overrides = GetTweakableOverrides();
    const auto pending = overrides.find(LowerCopy(m_Name));
    if (pending != overrides.end())
        SetFromText(pending->second);
    GetTweakables().Add(this);
}

// Neither applies an override nor fires callbacks: the new variable keeps the value it has, and
// callbacks already attached stay. The pointer loses its type here, so it must point to the type
// this kind expects, or be null.
void CTweakable::Rebind(const char* name, void* variable)
{
    m_Name = name;
    m_Description.clear();
    m_Variable = variable;
}

CTweakableBool::CTweakableBool(const char* name, bool* variable) : CTweakableTyped<bool>(name, variable)
{
    // Inside this constructor "this" has the concrete type, and As finds the tweakable only by
    // exactly that pointer type. Each concrete class therefore sets m_Self itself; the base class
    // could not.
    m_Self.Set(this);
}

SConsoleCommandResult CTweakableBool::Execute(const ConsoleArguments& arguments)
{
    if (arguments.empty())
        SetValue(!GetValue());
    else
        SetFromText(arguments[0]);
    SConsoleCommandResult result;
    result.output = GetValue() ? "Enabled" : "Disabled";
    return result;
}

bool CTweakableBool::GetValue() const
{
    return Variable() ? *Variable() : false;
}

void CTweakableBool::SetValue(bool value)
{
    // An unbound tweakable ignores the value. The callbacks run after the store, so they already
    // read the new value.
    if (!Variable() || *Variable() == value)
        return;
    *Variable() = value;
    FireChanged();
}

CString CTweakableBool::ValueToText(bool value) const
{
    return value ? "1" : "0";
}

bool CTweakableBool::TextToValue(const CString& text) const
{
    return !(text == "0" || text == "false" || text == "no");
}

CTweakableNumber<float>::CTweakableNumber(const char* name, float* variable, float minimum, float maximum)
    : CTweakableTyped<float>(name, variable), CTweakableMinMax<float>(minimum, maximum)
{
    m_Self.Set(this);
}

float CTweakableNumber<float>::GetValue() const
{
    return Variable() ? *Variable() : 0.0f;
}

void CTweakableNumber<float>::SetValue(float value)
{
    // NaN passes the limits and, unequal to everything, is always stored.
    if (value < m_Minimum)
        value = m_Minimum;
    else if (value > m_Maximum)
        value = m_Maximum;
    // The comparison follows the limiting, so a value cut to the limit already stored fires
    // nothing: with a maximum of 10 and 10 stored, setting 50 changes nothing.
    if (!Variable() || *Variable() == value)
        return;
    *Variable() = value;
    FireChanged();
}

CString CTweakableNumber<float>::ValueToText(float value) const
{
    return FloatToString(value);
}

float CTweakableNumber<float>::TextToValue(const CString& text) const
{
    // Text that is no number reads as 0, which SetValue then limits: in a range of 1 to 5, "abc"
    // stores 1.
    return static_cast<float>(std::atof(text.c_str()));
}

CTweakableNumber<int>::CTweakableNumber(const char* name, int* variable, int minimum, int maximum)
    : CTweakableInteger<int>(name, variable, minimum, maximum)
{
    m_Self.Set(this);
}

CTweakableNumber<unsigned int>::CTweakableNumber(const char* name, unsigned int* variable,
                                                 unsigned int minimum, unsigned int maximum)
    : CTweakableInteger<unsigned int>(name, variable, minimum, maximum)
{
    m_Self.Set(this);
}

CTweakableString::CTweakableString(const char* name, CString* variable)
    : CTweakableTyped<CString>(name, variable)
{
    m_Self.Set(this);
}

CString CTweakableString::GetValue() const
{
    return Variable() ? *Variable() : CString();
}

void CTweakableString::SetValue(CString value)
{
    if (!Variable() || *Variable() == value)
        return;
    *Variable() = value;
    FireChanged();
}

// There is no variable to bind, so m_Variable stays null and the function is all the tweakable
// holds.
CTweakableCallback::CTweakableCallback(const char* name, const Function& function)
    : CTweakable(name, nullptr), m_Function(function)
{
    m_Self.Set(this);
}

SConsoleCommandResult CTweakableCallback::Execute(const ConsoleArguments& arguments)
{
    // A tweakable without a function answers in the console instead of ending the program.
    if (m_Function.empty())
        VLM_LOG_ERROR("Tweakable '%s' has no function to call", m_Name.c_str());
    else
        m_Function(arguments);
    SConsoleCommandResult result;
    result.output = CString("Called ") + GetValueText();
    return result;
}

// The base class keeps only a void pointer, so the type record taken here is what later tells
// three floats from four.
CTweakableColor::CTweakableColor(const char* name, CVector3f* rgb, bool gamma)
    : CTweakable(name, rgb), m_BoundType(GetAnyTypeHandler<CVector3f*, 4>()), m_Gamma(gamma)
{
    m_Self.Set(this);
}

CTweakableColor::CTweakableColor(const char* name, CVector4f* rgba, bool gamma)
    : CTweakable(name, rgba), m_BoundType(GetAnyTypeHandler<CVector4f*, 4>()), m_Gamma(gamma)
{
    m_Self.Set(this);
}

CString CTweakableColor::GetValueText() const
{
    const CVector4f value = GetValue();
    CString text;
    for (int i = 0; i < 4; ++i)
    {
        if (i > 0)
            text += ' ';
        text += FloatToString(value[i]);
    }
    return text;
}

void CTweakableColor::SetFromText(const CString& text)
{
    // Starting from the current value keeps the components the text leaves out: "1 0" on (0.2,
    // 0.3, 0.4, 1) gives (1, 0, 0.4, 1).
    CVector4f value = GetValue();
    const char* cursor = text.c_str();
    for (int i = 0; i < 4; ++i)
    {
        char* end = nullptr;
        const float component = std::strtof(cursor, &end);
        // strtof leaves end at cursor when it finds no number, at the end of the text or at a
        // word; what was read before that still counts.
        if (end == cursor)
            break;
        value[i] = component;
        cursor = end;
    }
    SetValue(value);
}

CVector4f CTweakableColor::GetValue() const
{
    CVector4f value(0.0f, 0.0f, 0.0f, 1.0f);
    if (!m_Variable)
        return value;
    if (m_BoundType == GetAnyTypeHandler<CVector3f*, 4>())
    {
        const CVector3f& rgb = *static_cast<const CVector3f*>(m_Variable);
        value = CVector4f(rgb.x, rgb.y, rgb.z, 1.0f);
    }
    else if (m_BoundType == GetAnyTypeHandler<CVector4f*, 4>())
        value = *static_cast<const CVector4f*>(m_Variable);
    if (m_Gamma)
    {
        for (int i = 0; i < 3; ++i)
            value[i] = std::pow(value[i], kInverseGamma);
    }
    return value;
}

void CTweakableColor::SetValue(const CVector4f& value)
{
    if (!m_Variable)
        return;
    CVector4f linear = value;
    if (m_Gamma)
    {
        for (int i = 0; i < 3; ++i)
            linear[i] = std::pow(linear[i], kGamma);
    }
    if (m_BoundType == GetAnyTypeHandler<CVector3f*, 4>())
    {
        CVector3f& rgb = *static_cast<CVector3f*>(m_Variable);
        // Alpha has no place in an RGB variable, so a change of alpha alone is dropped and fires
        // nothing.
        const CVector3f stored(linear.x, linear.y, linear.z);
        if (rgb == stored)
            return;
        rgb = stored;
    }
    else if (m_BoundType == GetAnyTypeHandler<CVector4f*, 4>())
    {
        CVector4f& rgba = *static_cast<CVector4f*>(m_Variable);
        if (rgba == linear)
            return;
        rgba = linear;
    }
    else
        return;
    FireChanged();
}

TweakableList& GetTweakables()
{
    // Never destroyed: tweakables live until the process ends.
    static TweakableList* list = new TweakableList;
    return *list;
}

TweakableOverrides& GetTweakableOverrides()
{
    static TweakableOverrides* overrides = []
    {
        auto* table = new TweakableOverrides(8);
        table->max_load_factor(1.0f);
        return table;
    }();
    return *overrides;
}

int FindTweakableIndex(const TweakableList& list, const CString& name)
{
    for (int i = 0; i < list.GetSize(); ++i)
        if (list[i]->GetName() == name)
            return i;
    return -1;
}

CTweakableBool* FindTweakableBool(const char* name, bool* variable)
{
    return FindAndRebind<CTweakableBool>(name, variable);
}

CTweakableNumber<float>* FindTweakableFloat(const char* name, float* variable)
{
    return FindAndRebind<CTweakableNumber<float>>(name, variable);
}

CTweakableCallback* FindTweakableCallback(const char* name)
{
    return FindAndRebind<CTweakableCallback>(name, nullptr);
}

CTweakableBool* RegisterTweakableBool(const char* name, bool* variable)
{
    if (CTweakableBool* existing = FindTweakableBool(name, variable))
        return existing;
    // Nothing deletes the tweakable; the list keeps the pointer for the life of the process.
    auto* tweakable = new CTweakableBool(name, variable);
    tweakable->Register();
    return tweakable;
}

CTweakableNumber<float>* RegisterTweakableFloat(const char* name, float* variable)
{
    CTweakableNumber<float>* tweakable = FindTweakableFloat(name, variable);
    if (!tweakable)
    {
        tweakable = new CTweakableNumber<float>(name, variable);
        tweakable->Register();
    }
    // Also widens a re-bound tweakable to the full range, so a caller that wants narrower limits
    // must set them after this call, each time.
    tweakable->SetRange(std::numeric_limits<float>::lowest(), std::numeric_limits<float>::max());
    return tweakable;
}

CTweakableCallback* RegisterTweakableCallback(const char* name, const CTweakableCallback::Function& function)
{
    if (CTweakableCallback* existing = FindTweakableCallback(name))
    {
        // The lookup re-binds only name and variable, so the function has to be replaced
        // separately.
        existing->SetFunction(function);
        return existing;
    }
    auto* tweakable = new CTweakableCallback(name, function);
    tweakable->Register();
    return tweakable;
}

void ApplyCommandLineTweakables(int argc, const char* const* argv)
{
    // A piece begins only where an argument begins with a dash, so dashes inside values (a negative
    // number, a path, a URL) stay part of the value. Repeated leading dashes count as one.
    CString piece;
    for (int i = 1; i < argc; ++i)
    {
        const char* argument = argv[i] ? argv[i] : "";
        if (argument[0] == '-')
        {
            // A new dash ends the piece gathered so far, which is applied before the next one
            // starts.
            ApplyLaunchPair(piece);
            piece.clear();
            while (*argument == '-')
                ++argument;
        }
        piece += argument;
        // The blank rejoins values that were split into several arguments: "-title=My" and "Game"
        // become "title=My Game ", and ApplyLaunchPair trims the last blank.
        piece += ' ';
    }
    // No dash follows the last piece, so it is applied here.
    ApplyLaunchPair(piece);
}
