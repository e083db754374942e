// The primitive model's procedural pose from the animation parameters alone (as a remote copy
// gets them), and the per-player tint.
#include <gtest/gtest.h>

#include <cmath>

#include "PlayerTestWorld.h"
#include "game/player/CharacterAnimator.h"
#include "game/player/PlayerTint.h"
#include "platform/render/MeshRenderer.h"

namespace gb::player_test {
namespace {

using game::CharacterAnimator;

// A standing character whose parameters the test writes itself: the controller is switched
// off, so nothing but the Animator drives the model.
class Pose : public ::testing::Test {
 protected:
  // The floor comes before the character so that it has ground to stand on from its first frame. A
  // fatal check in SetUp makes gtest skip the test body, so the tests can use poser without
  // checking it again.
  void SetUp() override {
    w.Floor();
    character = w.Character();
    // Left enabled, the controller would write "v", "bSpeed", "crouching" and "aiming" itself
    // every frame and overwrite the values the tests set.
    character->GetComponent<game::PlayerMyController>()->SetEnabled(false);
    anim = character->GetComponent<Animator>();
    poser = character->GetComponent<CharacterAnimator>();
    ASSERT_NE(poser, nullptr);
  }
  Entity* Part(const char* path) const { return character->FindChild(path); }
  Vector3 At(const char* path) const { return Part(path)->transform().position(); }
  // The sole of a leg: straight below its knee joint by the shin's length.
  Vector3 Sole(const char* knee) const {
    // The offset is in the knee's own space, so it turns with the shin and the result also holds
    // for a bent leg.
    return Part(knee)->transform().TransformPoint({0, -poser->shinLength, 0});
  }
  float Pitch(const char* path) const {
    // Turns a straight-down vector by the part's rotation relative to its parent and measures it
    // in the y-z plane. A limb hanging down gives atan2(0, 1) = 0, one pointing straight ahead
    // gives atan2(1, 0) = 90. The parent's own tilt is not included.
    const Vector3 down = Part(path)->transform().localRotation() * Vector3::down;
    return std::atan2(down.z, -down.y) * Mathf::Rad2Deg;  // + forward
  }

  static constexpr const char* kLeftKnee = "Model/Hips/LeftLeg/LeftKnee";
  static constexpr const char* kRightKnee = "Model/Hips/RightLeg/RightKnee";
  PlayerTestWorld w;
  Entity* character = nullptr;
  Animator* anim = nullptr;
  CharacterAnimator* poser = nullptr;
};

TEST_F(Pose, StandingAndCrouchedTheSolesStayOnTheGround) {
  const Vector3 feet = character->transform().position();
  // Standing comes up twice, so the way back out of the crouch is checked as well as the way in.
  for (bool crouched : {false, true, false}) {
    SCOPED_TRACE(crouched);
    anim->SetBool("crouching", crouched);
    w.Frames(30);
    EXPECT_NEAR(Part("Model/Hips")->transform().localPosition().y,
                crouched ? poser->crouchingHipHeight : poser->standingHipHeight, 1e-3f);
    for (const char* knee : {kLeftKnee, kRightKnee}) {
      const Vector3 sole = Sole(knee);
      // The knee's parent is the leg, whose origin is the hip joint.
      const Vector3 hip = Part(knee)->parent()->transform().position();
      EXPECT_NEAR(sole.y, feet.y, 0.01f);
      EXPECT_NEAR(sole.z, hip.z, 0.01f) << "straight below the hip";
    }
    // With the sole still below the hip, a thigh pitched this far forward means that the shin has
    // to fold back.
    if (crouched) {
      EXPECT_GT(Pitch("Model/Hips/LeftLeg"), 45) << "knees forward";
    }
  }
}

TEST_F(Pose, AimingRaisesTheArmsForwardToShoulderHeight) {
  const char* hand = "Model/Hips/Spine/RightArm/Hand";
  // Measured once in the resting pose and used as the reference for all three checks, before,
  // during and after aiming.
  const float shoulder = At("Model/Hips/Spine/RightArm").y;
  EXPECT_LT(At(hand).y, shoulder - 0.5f) << "hanging";
  anim->SetBool("aiming", true);
  w.Frames(20);
  EXPECT_NEAR(At(hand).y, shoulder, 0.12f);
  // In the character's own space z is the distance ahead of it, wherever it stands and faces.
  EXPECT_GT(character->transform().InverseTransformPoint(At(hand)).z, 0.45f) << "in front";
  anim->SetBool("aiming", false);
  w.Frames(20);
  EXPECT_LT(At(hand).y, shoulder - 0.5f);
}

TEST_F(Pose, WalkingSwingsTheLegsAgainstEachOtherAndIdleStandsStill) {
  anim->SetFloat("bSpeed", 1);
  anim->SetFloat("v", 1);
  // Collects the largest gap between the legs over all the frames, since in a single frame they
  // may just be passing each other.
  float widest = 0;
  float lastPhase = poser->phase;
  for (int i = 0; i < 25; ++i) {
    w.Frame();
    const float left = Pitch("Model/Hips/LeftLeg"), right = Pitch("Model/Hips/RightLeg");
    // Opposite signs give a negative product, such as 30 * -30 = -900. The small tolerance is for
    // the moment when both legs are near zero.
    EXPECT_LE(left * right, 1e-3f) << "one leg forward, the other back";
    widest = std::max(widest, std::fabs(left - right));
    EXPECT_NE(poser->phase, lastPhase);
    lastPhase = poser->phase;
  }
  EXPECT_GT(widest, 60) << "a running stride";

  anim->SetFloat("bSpeed", 0);
  anim->SetFloat("v", 0);
  // One frame has to be enough to bring the legs to rest; the pose recorded after it must then
  // hold for five more.
  w.Frame();
  const float phase = poser->phase;
  const float pitch = Pitch("Model/Hips/LeftLeg");
  w.Frames(5);
  EXPECT_EQ(poser->phase, phase);
  EXPECT_FLOAT_EQ(Pitch("Model/Hips/LeftLeg"), pitch);
  EXPECT_NEAR(pitch, 0, 0.01f);
}

TEST_F(Pose, OffTheGroundTheJumpPoseTucksAKnee) {
  // Heights are taken relative to the character's root, so the 2 m lift below cancels out and the
  // tuck alone can raise the knee.
  const float kneeOnGround = At(kLeftKnee).y - character->transform().position().y;
  character->GetComponent<Rigidbody>()->SetIsKinematic(true);  // hold it up there
  character->transform().SetPosition(character->transform().position() + Vector3(0, 2, 0));
  w.Frames(15);
  EXPECT_FALSE(poser->grounded);
  // The blend must arrive at its end value within these frames, not just come close to it.
  EXPECT_FLOAT_EQ(poser->airWeight, 1);
  EXPECT_GT(At(kLeftKnee).y - character->transform().position().y, kneeOnGround + 0.1f);
  character->transform().SetPosition(character->transform().position() - Vector3(0, 2, 0));
  w.Frames(15);
  EXPECT_TRUE(poser->grounded);
  EXPECT_FLOAT_EQ(poser->airWeight, 0);
}

TEST_F(Pose, DeathTopplesTheModelForward) {
  // Taken while still upright; the last check uses it to show that the head really came down from
  // standing height.
  const Vector3 head = At("Model/Hips/Spine/Head");
  anim->SetBool("death", true);
  w.Frames(60);
  EXPECT_FLOAT_EQ(poser->deathWeight, 1);
  const Vector3 lying = At("Model/Hips/Spine/Head");
  EXPECT_LT(lying.y, 0.4f);
  EXPECT_GT(character->transform().InverseTransformPoint(lying).z, 1.2f) << "forwards";
  EXPECT_GT(head.y, 1.5f);
}

TEST(PlayerTint, ActorNumbersPickPaletteEntriesInTurn) {
  game::PlayerTint tint;
  tint.palette = {Color::red, Color::green, Color::blue};
  struct Case {
    int actor;
    Color color;
  };
  // Numbers from 1 go round the palette: 4 gives (4 - 1) % 3 = 0, red, and 8 gives 7 % 3 = 1,
  // green. Actor 0 shares the first entry instead of reaching a negative index.
  for (const Case& k : {Case{0, Color::red}, Case{1, Color::red}, Case{2, Color::green},
                        Case{3, Color::blue}, Case{4, Color::red}, Case{8, Color::green}})
    EXPECT_EQ(tint.ColorFor(k.actor), k.color) << k.actor;
  // With no entries there is nothing to take a remainder by, so white, which leaves the colours as
  // they are, is expected.
  tint.palette.clear();
  EXPECT_EQ(tint.ColorFor(2), Color::white);
}

TEST(PlayerTint, TheTemplateTintsTheShirtOnly) {
  PlayerTestWorld w;
  Entity* c = w.Character();
  auto* tint = c->GetComponent<game::PlayerTint>();
  // Fatal, because reading palette[0] of an empty palette would be undefined behaviour.
  ASSERT_FALSE(tint->palette.empty());
  const Color first = tint->palette[0];
  EXPECT_EQ(c->FindChild("Model/Hips/Spine/Torso")->GetComponent<MeshRenderer>()->color, first);
  EXPECT_EQ(c->FindChild("Model/Hips/Spine/LeftArm/Sleeve")->GetComponent<MeshRenderer>()->color,
            first);
  EXPECT_EQ(c->FindChild("Model/Hips/Spine/Head/Face")->GetComponent<MeshRenderer>()->color,
            Color::white);
}

}  // namespace
}  // namespace gb::player_test
