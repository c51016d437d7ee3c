// Vlm3DRegistry: the process-wide registry of named 3D objects a game's context keeps from its
// start-up to its shutdown, in three tables that own what they hold.
#pragma once

#include "vlm_core/vlm_robin_hood_table.h"
#include "vlm_core/vlm_string.h"
#include "vlm_graphics/vlm_3d_object.h"

class Vlm3DRegistry
{
public:
    using Table = CVlmRobinHoodTable<CString, CVlm3DType*>;
    static constexpr int kTableCount = 3;

    // The registry and the one owning handle to it; deleting the handle destroys the registry.
    static Vlm3DRegistry* Create();

    Vlm3DRegistry();
    // Tables last to first; each deletes the values it holds.
    ~Vlm3DRegistry();
    Vlm3DRegistry(const Vlm3DRegistry&) = delete;
    Vlm3DRegistry& operator=(const Vlm3DRegistry&) = delete;

    Table& GetTable(int index) { return m_tables[index]; }

private:
    Table m_tables[kTableCount];
};

// The registry of the running game's context; null while none exists.
Vlm3DRegistry* Get3DRegistry();
