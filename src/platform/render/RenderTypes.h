// Registers the render module's component types (Camera, MeshRenderer, SkinnedMeshRenderer,
// Light, RenderSettings, ParticleSystem) with a type registry.
#pragma once

#include "platform/engine/Reflection.h"

namespace gb {
void RegisterRenderTypes(TypeRegistry& types);
}
