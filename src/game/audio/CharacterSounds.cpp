/*
 * Turns a character's movement into sounds by measuring it. Update takes the velocity from the
 * change of position since the last frame, asks ProbeGround what is underfoot, and compares the
 * answer with the previous frame's to find landings and jumps. Distance covered on the ground then
 * runs down a stride counter, and PlayStep plays a footstep when it is used up. The sounds share
 * one AudioSource whose pitch stays as last set, so each of them sets it before playing.
 */
#include "game/audio/CharacterSounds.h"

#include "platform/engine/Json.h"

#include <array>

#include "game/audio/SoundEvents.h"
#include "game/player/PlayerMyController.h"
#include "platform/physics/Physics.h"
#include "platform/render/MeshRenderer.h"

namespace gb::game {

namespace {

constexpr FootstepSurface kSoft{"soft", 0.7f, 0.85f};    // grass, sand, dirt, hay
constexpr FootstepSurface kHard{"hard", 1.0f, 1.0f};     // stone, concrete, asphalt
constexpr FootstepSurface kWood{"wood", 0.9f, 0.92f};    // planks, floors
constexpr FootstepSurface kMetal{"metal", 1.0f, 1.25f};  // plates, rails, hulls

struct Keyword {
  const char* word;
  const FootstepSurface* surface;
};
// Searched from the top, and the first word found anywhere in the name wins, so the order settles
// names with two matches: "sandstone" is soft because "sand" stands before "stone", and
// "metal_crate" is wood because "crate" stands before "metal".
constexpr std::array kMaterialWords{
    Keyword{"grass", &kSoft},    Keyword{"sand", &kSoft},    Keyword{"dune", &kSoft},
    Keyword{"dirt", &kSoft},     Keyword{"hay", &kSoft},     Keyword{"hedge", &kSoft},
    Keyword{"ballast", &kSoft},  Keyword{"mud", &kSoft},     Keyword{"snow", &kSoft},
    Keyword{"wood", &kWood},     Keyword{"plank", &kWood},   Keyword{"crate", &kWood},
    Keyword{"metal", &kMetal},   Keyword{"steel", &kMetal},  Keyword{"iron", &kMetal},
    Keyword{"hull", &kMetal},    Keyword{"panel", &kMetal},  Keyword{"rust", &kMetal},
    Keyword{"concrete", &kHard}, Keyword{"rock", &kHard},    Keyword{"stone", &kHard},
    Keyword{"brick", &kHard},    Keyword{"asphalt", &kHard}, Keyword{"tile", &kHard},
};

struct MapGround {
  const char* scene;
  const FootstepSurface* surface;
};
constexpr std::array kMapGrounds{
    MapGround{"Desert", &kSoft},      MapGround{"Field", &kSoft},
    MapGround{"Western", &kSoft},     MapGround{"Railways", &kSoft},
    MapGround{"Alien Base", &kMetal}, MapGround{"Builders", &kHard},
    MapGround{"Construct", &kHard},   MapGround{"Race Track", &kHard},
    MapGround{"Underground", &kHard},
};

}  // namespace

// The search is case-sensitive and the words are lower case, so "Wood" finds nothing. The returned
// pointer refers to a constant above and stays valid for the whole run.
const FootstepSurface* SurfaceOfMaterial(std::string_view material) {
  for (const Keyword& k : kMaterialWords)
    if (material.find(k.word) != std::string_view::npos) return k.surface;
  return nullptr;
}

// The scene name has to match in full; a map not in the table counts as hard ground.
const FootstepSurface& SurfaceOfMap(std::string_view scene) {
  for (const MapGround& m : kMapGrounds)
    if (scene == m.scene) return *m.surface;
  return kHard;
}

void CharacterSounds::Reflect(TypeBuilder<CharacterSounds>& t) {
  t.Field("source", &CharacterSounds::source)
      .Field("footsteps", &CharacterSounds::footsteps)
      .Field("jumpClip", &CharacterSounds::jumpClip)
      .Field("landClip", &CharacterSounds::landClip)
      .Field("crouchClip", &CharacterSounds::crouchClip)
      .Field("walkStride", &CharacterSounds::walkStride)
      .Field("runStride", &CharacterSounds::runStride)
      .Field("runSpeed", &CharacterSounds::runSpeed)
      .Field("minStepSpeed", &CharacterSounds::minStepSpeed)
      .Field("walkVolume", &CharacterSounds::walkVolume)
      .Field("runVolume", &CharacterSounds::runVolume)
      .Field("crouchStepVolume", &CharacterSounds::crouchStepVolume)
      .Field("minLandingSpeed", &CharacterSounds::minLandingSpeed)
      .Field("fullLandingSpeed", &CharacterSounds::fullLandingSpeed)
      .Field("crouchVolume", &CharacterSounds::crouchVolume)
      .Field("groundDistance", &CharacterSounds::groundDistance)
      .Field("grounded", &CharacterSounds::grounded)
      .Field("speed", &CharacterSounds::speed)
      .Field("steps", &CharacterSounds::steps)
      .Field("surface", &CharacterSounds::surface);
}

void CharacterSounds::Start() {
  controller_ = entity().GetComponent<PlayerMyController>();
  lastPosition_ = transform().position();
  started_ = true;
  wasCrouching_ = controller_ && controller_->IS_CROUCHING();
}

// Writes *found only when it returns true, and then it is not null: a hit without a known material
// falls back to the map's ground. Update relies on this when it dereferences ground for PlayStep.
bool CharacterSounds::ProbeGround(const FootstepSurface** found) const {
  Physics* physics = world().tryPhysics();
  if (!physics) return false;
  // From a little above the feet, so a ray starting inside the floor is never the question.
  const float lift = 0.3f;
  const Vector3 origin = transform().position() + Vector3(0, lift, 0);
  // With the defaults the ray is 0.3 + 0.25 = 0.55 m long and ends 0.25 m below the feet.
  for (const RaycastHit& hit : physics->RaycastAll(origin, Vector3::down, lift + groundDistance)) {
    if (!hit.entity || hit.entity == &entity() || hit.entity->IsChildOf(&entity())) continue;
    *found = nullptr;
    // Climbs from the collider's entity towards the root, because the renderer may sit on a
    // parent. It stops at the first material whose name is recognised.
    for (Entity* e = hit.entity; e && !*found; e = e->parent())
      if (auto* r = e->GetComponent<MeshRenderer>()) *found = SurfaceOfMaterial(r->material().name);
    if (!*found) *found = &SurfaceOfMap(world().activeSceneName());
    return true;
  }
  return false;
}

void CharacterSounds::PlayStep(const FootstepSurface& ground) {
  if (footsteps.empty()) return;
  int pick = rng_.Range(0, static_cast<int>(footsteps.size()));
  // Moves on to the next clip instead of drawing again: with three clips, a second 2 in a row
  // becomes (2 + 1) % 3 = 0.
  if (pick == lastStep_ && footsteps.size() > 1)
    pick = (pick + 1) % static_cast<int>(footsteps.size());
  lastStep_ = pick;
  const bool crouched = controller_ && controller_->IS_CROUCHING();
  // Standing steps grow louder with speed: 2.45 m/s is halfway between 0.4 and 4.5, giving 0.625,
  // and soft ground's factor of 0.7 brings that to about 0.44.
  float volume = crouched ? crouchStepVolume
                          : Mathf::Lerp(walkVolume, runVolume,
                                        Mathf::InverseLerp(minStepSpeed, runSpeed, speed));
  volume *= ground.volume;
  if (AudioSource* s = source.Get()) s->pitch = ground.pitch * rng_.Range(0.94f, 1.06f);
  if (PlaySound(source.Get(), footsteps[static_cast<size_t>(pick)], volume)) ++steps;
}

void CharacterSounds::Update() {
  if (world().options().unobserved) return;  // steps nobody hears: no ground probe either
  const float dt = world().time().deltaTime;
  const Vector3 position = transform().position();
  Vector3 moved = position - lastPosition_;
  // Stored before the early returns below, so a frame without elapsed time does not leave its
  // distance to be counted in the next one.
  lastPosition_ = position;
  if (!started_ || dt <= 0) return;
  if (moved.magnitude() > 5) moved = Vector3();  // a respawn or teleport, not a stride

  const FootstepSurface* ground = nullptr;
  const bool onGround = ProbeGround(&ground);
  const Vector3 velocity = moved / dt;
  speed = Vector3(velocity.x, 0, velocity.z).magnitude();

  // The changes are judged against last frame's grounded, and the landing reads airTime_ and
  // fallSpeed_, so these three may only be updated further down. A character that starts on the
  // ground has an airTime_ of 0 and lands silently.
  if (onGround && !grounded) {
    // Landing: as loud as the fall was fast; a step or a kerb makes no sound.
    if (airTime_ > 0.1f && fallSpeed_ >= minLandingSpeed) {
      // A fall at 7.25 m/s is halfway between 2.5 and 12, so the level is 0.625 before the
      // ground's factor.
      const float level = Mathf::Lerp(
          0.25f, 1.0f, Mathf::InverseLerp(minLandingSpeed, fullLandingSpeed, fallSpeed_));
      if (AudioSource* s = source.Get()) s->pitch = 1;
      PlaySound(source.Get(), landClip, level * (ground ? ground->volume : 1.0f));
    }
    strideLeft_ = walkStride * 0.5f;  // the next step comes soon after touching down
  } else if (!onGround && grounded && velocity.y > 1.0f) {
    if (AudioSource* s = source.Get()) s->pitch = 1;
    PlaySound(source.Get(), jumpClip, 0.8f);
  }
  if (onGround) {
    airTime_ = 0;
    fallSpeed_ = 0;
  } else {
    airTime_ += dt;
    fallSpeed_ = Mathf::Max(fallSpeed_, -velocity.y);
  }
  grounded = onGround;
  if (ground) surface = ground->name;

  if (grounded && speed >= minStepSpeed) {
    // One step per stride: the faster the character goes, the longer the stride and the
    // shorter the time between steps.
    strideLeft_ -= speed * dt;
    // At 4.5 m/s the stride is 1.25 m, which makes a step about every 0.28 s. Distance beyond the
    // stride is dropped, not carried over, so one frame plays at most one step.
    if (strideLeft_ <= 0) {
      PlayStep(*ground);
      strideLeft_ =
          Mathf::Lerp(walkStride, runStride, Mathf::InverseLerp(minStepSpeed, runSpeed, speed));
    }
  } else if (grounded) {
    // Standing still shortens what is left to at most 0.225 m, so the first step follows soon
    // after the character sets off.
    strideLeft_ = Mathf::Min(strideLeft_, walkStride * 0.3f);
  }

  // A remote copy has no input here, so its crouch is read from the networked flag.
  const bool crouching =
      controller_ && (controller_->IsControlledHere() ? controller_->IS_CROUCHING()
                                                      : controller_->IS_CROUCHING_Network);
  if (crouching != wasCrouching_) {
    if (AudioSource* s = source.Get()) s->pitch = crouching ? 0.8f : 0.95f;
    PlaySound(source.Get(), crouchClip, crouchVolume);
  }
  wasCrouching_ = crouching;
}

}  // namespace gb::game
