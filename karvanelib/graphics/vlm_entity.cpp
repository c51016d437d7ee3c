#include "karvanelib/graphics/vlm_entity.h"

#include "vlm_core/tweakable.h"

bool g_entityUpdateParticles = true;
bool g_entityUpdateAnimations = true;
float g_entityDeltaTimeScale = 1.0f;

namespace
{

const bool g_entityTweakablesRegistered = []
{
    RegisterTweakableBool("Update.Particles", &g_entityUpdateParticles);
    RegisterTweakableBool("Update.Animations", &g_entityUpdateAnimations);
    RegisterTweakableFloat("DeltaTimeScale", &g_entityDeltaTimeScale);
    return true;
}();

} // namespace
