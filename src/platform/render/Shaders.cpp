/*
 * Supplies the GLSL for drawing a frame: shadow depth first, then lit meshes, sky and
 * camera-facing particles, and a last copy of a finished image. The bodies carry no version line,
 * so each has to pass through WithVersion before it is compiled. Mesh and sky colours are worked
 * out in linear light and encoded with a 1/2.2 power on output, which is why the copy leaves them
 * alone. The shadow and mesh passes are tied together by uLightViewProjection and the instance
 * rows: what one writes as depth, the other compares against.
 */
#include "platform/render/Shaders.h"

namespace gb::shaders {

// Turns a body into a complete shader for desktop GL or GLES, so one text serves both. The body
// must be a null-terminated string without its own version line, and must keep to the syntax that
// both dialects accept.
std::string WithVersion(const char* body, bool gles) {
  // GLSL ES gives fragment shaders no default float precision and gives sampler2DShadow none at
  // all, so the mesh shader would not compile there without these lines. Desktop GLSL needs none
  // of them.
  std::string s = gles ? "#version 300 es\n"
                         "precision highp float;\n"
                         "precision highp int;\n"
                         "precision highp sampler2D;\n"
                         "precision highp sampler2DShadow;\n"
                       : "#version 330 core\n";
  return s + body;
}

// Per-instance data: three rows of the local-to-world matrix and a tint (sRGB, alpha).
const char* const kMeshVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 iRow0;
layout(location = 4) in vec4 iRow1;
layout(location = 5) in vec4 iRow2;
layout(location = 6) in vec4 iTint;

uniform mat4 uViewProjection;
uniform mat4 uLightViewProjection;

out vec3 vWorldPosition;
out vec3 vNormal;
out vec3 vBoxPosition;
out vec3 vBoxNormal;
out vec2 vUv;
out vec4 vTint;
out vec4 vShadowPosition;

void main() {
  vec4 p = vec4(aPosition, 1.0);
  vec3 world = vec3(dot(iRow0, p), dot(iRow1, p), dot(iRow2, p));
  vec3 c0 = vec3(iRow0.x, iRow1.x, iRow2.x);
  vec3 c1 = vec3(iRow0.y, iRow1.y, iRow2.y);
  vec3 c2 = vec3(iRow0.z, iRow1.z, iRow2.z);
  // The cofactor matrix is the inverse transpose times the determinant: right for normals
  // under non-uniform scale, with the determinant's sign put back for mirrored entities.
  mat3 cofactor = mat3(cross(c1, c2), cross(c2, c0), cross(c0, c1));
  float det = dot(c0, cross(c1, c2));
  vNormal = normalize(cofactor * aNormal) * (det < 0.0 ? -1.0 : 1.0);
  // Object-space position in metres (scaled, not rotated) for box mapping.
  vBoxPosition = aPosition * vec3(length(c0), length(c1), length(c2));
  vBoxNormal = aNormal;
  vUv = aUv;
  vTint = iTint;
  vWorldPosition = world;
  vShadowPosition = uLightViewProjection * vec4(world, 1.0);
  gl_Position = uViewProjection * vec4(world, 1.0);
}
)";

// Box mapping blends three projections by the fourth power of the normal: (0.6, 0.8, 0) gives
// weights of about 0.24, 0.76 and 0. Shadow treats points outside the map as lit and raises the
// bias up to four times at grazing angles, where a surface would otherwise shadow itself.
// Smoothness 0.5 gives a highlight exponent of 64, scaled by 72/25 so that tighter highlights are
// brighter. Unlit surfaces skip light and shadow but still get emission and fog. The fog factor is
// the share of surface colour kept: linear fog from 10 to 50 keeps 0.75 at distance 20.
const char* const kMeshFragment = R"(
in vec3 vWorldPosition;
in vec3 vNormal;
in vec3 vBoxPosition;
in vec3 vBoxNormal;
in vec2 vUv;
in vec4 vTint;
in vec4 vShadowPosition;

uniform sampler2D uTexture;
uniform sampler2DShadow uShadowMap;
uniform vec4 uColor;        // linear
uniform vec3 uEmission;     // linear
uniform float uTiling;
uniform int uBoxMapping;
uniform float uSmoothness;
uniform float uMetallic;
uniform int uUnlit;
uniform vec3 uCameraPosition;
uniform vec3 uToLight;      // unit, towards the light
uniform vec3 uLightColor;   // linear, intensity applied
uniform vec3 uAmbientSky;   // linear
uniform vec3 uAmbientGround;
uniform int uShadowTaps;    // 0 off, 1, 4 or 9
uniform float uShadowStrength;
uniform float uShadowBias;
uniform float uShadowTexel;
uniform int uReceiveShadows;
uniform int uFogMode;       // 0 off, 1 linear, 2 exp, 3 exp2
uniform vec3 uFogColor;     // linear
uniform vec3 uFogParams;    // density, start, end

out vec4 fragColor;

vec3 ToLinear(vec3 c) { return pow(c, vec3(2.2)); }

vec4 Albedo() {
  if (uBoxMapping == 0) return texture(uTexture, vUv * uTiling);
  vec3 w = pow(abs(vBoxNormal), vec3(4.0));
  w /= (w.x + w.y + w.z);
  vec3 p = vBoxPosition * uTiling;
  vec4 x = texture(uTexture, p.zy);
  vec4 y = texture(uTexture, p.xz);
  vec4 z = texture(uTexture, p.xy);
  return x * w.x + y * w.y + z * w.z;
}

float Shadow(vec3 n) {
  if (uShadowTaps == 0 || uReceiveShadows == 0) return 1.0;
  vec3 s = vShadowPosition.xyz / vShadowPosition.w * 0.5 + 0.5;
  if (s.x <= 0.0 || s.x >= 1.0 || s.y <= 0.0 || s.y >= 1.0 || s.z >= 1.0) return 1.0;
  float slope = 1.0 - clamp(dot(n, uToLight), 0.0, 1.0);
  float z = s.z - uShadowBias * (1.0 + 3.0 * slope);
  float lit = 0.0;
  if (uShadowTaps == 1) {
    lit = texture(uShadowMap, vec3(s.xy, z));
  } else if (uShadowTaps == 4) {
    for (int i = 0; i < 4; ++i) {
      vec2 o = vec2(float(i % 2) - 0.5, float(i / 2) - 0.5) * uShadowTexel;
      lit += texture(uShadowMap, vec3(s.xy + o, z));
    }
    lit *= 0.25;
  } else {
    for (int i = 0; i < 9; ++i) {
      vec2 o = vec2(float(i % 3) - 1.0, float(i / 3) - 1.0) * uShadowTexel;
      lit += texture(uShadowMap, vec3(s.xy + o, z));
    }
    lit /= 9.0;
  }
  return mix(1.0, lit, uShadowStrength);
}

void main() {
  vec4 albedo = Albedo() * uColor * vec4(ToLinear(vTint.rgb), vTint.a);
  vec3 color;
  if (uUnlit != 0) {
    color = albedo.rgb;
  } else {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 v = normalize(uCameraPosition - vWorldPosition);
    float ndl = max(dot(n, uToLight), 0.0);
    float shadow = ndl > 0.0 ? Shadow(n) : 1.0;
    vec3 h = normalize(uToLight + v);
    float shininess = exp2(10.0 * uSmoothness + 1.0);
    float highlight = pow(max(dot(n, h), 0.0), shininess) * (shininess + 8.0) / 25.0;
    vec3 highlightColor = mix(vec3(0.04), albedo.rgb, uMetallic) * uSmoothness;
    vec3 ambient = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
    vec3 diffuse = albedo.rgb * (1.0 - uMetallic * 0.8);
    // Faces turned away from the sun still get the light bounced back from the lit world around
    // them; without it a backlit building reads as a black cut-out.
    vec3 bounce = uLightColor * 0.18 * max(-dot(n, uToLight), 0.0);
    color = diffuse * (ambient + bounce) +
            (diffuse + highlightColor * highlight) * uLightColor * ndl * shadow;
  }
  color += uEmission;
  if (uFogMode != 0) {
    float d = length(uCameraPosition - vWorldPosition);
    float f;
    if (uFogMode == 1) f = clamp((uFogParams.z - d) / max(uFogParams.z - uFogParams.y, 0.001), 0.0, 1.0);
    else if (uFogMode == 2) f = exp(-uFogParams.x * d);
    else f = exp(-(uFogParams.x * d) * (uFogParams.x * d));
    color = mix(uFogColor, color, f);
  }
  fragColor = vec4(pow(max(color, vec3(0.0)), vec3(1.0 / 2.2)), albedo.a);
}
)";

// World positions must be computed just as in kMeshVertex, from the same rows and light matrix; a
// change to only one of them shifts shadows off their casters. Locations 0 and 3 to 5 match that
// shader too, so one vertex layout can feed both.
const char* const kShadowVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 3) in vec4 iRow0;
layout(location = 4) in vec4 iRow1;
layout(location = 5) in vec4 iRow2;
uniform mat4 uLightViewProjection;
void main() {
  vec4 p = vec4(aPosition, 1.0);
  gl_Position = uLightViewProjection * vec4(dot(iRow0, p), dot(iRow1, p), dot(iRow2, p), 1.0);
}
)";

// The depth that Shadow compares is written by the rasteriser, not here, and the colour is a
// constant. Nothing is discarded, so a texture's alpha cannot cut holes in a shadow.
const char* const kShadowFragment = R"(
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

// One triangle covering the screen; the sky is drawn at the far plane behind everything.
const char* const kSkyVertex = R"(
out vec2 vNdc;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  vNdc = p;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

// The view ray comes from unprojecting the pixel on the far plane. Below the horizon the ground
// colour is complete at up = -1/6, so -0.1 is 60% of the way. Haze is full at and below the
// horizon and halves by up = 0.15. The sun is added after the haze, so fog does not dim it: the
// power of 900 makes the disc, the power of 12 the wide glow. The branches on up also keep pow
// from a negative base, which is undefined.
const char* const kSkyFragment = R"(
in vec2 vNdc;
uniform mat4 uInverseViewProjection;
uniform vec3 uCameraPosition;
uniform vec3 uZenith;   // linear
uniform vec3 uHorizon;  // linear
uniform vec3 uGround;   // linear
uniform vec3 uToSun;
uniform vec3 uSunColor; // linear, zero for no disc
uniform vec3 uFogColor; // linear
uniform float uFog;     // 0 no fog .. 1: the horizon melts into the fog colour
out vec4 fragColor;
void main() {
  vec4 far = uInverseViewProjection * vec4(vNdc, 1.0, 1.0);
  vec3 dir = normalize(far.xyz / far.w - uCameraPosition);
  float up = dir.y;
  vec3 sky = up >= 0.0 ? mix(uHorizon, uZenith, pow(up, 0.45))
                       : mix(uHorizon, uGround, clamp(-up * 6.0, 0.0, 1.0));
  // Far geometry fades to the fog colour, so the sky meets it there instead of showing an edge.
  float haze = up >= 0.0 ? 1.0 - smoothstep(0.0, 0.3, up) : 1.0;
  sky = mix(sky, uFogColor, haze * uFog);
  float sun = max(dot(dir, uToSun), 0.0);
  sky += uSunColor * (pow(sun, 900.0) * 6.0 + pow(sun, 12.0) * 0.25);
  fragColor = vec4(pow(sky, vec3(1.0 / 2.2)), 1.0);
}
)";

// Camera-facing quads: per instance the centre and size, and the colour.
const char* const kParticleVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 iCenterSize;
layout(location = 4) in vec4 iColor;
uniform mat4 uViewProjection;
uniform vec3 uCameraRight;
uniform vec3 uCameraUp;
out vec2 vUv;
out vec4 vColor;
void main() {
  vec3 world = iCenterSize.xyz + (uCameraRight * aPosition.x + uCameraUp * aPosition.y) * iCenterSize.w;
  vUv = aUv;
  vColor = iColor;
  gl_Position = uViewProjection * vec4(world, 1.0);
}
)";

// The soft disc fades with the square of the distance left to the rim: halfway out alpha is scaled
// by 0.25, and the quad's corners reach zero and are discarded. uAdditive has to change together
// with the blend state, because the other branch returns colour not multiplied by alpha.
const char* const kParticleFragment = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
uniform vec4 uTint;      // the material's colour, linear
uniform int uSoftDisc;   // no texture: a round glow made here
uniform int uAdditive;
out vec4 fragColor;
void main() {
  vec4 c = vColor * uTint;
  if (uSoftDisc != 0) {
    float r = length(vUv * 2.0 - 1.0);
    float a = clamp(1.0 - r, 0.0, 1.0);
    c.a *= a * a;
  } else {
    c *= texture(uTexture, vUv);
  }
  if (c.a <= 0.003) discard;
  // Additive sprites are premultiplied so the blend is one, one.
  fragColor = uAdditive != 0 ? vec4(c.rgb * c.a, 1.0) : c;
}
)";

// Needs no vertex buffer, just a draw of three vertices: ids 0, 1 and 2 give (0,0), (2,0) and
// (0,2), so the part on screen spans exactly 0 to 1 in vUv.
const char* const kBlitVertex = R"(
out vec2 vUv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Alpha is forced to 1 so that values left in the source by translucent surfaces do not reach the
// target. Any smoothing when sizes differ comes from the texture's filter.
const char* const kBlitFragment = R"(
in vec2 vUv;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() { fragColor = vec4(texture(uTexture, vUv).rgb, 1.0); }
)";

}  // namespace gb::shaders
