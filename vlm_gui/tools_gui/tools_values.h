// The values behind tool property rows: a row (label, tooltip, colour, id) over a value context, the
// value made from a getter and a setter, the stored value that holds its own, and the search list
// from which a row picks one text through a search popup.
#pragma once

#include "vlm_core/vlm_any_array.h"
#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_color.h"
#include "vlm_core/vlm_curve.h"
#include "vlm_core/vlm_data_types.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_string.h"
#include "vlm_core/vlm_utf8_string.h"
#include "vlm_core/vlm_vector.h"
#include "vlm_gui/tools_gui/tools_search.h"
#include "vlm_gui/vlm_gui_datatypes.h"

#include <boost/function.hpp>

#include <cstdint>
#include <memory>
#include <type_traits>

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
    CVlmProperty(const CVlmPtr<CContext>& context, const CString& label, const CString& tooltip,
                 const CVector4f& color);

    const CVlmPtr<CContext>& GetContext() const { return m_context; }
    const CString& GetLabel() const { return m_label; }
    const CString& GetTooltip() const { return m_tooltip; }
    const CVector4f& GetColor() const { return m_color; }
    uint32_t GetId() const { return m_id; }

private:
    uint32_t m_id;
    CVlmPtr<CContext> m_context;
    CString m_label;
    CString m_tooltip;
    CVector4f m_color;
};

// The header of a collapsible group of rows.
struct CVlmCollapsableList
{
    CString label;
    CVector4f color{1.0f, 1.0f, 1.0f, 1.0f};
    bool expanded = false;
};

// The rows of a property list.
template <typename T>
class CVlmPropertyListBase
{
public:
    CVlmArray<T>& GetRows() { return m_rows; }
    const CVlmArray<T>& GetRows() const { return m_rows; }

protected:
    CVlmArray<T> m_rows;
};

// A collapsible group over rows of the tool's own row type; the GUI sees the group as
// "ToolPropertyList".
template <typename T>
class CVlmCustomCollapsablePropertyList : public CVlmPropertyListBase<T>, public CVlmCollapsableList
{
public:
    virtual ~CVlmCustomCollapsablePropertyList() = default;
};

struct SSearchList;

// The type name that picks a value's editor widget.
template <typename T>
struct SValueTypeName;
#define VLM_TOOLS_VALUE_TYPE_NAME(T, name)                                                                   \
    template <>                                                                                              \
    struct SValueTypeName<T>                                                                                 \
    {                                                                                                        \
        static constexpr const char* kName = name;                                                           \
    }
VLM_TOOLS_VALUE_TYPE_NAME(bool, "bool");
VLM_TOOLS_VALUE_TYPE_NAME(CUTF8String, "string");
VLM_TOOLS_VALUE_TYPE_NAME(CString, "cstring");
VLM_TOOLS_VALUE_TYPE_NAME(float, "float");
VLM_TOOLS_VALUE_TYPE_NAME(int32_t, "int");
VLM_TOOLS_VALUE_TYPE_NAME(uint32_t, "uint");
VLM_TOOLS_VALUE_TYPE_NAME(CVector4f, "color");
VLM_TOOLS_VALUE_TYPE_NAME(CColor, "ccolor");
VLM_TOOLS_VALUE_TYPE_NAME(CVlmCurve, "curve");
VLM_TOOLS_VALUE_TYPE_NAME(CVector3f, "vec3f");
VLM_TOOLS_VALUE_TYPE_NAME(CVector2f, "vec2f");
VLM_TOOLS_VALUE_TYPE_NAME(CVector2i, "vec2i");
using CPercentVec2f = CVlmGuiPercentValue<2, float>;
using CPercentVec1f = CVlmGuiPercentValue<1, float>;
VLM_TOOLS_VALUE_TYPE_NAME(CPercentVec2f, "percent_vec2f");
VLM_TOOLS_VALUE_TYPE_NAME(CPercentVec1f, "percent_vec1f");
VLM_TOOLS_VALUE_TYPE_NAME(CVlmPtr<SSearchList>, "searchlist");
#undef VLM_TOOLS_VALUE_TYPE_NAME

// The GUI type "<prefix>_<type name>", cut to 255 bytes as the row templates' names are.
CString MakeValueWidgetTypeName(const CString& prefix, const char* typeName);
// Makes the editor widget of a value in the tools GUI context with the value as its data context of
// the type id; null, logged, without the context or the GUI type.
CVlmGuiWidget* CreateValueWidget(const CString& prefix, const char* typeName, void* value, int32_t typeId);
// A search-list value's widget carries the list it holds as a second context.
void AddSearchListContext(CVlmGuiWidget* widget, SSearchList* list);

template <typename T>
class CVlmValue : public CVlmProperty::CContext
{
public:
    using Getter = boost::function<T()>;
    using Setter = boost::function<void(const T&)>;

    CVlmValue(const Getter& getter, const Setter& setter) : m_getter(getter), m_setter(setter) {}

    CVlmGuiWidget* CreateWidget(const CString& prefix) override
    {
        CVlmGuiWidget* widget =
            CreateValueWidget(prefix, SValueTypeName<T>::kName, this, GetDataTypeId<CVlmValue<T>>());
        if constexpr (std::is_same_v<T, CVlmPtr<SSearchList>>)
            if (widget)
                AddSearchListContext(widget, m_getter().Get());
        return widget;
    }
    void Reapply() override { m_setter(m_getter()); }
    // Reads and writes the same target, without this value's extension data.
    CVlmPtr<CVlmProperty::CContext> Clone() const override { return new CVlmValue<T>(m_getter, m_setter); }

    T Get() const { return m_getter(); }
    void Set(const T& value) { m_setter(value); }
    CVlmAnyArray& GetExtensionData() { return m_extensionData; }
    const CVlmAnyArray& GetExtensionData() const { return m_extensionData; }

protected:
    Getter m_getter;
    Setter m_setter;
    CVlmAnyArray m_extensionData;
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
    void OpenSearch(const CSearch::SOpenOptions& options);
    // Refills the entries and opens the popup at the widget's top-left corner, filtered by the
    // selected text.
    void Open(CVlmGuiWidget* widget);
    // Takes the text as selected, then tells the change callback.
    void Choose(const CString& text);
    const CString& GetSelectedText() const { return selectedText; }

    CVlmArray<SEntry> entries;
    CString selectedText;
    ChangeCallback onChange;
    Provider provider;
    std::unique_ptr<CSearch> search;
};

} // namespace VlmTools
