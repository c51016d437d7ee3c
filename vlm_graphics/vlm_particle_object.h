// The particle drawing's switches.
#pragma once

// Listed and settable; nothing reads them.
extern bool g_particleWireframe;
extern bool g_particleMipLevels;
// Particles are drawn through the ring buffer.
extern bool g_particleUseRingbuffer;
