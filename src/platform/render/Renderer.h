// The renderer: a WorldSystem (and the world's service) that draws every active camera's view
// of the world, then the UI canvases, then the developer overlay, into the window.
//
//   auto window = Window::Create({}, &error);                       // or none: headless
//   MaterialLibrary materials(assets);
//   Renderer* renderer = Renderer::Install(world, window.get(), &materials);
//   world.Tick(dt);                        // OnRender draws the frame ...
//   renderer->SaveScreenshot("shot.png");  // ... which can be read back before ...
//   window->Present();                     // ... it is shown
//
// Drawing: one directional Light with a shadow map, hemisphere ambient and fog from the scene's
// RenderSettings, a gradient sky, frustum culling per camera, and instancing: all visible
// renderers sharing a (mesh, material) pair go in one draw call, so the colour pass costs at
// most one call per distinct pair (plus the sky, particles by material, and the UI).
// Headless (no window) it draws nothing but still serves cameras a screen size, the quality
// settings and the particle budget, so `sim` behaves like a windowed client.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/engine/World.h"
#include "platform/render/Material.h"
#include "platform/render/QualitySettings.h"

namespace gb {

class Window;
class Camera;
class Light;
class RenderSettings;
class MeshRendererBase;
class ParticleSystem;
class MeshLibrary;
class SettingsStore;
class FrontEnd;
class Physics;
class UiPainter;
class DevOverlay;

struct RenderStats {
  int drawCalls = 0;          // every draw call of the frame
  int meshDrawCalls = 0;      // colour-pass mesh draws: one per (mesh, material) pair drawn
  int shadowDrawCalls = 0;    // shadow-map draws: one per mesh cast
  int particleDrawCalls = 0;  // one per particle material
  int uiDrawCalls = 0;        // UI and overlay
  int otherDrawCalls = 0;     // sky and the final scaling to the window
  int renderersDrawn = 0;     // renderers inside some camera's view
  int renderersCulled = 0;    // renderers outside every camera's view
  int particlesDrawn = 0;
  int cameras = 0;
  float cpuMilliseconds = 0;  // CPU time OnRender took
};

class Renderer : public WorldSystem {
 public:
  // window null: headless. materials null: a library of the world's data is made and owned;
  // meshes null: likewise. store: where the quality level is kept (may be null).
  Renderer(World& world, Window* window, MaterialLibrary* materials = nullptr,
           const MeshLibrary* meshes = nullptr, SettingsStore* store = nullptr);
  ~Renderer() override;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Adds a renderer the world owns, and makes it (and its QualitySettings and MaterialLibrary)
  // the world's services.
  static Renderer* Install(World& world, Window* window, MaterialLibrary* materials = nullptr,
                           const MeshLibrary* meshes = nullptr, SettingsStore* store = nullptr);

  bool headless() const { return window_ == nullptr; }
  // False when GL resources could not be made (then error() says why and nothing is drawn).
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  Window* window() const { return window_; }

  // Pixels of the screen: the window's drawable size, or the headless size (1280 x 720 unless
  // set).
  int screenWidth() const;
  int screenHeight() const;
  void SetHeadlessScreenSize(int width, int height);

  QualitySettings& quality() { return quality_; }
  MaterialLibrary& materials() { return *materials_; }
  const MeshLibrary& meshes() const { return *meshes_; }
  World& world() const { return world_; }

  // One draw call per visible renderer when false (for measuring what instancing saves).
  bool instancing = true;
  const RenderStats& stats() const { return stats_; }
  uint64_t frameNumber() const { return frame_; }

  void OnRender(World& world) override;
  void OnComponentEnabled(Component& c) override;
  void OnComponentDisabled(Component& c) override;

  // The frame OnRender drew, read back from the window before it is presented; rows top first.
  TextureImage ReadPixels() const;
  // One pixel of it, from the bottom-left corner (like screen points); sRGB.
  Color ReadPixel(int x, int y) const;
  // Writes that frame as a PNG. False (reason in *error) headless or when writing fails.
  bool SaveScreenshot(const std::filesystem::path& path, std::string* error = nullptr);
  // Saves the frame at the end of the next OnRender (the F12 key).
  void RequestScreenshot(std::filesystem::path path);

  // The developer overlay (F1): frame time, draw calls, entity count, the figures of
  // overlayInfo and an inspector of the entity under the cursor or picked from a list.
  bool overlayVisible() const { return overlayVisible_; }
  void SetOverlayVisible(bool on) { overlayVisible_ = on; }
  void ToggleOverlay() { overlayVisible_ = !overlayVisible_; }
  // Extra overlay lines, e.g. the network figures; called each frame while the overlay shows.
  std::function<std::string()> overlayInfo;

  // Nearest renderer whose bounds the screen point's ray crosses (the overlay's picking).
  MeshRendererBase* PickRenderer(Vector2 screenPoint) const;

  // ---- used by the render components ----
  void Register(MeshRendererBase* r);
  void Unregister(MeshRendererBase* r);
  void Register(Camera* c);
  void Unregister(Camera* c);
  void Register(ParticleSystem* p);
  void Unregister(ParticleSystem* p);
  void Register(Light* l);
  void Unregister(Light* l);
  void Register(RenderSettings* s);
  void Unregister(RenderSettings* s);
  // The light and settings in use: the first enabled of each still enabled (null: none).
  Light* activeLight() const { return lights_.empty() ? nullptr : lights_.front(); }
  RenderSettings* activeSettings() const { return settings_.empty() ? nullptr : settings_.front(); }
  const std::vector<Camera*>& cameras() const { return cameras_; }
  uint64_t NextCameraEnableOrder() { return ++cameraEnableCounter_; }
  // Grants up to n particles from the quality level's budget; ReleaseParticles gives them back.
  int GrantParticles(int n);
  void ReleaseParticles(int n);
  int particlesAlive() const { return particlesAlive_; }

 private:
  friend class FrontEnd;
  friend class MeshRendererBase;
  struct Gpu;
  struct Batch;
  void* imguiContext() const;  // ImGuiContext*, null headless
  bool textEditorActive() const;
  void ResolveRenderer(MeshRendererBase& r) const;
  void UpdatePose(MeshRendererBase& r) const;
  void DrawCamera(Camera& camera, int targetWidth, int targetHeight);
  void PrepareShadows(Camera& camera);
  void DrawParticles(Camera& camera, const Matrix4x4& viewProjection);
  void FlushScreenshot();

  World& world_;
  Window* window_;
  std::unique_ptr<MaterialLibrary> ownedMaterials_;
  std::unique_ptr<MeshLibrary> ownedMeshes_;
  MaterialLibrary* materials_;
  const MeshLibrary* meshes_;
  QualitySettings quality_;
  std::unique_ptr<Gpu> gpu_;
  std::unique_ptr<UiPainter> ui_;
  std::unique_ptr<DevOverlay> overlay_;
  std::string error_;
  RenderStats stats_;
  uint64_t frame_ = 0;
  int headlessWidth_ = 1280, headlessHeight_ = 720;
  bool overlayVisible_ = false;
  std::vector<MeshRendererBase*> renderers_;
  std::vector<Camera*> cameras_;
  std::vector<ParticleSystem*> particleSystems_;
  std::vector<Light*> lights_;
  std::vector<RenderSettings*> settings_;
  uint64_t cameraEnableCounter_ = 0;
  int particlesAlive_ = 0;
  std::vector<std::filesystem::path> pendingScreenshots_;
  Physics* interpolationPhysics_ = nullptr;  // this frame's, for interpolated bodies
  float interpolationAlpha_ = 1;
};

}  // namespace gb
