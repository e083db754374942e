/*
 * Hands each render component class to the registry by its C++ type; a new component needs its own
 * Add line here to be included.
 */
#include "platform/render/RenderTypes.h"

#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/RenderSettings.h"

namespace gb {

void RegisterRenderTypes(TypeRegistry& types) {
  types.Add<Camera>();
  types.Add<MeshRenderer>();
  types.Add<SkinnedMeshRenderer>();
  types.Add<Light>();
  types.Add<RenderSettings>();
  types.Add<ParticleSystem>();
}

}  // namespace gb
