// What the entity files share beyond the public entity operations.
#pragma once

#include <cstdint>

#include "karvanelib/graphics/vlm_entity.h"

class CVlmMeshObject;
class CVlmParticleObject;

// Null unless the object is of that kind.
CVlmMeshObject* AsMeshObject(CVlm3DObject* object);
CVlmParticleObject* AsParticleObject(CVlm3DObject* object);
// An object of the type; a particle object gets its instance, entered in the particle system.
CVlm3DObject* CreateEntityObject(CVlm3DType* type, double speed);
// A particle object about to lose its owner keeps its emitters' values.
void HandOverParticleValues(CVlm3DObject* object);
// A locator (kind 2) or a joint (kind 1) of the object's mesh type; false for anything else.
bool FindMeshAttachPoint(const CVlm3DObject* object, const char* name, int32_t& index, int32_t& kind);
// BuildEntityInstance, also refusing a type on the chain of the node whose event spawns it.
EntityInstanceENTITY* BuildEntityNode(EntityType* type, EntityInstanceENTITY* parent, uint32_t slotMask,
                                      uint32_t ownerValue, bool asAttachment, const char* attachPoint,
                                      const char* name, bool followMesh, const EntityInstanceENTITY* spawner);
// Destroys the object, takes the animation instance out of its registry and frees the record.
void FreeAttachedObject(SEntityAttachedObject* attached);
