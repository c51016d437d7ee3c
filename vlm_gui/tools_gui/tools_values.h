// The values behind tool property rows: a row (label, tooltip, colour, id) over a value context, the
// value made from a getter and a setter, the stored value that holds its own, and the search list
// from which a row picks one text through a search popup.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_data_types.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_string.h"
#include "vlm_core/vlm_vector.h"
#include "vlm_gui/tools_gui/tools_search.h"

#include <boost/function.hpp>

#include <cstdint>
#include <memory>

class CVlmGuiWidget;

namespace VlmTools
{

class CVlmProperty
{
public:
    // What a row reads and writes.
    class CContext : public CVlmRefCounted
    {
    public:
        ~CContext() override = default;
        // The row's editor widget: the GUI type prefix + "_" + the value's type name.
        virtual CVlmGuiWidget* CreateWidget(const CString& prefix) = 0;
        virtual void Reapply() = 0;
        virtual CVlmPtr<CContext> Clone() const = 0;
    };

    // White, with the next row id.
    CVlmProperty(const CVlmPtr<CContext>& context, const CString& label, const CString& tooltip);

    const CVlmPtr<CContext>& GetContext() const { return m_context; }
    const CString& GetLabel() const { return m_label; }
    const CString& GetTooltip() const { return m_tooltip; }
    const CVector4f& GetColor() const { return m_color; }
    uint32_t GetId() const { return m_id; }

private:
    CVlmPtr<CContext> m_context;
    CString m_label;
    CString m_tooltip;
    CVector4f m_color;
    uint32_t m_id;
};

struct SSearchList;

// The type name that picks a value's editor widget.
template <typename T>
struct SValueTypeName;
template <>
struct SValueTypeName<bool>
{
    static constexpr const char* kName = "bool";
};
template <>
struct SValueTypeName<CString>
{
    static constexpr const char* kName = "cstring";
};
template <>
struct SValueTypeName<float>
{
    static constexpr const char* kName = "float";
};
template <>
struct SValueTypeName<int32_t>
{
    static constexpr const char* kName = "int";
};
template <>
struct SValueTypeName<uint32_t>
{
    static constexpr const char* kName = "uint";
};
template <>
struct SValueTypeName<CVector2f>
{
    static constexpr const char* kName = "vec2f";
};
template <>
struct SValueTypeName<CVector2i>
{
    static constexpr const char* kName = "vec2i";
};
template <>
struct SValueTypeName<CVlmPtr<SSearchList>>
{
    static constexpr const char* kName = "searchlist";
};

// Makes the editor widget of a value in the tools GUI context with the value as its data context of
// the type id; null, logged, without the context or the GUI type.
CVlmGuiWidget* CreateValueWidget(const CString& prefix, const char* typeName, void* value, int32_t typeId);

template <typename T>
class CVlmValue : public CVlmProperty::CContext
{
public:
    using Getter = boost::function<T()>;
    using Setter = boost::function<void(const T&)>;

    CVlmValue(const Getter& getter, const Setter& setter) : m_getter(getter), m_setter(setter) {}

    CVlmGuiWidget* CreateWidget(const CString& prefix) override
    {
        return CreateValueWidget(prefix, SValueTypeName<T>::kName, this, GetDataTypeId<CVlmValue<T>>());
    }
    void Reapply() override { m_setter(m_getter()); }
    CVlmPtr<CVlmProperty::CContext> Clone() const override { return new CVlmValue<T>(m_getter, m_setter); }

    T Get() const { return m_getter(); }
    void Set(const T& value) { m_setter(value); }

protected:
    Getter m_getter;
    Setter m_setter;
};

// A value that lives in the row itself.
template <typename T>
class CVlmStoredValue : public CVlmValue<T>
{
public:
    static CVlmPtr<CVlmStoredValue<T>> Create(const T& initial) { return new CVlmStoredValue<T>(initial); }

    void Reapply() override {}
    // Holds a copy of the value of this moment.
    CVlmPtr<CVlmProperty::CContext> Clone() const override { return new CVlmStoredValue<T>(*m_value); }

private:
    // The getter and setter reach the value through a shared cell, so the object may move freely.
    explicit CVlmStoredValue(const T& initial) : CVlmStoredValue(std::make_shared<T>(initial)) {}
    explicit CVlmStoredValue(const std::shared_ptr<T>& cell)
        : CVlmValue<T>([cell] { return *cell; }, [cell](const T& value) { *cell = value; }), m_value(cell)
    {
    }

    std::shared_ptr<T> m_value;
};

// A list of texts a row picks one from through its own search popup.
struct SSearchList : public CVlmRefCounted
{
    struct SEntry
    {
        CString text;
        CString description;
    };
    using Provider = boost::function<void(CVlmArray<SEntry>&)>;
    using ChangeCallback = boost::function<void(const SSearchList*)>;

    // The search is made in the tools GUI context; without one the list offers no popup.
    SSearchList(const CString& selected, const Provider& provider, const ChangeCallback& onChange,
                CSearch::EDisplayDensity density);
    ~SSearchList() override;

    // A list over a copy of the texts, each an entry without description.
    static CVlmPtr<SSearchList> Create(const CString& selected, const CVlmArray<CString>& texts,
                                       const ChangeCallback& onChange, CSearch::EDisplayDensity density);

    // Asks the provider for the entries and opens the popup over them.
    void Open(const CSearch::SOpenOptions& options);
    // Takes the text as selected, then tells the change callback.
    void Choose(const CString& text);

    CString selectedText;
    ChangeCallback onChange;
    Provider provider;
    std::unique_ptr<CSearch> search;
};

} // namespace VlmTools
