// Entities of the 3D layer: their update switches and time scale.
#pragma once

// Listed and settable from the console, the tweaker and launch arguments; nothing reads them yet.
extern bool g_entityUpdateParticles;
extern bool g_entityUpdateAnimations;
extern float g_entityDeltaTimeScale;
