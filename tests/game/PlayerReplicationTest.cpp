// What a remote copy of a character gets from its owner beyond the pose: the look block and its
// smoothing, and the name label over its head.
#include <gtest/gtest.h>

#include "game/MatchRig.h"
#include "game/player/NickName.h"
#include "game/player/PlayerMyController.h"
#include "game/player/V_LookSync.h"
#include "platform/net/TransformSync.h"
#include "platform/render/Camera.h"
#include "platform/ui/UiSystem.h"

namespace gb::game::match_test {
namespace {

TEST(LookSmoothing, EachFrameMovesNineTimesTheFrameTimeOfTheWayAndALongFrameJumps) {
  struct Case {
    float dt;
    float expected;  // from 0 towards 30 degrees (and from 0 towards 0.8 of aiming weight)
  } cases[] = {
      {0.01f, 30 * 0.09f}, {1.0f / 60, 30 * 0.15f}, {0.1f, 30 * 0.9f}, {0.2f, 30}, {0.5f, 30},
      {0.0f, 0},
  };
  for (const Case& c : cases) {
    V_LookSync look;
    look.v_look_angel_network = 30;
    look.aimingWeightControl_network = 0.8f;
    look.Smooth(c.dt);
    EXPECT_FLOAT_EQ(look.v_look_angel_lerp, c.expected) << "dt " << c.dt;
    EXPECT_FLOAT_EQ(look.aimingWeightControl_lerp, c.expected / 30 * 0.8f) << "dt " << c.dt;
  }
  // Across frames the remaining gap shrinks by the same factor each time.
  V_LookSync look;
  look.v_look_angel_network = -40;
  for (int i = 0; i < 3; ++i) look.Smooth(0.05f);
  EXPECT_NEAR(look.v_look_angel_lerp, -40 * (1 - std::pow(1 - 0.45f, 3)), 1e-4f);
}

class CopyOfACharacter : public ::testing::Test {
 protected:
  void SetUp() override {
    for (MatchClient* c : {&host, &guest}) {
      Entity* floor = c->world->CreateEntity("Floor");
      floor->transform().SetPosition({0, -0.5f, 0});
      floor->transform().SetLocalScale({200, 1, 200});
      floor->AddComponent<BoxCollider>();
      c->net->ConnectUsingSettings("replication-test");
    }
    ASSERT_TRUE(rig.RunUntil([&] { return host.net->inLobby() && guest.net->inLobby(); }));
    host.net->CreateRoom("Yard", {});
    ASSERT_TRUE(rig.RunUntil([&] { return host.net->inRoom(); }));
    guest.net->JoinRoom("Yard");
    ASSERT_TRUE(rig.RunUntil([&] { return guest.net->inRoom(); }));
    mine = host.net->Instantiate("MyPlayer", {0, 0, 0}, Quaternion::identity);
    ASSERT_NE(mine, nullptr);
    const int viewId = mine->GetComponent<NetworkIdentity>()->viewId();
    ASSERT_TRUE(rig.RunUntil([&] { return guest.net->Find(viewId) != nullptr; }));
    copy = &guest.net->Find(viewId)->entity();
    rig.Run(0.3f);
  }

  MatchRig rig;
  MatchClient& host = rig.AddClient("host");
  MatchClient& guest = rig.AddClient("guest");
  Entity* mine = nullptr;
  Entity* copy = nullptr;
};

TEST_F(CopyOfACharacter, TheCopyGetsTheOwnersLookAndAimingWeightAndEasesTowardsThem) {
  auto* owner = mine->GetComponent<PlayerMyController>();
  host.world->input().SetAxis("Mouse Y", -1);  // looks up by 5 degrees a frame
  rig.Step(4);
  host.world->input().SetAxis("Mouse Y", 0);
  owner->aiming = true;  // the weight eases to 1 over 0.2 s on the owner
  rig.Run(0.5f);
  ASSERT_NEAR(owner->V_LookAngle, 20, 1e-4f);
  ASSERT_NEAR(owner->aimingWeightControl, 1, 1e-4f);
  auto* look = copy->GetComponent<V_LookSync>();
  ASSERT_NE(look, nullptr);
  EXPECT_NEAR(look->v_look_angel_network, 20, 0.005f) << "within the 0.01 degree wire step";
  EXPECT_NEAR(look->aimingWeightControl_network, 1, 0.005f);
  // Each 1/60 s frame closes 9/60 of what is left.
  const float angleBefore = look->v_look_angel_lerp;
  const float weightBefore = look->aimingWeightControl_lerp;
  ASSERT_GT(std::abs(look->v_look_angel_network - angleBefore), 0.01f) << "still easing";
  rig.Step();
  EXPECT_NEAR(look->v_look_angel_lerp,
              angleBefore + (look->v_look_angel_network - angleBefore) * 0.15f, 1e-4f);
  EXPECT_NEAR(look->aimingWeightControl_lerp,
              weightBefore + (look->aimingWeightControl_network - weightBefore) * 0.15f, 1e-5f);
  rig.Run(1);
  EXPECT_NEAR(look->v_look_angel_lerp, 20, 0.01f) << "there after a second";
  EXPECT_NEAR(look->aimingWeightControl_lerp, 1, 0.01f);
  EXPECT_EQ(mine->GetComponent<V_LookSync>()->v_look_angel_network, 0)
      << "the owner's own copy receives nothing";
}

// The guest looks at the host's character through a camera of its own; the label shows only
// when a player could read it.
TEST_F(CopyOfACharacter, TheNameLabelShowsOverACopyOnlyWhereItCanBeSeen) {
  Entity* label = copy->FindChild("NickName");
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->activeSelf()) << "the health component shows it on every remote copy";
  label->GetComponent<NickName>()->SetNickname("Host");

  Entity* eye = guest.world->CreateEntity("Eye");
  eye->SetTag("MainCamera");
  eye->AddComponent<Camera>();
  Entity* wall = guest.world->CreateEntity("Wall");
  wall->AddComponent<BoxCollider>();
  wall->transform().SetLocalScale({4, 6, 0.5f});
  wall->transform().SetPosition({0, 2, -100});             // out of the way until a case needs it
  Entity* someone = guest.world->CreateEntity("Someone");  // another character's capsule
  someone->SetTag("Player");
  someone->AddComponent<CapsuleCollider>()->SetHeight(4);
  someone->transform().SetPosition({5, 2, -100});

  const Vector3 head = label->transform().position();
  struct Case {
    const char* what;
    Vector3 eye;
    Vector3 lookAt;                                // relative to the label
    enum { kNothing, kWall, kCharacter } between;  // halfway from the eye to the label
    bool shown;
  } cases[] = {
      {"10 m in front", {0, 2, 10}, {}, Case::kNothing, true},
      {"30 m away", {0, 3, -30}, {}, Case::kNothing, true},
      {"55 m away", {40, 3, 37.7f}, {}, Case::kNothing, true},
      {"65 m away, past the label's range", {0, 3, 65}, {}, Case::kNothing, false},
      {"behind the camera", {0, 2, 10}, {0, 0, 20}, Case::kNothing, false},
      {"behind a wall", {0, 2, 10}, {}, Case::kWall, false},
      {"behind another character", {0, 2, 10}, {}, Case::kCharacter, true},
  };
  for (const Case& c : cases) {
    eye->transform().SetPosition(c.eye);
    const Vector3 target = head + c.lookAt;
    eye->transform().SetRotation(Quaternion::LookRotation((target - c.eye).normalized()));
    const Vector3 halfway = (c.eye + head) * 0.5f;
    wall->transform().SetPosition(c.between == Case::kWall ? halfway : Vector3{0, 2, -100});
    someone->transform().SetPosition(c.between == Case::kCharacter ? halfway : Vector3{5, 2, -100});
    rig.Step();
    const std::vector<UiLabel>& labels = guest.ui->labels();
    if (!c.shown) {
      EXPECT_TRUE(labels.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(labels.size(), 1u) << c.what;
    EXPECT_EQ(labels[0].text, "Host") << c.what;
    EXPECT_TRUE(labels[0].outline) << c.what;
    const float distance = Vector3::Distance(c.eye, head);
    EXPECT_GE(labels[0].fontSize, NickName::kFarFontSize)
        << c.what << ": readable at " << distance << " m";
    EXPECT_LE(labels[0].fontSize, NickName::kNearFontSize) << c.what;
    // The label sits over the head's point on the screen.
    const Vector3 screen = Camera::main(*guest.world)->WorldToScreenPoint(head);
    EXPECT_NEAR(labels[0].rect.x + labels[0].rect.width / 2, screen.x, 1) << c.what;
    EXPECT_NEAR(labels[0].rect.y, screen.y, 1) << c.what;
    // The billboard turns its forward along the line from the camera.
    const Vector3 forward = label->transform().rotation() * Vector3::forward;
    EXPECT_LT(Vector3::Angle(forward, (head - c.eye).normalized()), 0.5f) << c.what;
  }
  EXPECT_GT(NickName::FontSizeAt(5), NickName::FontSizeAt(30)) << "smaller further away";
  EXPECT_GT(NickName::FontSizeAt(30), NickName::FontSizeAt(60));

  // The owner's own character never shows a label on its own screen.
  for (const UiLabel& l : host.ui->labels()) EXPECT_NE(l.text, "Host");
  EXPECT_FALSE(mine->FindChild("NickName")->activeSelf());
}

// The owner's body moves in 0.02 s physics steps, three frames to every two steps at 60 frames a
// second; the copy still moves the same distance every frame (4.4 m/s / 60 = 7.3 cm), because
// each sample carries the time of its step, not of the frame it was sent in.
TEST_F(CopyOfACharacter, ACopyRunningStraightMovesEvenlyEveryFrame) {
  host.world->input().SetAxis("Vertical", 1);
  rig.Run(0.6f);  // up to speed, and the copy with it
  std::vector<float> steps;
  Vector3 last = copy->transform().position();
  for (int i = 0; i < 60; ++i) {
    rig.Step();
    const Vector3 now = copy->transform().position();
    steps.push_back(Vector3::Distance(now, last));
    last = now;
  }
  host.world->input().SetAxis("Vertical", 0);
  for (std::size_t i = 0; i < steps.size(); ++i)
    EXPECT_NEAR(steps[i], 4.4f / 60, 0.01f) << "frame " << i;
}

}  // namespace
}  // namespace gb::game::match_test
