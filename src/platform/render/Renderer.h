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
class UiPainter;
class DevOverlay;
class InputField;
class FramePacer;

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
  bool sceneCovered = false;      // an opaque UI element hid the screen: no 3D pass, no copy
  bool unchanged = false;         // the same image as the one shown: nothing drawn or presented
  float cpuMilliseconds = 0;      // CPU time OnRender took, of which:
  float cullMilliseconds = 0;     // poses, culling, batching and instance data (the rest of the
                                  // 3D part is GL submission)
  float uiMilliseconds = 0;       // the UI and overlay through ImGui
  float presentMilliseconds = 0;  // the last swap (FrontEnd::Present): waiting for the GPU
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
  // The figures of the frame before (the overlay draws while this frame's are still counting).
  const RenderStats& previousStats() const { return previousStats_; }
  uint64_t frameNumber() const { return frame_; }

  // Idle screens cost nothing to show again: while an opaque UI element covers the screen (a
  // menu's background) the 3D scene is not drawn, and a frame whose UI draws exactly what the
  // last one did is neither drawn nor presented (the window keeps showing it). Redrawn anyway at
  // least every kRefreshSeconds, on RequestRedraw (the window was exposed or resized) and for
  // screenshots.
  static constexpr double kRefreshSeconds = 1.0;
  void RequestRedraw() { redrawRequested_ = true; }
  // Off: frames are neither drawn nor presented (a screenshot request still draws one), so a test
  // can run seconds of play to set a scene up and draw only the frames it looks at.
  void SetDrawing(bool on) {
    drawing_ = on;
    redrawRequested_ = true;
  }
  bool drawing() const { return drawing_; }
  // Whether the last OnRender drew a frame to present (false: FrontEnd::Present swaps nothing).
  bool presentNeeded() const { return presentNeeded_; }
  // Frames left undrawn because nothing changed, since the renderer was made.
  uint64_t unchangedFrames() const { return unchangedFrames_; }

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
  // The frame loop's pacer (may be null): the overlay shows its idle time and changes its cap.
  FramePacer* framePacer = nullptr;
  // Whether a match runs (for the overlay's note of which cap holds).
  std::function<bool()> inMatch;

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
  void* imguiContext() const;  // ImGuiContext*, null headless
  void SetPresentMilliseconds(float ms) { presentMs_ = ms; }
  // The field whose text ImGui's editor holds the keyboard for (null: none).
  const InputField* textEditorField() const;
  // Whether a press at this point (drawable pixels from the top-left) is the overlay's.
  bool OverlayTakesPointer(Vector2 topLeftPixels) const;
  // One of the overlay's text boxes holds the keyboard.
  bool OverlayEditsText() const;
  // Where the FrontEnd's events last put the mouse (drawable pixels from the top-left), so
  // ImGui sees it where the UI does; outside: not over the window.
  void SetImGuiPointer(Vector2 topLeftPixels, bool inside);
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
  RenderStats stats_, previousStats_;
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
  float presentMs_ = 0;
  bool redrawRequested_ = true;
  bool drawing_ = true;
  bool presentNeeded_ = false;
  uint64_t lastImage_ = 0;      // hash of the last drawn covered UI frame (0: none)
  double lastDrawTime_ = -1e9;  // s, realtime of the last drawn frame
  uint64_t unchangedFrames_ = 0;
  Vector2 imguiPointer_;
  int imguiPointerState_ = -1;  // -1 never told (ImGui reads SDL), 0 out, 1 in
};

}  // namespace gb
