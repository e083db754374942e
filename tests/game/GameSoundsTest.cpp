// The game's sounds through its real components, on the null output with mixing on: walking,
// jumping and a box appearing are heard, standing still on a map is only its ambience, the UI
// clicks, rooms chime, impacts are rate-limited, and every clip the data names exists.
#include "platform/engine/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/GameTypes.h"
#include "game/audio/CharacterSounds.h"
#include "game/audio/ImpactSounds.h"
#include "game/audio/RoomChimes.h"
#include "game/audio/SoundEvents.h"
#include "game/audio/SoundRecipes.h"
#include "game/audio/UiSounds.h"
#include "game/player/PlayerMyController.h"
#include "game/sandbox/Prop.h"
#include "platform/audio/Audio.h"
#include "platform/engine/EngineTypes.h"
#include "platform/engine/World.h"
#include "platform/net/NetTypes.h"
#include "platform/net/NetworkService.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Physics.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderTypes.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Ui.h"

namespace gb::game {
namespace {

constexpr float kStep = 0.02f;  // s: one physics step a frame
constexpr int kRate = 48000;

const std::shared_ptr<const ClipLibrary>& Clips() {
  static const std::shared_ptr<const ClipLibrary> clips =
      ClipLibrary::Load(GRAVBOX_DATA_DIR, SoundRecipes());
  return clips;
}

void RegisterAll(TypeRegistry& types) {
  RegisterAllTypes(types);
}

double Rms(const std::vector<float>& samples) {
  if (samples.empty()) return 0;
  double sum = 0;
  for (float s : samples) sum += double(s) * s;
  return std::sqrt(sum / double(samples.size()));
}

// A world over the real data with physics and the audio system on the null output, mixing:
// every frame renders exactly its own length of sound, so the recording is the game's output.
class SoundWorld {
 public:
  // unobserved: a world nobody listens to (a bot's).
  explicit SoundWorld(bool unobserved = false) : assets_(GRAVBOX_DATA_DIR) {
    RegisterAll(assets_.types());
    Clips()->RegisterAssetKind(assets_);
    world_ = std::make_unique<World>(
        WorldOptions{.name = "sound", .headless = true, .unobserved = unobserved}, assets_);
    physics_ = InstallPhysics(*world_);
    InstallUi(*world_);
    audio_ = InstallAudio(*world_, Clips(), AudioOutputChoice::Null);
    out_ = audio_->nullOutput();
    out_->SetMixing(true);
  }

  World& world() { return *world_; }
  AudioSystem& audio() { return *audio_; }

  Entity* Floor(const char* material) {
    Entity* floor = world_->CreateEntity("Floor");
    floor->transform().SetPosition({0, -0.5f, 0});
    floor->transform().SetLocalScale({200, 1, 200});
    floor->AddComponent<BoxCollider>()->SetFriction(0);
    floor->AddComponent<MeshRenderer>()->SetMaterial(MaterialRef(material));
    return floor;
  }
  // A box from the spawn menu, falling as on the client that controls it (offline nobody
  // controls a networked prop; with its Prop off nothing holds it kinematic).
  Entity* Box(Vector3 at) {
    Entity* box = world_->Instantiate("Box", at, Quaternion::identity);
    box->GetComponent<Prop>()->SetEnabled(false);
    return box;
  }
  // The map's ambient bed, as the map scenes carry it.
  void Ambience(const char* clip, float volume) {
    auto* s = world_->CreateEntity("Map Sounds")->AddComponent<AudioSource>();
    s->clip = ClipRef(clip);
    s->loop = true;
    s->volume = volume;
    s->Play();
  }

  // Ticks n frames and returns what they sounded like (interleaved stereo).
  std::vector<float> Frames(int n) {
    std::vector<float> heard;
    for (int i = 0; i < n; ++i) {
      world_->Tick(kStep);
      const auto block = out_->Render(int(kStep * kRate));
      heard.insert(heard.end(), block.begin(), block.end());
    }
    recording_.insert(recording_.end(), heard.begin(), heard.end());
    return heard;
  }

  // Writes everything heard so far as a 16-bit stereo WAV (for listening; sox can read it).
  void SaveWav(const std::string& path) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    const uint32_t bytes = uint32_t(recording_.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16), u16(1), u16(2), u32(kRate), u32(kRate * 4), u16(4), u16(16);
    std::fwrite("data", 1, 4, f);
    u32(bytes);
    for (float s : recording_) {
      const float c = s > 1 ? 1 : (s < -1 ? -1 : s);
      const int16_t v = int16_t(std::lround(c * 32767));
      std::fwrite(&v, 2, 1, f);
    }
    std::fclose(f);
  }

 private:
  Assets assets_;
  std::unique_ptr<World> world_;
  Physics* physics_ = nullptr;
  AudioSystem* audio_ = nullptr;
  NullAudioOutput* out_ = nullptr;
  std::vector<float> recording_;
};

// Sample by sample, what a differs from b.
std::vector<float> Minus(const std::vector<float>& a, const std::vector<float>& b) {
  std::vector<float> d(a.size());
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) d[i] = a[i] - b[i];
  return d;
}

// A scripted stretch of play: the character stands, walks, jumps, and a box is dropped beside
// it, on a map with a wind bed. A second world runs the same frames with the character left
// standing: everything is deterministic, so the difference of the two is exactly the sound the
// actions made. The camera in the template carries the listener.
TEST(GameSounds, WalkingJumpingAndSpawningAreHeardAndStandingStillIsOnlyTheAmbience) {
  SoundWorld w, idle;
  CharacterSounds* sounds = nullptr;
  for (SoundWorld* x : {&w, &idle}) {
    x->Floor("concrete");
    x->Ambience("wind_loop", 0.3f);
    Entity* c = x->world().Instantiate("MyPlayer", {0, 0, 0}, Quaternion::identity);
    if (x == &w) sounds = c->GetComponent<CharacterSounds>();
  }
  ASSERT_NE(sounds, nullptr);
  VirtualInput& input = w.world().input();
  // Both worlds, the same frames; returns the acting world's sound and the difference.
  auto frames = [&](int n) {
    const std::vector<float> heard = w.Frames(n);
    return std::pair(heard, Minus(heard, idle.Frames(n)));
  };
  frames(50);  // settle on the floor

  const auto [still, stillExtra] = frames(100);
  EXPECT_EQ(sounds->steps, 0) << "standing still takes no steps";
  EXPECT_TRUE(sounds->grounded);
  EXPECT_EQ(sounds->surface, "hard");

  input.SetAxis("Vertical", 1);
  const auto [walk, walkExtra] = frames(100);
  const int walkSteps = sounds->steps;
  input.SetAxis("Vertical", 0);
  frames(40);
  const auto [quiet, quietExtra] = frames(60);

  input.SetButton("Jump", true);
  auto [jump, jumpExtra] = frames(1);
  input.SetButton("Jump", false);
  {
    const auto [rest, restExtra] = frames(80);
    jump.insert(jump.end(), rest.begin(), rest.end());
    jumpExtra.insert(jumpExtra.end(), restExtra.begin(), restExtra.end());
  }
  frames(40);
  w.Box({2, 3, 2});
  const auto [box, boxExtra] = frames(100);

  std::printf(
      "RMS (output / added by the action): still %.4f / %.4f, walk %.4f / %.4f, "
      "quiet %.4f / %.4f, jump %.4f / %.4f, box %.4f / %.4f\n",
      Rms(still), Rms(stillExtra), Rms(walk), Rms(walkExtra), Rms(quiet), Rms(quietExtra),
      Rms(jump), Rms(jumpExtra), Rms(box), Rms(boxExtra));
  w.SaveWav(::testing::TempDir() + "gravbox-walk-jump-spawn.wav");

  // Standing still is the ambience alone, sample for sample; so is the pause after walking.
  EXPECT_GT(Rms(still), 0.005) << "the wind plays";
  EXPECT_EQ(Rms(stillExtra), 0.0);
  EXPECT_EQ(Rms(quietExtra), 0.0);
  // Every action adds its own sound, clearly above nothing.
  EXPECT_GT(Rms(walkExtra), 0.005);
  EXPECT_GT(Rms(jumpExtra), 0.005);
  EXPECT_GT(Rms(boxExtra), 0.005);
  EXPECT_GT(walkSteps, 2);
}

// Two seconds of walking at the controller's speed take one step per stride.
TEST(GameSounds, StepsComeOncePerStrideAtTheCharactersSpeed) {
  for (bool run : {false, true}) {
    SoundWorld w;
    w.Floor("wood");
    Entity* me = w.world().Instantiate("MyPlayer", {0, 0, 0}, Quaternion::identity);
    auto* sounds = me->GetComponent<CharacterSounds>();
    auto* controller = me->GetComponent<PlayerMyController>();
    w.Frames(50);
    controller->run = run;
    w.world().input().SetAxis("Vertical", 1);
    w.Frames(25);  // up to speed
    const int before = sounds->steps;
    w.Frames(100);
    const float speed = controller->VELOCITY_MULTIPLER();
    const float stride =
        Mathf::Lerp(sounds->walkStride, sounds->runStride,
                    Mathf::InverseLerp(sounds->minStepSpeed, sounds->runSpeed, speed));
    EXPECT_NEAR(float(sounds->steps - before), 2.0f * speed / stride, 1.01f)
        << "run " << run << " speed " << speed;
    EXPECT_EQ(sounds->surface, "wood");
  }
}

// Nobody listens to a bot's world: its characters walk exactly as anywhere else, but no step is
// worked out (no ground probe either) and nothing is played.
TEST(GameSounds, AWorldNobodyHearsTakesNoStepsWhileTheCharacterWalksTheSame) {
  Vector3 walked[2];
  for (bool unobserved : {false, true}) {
    SoundWorld w(unobserved);
    w.Floor("wood");
    Entity* me = w.world().Instantiate("MyPlayer", {0, 0, 0}, Quaternion::identity);
    auto* sounds = me->GetComponent<CharacterSounds>();
    w.Frames(50);
    w.world().input().SetAxis("Vertical", 1);
    const std::vector<float> heard = w.Frames(100);
    walked[unobserved ? 1 : 0] = me->transform().position();
    if (unobserved) {
      EXPECT_EQ(sounds->steps, 0);
      EXPECT_FALSE(sounds->grounded) << "the ground is not even probed";
      EXPECT_EQ(Rms(heard), 0) << "silence";
    } else {
      EXPECT_GE(sounds->steps, 3) << "2 s of walking";
      EXPECT_TRUE(sounds->grounded);
      EXPECT_GT(Rms(heard), 0);
    }
  }
  EXPECT_GT(walked[0].magnitude(), 3) << "it walked";
  EXPECT_LT(Vector3::Distance(walked[0], walked[1]), 1e-4f) << "and walked the same";
}

// The same actions on a map without ambience: silence standing, sound when moving.
TEST(GameSounds, SilentMapIsSilentUntilTheCharacterMoves) {
  SoundWorld w;
  w.Floor("grass");
  Entity* me = w.world().Instantiate("MyPlayer", {0, 0, 0}, Quaternion::identity);
  w.Frames(50);
  EXPECT_EQ(Rms(w.Frames(60)), 0.0) << "nothing plays while nothing happens";
  EXPECT_EQ(me->GetComponent<CharacterSounds>()->surface, "soft");
  w.world().input().SetAxis("Vertical", 1);
  EXPECT_GT(Rms(w.Frames(60)), 0.001);
}

TEST(GameSounds, LandingIsLouderAfterALongerFall) {
  // The landing's volume after falling from each height (-1: no landing sound), and that it
  // was heard.
  auto landing = [](float height) {
    SoundWorld w;
    w.Floor("concrete");
    Entity* me = w.world().Instantiate("MyPlayer", {0, height, 0}, Quaternion::identity);
    const double heard = Rms(w.Frames(150));
    EXPECT_TRUE(me->GetComponent<CharacterSounds>()->grounded) << height;
    float volume = -1;
    for (const PlayRecord& r : w.audio().nullOutput()->played())
      if (r.clip == "land") volume = r.volume;
    EXPECT_EQ(heard > 0, volume > 0) << height;
    return volume;
  };
  const float step = landing(0.1f), low = landing(1.5f), high = landing(8.0f);
  EXPECT_EQ(step, -1.0f) << "settling from a few centimetres is no landing";
  EXPECT_GT(low, 0.25f);
  EXPECT_LT(low, 0.9f);
  EXPECT_NEAR(high, 1.0f, 1e-4) << "falling faster than fullLandingSpeed lands at full volume";
}

TEST(GameSounds, CrouchingAndStandingUpAreHeardOnceEach) {
  SoundWorld w;
  w.Floor("concrete");
  Entity* me = w.world().Instantiate("MyPlayer", {0, 0, 0}, Quaternion::identity);
  w.Frames(50);
  const std::string clip = me->GetComponent<CharacterSounds>()->crouchClip.name;
  ASSERT_FALSE(clip.empty());
  auto count = [&] {
    int n = 0;
    for (const PlayRecord& r : w.audio().nullOutput()->played()) n += r.clip == clip;
    return n;
  };
  EXPECT_EQ(count(), 0);
  for (int expected : {1, 2}) {
    w.world().input().SetButton("Sit", true);
    w.Frames(1);
    w.world().input().SetButton("Sit", false);
    w.Frames(30);
    EXPECT_EQ(count(), expected);
  }
  EXPECT_FALSE(me->GetComponent<PlayerMyController>()->crouching);
}

TEST(GameSounds, SurfacesComeFromTheGroundsMaterialThenTheMap) {
  struct Case {
    const char* material;
    const char* surface;  // null: none, the map decides
  };
  const Case cases[] = {
      {"map_dune", "soft"},      {"grass", "soft"},        {"map_ballast", "soft"},
      {"rail_steel", "metal"},   {"metal_panel", "metal"}, {"wood", "wood"},
      {"map_mine_wood", "wood"}, {"concrete", "hard"},     {"map_cave_rock", "hard"},
      {"map_white", nullptr},    {"default", nullptr}};
  for (const Case& c : cases) {
    const FootstepSurface* s = SurfaceOfMaterial(c.material);
    if (!c.surface)
      EXPECT_EQ(s, nullptr) << c.material;
    else
      EXPECT_TRUE(s && std::string(s->name) == c.surface) << c.material;
  }
  EXPECT_STREQ(SurfaceOfMap("Desert").name, "soft");
  EXPECT_STREQ(SurfaceOfMap("Alien Base").name, "metal");
  EXPECT_STREQ(SurfaceOfMap("no such map").name, "hard");
}

// Fifty boxes dropped in a heap: the knocks stay within the world's allowance in every window.
TEST(GameSounds, ImpactsOfAHeapOfBoxesAreRateLimited) {
  SoundWorld w;
  w.Floor("concrete");
  w.Frames(30);  // past the start of the map, so the boxes announce themselves
  std::vector<Entity*> boxes;
  for (int i = 0; i < 50; ++i)
    boxes.push_back(w.Box({float(i % 5) * 0.6f, 1.0f + float(i / 5) * 1.1f, float(i % 3) * 0.3f}));
  auto& played = w.audio().nullOutput()->played();
  const size_t before = played.size();
  const std::string knock = boxes.front()->GetComponent<ImpactSounds>()->impactClip.name;
  w.Frames(300);
  int knocks = 0, spawns = 0;
  std::vector<float> times;
  for (size_t i = before; i < played.size(); ++i) {
    if (played[i].clip == knock || played[i].clip == "gravgun_throw")
      times.push_back(played[i].time);
    knocks += played[i].clip == knock;
    spawns += played[i].clip == "gravgun_throw";
  }
  int impacts = 0;
  for (Entity* b : boxes) impacts += b->GetComponent<ImpactSounds>()->impacts;
  EXPECT_EQ(impacts, knocks);
  EXPECT_GT(knocks, 5) << "the heap is heard";
  EXPECT_LE(spawns, ImpactSounds::kWorldImpactsPerWindow);
  // No window of the allowance's length holds more than the allowance (+1 for a window that
  // straddles two of the budget's own windows, which can hold two full allowances at most).
  for (size_t i = 0; i < times.size(); ++i) {
    int inWindow = 0;
    for (size_t j = i; j < times.size() && times[j] < times[i] + ImpactSounds::kWorldWindow; ++j)
      ++inWindow;
    EXPECT_LE(inWindow, 2 * ImpactSounds::kWorldImpactsPerWindow) << "at " << times[i];
  }
  EXPECT_LT(knocks + spawns,
            300 / (ImpactSounds::kWorldWindow / kStep) * ImpactSounds::kWorldImpactsPerWindow + 1);
}

TEST(GameSounds, SoundBudgetAllowsSoManyPerWindow) {
  SoundBudget b;
  int taken = 0;
  for (int i = 0; i < 10; ++i) taken += b.Take(1.0f, 3, 0.5f);
  EXPECT_EQ(taken, 3);
  EXPECT_FALSE(b.Take(1.49f, 3, 0.5f));
  EXPECT_TRUE(b.Take(1.5f, 3, 0.5f)) << "a new window";
}

// The UI's feedback: a hover on a button ticks softly, a click clicks, a disabled button is mute.
TEST(GameSounds, UiHoverAndClickPlayTheirClips) {
  SoundWorld w;
  Entity* canvas = w.world().CreateEntity("Canvas");
  canvas->AddComponent<Canvas>();
  Entity* button = w.world().CreateEntity("Play", canvas);
  auto* rt = button->AddComponent<RectTransform>();
  rt->anchorMin = rt->anchorMax = {0.5f, 0.5f};
  rt->sizeDelta = {200, 60};
  button->AddComponent<Image>();
  auto* b = button->AddComponent<Button>();
  Entity* sounds = w.world().CreateEntity("UI Sounds");
  auto* source = sounds->AddComponent<AudioSource>();
  source->playOnAwake = false;
  auto* ui = sounds->AddComponent<UiSounds>();
  ui->source = source;
  ui->clickClip = ClipRef("ui_confirm");
  ui->hoverClip = ClipRef("ui_click");
  w.Frames(1);

  UiSystem& system = w.world().ui();
  const Vector2 centre{640, 360}, away{20, 20};
  auto& played = w.audio().nullOutput()->played();
  system.PointerMove(-1, away);
  system.PointerMove(-1, centre);
  w.Frames(1);
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].clip, "ui_click");
  EXPECT_NEAR(played[0].volume, ui->hoverVolume, 1e-4);
  system.PointerMove(-1, centre + Vector2{5, 0});  // still on it: no second hover
  system.PointerDown(-1, centre);
  system.PointerUp(-1, centre);
  w.Frames(1);
  ASSERT_EQ(played.size(), 2u);
  EXPECT_EQ(played[1].clip, "ui_confirm");
  // A finger makes no hover, only the click.
  system.PointerDown(3, centre);
  system.PointerUp(3, centre);
  w.Frames(1);
  ASSERT_EQ(played.size(), 3u);
  EXPECT_EQ(played[2].clip, "ui_confirm");
  b->SetInteractable(false);
  system.PointerMove(-1, away);
  system.PointerMove(-1, centre);
  system.PointerDown(-1, centre);
  system.PointerUp(-1, centre);
  w.Frames(1);
  EXPECT_EQ(played.size(), 3u) << "a disabled button makes no sound";
  EXPECT_EQ(ui->clicks, 2);
  EXPECT_EQ(ui->hovers, 1);
  // Gone: the UI no longer calls it.
  w.world().Destroy(sounds);
  w.Frames(1);
  b->SetInteractable(true);
  system.PointerDown(-1, centre);
  system.PointerUp(-1, centre);
  w.Frames(1);
  EXPECT_EQ(played.size(), 3u);
}

// Every scene of the build list and every template loads with the clip names checked and each
// sound component's source found; the maps play their ambience and the menu its music.
TEST(GameSounds, EverySceneAndTemplateLoadsWithItsSounds) {
  SoundWorld w;
  InstallNetworkService(w.world());
  auto errors = [&] {
    std::string text;
    for (const LogLine& line : w.world().log().TakeCaptured())
      if (line.level == LogLevel::Error) text += line.text + "\n";
    return text;
  };
  for (const std::string& scene : w.world().assets().sceneIndex()) {
    w.world().LoadSceneNow(scene);
    w.Frames(1);
    EXPECT_EQ(errors(), "") << scene;
    bool looping = false;
    for (const AudioVoice& v : w.audio().voices()) looping = looping || v.loop;
    const bool map = scene != "Splash" && scene != "GDPR" && scene != "Start";
    EXPECT_EQ(looping, map) << scene << ": a map plays its ambience, the menu its music";
    std::vector<RoomChimes*> chimes;
    for (Entity* root : w.world().roots()) root->GetComponentsInChildren(chimes);
    EXPECT_EQ(chimes.size(), map && scene != "MainMenu" ? 1u : 0u) << scene;
    for (RoomChimes* c : chimes) EXPECT_NE(c->source.Get(), nullptr) << scene;
  }
  for (const std::string& t : w.world().assets().TemplateNames()) {
    Entity* e = w.world().Instantiate(t, {0, 100, 0}, Quaternion::identity);
    EXPECT_NE(e, nullptr) << t;
    EXPECT_EQ(errors(), "") << t;
    if (e) w.world().Destroy(e);
  }
}

// Walks the JSON of every template and scene and checks each value of a reflected clip field
// against sounds.json; also that the sounds the game relies on are wired somewhere.
TEST(GameSounds, EveryClipTheDataNamesExists) {
  Assets assets(GRAVBOX_DATA_DIR);
  RegisterAll(assets.types());
  std::vector<std::string> used, missing;
  std::function<void(const Json&, const std::string&)> walk = [&](const Json& e,
                                                                  const std::string& where) {
    if (e.contains("components"))
      for (const Json& c : e["components"]) {
        const TypeInfo* type = assets.types().Find(c.value("type", ""));
        if (!type) continue;
        for (const FieldInfo* f : type->AllFields()) {
          if (!c.contains(f->name)) continue;
          std::vector<std::string> names;
          if (f->typeName == "clip") names.push_back(c[f->name].get<std::string>());
          if (f->typeName == "array<clip>")
            for (const Json& n : c[f->name]) names.push_back(n.get<std::string>());
          for (const std::string& n : names) {
            used.push_back(n);
            if (!n.empty() && !Clips()->Has(n)) missing.push_back(where + ": " + n);
          }
        }
      }
    if (e.contains("children"))
      for (const Json& child : e["children"]) walk(child, where + "/" + child.value("name", "?"));
    if (e.contains("entities"))
      for (const Json& child : e["entities"]) walk(child, where + "/" + child.value("name", "?"));
  };
  for (const std::string& t : assets.TemplateNames()) walk(assets.Template(t), t);
  for (const std::string& s : assets.sceneIndex()) walk(assets.Scene(s), s);
  EXPECT_EQ(missing, std::vector<std::string>{});
  for (const char* wanted : {"footstep_1", "footstep_4", "jump", "land", "impact_wood",
                             "music_menu", "ui_click", "wind_loop", "pickup_coin"})
    EXPECT_NE(std::find(used.begin(), used.end(), wanted), used.end()) << wanted;
}

}  // namespace
}  // namespace gb::game
