// CPU time per frame for a match-sized scene on whatever GL the machine has (software GL under
// Xvfb in CI): 800 props, 12 characters and a full HUD, with instancing on and off in the same
// run, and the draw calls of each. The baseline is an empty frame (clear, UI pass, present).
//
//   xvfb-run -a -s "-screen 0 1280x720x24" build/bench/bench_render_frame [--frames N]
//       [--screenshot FILE]    (writes the instanced frame as a PNG)
//       [--quality 0..3]       (Low .. Ultra; default High)
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine/Assets.h"
#include "platform/engine/Entity.h"
#include "platform/engine/World.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/RenderTypes.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"
#include "platform/ui/Ui.h"

using namespace gb;

namespace {

// Goes from this source file up two levels to the directory above bench and into data there, so
// the location does not depend on the build directory.
const std::filesystem::path kData =
    std::filesystem::path(__FILE__).parent_path().parent_path() / "data";

// Creates an entity with one mesh and material. Position, rotation and scale are local to the
// parent, or to the world when the parent is null. The template argument chooses the renderer
// class, so characters can use the skinned one.
template <class R = MeshRenderer>
R* Part(World& world, Entity* parent, const char* name, const char* mesh, const char* material,
        Vector3 pos, Vector3 scale, Vector3 euler = Vector3::zero) {
  Entity* e = world.CreateEntity(name, parent);
  e->transform().SetLocalPosition(pos);
  e->transform().SetLocalEulerAngles(euler);
  e->transform().SetLocalScale(scale);
  R* r = e->AddComponent<R>();
  r->SetMesh(mesh);
  r->SetMaterial(MaterialRef(material));
  return r;
}

// A character of rigid primitive parts holding a camouflaged rifle.
void Character(World& world, Vector3 at, float yaw, const char* camo) {
  // The root stands at the feet, and all parts are placed relative to it, so setting its position
  // and yaw moves the whole figure. Eight parts are skinned renderers; the rifle adds three plain
  // ones.
  Entity* root = world.CreateEntity("Character");
  root->transform().SetPosition(at);
  root->transform().SetEulerAngles({0, yaw, 0});
  using S = SkinnedMeshRenderer;
  Part<S>(world, root, "Body", "capsule", "player_shirt", {0, 1.25f, 0}, {0.55f, 0.38f, 0.35f});
  Part<S>(world, root, "Head", "sphere", "skin", {0, 1.82f, 0}, {0.3f, 0.32f, 0.3f});
  Part<S>(world, root, "LegL", "capsule", "player_trousers", {-0.13f, 0.48f, 0},
          {0.2f, 0.45f, 0.2f});
  Part<S>(world, root, "LegR", "capsule", "player_trousers", {0.13f, 0.48f, 0},
          {0.2f, 0.45f, 0.2f});
  Part<S>(world, root, "BootL", "box", "player_boots", {-0.13f, 0.06f, 0.05f},
          {0.16f, 0.12f, 0.3f});
  Part<S>(world, root, "BootR", "box", "player_boots", {0.13f, 0.06f, 0.05f}, {0.16f, 0.12f, 0.3f});
  Part<S>(world, root, "ArmL", "capsule", "player_shirt", {-0.33f, 1.3f, 0.15f},
          {0.14f, 0.3f, 0.14f}, {70, 0, 0});
  Part<S>(world, root, "ArmR", "capsule", "player_shirt", {0.33f, 1.3f, 0.15f},
          {0.14f, 0.3f, 0.14f}, {70, 0, 0});
  // An empty entity that just holds the rifle's parts together, so that they are placed relative
  // to the gun and not to the body.
  Entity* gun = world.CreateEntity("Rifle", root);
  gun->transform().SetLocalPosition({0.1f, 1.25f, 0.5f});
  Part(world, gun, "Stock", "box", camo, {0, 0, -0.25f}, {0.08f, 0.14f, 0.35f});
  // The cylinder stands along y, and the 90 degree turn about x lays it along the gun's z axis.
  Part(world, gun, "Barrel", "cylinder", "gun_metal", {0, 0.03f, 0.2f}, {0.04f, 0.3f, 0.04f},
       {90, 0, 0});
  Part(world, gun, "Magazine", "box", camo, {0, -0.1f, 0}, {0.06f, 0.16f, 0.08f});
}

void BuildScene(World& world) {
  Entity* cam = world.CreateEntity("Main Camera");
  cam->SetTag("MainCamera");
  // Above and behind the scene, tilted 16 degrees down towards the props, which start at about z =
  // 4.
  cam->transform().SetPosition({0, 9, -26});
  cam->transform().SetEulerAngles({16, 0, 0});
  cam->AddComponent<Camera>()->farClipPlane = 600;

  Entity* sun = world.CreateEntity("Sun");
  sun->transform().SetEulerAngles({42, 125, 0});
  sun->AddComponent<Light>();
  world.CreateEntity("Environment")->AddComponent<RenderSettings>();

  Part(world, nullptr, "Ground", "plane", "grass", {0, 0, 0}, {30, 1, 30});
  Part(world, nullptr, "Road", "box", "asphalt", {0, 0.01f, 0}, {8, 0.02f, 300});
  const char* walls[] = {"bricks", "concrete", "bricks_yellow", "metal_panel"};
  for (int i = 0; i < 8; ++i) {
    const float x = (i % 2 ? 1 : -1) * (14.0f + (i % 3) * 4);
    // Sides alternate with i, and the centre height is half the building's height so that it
    // stands on the ground: building 5 is at x = 22, z = 80, 18 m tall and centred at 9.
    Part(world, nullptr, "Building", "box", walls[i % 4], {x, 5 + i % 3 * 2.0f, 10.0f + i * 14},
         {8, 10 + i % 3 * 4.0f, 10});
  }
  Part(world, nullptr, "Ramp", "wedge", "concrete_dark", {0, 1.5f, 30}, {6, 3, 10});

  // 800 props on a grid with some jitter, four shapes and six looks.
  const char* meshes[] = {"box", "sphere", "capsule", "cylinder"};
  const char* looks[] = {"crate",     "barrel_red",  "barrel_blue",
                         "explosive", "rusty_metal", "metal_panel"};
  // A fixed seed places the props alike in each run, so figures from different runs describe the
  // same scene.
  Random rng(5);
  for (int i = 0; i < 800; ++i) {
    // 40 columns by 20 rows, 1.5 m and 2.5 m apart. The jitter of up to 0.3 m is under half the
    // spacing, so props cannot change places.
    const int gx = i % 40, gz = i / 40;
    const Vector3 p(-30 + gx * 1.5f + rng.Range(-0.3f, 0.3f), 0.5f,
                    4 + gz * 2.5f + rng.Range(-0.3f, 0.3f));
    const char* mesh = meshes[i % 4];
    // The names are wrapped in std::string because comparing two const char* would compare
    // addresses, not text.
    const Vector3 s = mesh == std::string("capsule") || mesh == std::string("cylinder")
                          ? Vector3(0.7f, 0.5f, 0.7f)
                          : Vector3(0.9f, 0.9f, 0.9f);
    // Adding i / 4 decouples looks from shapes. With i % 6 alone, boxes (i = 0, 4, 8, ...) would
    // get just looks 0, 4 and 2; now they run through 0, 5, 4, 3, 2, 1, and all 24 pairs occur,
    // which gives instancing many separate groups.
    auto* r = Part(world, nullptr, "Prop", mesh, looks[(i / 4 + i) % 6], p, s,
                   {0, rng.Range(0.0f, 360.0f), 0});
    // The height of 0.5 was provisional. Boxes and spheres are lifted by half their y scale, to
    // 0.45; capsules and cylinders by the full y scale, to 0.5, as their meshes are two units
    // tall.
    r->transform().SetPosition(
        {p.x, s.y * (mesh == std::string("box") || mesh == std::string("sphere") ? 0.5f : 1.0f),
         p.z});
  }

  // One camouflage per character, so the list must have as many names as the loop below has
  // rounds. The rifles' stocks and magazines thus use twelve different materials.
  const char* camos[] = {"Woodland", "Desert",      "Urban", "Arctic", "Jungle", "Tiger",
                         "Digital",  "DigitalBlue", "Pink",  "Lava",   "Gold",   "Carbon"};
  for (int i = 0; i < 12; ++i)
    Character(world, {-9 + i * 1.6f, 0, -6 + (i % 3) * 1.5f}, 180 + (i - 6) * 8.0f, camos[i]);

  // A burning barrel for the particle pass.
  Entity* fire = world.CreateEntity("Fire");
  fire->transform().SetPosition({4, 1, -2});
  // Turns the emitter to face up. Positive pitch looks down, as for the camera, so -90 is straight
  // up.
  fire->transform().SetEulerAngles({-90, 0, 0});
  auto* ps = fire->AddComponent<ParticleSystem>();
  ps->looping = true;
  ps->emissionRate = 80;
  ps->startLifetime = {0.5f, 0.9f};
  ps->startSpeed = {1.5f, 3};
  ps->startSize = {0.3f, 0.6f};
  ps->startColor = Color(1, 0.7f, 0.25f, 1);
  ps->endColor = Color(0.6f, 0.1f, 0.02f, 0);
  ps->endSize = 0.3f;
  ps->gravityModifier = -0.3f;
}

// A coloured rectangle of fixed size. Passing the same point as both anchors keeps it from
// stretching with the parent, and pos is the offset from that anchor.
Entity* Widget(World& world, Entity* parent, const char* name, Vector2 anchor, Vector2 pos,
               Vector2 size, Color color) {
  Entity* e = world.CreateEntity(name, parent);
  e->AddComponent<RectTransform>()->SetAnchoredRect(anchor, anchor, pos, size);
  e->AddComponent<Image>()->color = color;
  return e;
}

// Text on an entity of its own that stretches over the parent with small margins, so a label
// follows the size of its panel or button.
Text* Label(World& world, Entity* parent, const std::string& text, int size, TextAnchor align,
            Color color = Color::white) {
  Entity* e = world.CreateEntity("Text", parent);
  e->AddComponent<RectTransform>()->Stretch(6, 6, 2, 2);
  Text* t = e->AddComponent<Text>();
  t->SetText(text);
  t->fontSize = size;
  t->alignment = align;
  t->color = color;
  return t;
}

// The match HUD: health and ammunition, crosshair, chat feed, the touch joystick and look pad,
// action buttons, and the spawn-menu and pause buttons.
void BuildHud(World& world) {
  Entity* canvas = world.CreateEntity("PlayerCanvas");
  canvas->SetTag("PlayerCanvas");
  canvas->AddComponent<Canvas>();
  const Color panel(0.05f, 0.06f, 0.08f, 0.55f), button(0.12f, 0.14f, 0.18f, 0.7f);
  Entity* health = Widget(world, canvas, "Health", {0, 1}, {170, -40}, {300, 34}, panel);
  Entity* bar =
      Widget(world, health, "Bar", {0, 0.5f}, {4, 0}, {292, 26}, Color(0.85f, 0.15f, 0.12f, 0.9f));
  // With the pivot at the middle of the left edge, the offset of 4 is the left margin: 4 + 292
  // leaves 4 on the right of the 300 wide panel. The fill of 0.72 matches the 72 in the label.
  bar->GetComponent<RectTransform>()->pivot = {0, 0.5f};
  bar->GetComponent<Image>()->fillAmount = 0.72f;
  Label(world, health, "<color=#ffdddd>HP</color> 72", 20, TextAnchor::MiddleLeft);
  Entity* ammo = Widget(world, canvas, "Ammo", {1, 1}, {-120, -40}, {200, 50}, panel);
  Label(world, ammo, "<color=#ffd060>30</color> / 120", 28, TextAnchor::MiddleCenter);
  Widget(world, canvas, "CrossH", {0.5f, 0.5f}, {0, 0}, {24, 2}, Color(1, 1, 1, 0.9f));
  Widget(world, canvas, "CrossV", {0.5f, 0.5f}, {0, 0}, {2, 24}, Color(1, 1, 1, 0.9f));
  Entity* chat = Widget(world, canvas, "Chat", {0, 0.5f}, {210, 60}, {400, 150}, panel);
  Label(world, chat,
        "<color=#7fd4ff>Alice</color> joined the room\n<color=#ffb347>Bob</color> killed "
        "<color=#ff6b6b>Carol</color>\n<color=#b0ff9a>Dave:</color> anyone got a car?\n"
        "<color=#7fd4ff>Eve</color> joined the room",
        18, TextAnchor::UpperLeft);
  Entity* stick =
      Widget(world, canvas, "JoyStick", {0, 0}, {150, 150}, {200, 200}, Color(1, 1, 1, 0.12f));
  Widget(world, stick, "Knob", {0.5f, 0.5f}, {0, 0}, {80, 80}, Color(1, 1, 1, 0.35f));
  Widget(world, canvas, "TouchPad", {1, 0}, {-330, 200}, {300, 300}, Color(1, 1, 1, 0.0f));
  const char* actions[] = {"Fire", "Aim", "Jump", "Reload", "Sit", "Weapon"};
  // Two rows of three, counted leftwards and upwards from the bottom right corner. Button 4 is
  // second in the upper row, at x = -190 and y = 170.
  for (int i = 0; i < 6; ++i) {
    Entity* b = Widget(world, canvas, actions[i], {1, 0},
                       {-80.0f - (i % 3) * 110, 70.0f + (i / 3) * 100}, {96, 80}, button);
    b->AddComponent<Button>();
    Label(world, b, actions[i], 20, TextAnchor::MiddleCenter);
  }
  const char* top[] = {"Spawn", "Score", "Pause"};
  for (int i = 0; i < 3; ++i) {
    Entity* b =
        Widget(world, canvas, top[i], {0.5f, 1}, {-60.0f + i * 130, -35}, {120, 44}, button);
    b->AddComponent<Button>();
    Label(world, b, top[i], 20, TextAnchor::MiddleCenter);
  }
}

// The two times are medians over the timed frames, while the draw statistics come from the last
// frame.
struct Figures {
  double msPerFrame = 0;   // wall clock per frame, presenting included
  double cpuPerFrame = 0;  // CPU time of the main thread (engine, renderer, GL front end)
  RenderStats stats;
};

// CPU time of the calling thread. Work that a software GL does on threads of its own is missing
// here and shows up in the wall time instead.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// Times whole frames, Tick and Present together, after a few untimed ones. It expects frames to be
// at least 1, since it takes the middle element of the samples. Calling it again on the same world
// continues from where the last run ended.
Figures Run(World& world, Renderer& renderer, Window& window, int frames) {
  // Warm up: textures, buffers and batch tables.
  for (int i = 0; i < 5; ++i) {
    world.Tick(1.0f / 60);
    window.Present();
  }
  std::vector<double> ms, cpu;
  for (int i = 0; i < frames; ++i) {
    // The wall clock starts before the CPU clock and stops after it, so the cost of reading the
    // CPU clock falls into the wall time.
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = ThreadCpuMs();
    world.Tick(1.0f / 60);
    window.Present();
    cpu.push_back(ThreadCpuMs() - c0);
    ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  // Sorted separately, so the median wall time and the median CPU time may come from different
  // frames.
  std::sort(ms.begin(), ms.end());
  std::sort(cpu.begin(), cpu.end());
  return {ms[ms.size() / 2], cpu[cpu.size() / 2], renderer.stats()};
}

void Print(const char* name, const Figures& f) {
  std::printf(
      "%-24s CPU %7.2f ms/frame (wall %7.2f)  draw calls %4d (mesh %d, shadow %d, particles %d, ui "
      "%d, other %d)\n",
      name, f.cpuPerFrame, f.msPerFrame, f.stats.drawCalls, f.stats.meshDrawCalls,
      f.stats.shadowDrawCalls, f.stats.particleDrawCalls, f.stats.uiDrawCalls,
      f.stats.otherDrawCalls);
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 30;
  // -1 means that no level was asked for, and the renderer then keeps its default.
  int quality = -1;
  std::string screenshot;
  for (int i = 1; i < argc; ++i) {
    // At least one frame, because the medians need a sample. Text that is not a number gives 0 and
    // so becomes 1 too.
    if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
      frames = std::max(1, std::atoi(argv[++i]));
    if (!std::strcmp(argv[i], "--screenshot") && i + 1 < argc) screenshot = argv[++i];
    if (!std::strcmp(argv[i], "--quality") && i + 1 < argc) quality = std::atoi(argv[++i]);
  }
  std::string error;
  // Without vsync, Present does not wait for the display, which would hide the real frame time.
  auto window = Window::Create(
      {.title = "render bench", .width = 1280, .height = 720, .vsync = false}, &error);
  if (!window) {
    std::fprintf(stderr, "no GL window: %s\n", error.c_str());
    return 1;
  }
  std::printf("GL: %s | %s, %dx%d, %d frames each, median\n", window->glVersion().c_str(),
              window->glRenderer().c_str(), window->width(), window->height(), frames);
  // Assets, materials and the window are shared by both worlds and declared before them, so they
  // outlive them. The component types are registered before the first world is created.
  Assets assets(kData);
  RegisterRenderTypes(assets.types());
  RegisterUiTypes(assets.types());
  MaterialLibrary materials(assets);

  Figures empty;
  {
    // The block ends the empty world before the real one is created, so two renderers are never
    // installed on the window at once. The UI is installed here as well, so that its pass is part
    // of the baseline.
    World world({.name = "bench-empty"}, assets);
    Renderer* r = Renderer::Install(world, window.get(), &materials);
    InstallUi(world);
    empty = Run(world, *r, *window, frames);
  }
  World world({.name = "bench"}, assets);
  Renderer* renderer = Renderer::Install(world, window.get(), &materials);
  InstallUi(world);
  BuildScene(world);
  BuildHud(world);
  // Applied after the baseline has run, so the empty frame is measured at the default level
  // whatever --quality says.
  if (quality >= 0) renderer->quality().SetQualityLevel(quality);
  std::printf("quality %s\n", renderer->quality().current().name.c_str());
  // Both modes run in the same world, and the untimed frames at the start of Run absorb the cost
  // of switching.
  renderer->instancing = true;
  const Figures on = Run(world, *renderer, *window, frames);
  if (!screenshot.empty()) {
    // An extra frame outside the timing. The picture is saved between Tick and Present because the
    // back buffer's content is undefined once it has been swapped.
    world.Tick(1.0f / 60);
    if (!renderer->SaveScreenshot(screenshot, &error)) std::fprintf(stderr, "%s\n", error.c_str());
    window->Present();
  }
  renderer->instancing = false;
  const Figures off = Run(world, *renderer, *window, frames);

  std::printf("scene: %zu entities, %d renderers drawn, %d culled, %d particles\n",
              world.entityCount(), on.stats.renderersDrawn, on.stats.renderersCulled,
              on.stats.particlesDrawn);
  Print("baseline: empty frame", empty);
  Print("instancing on", on);
  Print("instancing off", off);
  // Relative to the run without instancing: 10 ms without and 6 ms with it gives 40%. The figure
  // is negative if instancing costs more than it saves.
  std::printf(
      "instancing saves %.1f%% of the main thread's CPU time and %d draw calls\n",
      off.cpuPerFrame > 0 ? 100.0 * (off.cpuPerFrame - on.cpuPerFrame) / off.cpuPerFrame : 0.0,
      off.stats.drawCalls - on.stats.drawCalls);
  return 0;
}
