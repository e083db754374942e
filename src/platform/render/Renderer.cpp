#include "platform/render/Renderer.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <unordered_map>

#include "platform/engine/Entity.h"
#include "platform/engine/Mesh.h"
#include "platform/render/Camera.h"
#include "platform/render/DevOverlay.h"
#include "platform/render/GlResources.h"
#include "platform/render/ImGuiBackend.h"
#include "platform/render/ImageIo.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/Shaders.h"
#include "platform/render/UiPainter.h"
#include "platform/render/Window.h"

namespace gb {

namespace {

constexpr int kInstanceFloats = 16;  // three affine rows and a tint
constexpr int kParticleFloats = 8;   // centre and size, colour

// Turns an sRGB colour into approximate linear light, so 0.5 becomes about 0.22; alpha is dropped.
// Negative channels are raised to zero first, since pow of a negative base with a fractional
// exponent gives NaN.
Vector3 Linear(Color c) {
  return {std::pow(Mathf::Max(c.r, 0.0f), 2.2f), std::pow(Mathf::Max(c.g, 0.0f), 2.2f),
          std::pow(Mathf::Max(c.b, 0.0f), 2.2f)};
}

struct Plane {
  Vector3 n;
  float d;
};

// Clip-space planes of a view-projection matrix (inside: dot(n, p) + d >= 0).
void FrustumPlanes(const Matrix4x4& m, Plane out[6]) {
  auto row = [&](int r) { return Vector4(m.at(r, 0), m.at(r, 1), m.at(r, 2), m.at(r, 3)); };
  const Vector4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
  // A point is inside when -w <= x, y, z <= w in clip space. Row 0 yields x and row 3 yields w, so
  // x + w >= 0 is the sum of the two rows and w - x >= 0 their difference; y and z work alike. The
  // normals are not unit length, so the planes give a side, not a distance.
  const Vector4 planes[6] = {
      {r3.x + r0.x, r3.y + r0.y, r3.z + r0.z, r3.w + r0.w},
      {r3.x - r0.x, r3.y - r0.y, r3.z - r0.z, r3.w - r0.w},
      {r3.x + r1.x, r3.y + r1.y, r3.z + r1.z, r3.w + r1.w},
      {r3.x - r1.x, r3.y - r1.y, r3.z - r1.z, r3.w - r1.w},
      {r3.x + r2.x, r3.y + r2.y, r3.z + r2.z, r3.w + r2.w},
      {r3.x - r2.x, r3.y - r2.y, r3.z - r2.z, r3.w - r2.w},
  };
  for (int i = 0; i < 6; ++i) out[i] = {{planes[i].x, planes[i].y, planes[i].z}, planes[i].w};
}

// Tests one corner per plane, the farthest along the normal: if even that is outside, the whole
// box is. With normal (1, 0, 0), d = 5 and a box from x = -8 to -6, -6 + 5 = -1 rejects it. A box
// just outside a frustum edge can still pass, which costs a draw but hides nothing.
bool BoxVisible(const Plane planes[6], const Bounds& b) {
  for (int i = 0; i < 6; ++i) {
    const Plane& p = planes[i];
    const Vector3 v(p.n.x >= 0 ? b.max.x : b.min.x, p.n.y >= 0 ? b.max.y : b.min.y,
                    p.n.z >= 0 ? b.max.z : b.min.z);
    if (Vector3::Dot(p.n, v) + p.d < 0) return false;
  }
  return true;
}

// Location -1 means the linked program has no such uniform, so it is skipped. GL_FALSE because m
// is already column-major.
void SetMatrix(GLint loc, const Matrix4x4& m) {
  if (loc >= 0) glUniformMatrix4fv(loc, 1, GL_FALSE, m.m);
}
void SetVec3(GLint loc, Vector3 v) {
  if (loc >= 0) glUniform3f(loc, v.x, v.y, v.z);
}

}  // namespace

// Named, not anonymous: the batch tables are members of Renderer::Gpu.
namespace render_batches {

// What one draw call covers: renderers sharing mesh, material and the flags that change state.
// With instancing off, `only` names the one renderer a batch holds.
struct BatchKey {
  const Mesh* mesh = nullptr;
  const Material* material = nullptr;  // null for shadow batches: depth needs no material
  const MeshRendererBase* only = nullptr;
  bool receiveShadows = false;
  bool mirrored = false;
  bool operator==(const BatchKey&) const = default;
};

struct BatchKeyHash {
  size_t operator()(const BatchKey& k) const {
    size_t h = std::hash<const void*>()(k.mesh);
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    mix(std::hash<const void*>()(k.material));
    mix(std::hash<const void*>()(k.only));
    mix((k.receiveShadows ? 1u : 0u) | (k.mirrored ? 2u : 0u));
    return h;
  }
};

struct Batch {
  BatchKey key;  // what every member shares; mesh and material are drawn from it
  std::vector<MeshRendererBase*> members;
  // Position in the camera's shared instance data, counted in instances, not floats or bytes; set
  // when the members are appended.
  int firstInstance = 0;
};

// The batches of one pass, rebuilt for every camera. Slots and the lookup table are kept from
// frame to frame so drawing allocates nothing once warmed up; a table entry counts only while
// the slot it points at is in use this time and holds that very key, since culling and other
// cameras put other keys in the slots of earlier passes.
class BatchTable {
 public:
  void Begin(size_t renderers) {
    // Keys of renderers long gone (one per renderer with instancing off) would pile up.
    if (index_.size() > 2 * renderers + 64) index_.clear();
    count_ = 0;
  }
  Batch& Get(const BatchKey& key) {
    auto [it, inserted] = index_.try_emplace(key, count_);
    int& slot = it->second;
    if (inserted || slot >= count_ || batches_[static_cast<size_t>(slot)].key != key) {
      slot = count_++;
      if (slot == static_cast<int>(batches_.size())) batches_.emplace_back();
      Batch& b = batches_[static_cast<size_t>(slot)];
      b.key = key;
      b.members.clear();
    }
    return batches_[static_cast<size_t>(slot)];
  }
  int size() const { return count_; }
  Batch& operator[](int i) { return batches_[static_cast<size_t>(i)]; }

 private:
  std::vector<Batch> batches_;
  std::unordered_map<BatchKey, int, BatchKeyHash> index_;
  int count_ = 0;
};

}  // namespace render_batches
using render_batches::Batch;
using render_batches::BatchKey;
using render_batches::BatchKeyHash;
using render_batches::BatchTable;

struct Renderer::Gpu {
  ShaderProgram mesh, shadow, sky, particle, blit;
  struct MeshUniforms {
    GLint viewProjection, lightViewProjection, texture, shadowMap, color, emission, tiling,
        boxMapping, smoothness, metallic, unlit, cameraPosition, toLight, lightColor, ambientSky,
        ambientGround, shadowTaps, shadowStrength, shadowBias, shadowTexel, receiveShadows, fogMode,
        fogColor, fogParams;
  } mu{};
  // Keyed by address and uploaded once, so a Mesh must stay put and unchanged while the renderer
  // lives. References to entries survive later inserts, as unordered_map does not move its
  // elements.
  std::unordered_map<const Mesh*, GpuMesh> meshes;
  std::unordered_map<int, GpuTexture> textures;
  GpuTexture white;
  GpuMesh particleQuad;
  GLuint instanceBuffer = 0, particleBuffer = 0, emptyVao = 0;
  size_t instanceCapacity = 0, particleCapacity = 0;
  RenderTarget scene;
  ShadowMap shadowMap;
  // Doubles as the shadow switch for the current camera: zero means no shadow pass and no map
  // bound.
  int shadowTaps = 0;
  Matrix4x4 lightViewProjection;
  ImGuiContext* imgui = nullptr;

  // Reused every frame so drawing allocates nothing once warmed up.
  BatchTable batches;
  BatchTable shadowBatches;
  std::vector<float> instances;
  std::vector<float> particles;
  std::vector<std::pair<uint64_t, ParticleSystem*>> particleOrder;
  std::vector<Camera*> cameraOrder;

  const GpuMesh& MeshFor(const Mesh* m) {
    auto it = meshes.find(m);
    if (it != meshes.end()) return it->second;
    GpuMesh& g = meshes[m];
    g.Upload(*m);
    return g;
  }
  GLuint TextureFor(const MaterialLibrary& lib, const Material& mat) {
    if (mat.pattern == MaterialPattern::None && mat.texture.empty()) return white.id;
    auto it = textures.find(mat.id);
    if (it != textures.end()) return it->second.id;
    GpuTexture& t = textures[mat.id];
    t.Upload(lib.Texture(mat), true, true);
    return t.id;
  }
  void PointInstances(GLuint vao, int firstInstance) {
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
    const size_t base = static_cast<size_t>(firstInstance) * kInstanceFloats * sizeof(float);
    for (GLuint a = 0; a < 4; ++a)
      glVertexAttribPointer(3 + a, 4, GL_FLOAT, GL_FALSE, kInstanceFloats * sizeof(float),
                            reinterpret_cast<void*>(base + a * 4 * sizeof(float)));
  }
};

Renderer::Renderer(World& world, Window* window, MaterialLibrary* materials,
                   const MeshLibrary* meshes, SettingsStore* store)
    : world_(world), window_(window), materials_(materials), meshes_(meshes), quality_(store) {
  if (!materials_) {
    ownedMaterials_ = std::make_unique<MaterialLibrary>(world.assets());
    materials_ = ownedMaterials_.get();
  }
  if (!meshes_) {
    ownedMeshes_ = std::make_unique<MeshLibrary>(world.assets().dataDir());
    meshes_ = ownedMeshes_.get();
  }
  world.AddSystem(this);
  if (window_) {
    window_->MakeCurrent();
    gpu_ = std::make_unique<Gpu>();
    Gpu& g = *gpu_;
    const bool gles = window_->isGles();
    std::string why;
    if (!g.mesh.Build(shaders::kMeshVertex, shaders::kMeshFragment, gles, &why) ||
        !g.shadow.Build(shaders::kShadowVertex, shaders::kShadowFragment, gles, &why) ||
        !g.sky.Build(shaders::kSkyVertex, shaders::kSkyFragment, gles, &why) ||
        !g.particle.Build(shaders::kParticleVertex, shaders::kParticleFragment, gles, &why) ||
        !g.blit.Build(shaders::kBlitVertex, shaders::kBlitFragment, gles, &why)) {
      error_ = "shaders: " + why;
      world.log().Error("renderer: {}", error_);
    }
    const GLuint p = g.mesh.id();
    auto u = [p](const char* n) { return glGetUniformLocation(p, n); };
    g.mu = {u("uViewProjection"), u("uLightViewProjection"),
            u("uTexture"),        u("uShadowMap"),
            u("uColor"),          u("uEmission"),
            u("uTiling"),         u("uBoxMapping"),
            u("uSmoothness"),     u("uMetallic"),
            u("uUnlit"),          u("uCameraPosition"),
            u("uToLight"),        u("uLightColor"),
            u("uAmbientSky"),     u("uAmbientGround"),
            u("uShadowTaps"),     u("uShadowStrength"),
            u("uShadowBias"),     u("uShadowTexel"),
            u("uReceiveShadows"), u("uFogMode"),
            u("uFogColor"),       u("uFogParams")};
    g.white.Upload({1, 1, {255, 255, 255, 255}}, true, false);
    glGenBuffers(1, &g.instanceBuffer);
    glGenBuffers(1, &g.particleBuffer);
    glGenVertexArrays(1, &g.emptyVao);
    if (const Mesh* quad = meshes_->Get("quad")) {
      g.particleQuad.Upload(*quad);
      glBindVertexArray(g.particleQuad.vao);
      glBindBuffer(GL_ARRAY_BUFFER, g.particleBuffer);
      glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, kParticleFloats * sizeof(float),
                            reinterpret_cast<void*>(0));
      glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, kParticleFloats * sizeof(float),
                            reinterpret_cast<void*>(4 * sizeof(float)));
      glDisableVertexAttribArray(5);
      glDisableVertexAttribArray(6);
      glBindVertexArray(0);
    }

    IMGUI_CHECKVERSION();
    g.imgui = ImGui::CreateContext();
    ImGui::SetCurrentContext(g.imgui);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ImGui_ImplSDL2_InitForOpenGL(static_cast<SDL_Window*>(window_->sdlWindow()),
                                 window_->glContext());
    ImGui_ImplOpenGL3_Init(gles ? "#version 300 es" : "#version 330 core");
    ui_ = std::make_unique<UiPainter>(*this);
    overlay_ = std::make_unique<DevOverlay>(*this);
  }
  // The world tells of every one enabled from now on, and replays those enabled already.
  world.Subscribe(this, MeshRendererBase::StaticType());
  world.Subscribe(this, Camera::StaticType());
  world.Subscribe(this, ParticleSystem::StaticType());
  world.Subscribe(this, Light::StaticType());
  world.Subscribe(this, RenderSettings::StaticType());
}

Renderer::~Renderer() {
  world_.RemoveSystem(this);
  if (world_.tryRenderer() == this) {
    world_.SetRenderer(nullptr);
    world_.SetService<QualitySettings>(nullptr);
  }
  for (auto* r : renderers_) r->registeredWith_ = nullptr, r->registryIndex_ = -1;
  for (auto* p : particleSystems_) p->renderer_ = nullptr, p->registryIndex_ = -1;
  if (gpu_) {
    window_->MakeCurrent();
    overlay_.reset();
    ui_.reset();
    ImGui::SetCurrentContext(gpu_->imgui);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(gpu_->imgui);
    Gpu& g = *gpu_;
    for (auto& [m, gm] : g.meshes) gm.Release();
    for (auto& [id, t] : g.textures) t.Release();
    g.white.Release();
    g.particleQuad.Release();
    glDeleteBuffers(1, &g.instanceBuffer);
    glDeleteBuffers(1, &g.particleBuffer);
    glDeleteVertexArrays(1, &g.emptyVao);
    g.scene.Release();
    g.shadowMap.Release();
  }
}

Renderer* Renderer::Install(World& world, Window* window, MaterialLibrary* materials,
                            const MeshLibrary* meshes, SettingsStore* store) {
  auto owned = std::make_unique<Renderer>(world, window, materials, meshes, store);
  Renderer* r = owned.get();
  world.OwnSystem(std::move(owned));  // already a system: this makes the world its owner
  world.SetRenderer(r);
  world.SetService<QualitySettings>(&r->quality_);
  world.SetService<MaterialLibrary>(r->materials_);
  return r;
}

void* Renderer::imguiContext() const {
  return gpu_ ? gpu_->imgui : nullptr;
}

const InputField* Renderer::textEditorField() const {
  return ui_ ? ui_->editorField() : nullptr;
}

bool Renderer::OverlayTakesPointer(Vector2 topLeftPixels) const {
  return overlayVisible_ && overlay_ && overlay_->Covers(topLeftPixels);
}

bool Renderer::OverlayEditsText() const {
  return overlayVisible_ && overlay_ && overlay_->textActive();
}

void Renderer::SetImGuiPointer(Vector2 topLeftPixels, bool inside) {
  imguiPointer_ = topLeftPixels;
  imguiPointerState_ = inside ? 1 : 0;
}

int Renderer::screenWidth() const {
  return window_ ? window_->width() : headlessWidth_;
}
int Renderer::screenHeight() const {
  return window_ ? window_->height() : headlessHeight_;
}

void Renderer::SetHeadlessScreenSize(int width, int height) {
  headlessWidth_ = std::max(1, width);
  headlessHeight_ = std::max(1, height);
}

// ---- registration --------------------------------------------------------------------------

void Renderer::OnComponentEnabled(Component& c) {
  if (auto* r = dynamic_cast<MeshRendererBase*>(&c))
    Register(r);
  else if (auto* cam = dynamic_cast<Camera*>(&c))
    Register(cam);
  else if (auto* p = dynamic_cast<ParticleSystem*>(&c))
    Register(p);
  else if (auto* l = dynamic_cast<Light*>(&c))
    Register(l);
  else if (auto* s = dynamic_cast<RenderSettings*>(&c))
    Register(s);
}

void Renderer::OnComponentDisabled(Component& c) {
  if (auto* r = dynamic_cast<MeshRendererBase*>(&c))
    Unregister(r);
  else if (auto* cam = dynamic_cast<Camera*>(&c))
    Unregister(cam);
  else if (auto* p = dynamic_cast<ParticleSystem*>(&c))
    Unregister(p);
  else if (auto* l = dynamic_cast<Light*>(&c))
    Unregister(l);
  else if (auto* s = dynamic_cast<RenderSettings*>(&c))
    Unregister(s);
}

void Renderer::Register(MeshRendererBase* r) {
  // The stored index lets Unregister find the entry without a search. Registering the same
  // renderer twice does nothing.
  if (r->registeredWith_ == this) return;
  r->registeredWith_ = this;
  r->registryIndex_ = static_cast<int>(renderers_.size());
  renderers_.push_back(r);
}

// Fills the gap with the last element instead of shifting the rest: removing index 1 of 4 moves
// the one at 3 to slot 1. The list order therefore changes on removal.
void Renderer::Unregister(MeshRendererBase* r) {
  if (r->registeredWith_ != this || r->registryIndex_ < 0) return;
  const int i = r->registryIndex_;
  renderers_[i] = renderers_.back();
  renderers_[i]->registryIndex_ = i;
  renderers_.pop_back();
  // Must follow the swap: when r is itself the last element, the update of the moved renderer's
  // index writes to r.
  r->registryIndex_ = -1;
  r->registeredWith_ = nullptr;
}

void Renderer::Register(Camera* c) {
  if (std::find(cameras_.begin(), cameras_.end(), c) == cameras_.end()) cameras_.push_back(c);
}

void Renderer::Unregister(Camera* c) {
  cameras_.erase(std::remove(cameras_.begin(), cameras_.end(), c), cameras_.end());
}

void Renderer::Register(Light* l) {
  if (std::find(lights_.begin(), lights_.end(), l) == lights_.end()) lights_.push_back(l);
}

void Renderer::Unregister(Light* l) {
  lights_.erase(std::remove(lights_.begin(), lights_.end(), l), lights_.end());
}

void Renderer::Register(RenderSettings* s) {
  if (std::find(settings_.begin(), settings_.end(), s) == settings_.end()) settings_.push_back(s);
}

void Renderer::Unregister(RenderSettings* s) {
  settings_.erase(std::remove(settings_.begin(), settings_.end(), s), settings_.end());
}

void Renderer::Register(ParticleSystem* p) {
  if (p->registryIndex_ >= 0 && p->renderer_ == this) return;
  p->renderer_ = this;
  p->registryIndex_ = static_cast<int>(particleSystems_.size());
  particleSystems_.push_back(p);
}

void Renderer::Unregister(ParticleSystem* p) {
  if (p->registryIndex_ < 0 || p->renderer_ != this) return;
  const int i = p->registryIndex_;
  particleSystems_[i] = particleSystems_.back();
  particleSystems_[i]->registryIndex_ = i;
  particleSystems_.pop_back();
  p->registryIndex_ = -1;
}

// Grants as much of the request as the budget allows: with 400 allowed and 390 alive, asking for
// 25 gives 10. After a switch to a lower level the difference can be negative, and the clamp then
// grants 0. Grants must come back through ReleaseParticles, or the budget stays used up.
int Renderer::GrantParticles(int n) {
  const int budget = quality_.current().particleBudget;
  const int granted = std::clamp(budget - particlesAlive_, 0, std::max(n, 0));
  particlesAlive_ += granted;
  return granted;
}

void Renderer::ReleaseParticles(int n) {
  particlesAlive_ = std::max(0, particlesAlive_ - n);
}

// ---- per-renderer caches -------------------------------------------------------------------

void Renderer::ResolveRenderer(MeshRendererBase& r) const {
  if (r.resolved_) return;
  r.meshPtr_ = meshes_->Get(r.mesh_);
  if (!r.meshPtr_) {
    world_.log().Warn("MeshRenderer on '{}': unknown mesh '{}', drawn as a box",
                      EntityPath(&r.entity()), r.mesh_);
    r.meshPtr_ = meshes_->Get("box");
  }
  r.materialPtr_ = r.material_.empty() ? nullptr : materials_->Get(r.material_.name);
  if (!r.materialPtr_) r.materialPtr_ = &materials_->defaultMaterial();
  r.resolved_ = true;
  r.poseVersion_ = 0;
}

void Renderer::UpdatePose(MeshRendererBase& r) const {
  const Transform& t = r.transform();
  // An entity with a draw pose (a body that interpolates between physics steps) is drawn there,
  // and everything under it moves along.
  const Transform* drawn = &t;
  while (drawn && !drawn->hasDrawPose()) drawn = drawn->parent();
  if (!drawn && r.poseVersion_ == t.version() && r.poseVersion_ != 0) return;
  Matrix4x4 m = t.localToWorldMatrix();
  if (drawn) {
    const Matrix4x4 pose =
        Matrix4x4::TRS(drawn->drawPosition(), drawn->drawRotation(), Vector3::one);
    const Matrix4x4 actual = Matrix4x4::TRS(drawn->position(), drawn->rotation(), Vector3::one);
    m = pose * actual.inverse() * m;
  }
  AffineRows(m, r.rows_);
  // World bounds of the mesh box: centre moved, half extents through |M|.
  const Vector3 c = (r.meshPtr_->boundsMin + r.meshPtr_->boundsMax) * 0.5f;
  const Vector3 e = (r.meshPtr_->boundsMax - r.meshPtr_->boundsMin) * 0.5f;
  const Vector3 wc = m.MultiplyPoint3x4(c);
  Vector3 we;
  for (int i = 0; i < 3; ++i)
    we[i] =
        Mathf::Abs(m.at(i, 0)) * e.x + Mathf::Abs(m.at(i, 1)) * e.y + Mathf::Abs(m.at(i, 2)) * e.z;
  r.worldBounds_ = {wc - we, wc + we};
  r.poseVersion_ = drawn ? 0 : t.version();
}

// Finds the enabled renderer whose world box the ray enters first, or null when there is no main
// camera or no hit. Boxes are tested, not triangles, so an empty corner of a box counts. Poses are
// refreshed here, so things moved since the last frame are found where they are now.
MeshRendererBase* Renderer::PickRenderer(Vector2 screenPoint) const {
  Camera* cam = Camera::main(world_);
  if (!cam) return nullptr;
  const Ray ray = cam->ScreenPointToRay({screenPoint.x, screenPoint.y, 0});
  MeshRendererBase* best = nullptr;
  float bestT = Mathf::Infinity;
  for (MeshRendererBase* r : renderers_) {
    if (!r->isActiveAndEnabled()) continue;
    ResolveRenderer(*r);
    UpdatePose(*r);
    // Slab test against the world bounds.
    float t0 = 0, t1 = bestT;
    bool hit = true;
    for (int a = 0; a < 3 && hit; ++a) {
      const float o = ray.origin[a], d = ray.direction[a];
      const float lo = r->worldBounds_.min[a], hi = r->worldBounds_.max[a];
      // A ray parallel to this slab never crosses its faces, and dividing by a tiny d could
      // overflow; it passes only if it starts between them.
      if (Mathf::Abs(d) < 1e-8f) {
        hit = o >= lo && o <= hi;
        continue;
      }
      // Entry and exit along this axis: with o = 0, d = 0.5 and a slab from 4 to 6 they are 8 and
      // 12. A negative d gives them reversed, hence the swap. The box is hit while the latest
      // entry is not past the earliest exit.
      float ta = (lo - o) / d, tb = (hi - o) / d;
      if (ta > tb) std::swap(ta, tb);
      t0 = Mathf::Max(t0, ta);
      t1 = Mathf::Min(t1, tb);
      hit = t0 <= t1;
    }
    if (hit && t0 < bestT) {
      bestT = t0;
      best = r;
    }
  }
  return best;
}

// ---- the frame -----------------------------------------------------------------------------

namespace {
// FNV-1a over what ImGui will draw: vertices, indices, commands (clip, texture, ranges) and the
// screen size. Equal hashes are taken as equal images.
uint64_t HashDrawData(const ImDrawData& dd, int width, int height) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* data, size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ull;
  };
  mix(&width, sizeof width);
  mix(&height, sizeof height);
  for (int i = 0; i < dd.CmdListsCount; ++i) {
    const ImDrawList& l = *dd.CmdLists[i];
    mix(l.VtxBuffer.Data, static_cast<size_t>(l.VtxBuffer.Size) * sizeof(ImDrawVert));
    mix(l.IdxBuffer.Data, static_cast<size_t>(l.IdxBuffer.Size) * sizeof(ImDrawIdx));
    for (const ImDrawCmd& c : l.CmdBuffer) {
      mix(&c.ClipRect, sizeof c.ClipRect);
      mix(&c.TextureId, sizeof c.TextureId);
      mix(&c.VtxOffset, sizeof c.VtxOffset);
      mix(&c.IdxOffset, sizeof c.IdxOffset);
      mix(&c.ElemCount, sizeof c.ElemCount);
    }
  }
  return h | 1;  // never 0, which means "none"
}
}  // namespace

void Renderer::OnRender(World& world) {
  const auto start = std::chrono::steady_clock::now();
  ++frame_;
  previousStats_ = stats_;
  stats_ = {};
  stats_.presentMilliseconds = presentMs_;
  if (!gpu_ || !ok()) return;
  if (!drawing_ && pendingScreenshots_.empty()) {
    presentNeeded_ = false;
    return;
  }
  Gpu& g = *gpu_;
  window_->MakeCurrent();
  const int screenW = std::max(1, window_->width()), screenH = std::max(1, window_->height());
  const QualityLevel& q = quality_.current();
  const int targetW = std::max(1, static_cast<int>(std::lround(screenW * q.renderScale)));
  const int targetH = std::max(1, static_cast<int>(std::lround(screenH * q.renderScale)));
  g.scene.Resize(targetW, targetH, q.msaa);

  const auto cullStart = std::chrono::steady_clock::now();
  for (MeshRendererBase* r : renderers_) {
    ResolveRenderer(*r);
    UpdatePose(*r);
  }
  stats_.cullMilliseconds +=
      std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - cullStart)
          .count();

  // Cameras by depth, then the order they were enabled.
  g.cameraOrder.clear();
  for (Camera* c : cameras_)
    if (c->isActiveAndEnabled()) g.cameraOrder.push_back(c);
  std::sort(g.cameraOrder.begin(), g.cameraOrder.end(), [](Camera* a, Camera* b) {
    if (a->depth != b->depth) return a->depth < b->depth;
    return a->enableOrder() < b->enableOrder();
  });

  // A menu's opaque background hides the scene: skip its passes and the copy to the window.
  const bool covered = ui_->Prepare(world);
  stats_.sceneCovered = covered;
  if (!covered) {
    glBindFramebuffer(GL_FRAMEBUFFER, g.scene.drawFbo());
    glViewport(0, 0, targetW, targetH);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (Camera* c : g.cameraOrder) DrawCamera(*c, targetW, targetH);
    stats_.cameras = static_cast<int>(g.cameraOrder.size());
    int culled = 0;
    for (MeshRendererBase* r : renderers_)
      if (r->visibleFrame_ != frame_) ++culled;
    stats_.renderersCulled = culled;
    g.scene.Resolve();

    // Scale the 3D image onto the window.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, screenW, screenH);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    g.blit.Use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, g.scene.colorTexture);
    glUniform1i(g.blit.Uniform("uTexture"), 0);
    glBindVertexArray(g.emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats_.otherDrawCalls;
  }

  // UI and overlay through ImGui.
  const auto uiStart = std::chrono::steady_clock::now();
  ImGui::SetCurrentContext(g.imgui);
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGuiIO& io = ImGui::GetIO();
  // The drawable may be larger than the window (HiDPI): draw in drawable pixels.
  io.DisplaySize = ImVec2(static_cast<float>(screenW), static_cast<float>(screenH));
  io.DisplayFramebufferScale = ImVec2(1, 1);
  const float scale = window_->pixelScale();
  // The backend polls the system's pointer, which can lag behind the events (or not move at
  // all for synthetic ones); ImGui must see the mouse where the events put it, as the UI does.
  if (imguiPointerState_ >= 0)
    io.MousePos =
        imguiPointerState_ ? ImVec2(imguiPointer_.x, imguiPointer_.y) : ImVec2(-FLT_MAX, -FLT_MAX);
  else if (scale != 1.0f)
    io.MousePos = ImVec2(io.MousePos.x * scale, io.MousePos.y * scale);
  ImGui::NewFrame();
  ui_->Draw(world);
  if (overlayVisible_) overlay_->Draw(world);
  ImGui::Render();
  ImDrawData* dd = ImGui::GetDrawData();
  // Covered by the UI, the image is the UI's draw data alone: when it is what the window shows
  // already, nothing is drawn or presented.
  const double now = world.time().realtimeSinceStartup;
  const uint64_t image = covered ? HashDrawData(*dd, screenW, screenH) : 0;
  if (covered && !overlayVisible_ && !redrawRequested_ && pendingScreenshots_.empty() &&
      image == lastImage_ && now - lastDrawTime_ < kRefreshSeconds) {
    stats_.unchanged = true;
    presentNeeded_ = false;
    ++unchangedFrames_;
  } else {
    if (covered) {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glViewport(0, 0, screenW, screenH);
      glDisable(GL_SCISSOR_TEST);
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    for (int i = 0; i < dd->CmdListsCount; ++i)
      stats_.uiDrawCalls += dd->CmdLists[i]->CmdBuffer.Size;
    ImGui_ImplOpenGL3_RenderDrawData(dd);
    glBindVertexArray(0);
    presentNeeded_ = true;
    redrawRequested_ = false;
    lastImage_ = image;
    lastDrawTime_ = now;
  }
  stats_.uiMilliseconds =
      std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - uiStart).count();

  stats_.drawCalls = stats_.meshDrawCalls + stats_.shadowDrawCalls + stats_.particleDrawCalls +
                     stats_.uiDrawCalls + stats_.otherDrawCalls;
  FlushScreenshot();
  stats_.cpuMilliseconds =
      std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void Renderer::PrepareShadows(Camera& camera) {
  Gpu& g = *gpu_;
  g.shadowTaps = 0;
  const QualityLevel& q = quality_.current();
  Light* light = activeLight();
  if (!light || !light->shadows || q.shadowResolution <= 0) return;
  if (!g.shadowMap.Resize(q.shadowResolution)) return;

  // A sphere around the part of the view that shadows reach.
  const float farD = Mathf::Min(light->shadowDistance, camera.farClipPlane);
  const float nearD = camera.nearClipPlane;
  const Transform& ct = camera.transform();
  const float tanY = std::tan(camera.fieldOfView * 0.5f * Mathf::Deg2Rad);
  const float tanX = tanY * camera.aspect();
  Vector3 corners[8];
  int k = 0;
  for (float d : {nearD, farD})
    for (float sx : {-1.0f, 1.0f})
      for (float sy : {-1.0f, 1.0f})
        corners[k++] = ct.TransformPoint({sx * tanX * d, sy * tanY * d, d});
  // Centre on the view axis so the sphere stays the same size as the camera turns.
  const Vector3 centre = ct.position() + ct.forward() * ((nearD + farD) * 0.5f);
  float radius = 0;
  for (const Vector3& c : corners) radius = Mathf::Max(radius, Vector3::Distance(c, centre));
  radius = std::ceil(radius);

  const Quaternion lightRot = light->transform().rotation();
  const Vector3 toLight = (lightRot * Vector3::forward) * -1.0f;
  const float back = radius + 150.0f;  // room for casters between the light and the view
  const Vector3 eye = centre + toLight * back;
  const Matrix4x4 view = Matrix4x4::LookAtView(eye, lightRot);
  Matrix4x4 proj = Matrix4x4::Orthographic(-radius, radius, -radius, radius, 0.0f, back + radius);
  // Snap to whole texels so shadow edges do not crawl as the camera moves.
  Matrix4x4 vp = proj * view;
  const Vector4 origin = vp * Vector4(0, 0, 0, 1);
  const float half = q.shadowResolution * 0.5f;
  const float ox = origin.x * half, oy = origin.y * half;
  proj.m[12] += (std::round(ox) - ox) / half;
  proj.m[13] += (std::round(oy) - oy) / half;
  g.lightViewProjection = proj * view;
  g.shadowTaps = q.shadowFilterTaps;

  Plane planes[6];
  FrustumPlanes(g.lightViewProjection, planes);
  g.shadowBatches.Begin(renderers_.size());
  for (MeshRendererBase* r : renderers_) {
    if (!r->castShadows || !r->isActiveAndEnabled()) continue;
    if (r->materialPtr_->blend != MaterialBlend::Opaque) continue;
    if (!BoxVisible(planes, r->worldBounds_)) continue;
    BatchKey key;
    key.mesh = r->meshPtr_;
    key.only = instancing ? nullptr : r;
    g.shadowBatches.Get(key).members.push_back(r);
  }
}

void Renderer::DrawCamera(Camera& camera, int targetW, int targetH) {
  Gpu& g = *gpu_;
  const int vx = static_cast<int>(camera.rectPosition.x * targetW);
  const int vy = static_cast<int>(camera.rectPosition.y * targetH);
  const int vw = std::max(1, static_cast<int>(camera.rectSize.x * targetW));
  const int vh = std::max(1, static_cast<int>(camera.rectSize.y * targetH));
  const Matrix4x4 view = camera.worldToCameraMatrix();
  const Matrix4x4 proj = camera.projectionMatrix();
  const Matrix4x4 viewProjection = proj * view;
  const Vector3 camPos = camera.transform().position();

  // Visible renderers into batches by (mesh, material, flags).
  const auto cullStart = std::chrono::steady_clock::now();
  Plane planes[6];
  FrustumPlanes(viewProjection, planes);
  g.batches.Begin(renderers_.size());
  for (MeshRendererBase* r : renderers_) {
    if (!r->isActiveAndEnabled()) continue;
    if (!(camera.cullingMask & (1 << r->entity().layer()))) continue;
    if (!BoxVisible(planes, r->worldBounds_)) continue;
    r->visibleFrame_ = frame_;
    ++stats_.renderersDrawn;
    // Mirrored (negative determinant) poses flip the winding, so they batch apart.
    const float* m = r->rows_;
    const float det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
                      m[2] * (m[4] * m[9] - m[5] * m[8]);
    const bool mirrored = det < 0;
    BatchKey key;
    key.mesh = r->meshPtr_;
    key.material = r->materialPtr_;
    key.only = instancing ? nullptr : r;
    key.receiveShadows = r->receiveShadows;
    key.mirrored = mirrored;
    g.batches.Get(key).members.push_back(r);
  }
  PrepareShadows(camera);

  // All instance data of this camera in one upload: colour batches, then shadow batches.
  g.instances.clear();
  auto append = [&](Batch& b) {
    b.firstInstance = static_cast<int>(g.instances.size() / kInstanceFloats);
    for (MeshRendererBase* r : b.members) {
      g.instances.insert(g.instances.end(), r->rows_, r->rows_ + 12);
      g.instances.insert(g.instances.end(), {r->color.r, r->color.g, r->color.b, r->color.a});
    }
  };
  for (int i = 0; i < g.batches.size(); ++i) append(g.batches[i]);
  if (g.shadowTaps > 0)
    for (int i = 0; i < g.shadowBatches.size(); ++i) append(g.shadowBatches[i]);
  stats_.cullMilliseconds +=
      std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - cullStart)
          .count();
  glBindBuffer(GL_ARRAY_BUFFER, g.instanceBuffer);
  const size_t bytes = g.instances.size() * sizeof(float);
  if (bytes > g.instanceCapacity) {
    g.instanceCapacity = std::max(bytes, g.instanceCapacity * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.instanceCapacity), nullptr,
                 GL_DYNAMIC_DRAW);
  } else {
    // Orphan so the driver need not wait for last frame's draws.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.instanceCapacity), nullptr,
                 GL_DYNAMIC_DRAW);
  }
  if (bytes)
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), g.instances.data());

  // Shadow map.
  if (g.shadowTaps > 0) {
    glBindFramebuffer(GL_FRAMEBUFFER, g.shadowMap.fbo);
    glViewport(0, 0, g.shadowMap.size, g.shadowMap.size);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);  // thin walls and planes cast from both sides
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.0f);
    glClear(GL_DEPTH_BUFFER_BIT);
    g.shadow.Use();
    SetMatrix(g.shadow.Uniform("uLightViewProjection"), g.lightViewProjection);
    for (int i = 0; i < g.shadowBatches.size(); ++i) {
      const Batch& b = g.shadowBatches[i];
      const GpuMesh& gm = g.MeshFor(b.key.mesh);
      g.PointInstances(gm.vao, b.firstInstance);
      glDrawElementsInstanced(GL_TRIANGLES, gm.indexCount, GL_UNSIGNED_INT, nullptr,
                              static_cast<GLsizei>(b.members.size()));
      ++stats_.shadowDrawCalls;
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
  }

  // Colour pass into this camera's rect.
  glBindFramebuffer(GL_FRAMEBUFFER, g.scene.drawFbo());
  glViewport(vx, vy, vw, vh);
  glEnable(GL_SCISSOR_TEST);
  glScissor(vx, vy, vw, vh);
  glDepthMask(GL_TRUE);
  const RenderSettings* settings = activeSettings();
  static const RenderSettings kDefaults;
  const RenderSettings& rs = settings ? *settings : kDefaults;
  Light* light = activeLight();
  const Vector3 toLight = light ? (light->transform().rotation() * Vector3::forward) * -1.0f
                                : Vector3(0.3f, 0.8f, -0.5f).normalized();
  const Vector3 lightColor = light ? Linear(light->color) * light->intensity : Vector3::zero;

  switch (camera.clearFlags) {
    case CameraClearFlags::SolidColor: {
      const Color c = camera.backgroundColor;
      glClearColor(c.r, c.g, c.b, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      break;
    }
    case CameraClearFlags::Skybox: {
      glClear(GL_DEPTH_BUFFER_BIT);
      glDisable(GL_DEPTH_TEST);
      glDisable(GL_CULL_FACE);
      glDisable(GL_BLEND);
      glDepthMask(GL_FALSE);
      g.sky.Use();
      SetMatrix(g.sky.Uniform("uInverseViewProjection"), viewProjection.inverse());
      SetVec3(g.sky.Uniform("uCameraPosition"), camPos);
      SetVec3(g.sky.Uniform("uZenith"), Linear(rs.skyColor));
      SetVec3(g.sky.Uniform("uHorizon"), Linear(rs.horizonColor));
      SetVec3(g.sky.Uniform("uGround"), Linear(rs.groundColor));
      SetVec3(g.sky.Uniform("uToSun"), toLight);
      SetVec3(g.sky.Uniform("uSunColor"), rs.sun && light ? lightColor : Vector3::zero);
      SetVec3(g.sky.Uniform("uFogColor"), Linear(rs.fogColor));
      glUniform1f(g.sky.Uniform("uFog"), rs.fogMode == FogMode::Off ? 0.0f : 1.0f);
      glBindVertexArray(g.emptyVao);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      ++stats_.otherDrawCalls;
      glDepthMask(GL_TRUE);
      break;
    }
    case CameraClearFlags::Depth:
      glClear(GL_DEPTH_BUFFER_BIT);
      break;
    case CameraClearFlags::Nothing:
      break;
  }

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  g.mesh.Use();
  const auto& u = g.mu;
  SetMatrix(u.viewProjection, viewProjection);
  SetMatrix(u.lightViewProjection, g.lightViewProjection);
  glUniform1i(u.texture, 0);
  glUniform1i(u.shadowMap, 1);
  SetVec3(u.cameraPosition, camPos);
  SetVec3(u.toLight, toLight);
  SetVec3(u.lightColor, lightColor);
  SetVec3(u.ambientSky, Linear(rs.ambientLight));
  SetVec3(u.ambientGround, Linear(rs.groundColor) * 0.6f + Linear(rs.ambientLight) * 0.4f);
  glUniform1i(u.shadowTaps, g.shadowTaps);
  glUniform1f(u.shadowStrength, light ? light->shadowStrength : 0.0f);
  glUniform1f(u.shadowBias, light ? light->shadowBias : 0.0f);
  glUniform1f(u.shadowTexel, g.shadowMap.size > 0 ? 1.0f / g.shadowMap.size : 0.0f);
  glUniform1i(u.fogMode, static_cast<int>(rs.fogMode));
  SetVec3(u.fogColor, Linear(rs.fogColor));
  glUniform3f(u.fogParams, rs.fogDensity, rs.fogStart, rs.fogEnd);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, g.shadowTaps > 0 ? g.shadowMap.depthTexture : 0);

  // Opaque first, then blended ones over them without writing depth.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      glEnable(GL_BLEND);
      glDepthMask(GL_FALSE);
    }
    for (int i = 0; i < g.batches.size(); ++i) {
      const Batch& b = g.batches[i];
      const Material& mat = *b.key.material;
      const bool blended = mat.blend != MaterialBlend::Opaque;
      if (blended != (pass == 1)) continue;
      if (blended) {
        if (mat.blend == MaterialBlend::Additive)
          glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        else
          glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      }
      if (mat.doubleSided)
        glDisable(GL_CULL_FACE);
      else
        glEnable(GL_CULL_FACE);
      glFrontFace(b.key.mirrored ? GL_CW : GL_CCW);
      const Vector3 lc = Linear(mat.color);
      glUniform4f(u.color, lc.x, lc.y, lc.z, mat.color.a);
      SetVec3(u.emission, Linear(mat.emission));
      glUniform1f(u.tiling, mat.tiling);
      glUniform1i(u.boxMapping, mat.mapping == MaterialMapping::Box ? 1 : 0);
      glUniform1f(u.smoothness, mat.smoothness);
      glUniform1f(u.metallic, mat.metallic);
      glUniform1i(u.unlit, mat.unlit ? 1 : 0);
      glUniform1i(u.receiveShadows, b.key.receiveShadows ? 1 : 0);
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, g.TextureFor(*materials_, mat));
      const GpuMesh& gm = g.MeshFor(b.key.mesh);
      g.PointInstances(gm.vao, b.firstInstance);
      glDrawElementsInstanced(GL_TRIANGLES, gm.indexCount, GL_UNSIGNED_INT, nullptr,
                              static_cast<GLsizei>(b.members.size()));
      ++stats_.meshDrawCalls;
    }
  }
  glFrontFace(GL_CCW);
  DrawParticles(camera, viewProjection);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
}

// Relies on DrawCamera having the depth test on, so opaque surfaces hide particles, and leaves
// depth writes off for DrawCamera to restore.
void Renderer::DrawParticles(Camera& camera, const Matrix4x4& viewProjection) {
  Gpu& g = *gpu_;
  if (!g.particleQuad.vao) return;
  // Systems grouped by sprite look (material, or none with a blend mode): one draw per look.
  g.particleOrder.clear();
  for (ParticleSystem* p : particleSystems_) {
    if (p->particles_.empty() || !p->isActiveAndEnabled()) continue;
    if (!(camera.cullingMask & (1 << p->entity().layer()))) continue;
    const Material* m = p->material.empty() ? nullptr : materials_->Get(p->material.name);
    // Without a material, 0 is additive and 1 is not. Material id n becomes 2n + 2, so id 5 gives
    // 12, and 12 / 2 - 1 gets 5 back below.
    const uint64_t look =
        m ? static_cast<uint64_t>(m->id) * 2 + 2 : (p->blend == ParticleBlend::Additive ? 0u : 1u);
    g.particleOrder.emplace_back(look, p);
  }
  if (g.particleOrder.empty()) return;
  std::sort(g.particleOrder.begin(), g.particleOrder.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });

  const Transform& ct = camera.transform();
  const Vector3 right = ct.right(), up = ct.up();
  g.particle.Use();
  SetMatrix(g.particle.Uniform("uViewProjection"), viewProjection);
  SetVec3(g.particle.Uniform("uCameraRight"), right);
  SetVec3(g.particle.Uniform("uCameraUp"), up);
  glUniform1i(g.particle.Uniform("uTexture"), 0);
  const GLint softDisc = g.particle.Uniform("uSoftDisc");
  const GLint additive = g.particle.Uniform("uAdditive");
  const GLint tintLoc = g.particle.Uniform("uTint");
  glEnable(GL_BLEND);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glBindVertexArray(g.particleQuad.vao);

  size_t i = 0;
  while (i < g.particleOrder.size()) {
    const uint64_t look = g.particleOrder[i].first;
    g.particles.clear();
    size_t j = i;
    // Afterwards [i, j) holds the systems of one look. Systems without particles were left out
    // above, so the draw always has at least one instance.
    for (; j < g.particleOrder.size() && g.particleOrder[j].first == look; ++j) {
      const ParticleSystem& ps = *g.particleOrder[j].second;
      for (const auto& p : ps.particles_) {
        const Vector3 w = ps.WorldPositionOf(p);
        const Color c = ps.ColorOf(p);
        const Vector3 lc = Linear(c);
        g.particles.insert(g.particles.end(), {w.x, w.y, w.z, ps.SizeOf(p), lc.x, lc.y, lc.z, c.a});
      }
    }
    const Material* m = look >= 2 ? materials_->byId(static_cast<int>(look / 2 - 1)) : nullptr;
    const bool add = m ? m->blend != MaterialBlend::Transparent : look == 0;
    const bool textured = m && (m->pattern != MaterialPattern::None || !m->texture.empty());
    glUniform1i(softDisc, textured ? 0 : 1);
    const Vector3 tint = m ? Linear(m->color) : Vector3::one;
    glUniform4f(tintLoc, tint.x, tint.y, tint.z, m ? m->color.a : 1.0f);
    glUniform1i(additive, add ? 1 : 0);
    // A source factor of GL_ONE ignores alpha, so any fading must already be in the colour the
    // shader writes.
    if (add)
      glBlendFunc(GL_ONE, GL_ONE);
    else
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m ? g.TextureFor(*materials_, *m) : g.white.id);
    glBindBuffer(GL_ARRAY_BUFFER, g.particleBuffer);
    const size_t bytes = g.particles.size() * sizeof(float);
    if (bytes > g.particleCapacity) g.particleCapacity = std::max(bytes, g.particleCapacity * 2);
    // Fresh storage for each look lets the previous draw keep reading its old data; overwriting
    // that in place could make the driver wait.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.particleCapacity), nullptr,
                 GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), g.particles.data());
    const GLsizei count = static_cast<GLsizei>(g.particles.size() / kParticleFloats);
    glDrawElementsInstanced(GL_TRIANGLES, g.particleQuad.indexCount, GL_UNSIGNED_INT, nullptr,
                            count);
    ++stats_.particleDrawCalls;
    stats_.particlesDrawn += count;
    i = j;
  }
  glDisable(GL_BLEND);
}

// ---- read-back ---------------------------------------------------------------------------

TextureImage Renderer::ReadPixels() const {
  TextureImage img;
  if (!window_) return img;
  window_->MakeCurrent();
  const int w = window_->width(), h = window_->height();
  img.width = w;
  img.height = h;
  std::vector<uint8_t> raw(static_cast<size_t>(w) * h * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  img.rgba.resize(raw.size());
  // GL delivers the bottom row first, so rows are copied in reverse: at height 720, image row 0
  // comes from raw row 719.
  const size_t row = static_cast<size_t>(w) * 4;
  for (int y = 0; y < h; ++y)
    std::copy_n(&raw[static_cast<size_t>(h - 1 - y) * row], row, &img.rgba[y * row]);
  // Alpha in the window is left over from blending and could make parts of a saved image
  // see-through.
  for (size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;
  return img;
}

// Here y counts from the bottom, unlike in the image from ReadPixels, whose top row is y = height
// - 1. Headless gives Color::clear; otherwise alpha is 1.
Color Renderer::ReadPixel(int x, int y) const {
  if (!window_) return Color::clear;
  window_->MakeCurrent();
  uint8_t p[4] = {};
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1.0f};
}

bool Renderer::SaveScreenshot(const std::filesystem::path& path, std::string* error) {
  if (!window_) {
    if (error) *error = "headless: nothing is drawn";
    return false;
  }
  return WritePng(path, ReadPixels(), error);
}

// Just queues the path; the file is written at the end of OnRender, when the UI is in the picture
// too.
void Renderer::RequestScreenshot(std::filesystem::path path) {
  pendingScreenshots_.push_back(std::move(path));
}

// A failed path is logged and does not stop the others. The list is cleared either way, so nothing
// is tried again.
void Renderer::FlushScreenshot() {
  for (const auto& path : pendingScreenshots_) {
    std::string error;
    if (SaveScreenshot(path, &error))
      world_.log().Info("screenshot saved to {}", path.string());
    else
      world_.log().Warn("screenshot {} failed: {}", path.string(), error);
  }
  pendingScreenshots_.clear();
}

}  // namespace gb
