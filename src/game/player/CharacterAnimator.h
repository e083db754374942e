// Poses the character's primitive model from its animation parameters, on every copy alike: a
// walk or run cycle from "bSpeed", "h" and "v", the crouch from "crouching" (knees bent so the
// feet stay on the ground), arms raised while "aiming", a tucked jump pose while a short ray
// finds no ground under the feet, a flinch on each "Damaged" trigger, and for "death" a fall
// forward about the feet (about half a second) onto the ground, where it lies face down.
//
//   Model (pivot at the feet: the fall) -> Hips (lowered to crouch) -> Spine -> Head, arms
//                                               -> LeftLeg -> LeftKnee, RightLeg -> RightKnee
//
// The joints are entities whose local rotations it writes every late update; the meshes hang
// under them. The owner's controller and the network's animation sync both only write the
// Animator, so remote copies animate the same way as the owner's character.
#pragma once

#include "platform/engine/Animator.h"
#include "platform/engine/Component.h"

namespace gb::game {

class CharacterAnimator : public Component {
  GB_COMPONENT(CharacterAnimator, Component)
 public:
  Handle<Animator> animator;  // the parameters; the entity's own when not set
  Handle<Entity> model, hips, spine, head;
  Handle<Entity> leftArm, rightArm, leftLeg, rightLeg, leftKnee, rightKnee;

  float standingHipHeight = 0.92f;   // m above the feet
  float crouchingHipHeight = 0.52f;  // m above the feet
  float thighLength = 0.46f;         // m, hip to knee
  float shinLength = 0.46f;          // m, knee to sole
  float walkCycleRate = 1.8f;        // strides (left and right step) per second
  float runCycleRate = 2.5f;         // strides per second
  float slowCycleRate = 1.2f;        // strides per second crouching or aiming
  float groundProbe = 0.25f;         // m below the feet that still counts as standing

  // Worked out each frame; reflected so tools and tests can see the pose state.
  float phase = 0;         // radians of the stride cycle
  float crouchWeight = 0;  // 0 standing .. 1 crouched
  float aimWeight = 0;     // 0 arms down .. 1 raised
  float airWeight = 0;     // 0 on the ground .. 1 jump pose
  float deathWeight = 0;   // 0 upright .. 1 lying
  float hurtWeight = 0;    // 1 just hit, easing back to 0
  bool grounded = true;

  void Awake() override;
  void LateUpdate() override;

  static void Reflect(TypeBuilder<CharacterAnimator>& t);

 private:
  bool ProbeGround() const;
  // Thigh pitch (forward negative) and knee bend (degrees) that keep the sole under the hip at
  // hipHeight (m).
  void LegBend(float hipHeight, float& thighPitch, float& kneeBend) const;
};

}  // namespace gb::game
