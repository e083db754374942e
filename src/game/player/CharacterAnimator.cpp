#include "game/player/CharacterAnimator.h"

#include "platform/engine/Json.h"

#include <cmath>

#include "platform/engine/World.h"
#include "platform/physics/Physics.h"

namespace gb::game {

namespace {
constexpr float kTwoPi = 2 * Mathf::PI;
constexpr float kCrouchRate = 5;     // weight per second
constexpr float kAimRate = 6;        // weight per second
constexpr float kAirRate = 8;        // weight per second
constexpr float kFallRate = 2;       // weight per second: the fall takes half a second
constexpr float kHurtRate = 4;       // weight per second: a flinch lasts a quarter second
constexpr float kLyingAngle = 88;    // degrees the model turns forward to lie on the ground
constexpr float kProbeStart = 0.4f;  // m above the feet, inside the character's own capsule
constexpr float kLyingLift = 0.12f;  // m: half the torso's depth, so the chest rests on the ground

float SmoothStep01(float t) {
  t = Mathf::Clamp01(t);
  return t * t * (3 - 2 * t);
}

void SetLocalEuler(const Handle<Entity>& joint, float x, float y, float z) {
  if (Entity* e = joint.Get()) e->transform().SetLocalRotation(Quaternion::Euler(x, y, z));
}
}  // namespace

void CharacterAnimator::Reflect(TypeBuilder<CharacterAnimator>& t) {
  t.Field("animator", &CharacterAnimator::animator)
      .Field("model", &CharacterAnimator::model)
      .Field("hips", &CharacterAnimator::hips)
      .Field("spine", &CharacterAnimator::spine)
      .Field("head", &CharacterAnimator::head)
      .Field("leftArm", &CharacterAnimator::leftArm)
      .Field("rightArm", &CharacterAnimator::rightArm)
      .Field("leftLeg", &CharacterAnimator::leftLeg)
      .Field("rightLeg", &CharacterAnimator::rightLeg)
      .Field("leftKnee", &CharacterAnimator::leftKnee)
      .Field("rightKnee", &CharacterAnimator::rightKnee)
      .Field("standingHipHeight", &CharacterAnimator::standingHipHeight)
      .Field("crouchingHipHeight", &CharacterAnimator::crouchingHipHeight)
      .Field("thighLength", &CharacterAnimator::thighLength)
      .Field("shinLength", &CharacterAnimator::shinLength)
      .Field("walkCycleRate", &CharacterAnimator::walkCycleRate)
      .Field("runCycleRate", &CharacterAnimator::runCycleRate)
      .Field("slowCycleRate", &CharacterAnimator::slowCycleRate)
      .Field("groundProbe", &CharacterAnimator::groundProbe)
      .Field("phase", &CharacterAnimator::phase)
      .Field("crouchWeight", &CharacterAnimator::crouchWeight)
      .Field("aimWeight", &CharacterAnimator::aimWeight)
      .Field("airWeight", &CharacterAnimator::airWeight)
      .Field("deathWeight", &CharacterAnimator::deathWeight)
      .Field("hurtWeight", &CharacterAnimator::hurtWeight)
      .Field("grounded", &CharacterAnimator::grounded);
}

void CharacterAnimator::Awake() {
  if (!animator) animator = GetComponent<Animator>();
}

bool CharacterAnimator::ProbeGround() const {
  Physics* physics = world().tryPhysics();
  if (!physics) return true;
  // The ray starts inside the character's own capsule, which rays do not hit from within.
  const Vector3 from = transform().position() + Vector3::up * kProbeStart;
  return physics->Raycast(from, Vector3::down, kProbeStart + groundProbe).has_value();
}

void CharacterAnimator::LegBend(float hipHeight, float& thighPitch, float& kneeBend) const {
  const float a = thighLength, b = shinLength;
  const float d = Mathf::Clamp(hipHeight, Mathf::Abs(a - b) + 0.01f, a + b);
  // Law of cosines on the hip-knee-sole triangle, the sole straight below the hip.
  const float hipAngle =
      std::acos(Mathf::Clamp((a * a + d * d - b * b) / (2 * a * d), -1.0f, 1.0f));
  const float kneeInner =
      std::acos(Mathf::Clamp((a * a + b * b - d * d) / (2 * a * b), -1.0f, 1.0f));
  thighPitch = -hipAngle * Mathf::Rad2Deg;
  kneeBend = 180 - kneeInner * Mathf::Rad2Deg;
}

void CharacterAnimator::LateUpdate() {
  Animator* anim = animator.Get();
  if (!anim) return;
  const float dt = world().time().deltaTime;

  const float bSpeed = anim->GetFloat("bSpeed");
  const float h = anim->GetFloat("h");
  const float v = anim->GetFloat("v");
  const bool crouching = anim->GetBool("crouching");
  const bool aiming = anim->GetBool("aiming");
  const bool dead = anim->GetBool("death");

  grounded = dead || ProbeGround();
  crouchWeight = Mathf::MoveTowards(crouchWeight, crouching ? 1.0f : 0.0f, kCrouchRate * dt);
  aimWeight = Mathf::MoveTowards(aimWeight, aiming ? 1.0f : 0.0f, kAimRate * dt);
  airWeight = Mathf::MoveTowards(airWeight, grounded ? 0.0f : 1.0f, kAirRate * dt);
  deathWeight = Mathf::MoveTowards(deathWeight, dead ? 1.0f : 0.0f, kFallRate * dt);
  // A hit makes the character flinch; the trigger is used up here, on every copy alike.
  if (anim->ConsumeTrigger("Damaged")) hurtWeight = 1;
  hurtWeight = Mathf::MoveTowards(hurtWeight, 0, kHurtRate * dt);
  const float fall = deathWeight * deathWeight;  // speeds up as it topples
  // Lying on the ground, the living poses (crouched knees, raised arms, tucked legs) fade out:
  // a dead player may still press crouch or aim.
  const float alive = 1 - deathWeight;
  const float crouch = SmoothStep01(crouchWeight) * alive;
  const float aim = SmoothStep01(aimWeight) * alive;
  const float air = SmoothStep01(airWeight) * alive;
  const float hurt = SmoothStep01(hurtWeight) * alive;

  // bSpeed is 0.5 walking and 1 running; crouching and aiming move slowly whatever it says.
  const float moveAmount = dead ? 0.0f : Mathf::Clamp01(bSpeed * 2);
  const float slow = Mathf::Max(crouch, aim);
  const float runAmount = Mathf::Clamp01(bSpeed * 2 - 1) * (1 - slow);
  const float rate = Mathf::LerpUnclamped(
      Mathf::LerpUnclamped(walkCycleRate, runCycleRate, runAmount), slowCycleRate, slow);
  if (moveAmount > 0.01f) phase = std::fmod(phase + kTwoPi * rate * dt, kTwoPi);
  const float s = std::sin(phase), c = std::cos(phase);

  // Stride direction: along the facing, except while aiming, when the character strafes.
  float forward = 1, side = 0;
  if (const float len = std::sqrt(h * h + v * v); len > 0.05f) {
    forward = Mathf::LerpUnclamped(1, v / len, aim);
    side = Mathf::LerpUnclamped(0, h / len, aim);
  }

  // ---- hips and legs
  const float legSwing =
      moveAmount * Mathf::LerpUnclamped(Mathf::LerpUnclamped(26, 42, runAmount), 20, crouch);
  const float bob = moveAmount * Mathf::LerpUnclamped(0.015f, 0.04f, runAmount) * Mathf::Abs(s);
  const float hipHeight = Mathf::LerpUnclamped(standingHipHeight, crouchingHipHeight, crouch) - bob;
  float baseThigh = 0, baseKnee = 0;
  LegBend(hipHeight, baseThigh, baseKnee);
  const float kneeLift = moveAmount * Mathf::LerpUnclamped(25, 70, runAmount);

  float thighL = baseThigh - legSwing * s * forward;
  float thighR = baseThigh + legSwing * s * forward;
  float rollL = 0.6f * legSwing * s * side;
  float rollR = -0.6f * legSwing * s * side;
  float kneeL = baseKnee + kneeLift * Mathf::Max(0.0f, c);
  float kneeR = baseKnee + kneeLift * Mathf::Max(0.0f, -c);
  // In the air: one knee tucked up, the other trailing.
  thighL = Mathf::LerpUnclamped(thighL, -50, air);
  thighR = Mathf::LerpUnclamped(thighR, -15, air);
  kneeL = Mathf::LerpUnclamped(kneeL, 85, air);
  kneeR = Mathf::LerpUnclamped(kneeR, 45, air);
  rollL = Mathf::LerpUnclamped(rollL, -10, fall);
  rollR = Mathf::LerpUnclamped(rollR, 10, fall);

  // ---- upper body
  const float lean = moveAmount * Mathf::LerpUnclamped(4, 12, runAmount) * (1 - aim) + 20 * crouch;
  const float spinePitch = Mathf::LerpUnclamped(lean, -6, air) - 14 * hurt;
  const float twist = s * moveAmount * Mathf::LerpUnclamped(4, 9, runAmount) * (1 - aim);
  const float armSwing = moveAmount * Mathf::LerpUnclamped(22, 50, runAmount) * (1 - 0.5f * crouch);

  // Arms swing against the legs; aiming brings both forward, the left one across to hold a
  // weapon; in the air they lift and open for balance; lying, they spread out.
  float armPitchL = armSwing * s, armPitchR = -armSwing * s;
  float armRollL = -6, armRollR = 6;
  armPitchL = Mathf::LerpUnclamped(armPitchL, -75 - spinePitch, aim);
  armPitchR = Mathf::LerpUnclamped(armPitchR, -85 - spinePitch, aim);
  armRollL = Mathf::LerpUnclamped(armRollL, 30, aim);
  armRollR = Mathf::LerpUnclamped(armRollR, -8, aim);
  armPitchL = Mathf::LerpUnclamped(armPitchL, -35, air);
  armPitchR = Mathf::LerpUnclamped(armPitchR, -35, air);
  armRollL = Mathf::LerpUnclamped(armRollL, -25, air);
  armRollR = Mathf::LerpUnclamped(armRollR, 25, air);
  armRollL = Mathf::LerpUnclamped(armRollL, -70, fall);
  armRollR = Mathf::LerpUnclamped(armRollR, 70, fall);

  if (Entity* e = hips.Get()) {
    const Vector3 p = e->transform().localPosition();
    e->transform().SetLocalPosition(Vector3(p.x, hipHeight, p.z));
  }
  SetLocalEuler(spine, spinePitch, twist, 0);
  SetLocalEuler(head, -0.6f * spinePitch - 10 * hurt, -twist, 0);
  SetLocalEuler(leftLeg, thighL, 0, rollL);
  SetLocalEuler(rightLeg, thighR, 0, rollR);
  SetLocalEuler(leftKnee, kneeL, 0, 0);
  SetLocalEuler(rightKnee, kneeR, 0, 0);
  SetLocalEuler(leftArm, armPitchL, 0, armRollL);
  SetLocalEuler(rightArm, armPitchR, 0, armRollR);
  // Topples forward about the feet, face down, where the player's own camera still sees it.
  if (Entity* e = model.Get()) {
    e->transform().SetLocalPositionAndRotation(Vector3(0, kLyingLift * fall, 0),
                                               Quaternion::Euler(kLyingAngle * fall, 0, 0));
  }
}

}  // namespace gb::game
