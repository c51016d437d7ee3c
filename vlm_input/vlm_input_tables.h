// The input system's two process-wide tables, created at start-up and destroyed at shutdown.
#pragma once

#include "vlm_core/vlm_spin_lock.h"

#include <cstdint>

constexpr int kInputTableBucketCount = 8191;
constexpr std::uint32_t kInputTableSecondCounterStart = 4713;

// What a table entry refers to; the tables clear the flag when they let go of it.
struct SInputTableObject
{
    bool registered = false;
};

struct SInputTableNode
{
    SInputTableObject* object;
    SInputTableNode* next;
};

// A chained hash table of kInputTableBucketCount buckets.
struct SInputTable
{
    SInputTableNode** buckets;
};

struct SInputTables
{
    SInputTable* tables[2] = {nullptr, nullptr};
    TSpinLockWord lock{0};
    std::uint32_t counter = 0;
    std::uint32_t secondCounter = 0;
    std::uint32_t thirdWord = 0;
    // Two "created" flags.
    std::uint16_t createdFlags = 0;
};

SInputTables& GetInputTables();
// Creates each table that does not exist, first letting go of what the first one holds.
void CreateInputTables();
void DestroyInputTables();
