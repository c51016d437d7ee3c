// The basic data types of the data system (numbers, flags, fixed-point numbers and vectors) and its
// profiling switch; their registration, with the basic global functions and literal converters,
// runs from static initialisers.
#pragma once

#include "vlm_datasystem/vlm_data_factory.h"

#include "vlm_core/fpml_fixed_point.h"
#include "vlm_core/vlm_fixed_point.h"
#include "vlm_core/vlm_vector.h"

// The tweakable "Profiler.HeavyDataSystemProfiling"; nothing reads it yet.
extern bool g_HeavyDataSystemProfiling;
