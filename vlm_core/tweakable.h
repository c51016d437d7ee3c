// Tweakable variables: named handles on program variables or functions, set from the console and the launch
// arguments.
#pragma once

#include <cstdlib>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/function.hpp>

#include "vlm_core/console_command.h"
#include "vlm_core/vlm_any.h"
#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_callback_list.h"
#include "vlm_core/vlm_key_hash.h"
#include "vlm_core/vlm_string.h"
#include "vlm_core/vlm_vector.h"

class CTweakable
{
public:
    using ChangeCallbacks = CVlmCallbackList<void(CTweakable*)>;

    virtual ~CTweakable() = default;

    virtual CString GetValueText() const = 0;
    virtual void SetFromText(const CString& text) = 0;
    // What typing the tweakable's name in the console does; the result's flag is always false.
    virtual SConsoleCommandResult Execute(const ConsoleArguments& arguments);

    // Applies a pending launch-argument override, then appends the tweakable to the list.
    void Register();

    // Binds the tweakable to another variable under its name again, clearing the description.
    void Rebind(const char* name, void* variable);

    const CString& GetName() const { return m_Name; }
    const CString& GetDescription() const { return m_Description; }
    ChangeCallbacks& GetChangeCallbacks() { return m_ChangeCallbacks; }

    // The tweakable typed as its concrete class; its kind is told by the held pointer type.
    const CVlmAny<4>& GetSelf() const { return m_Self; }
    template <typename Kind>
    Kind* As()
    {
        Kind* const* self = m_Self.Get<Kind*>();
        return self ? *self : nullptr;
    }

protected:
    CTweakable(const char* name, void* variable) : m_Variable(variable), m_Name(name) {}
    CTweakable(const CTweakable&) = delete;
    CTweakable& operator=(const CTweakable&) = delete;

    void FireChanged() { m_ChangeCallbacks.Invoke(this); }

    void* m_Variable;
    ChangeCallbacks m_ChangeCallbacks;
    CString m_Name;
    CString m_Description;
    CVlmAny<4> m_Self;
};

template <typename T>
class CTweakableTyped : public CTweakable
{
public:
    CString GetValueText() const override { return ValueToText(GetValue()); }
    void SetFromText(const CString& text) override { SetValue(TextToValue(text)); }

    virtual T GetValue() const = 0;
    virtual void SetValue(T value) = 0;
    virtual CString ValueToText(T value) const = 0;
    virtual T TextToValue(const CString& text) const = 0;

protected:
    CTweakableTyped(const char* name, T* variable) : CTweakable(name, variable) {}
    T* Variable() const { return static_cast<T*>(m_Variable); }
};

class CTweakableBool final : public CTweakableTyped<bool>
{
public:
    CTweakableBool(const char* name, bool* variable);

    // Toggles without arguments, else applies the first; answers "Enabled" or "Disabled".
    SConsoleCommandResult Execute(const ConsoleArguments& arguments) override;

    bool GetValue() const override;
    void SetValue(bool value) override;
    CString ValueToText(bool value) const override;
    // False only for exactly "0", "false" or "no".
    bool TextToValue(const CString& text) const override;
};

template <typename T>
class CTweakableMinMax
{
public:
    CTweakableMinMax(T minimum, T maximum) : m_Minimum(minimum), m_Maximum(maximum) {}
    void SetRange(T minimum, T maximum) { m_Minimum = minimum, m_Maximum = maximum; }
    T GetMinimum() const { return m_Minimum; }
    T GetMaximum() const { return m_Maximum; }

protected:
    T m_Minimum;
    T m_Maximum;
};

template <typename T>
class CTweakableNumber;

template <>
class CTweakableNumber<float> final : public CTweakableTyped<float>, public CTweakableMinMax<float>
{
public:
    CTweakableNumber(const char* name, float* variable, float minimum = std::numeric_limits<float>::lowest(),
                     float maximum = std::numeric_limits<float>::max());

    float GetValue() const override;
    // Limited to the range; fires the change callbacks only when the stored value changes.
    void SetValue(float value) override;
    CString ValueToText(float value) const override;
    float TextToValue(const CString& text) const override;
};

// Whole numbers, limited to their range like the float kind.
template <typename T>
class CTweakableInteger : public CTweakableTyped<T>, public CTweakableMinMax<T>
{
public:
    T GetValue() const override { return this->Variable() ? *this->Variable() : T(0); }
    void SetValue(T value) override
    {
        if (value < this->m_Minimum)
            value = this->m_Minimum;
        else if (value > this->m_Maximum)
            value = this->m_Maximum;
        if (!this->Variable() || *this->Variable() == value)
            return;
        *this->Variable() = value;
        this->FireChanged();
    }
    CString ValueToText(T value) const override { return CString(std::to_string(value).c_str()); }
    // A text that is no number reads as 0; one beyond the type's range as its nearest end.
    T TextToValue(const CString& text) const override
    {
        const double parsed = std::atof(text.c_str());
        if (!(parsed == parsed))
            return T(0);
        if (parsed <= double(std::numeric_limits<T>::lowest()))
            return std::numeric_limits<T>::lowest();
        if (parsed >= double(std::numeric_limits<T>::max()))
            return std::numeric_limits<T>::max();
        return static_cast<T>(parsed);
    }

protected:
    CTweakableInteger(const char* name, T* variable, T minimum, T maximum)
        : CTweakableTyped<T>(name, variable), CTweakableMinMax<T>(minimum, maximum)
    {
    }
};

template <>
class CTweakableNumber<int> final : public CTweakableInteger<int>
{
public:
    CTweakableNumber(const char* name, int* variable, int minimum = std::numeric_limits<int>::lowest(),
                     int maximum = std::numeric_limits<int>::max());
};

template <>
class CTweakableNumber<unsigned int> final : public CTweakableInteger<unsigned int>
{
public:
    CTweakableNumber(const char* name, unsigned int* variable, unsigned int minimum = 0,
                     unsigned int maximum = std::numeric_limits<unsigned int>::max());
};

class CTweakableString final : public CTweakableTyped<CString>
{
public:
    CTweakableString(const char* name, CString* variable);

    CString GetValue() const override;
    void SetValue(CString value) override;
    CString ValueToText(CString value) const override { return value; }
    CString TextToValue(const CString& text) const override { return text; }
};

class CTweakableCallback final : public CTweakable
{
public:
    using Function = boost::function<void(const ConsoleArguments&)>;

    CTweakableCallback(const char* name, const Function& function);

    CString GetValueText() const override { return CString(); }
    void SetFromText(const CString&) override {}
    SConsoleCommandResult Execute(const ConsoleArguments& arguments) override;

    void SetFunction(const Function& function) { m_Function = function; }

private:
    Function m_Function;
};

// A colour bound to three floats (RGB, whose alpha reads as 1) or to four (RGBA); which one is told by
// the type record of the bound pointer. With the gamma flag the value is seen in gamma space: read
// with the power 1/2.2 and written with 2.2; alpha is never changed by it.
class CTweakableColor final : public CTweakable
{
public:
    CTweakableColor(const char* name, CVector3f* rgb, bool gamma = false);
    CTweakableColor(const char* name, CVector4f* rgba, bool gamma = false);

    // The four components, separated by blanks.
    CString GetValueText() const override;
    // Up to four numbers separated by blanks; components not given keep their value.
    void SetFromText(const CString& text) override;

    // (0, 0, 0, 1) when nothing is bound.
    CVector4f GetValue() const;
    // Stores and fires the change callbacks only when a bound component changes.
    void SetValue(const CVector4f& value);

    bool IsGamma() const { return m_Gamma; }

private:
    const VlmAnyImpl::SAnyType* m_BoundType;
    bool m_Gamma;
};

using TweakableList = CVlmArray<CTweakable*>;

// The registered tweakables in registration order; they live until the process ends.
TweakableList& GetTweakables();

// Names hash as every CString key of the engine does.
using TweakableOverrides = std::unordered_map<CString, CString, CVlmKeyHash>;

// Lower-cased names from the launch arguments with their value texts.
TweakableOverrides& GetTweakableOverrides();

// Index of the first tweakable whose name equals the text exactly; -1 when none.
int FindTweakableIndex(const TweakableList& list, const CString& name);

// When the first tweakable of that name (ignoring case) is of that kind, re-binds it to the variable
// under the given spelling and returns it.
CTweakableBool* FindTweakableBool(const char* name, bool* variable);
CTweakableNumber<float>* FindTweakableFloat(const char* name, float* variable);
CTweakableCallback* FindTweakableCallback(const char* name);

// The registration every static initialiser uses: re-bind an existing tweakable of the name and
// kind, or make and register a new one.
CTweakableBool* RegisterTweakableBool(const char* name, bool* variable);
CTweakableNumber<float>* RegisterTweakableFloat(const char* name, float* variable);
CTweakableCallback* RegisterTweakableCallback(const char* name, const CTweakableCallback::Function& function);

// Records every name=value pair of the launch arguments in the override table and sets the
// tweakables already registered under those names (ignoring case). argv[0] is the program path.
void ApplyCommandLineTweakables(int argc, const char* const* argv);
