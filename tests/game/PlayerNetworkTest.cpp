// The character across two clients: the owner simulates it and drives the camera; the other
// client's copy is kinematic, follows the pose stream, takes the crouch from the controller's
// stream block and animates from the synchronised parameters.
#include <gtest/gtest.h>

#include "game/MatchRig.h"
#include "game/player/CharacterAnimator.h"
#include "game/player/PlayerMyController.h"
#include "game/player/PlayerTint.h"
#include "game/player/PlayerTypes.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"

namespace gb::game::match_test {
namespace {

using game::PlayerMyController;

// Plays one character on two connected clients and compares the host's own entity, `mine`, with
// the guest's replica of it, `copy`. SetUp connects both clients, creates the room, joins it and
// spawns the character in that order, waiting for each stage, since each needs the one before. The
// tests then feed virtual input to one client's world, run the rig so that both worlds advance,
// and check what happened on both entities.
class PlayerAcrossClients : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registers the player types only if the rig's assets do not have them yet, and before
    // anything is instantiated from a template.
    if (!rig.assets().types().Find("PlayerMyController"))
      game::RegisterPlayerTypes(rig.assets().types());
    for (MatchClient* c : {&host, &guest}) {
      Entity* floor = c->world->CreateEntity("Floor");
      floor->transform().SetPosition({0, -0.5f, 0});
      floor->transform().SetLocalScale({100, 1, 100});
      floor->AddComponent<BoxCollider>();
      c->net->ConnectUsingSettings("player-test");
    }
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs with `mine` or
    // `copy` still null.
    ASSERT_TRUE(rig.RunUntil([&] { return host.net->inLobby() && guest.net->inLobby(); }));
    host.net->CreateRoom("Yard", {});
    ASSERT_TRUE(rig.RunUntil([&] { return host.net->inRoom(); }));
    guest.net->JoinRoom("Yard");
    ASSERT_TRUE(rig.RunUntil([&] { return guest.net->inRoom(); }));

    mine = host.net->Instantiate("MyPlayer", {0, 0, 0}, Quaternion::identity);
    ASSERT_NE(mine, nullptr);
    // The view id is the only link between the two entities: they live in different worlds, so the
    // guest has to look its copy up by id.
    const int viewId = mine->GetComponent<NetworkIdentity>()->viewId();
    ASSERT_TRUE(rig.RunUntil([&] { return guest.net->Find(viewId) != nullptr; }));
    copy = &guest.net->Find(viewId)->entity();
    rig.Run(0.3f);
  }
  PlayerMyController* Controller(Entity* e) { return e->GetComponent<PlayerMyController>(); }

  // Must stay above host and guest: members are initialised in declaration order, and both
  // references come from rig.AddClient.
  MatchRig rig;
  MatchClient& host = rig.AddClient("host");
  MatchClient& guest = rig.AddClient("guest");
  Entity* mine = nullptr;
  Entity* copy = nullptr;
};

TEST_F(PlayerAcrossClients, OnlyTheOwnerSimulatesAndDrivesACamera) {
  EXPECT_TRUE(Controller(mine)->IsControlledHere());
  EXPECT_FALSE(Controller(copy)->IsControlledHere());
  EXPECT_FALSE(mine->GetComponent<Rigidbody>()->isKinematic());
  EXPECT_TRUE(copy->GetComponent<Rigidbody>()->isKinematic()) << "a copy does not fall";

  Camera* hostView = Camera::main(*host.world);
  ASSERT_NE(hostView, nullptr);
  EXPECT_FALSE(hostView->entity().IsChildOf(mine)) << "the owner's rig is detached";
  Entity* copyRig = copy->FindChild("Free Look Camera Rig");
  ASSERT_NE(copyRig, nullptr) << "the copy's rig stays inside it";
  EXPECT_FALSE(copyRig->activeSelf());
  EXPECT_EQ(Camera::main(*guest.world), nullptr) << "no camera from someone else's character";

  // The guest's keys do not move the host's character.
  const Vector3 at = copy->transform().position();
  guest.world->input().SetAxis("Vertical", 1);
  rig.Run(0.5f);
  guest.world->input().SetAxis("Vertical", 0);
  // A held axis carries an owner about 4.4 units in a second, so half a second would show up as
  // roughly two units here, far above the tolerance.
  EXPECT_LT(Vector3::Distance(copy->transform().position(), at), 1e-3f);
  EXPECT_EQ(Controller(copy)->v, 0);
}

TEST_F(PlayerAcrossClients, TheCopyFollowsItsOwnersWalkAndCrouch) {
  const Vector3 start = mine->transform().position();
  host.world->input().SetAxis("Vertical", 1);
  rig.Run(1.0f);
  host.world->input().SetAxis("Vertical", 0);
  rig.Run(0.5f);
  const Vector3 moved = mine->transform().position();
  EXPECT_NEAR(Vector3::Distance(moved, start), 4.4f, 0.3f) << "running for a second";
  EXPECT_LT(Vector3::Distance(moved, copy->transform().position()), 0.05f) << "caught up";

  // One step of the button is one press, and each press toggles the crouch: this one lowers the
  // collider to 1.1, the same press further down brings it back to 1.8.
  host.world->input().SetButton("Sit", true);
  rig.Step();
  host.world->input().SetButton("Sit", false);
  ASSERT_TRUE(Controller(mine)->crouching);
  ASSERT_TRUE(rig.RunUntil([&] { return Controller(copy)->IS_CROUCHING_Network; }, 0.2f))
      << "within a network tick or two";
  EXPECT_FLOAT_EQ(copy->GetComponent<CapsuleCollider>()->height(), 1.1f);
  EXPECT_FALSE(Controller(copy)->crouching) << "the copy's own flag is the owner's business";
  rig.Run(0.5f);
  EXPECT_TRUE(copy->GetComponent<Animator>()->GetBool("crouching"));
  EXPECT_FLOAT_EQ(copy->GetComponent<game::CharacterAnimator>()->crouchWeight, 1)
      << "the copy's model crouches too";

  host.world->input().SetButton("Sit", true);
  rig.Step();
  host.world->input().SetButton("Sit", false);
  ASSERT_TRUE(rig.RunUntil([&] { return !Controller(copy)->IS_CROUCHING_Network; }, 0.2f));
  EXPECT_FLOAT_EQ(copy->GetComponent<CapsuleCollider>()->height(), 1.8f);
}

TEST_F(PlayerAcrossClients, EachPlayerHasOneColourOnEveryClient) {
  Entity* theirs = guest.net->Instantiate("MyPlayer", {3, 0, 0}, Quaternion::identity);
  const int viewId = theirs->GetComponent<NetworkIdentity>()->viewId();
  ASSERT_TRUE(rig.RunUntil([&] { return host.net->Find(viewId) != nullptr; }));
  rig.Step(2);
  Entity* theirCopy = &host.net->Find(viewId)->entity();
  // Returns the colour by value. The child path must exist in the template, as neither lookup is
  // checked for null.
  auto shirt = [](Entity* e) {
    return e->FindChild("Model/Hips/Spine/Torso")->GetComponent<MeshRenderer>()->color;
  };
  EXPECT_EQ(shirt(mine), shirt(copy));
  EXPECT_EQ(shirt(theirs), shirt(theirCopy));
  // Two characters with different owners must differ; without this check a single fixed colour for
  // everyone would pass the two above.
  EXPECT_FALSE(shirt(mine) == shirt(theirs));
}

}  // namespace
}  // namespace gb::game::match_test
