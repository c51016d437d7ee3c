// The engine's two random helpers: a float from a caller-owned random state, and weighted picks.
#pragma once

#include <cstdint>

// Advances the state twice with the linear congruential step and returns a float from 0 to 1 made
// of 30 bits of the two results; the largest values round to exactly 1.0.
float RandomFloat(uint32_t& state);
// The same from the core's own process-wide state, seeded from the performance counter at first use.
float RandomFloat();
// Tests set the core's state to get known draws.
void SetRandomFloatState(uint32_t state);

// The index chosen by a non-negative random value in proportion to the positive weights; weights of
// 0 or less are never chosen. The default index when count is below 1 or no weight is positive.
int PickWeightedIndex(int count, const int32_t* weights, int32_t randomValue, int defaultIndex);
