#include "vlm_graphics/vlm_particle_object.h"

#include "vlm_core/tweakable.h"

bool g_particleWireframe = false;
bool g_particleUseRingbuffer = true;
bool g_particleMipLevels = false;

namespace
{

const bool g_particleTweakablesRegistered = []
{
    RegisterTweakableBool("Particle.Wireframe", &g_particleWireframe);
    RegisterTweakableBool("Particle.UseRingbuffer", &g_particleUseRingbuffer);
    RegisterTweakableBool("Particle.MipLevels", &g_particleMipLevels);
    return true;
}();

} // namespace
