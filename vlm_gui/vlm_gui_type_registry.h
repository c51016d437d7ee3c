// The GUI vocabulary: every property, widget type and gfx type name a .gui file may use, registered
// with a factory together with its reader, converter and writer, and the registration helpers.
#pragma once

#include <cstdint>
#include <type_traits>

#include "vlm_core/vlm_data_types.h"
#include "vlm_gui/file/vlm_gui_datatypes_reader.h"
#include "vlm_gui/file/vlm_gui_property_writers.h"
#include "vlm_gui/vlm_gui_factory.h"

class CVlmGuiContext;
struct SVlmGuiOptimizedDesc;
struct SVlmGuiResolvedDesc;

// The registration callback every factory runs: 251 properties, 33 widget types, 14 gfx types.
void RegisterGuiTypes(CVlmGuiFactory& factory);

// A property of a plain value type (bool, int, unsigned int, float, CString, CVector2f, CVector3f,
// CVector2i, CColor, string list): its reader, the copying converter, its writer, data statements
// allowed, both type ids the type's.
template <typename T>
bool RegisterGuiProperty(CVlmGuiFactory& factory, int32_t tokenId, bool mayRepeat = false)
{
    SVlmGuiPropertyRegistration record;
    record.key = SVlmGuiRegistryKey(tokenId);
    record.read = &ReadGuiProperty<T>;
    record.convert = &ConvertGuiCopyProperty;
    if constexpr (std::is_same_v<T, CString>)
        record.write = &WriteGuiStringProperty;
    else
        record.write = &WriteGuiProperty<T>;
    record.dataStatementAllowed = true;
    record.mayRepeat = mayRepeat;
    record.dataTypeIds[0] = record.dataTypeIds[1] = GetDataTypeId<T>();
    return factory.RegisterProperty(record);
}

// A nested widget description block: no reader or writer, the nested-widget converter.
bool RegisterGuiNestedWidgetProperty(CVlmGuiFactory& factory, int32_t tokenId, bool mayRepeat);
// A bracketed callback statement; always may repeat.
bool RegisterGuiCallbackProperty(CVlmGuiFactory& factory, int32_t tokenId);

// Widget and gfx type creators of the registry.
template <typename T>
CVlmGuiWidget* CreateGuiWidget(CVlmGuiContext* context, SVlmGuiDebugData* debugData)
{
    return new T(context, debugData);
}

template <typename T>
CVlmGuiGfxType* CreateGuiGfxType(CVlmGuiWidget* widget)
{
    return new T(widget);
}

// Builds the widget description of a resolved one through the factory's registries: each property but
// "name" through its converter, bracketed statements into data properties and callbacks, the
// children likewise. False when something was left out; what was left out is logged.
bool OptimizeGuiDesc(CVlmGuiContext* context, const SVlmGuiResolvedDesc& resolved,
                     SVlmGuiOptimizedDesc& optimized);
