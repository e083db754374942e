// GLSL sources of the renderer, written once for GLSL 3.30 core and GLSL ES 3.00: only the
// first lines differ (see WithVersion).
#pragma once

#include <string>

namespace gb::shaders {

// "#version 330 core" or "#version 300 es" plus ES precision lines, then body.
std::string WithVersion(const char* body, bool gles);

extern const char* const kMeshVertex;
extern const char* const kMeshFragment;
extern const char* const kShadowVertex;
extern const char* const kShadowFragment;
extern const char* const kSkyVertex;
extern const char* const kSkyFragment;
extern const char* const kParticleVertex;
extern const char* const kParticleFragment;
extern const char* const kBlitVertex;
extern const char* const kBlitFragment;

}  // namespace gb::shaders
