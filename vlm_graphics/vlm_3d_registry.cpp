/*
 * Publishes the first registry built as the global one, which a later registry leaves alone, and
 * on destruction deletes the values of every table before the registry that was published clears
 * the global pointer.
 */
#include "vlm_graphics/vlm_3d_registry.h"

namespace
{

Vlm3DRegistry* g_3dRegistry = nullptr;

} // namespace

Vlm3DRegistry* Vlm3DRegistry::Create()
{
    return new Vlm3DRegistry();
}

Vlm3DRegistry::Vlm3DRegistry()
{
    if (!g_3dRegistry)
        g_3dRegistry = this;
}

Vlm3DRegistry::~Vlm3DRegistry()
{
    for (int index = kTableCount - 1; index >= 0; --index)
    {
        Table& table = m_tables[index];
        for (Table::SEntry* entry = table.Begin(); entry != table.End(); entry = Table::Next(entry))
            delete entry->GetValue();
        table.Clear();
    }
    if (g_3dRegistry == this)
        g_3dRegistry = nullptr;
}

Vlm3DRegistry* Get3DRegistry()
{
    return g_3dRegistry;
}
