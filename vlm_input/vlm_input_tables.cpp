/*
 * Builds, empties and tears down two hash tables held in one shared state object. Creating again
 * keeps existing bucket arrays, empties the first table and restarts the counters; destroying
 * resets the pointers so that creation can start over.
 */
#include "vlm_input/vlm_input_tables.h"

namespace
{
void FreeNodes(SInputTable& table)
{
    for (int i = 0; i < kInputTableBucketCount; ++i)
    {
        for (SInputTableNode* node = table.buckets[i]; node;)
        {
            SInputTableNode* next = node->next;
            // The flag is cleared while the node still leads to the object; the object itself is
            // not freed.
            node->object->registered = false;
            delete node;
            node = next;
        }
        table.buckets[i] = nullptr;
    }
}
} // namespace

SInputTables& GetInputTables()
{
    static SInputTables tables;
    return tables;
}

void CreateInputTables()
{
    SInputTables& state = GetInputTables();
    CScopedSpinLock lock(state.lock);
    state.createdFlags = 1;
    if (state.tables[0])
        FreeNodes(*state.tables[0]);
    state.counter = 0;
    state.secondCounter = kInputTableSecondCounterStart;
    state.thirdWord = 0;
    for (SInputTable*& table : state.tables)
    {
        // The trailing parentheses zero the bucket array, and FreeNodes relies on null marking an
        // empty chain.
        if (!table)
            table = new SInputTable{new SInputTableNode*[kInputTableBucketCount]()};
    }
}

void DestroyInputTables()
{
    SInputTables& state = GetInputTables();
    for (SInputTable*& table : state.tables)
    {
        if (!table)
            continue;
        FreeNodes(*table);
        delete[] table->buckets;
        delete table;
        table = nullptr;
    }
}
