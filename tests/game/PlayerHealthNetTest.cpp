// Health and death across two clients in one Desert match: only the owner keeps the hit points
// and decides the death; the other client hears "Death", sees the copy flinch and lie down, and
// never moves the copy; the remove action goes to the prop's owner.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/MatchRig.h"
#include "game/customisation/Reklama.h"
#include "game/match/GameManager.h"
#include "game/match/ServerList.h"
#include "game/player/CharacterAnimator.h"
#include "game/player/NickName.h"
#include "game/player/PlayerManager.h"
#include "game/sandbox/Prop.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/physics/BoxCollider.h"
#include "platform/ui/InputField.h"

namespace gb::game::match_test {
namespace {

// Puts two clients into one room through the real menu path and checks what passes between a
// character and its remote copy. SetUp leaves `mine`, ann's character in her world, and `copy`,
// the object with the same view id in ben's world. The tests act on one of the two, run the rig so
// that messages can arrive, then compare both worlds, logs and player properties. Ann must enter
// first: that makes her the room's creator and master client, on which the box tests depend.
class HealthAcrossClients : public ::testing::Test {
 protected:
  void SetUp() override {
    ann = &Enter("ann", "Ann");
    ben = &Enter("ben", "Ben");
    mine = Manager(*ann)->player.Get();
    ASSERT_NE(mine, nullptr);
    viewId = mine->GetComponent<NetworkIdentity>()->viewId();
    // Ben's copy turns up some time after he enters, so wait for it before taking its address
    // below.
    ASSERT_TRUE(rig.RunUntil([&] { return ben->net->Find(viewId) != nullptr; }));
    copy = &ben->net->Find(viewId)->entity();
    rig.Run(0.5f);
  }
  // Checks with EXPECT because gtest's ASSERT macros need a function returning void. A failed step
  // is therefore recorded and the remaining steps still run.
  MatchClient& Enter(const std::string& name, const std::string& nickname) {
    auto store = SettingsStore::OpenInMemory();
    store->SetString("Nickname", nickname);
    MatchClient& c = rig.AddClient(name, "MainMenu", std::move(store));
    EXPECT_TRUE(c.ui->Click("Canvas/MainPage/Connect"));
    EXPECT_TRUE(rig.RunUntil([&] { return c.net->inLobby(); }));
    // The fixture is built anew for each test, so the first call in each test creates "Arena" and
    // later calls join it.
    if (!created_) {
      c.Find<InputField>("Canvas/MultiplayerPage/Create/RoomName")->SetText("Arena");
      c.Find<ServerList>("Menu")->CreateServer();
      created_ = true;
    } else {
      c.Find<ServerList>("Menu")->ConnectRoom("Arena");
    }
    EXPECT_TRUE(rig.RunUntil([&] { return c.world->activeSceneName() == "Desert"; }));
    // The scene's name alone is not enough: the manager and its character are both awaited, as
    // SetUp dereferences them.
    EXPECT_TRUE(rig.RunUntil([&] { return Manager(c) && Manager(c)->player.Get() != nullptr; }));
    rig.Step(3);
    return c;
  }
  static GameManager* Manager(MatchClient& c) { return GameManager::Instance(*c.world); }
  static PlayerManager* Health(Entity* e) { return e->GetComponent<PlayerManager>(); }
  // Reads the count as `viewer` sees it. An unknown actor gives -1 and a property not yet set
  // gives 0, so expecting 0 also proves that the player is known there.
  static int Count(MatchClient& viewer, int actor, const char* key) {
    auto p = viewer.net->Player(actor);
    if (!p) return -1;
    auto it = p->customProperties.find(key);
    return it == p->customProperties.end() ? 0 : it->second.AsInt();
  }
  static int Deaths(MatchClient& viewer, int actor) { return Count(viewer, actor, "Deaths"); }
  static int Kills(MatchClient& viewer, int actor) { return Count(viewer, actor, "Kills"); }
  // Counts matching lines, not occurrences, in one client's log only.
  static int Lines(MatchClient& c, const std::string& needle) {
    int n = 0;
    for (const LogLine& l : c.world->log().Capture())
      if (l.text.find(needle) != std::string::npos) ++n;
    return n;
  }
  int AnnActor() const { return ann->net->localPlayer().actorNumber; }
  int BenActor() const { return ben->net->localPlayer().actorNumber; }

  MatchRig rig;
  // Points at a client the rig holds, and has to stay valid while the second client is added.
  MatchClient* ann = nullptr;
  MatchClient* ben = nullptr;
  Entity* mine = nullptr;  // ann's character
  Entity* copy = nullptr;  // ben's copy of it
  int viewId = 0;

 private:
  bool created_ = false;
};

TEST_F(HealthAcrossClients, TheRemoteCopyIsFrozenAndNamed) {
  EXPECT_FALSE(mine->GetComponent<Rigidbody>()->isKinematic());
  EXPECT_TRUE(copy->GetComponent<Rigidbody>()->isKinematic());
  Entity* label = Health(copy)->nick_name.Get();
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->activeSelf());
  EXPECT_EQ(label->GetComponent<NickName>()->nickname(), "Ann");
  EXPECT_FALSE(Health(mine)->nick_name->activeSelf()) << "no label over one's own character";
  EXPECT_TRUE(Health(copy)->camera->IsChildOf(copy)) << "the copy's rig stays inside it";
}

TEST_F(HealthAcrossClients, ABoxThrownAtTheCopyDoesNotMoveIt) {
  const Vector3 at = copy->transform().position();
  Entity* box = ben->world->CreateEntity("Thrown");
  // Starts 3 units behind the copy and a unit up. Without gravity it flies level, and 0.6 s at 15
  // units/s would carry it 9 units, well past the copy.
  box->transform().SetPosition(at + Vector3(0, 1, -3));
  auto* body = box->AddComponent<Rigidbody>();
  body->SetMass(200);
  box->AddComponent<BoxCollider>();
  body->SetUseGravity(false);
  body->SetVelocity({0, 0, 15});
  rig.Run(0.6f);
  // Nothing else is there to slow the box, so dropping from 15 to below 10 shows a real contact;
  // otherwise the position checks would prove nothing.
  EXPECT_LT(body->velocity().z, 10) << "it hit the copy";
  EXPECT_LT(Vector3::Distance(copy->transform().position(), at), 0.05f);
  EXPECT_LT(Vector3::Distance(mine->transform().position(), at), 0.05f) << "nor the owner's";
}

TEST_F(HealthAcrossClients, ALethalHitFromTheOtherClientKillsOnTheOwnersSide) {
  Health(copy)->SendTakeDamage(30.5f, "Ben");
  rig.Run(0.2f);
  // 100 - 30.5 = 69.5. The call was made on ben's copy, so this also shows the damage crossing to
  // ann.
  EXPECT_FLOAT_EQ(Health(mine)->current_hp, 69.5f);
  EXPECT_FLOAT_EQ(Health(copy)->current_hp, 100) << "hit points are the owner's";
  EXPECT_GT(copy->GetComponent<CharacterAnimator>()->hurtWeight, 0) << "the copy flinched";

  Health(copy)->SendTakeDamage(100, "Ben");
  rig.Run(0.2f);
  EXPECT_TRUE(Health(mine)->death);
  EXPECT_FALSE(Health(copy)->death) << "remote copies never set it";
  EXPECT_EQ(Lines(*ann, "KillMessage: \"Ben\" killed \"Ann\""), 1);
  EXPECT_EQ(Deaths(*ann, AnnActor()), 1);
  EXPECT_EQ(Deaths(*ben, AnnActor()), 1) << "shared with the room";
  EXPECT_EQ(Kills(*ben, BenActor()), 1) << "counted on the killer's client";
  EXPECT_EQ(Kills(*ann, BenActor()), 1);

  // Time for the animator's flag to reach ben and for the death pose to blend in fully; the copy's
  // own `death` stays false throughout.
  rig.Run(0.8f);
  EXPECT_TRUE(copy->GetComponent<Animator>()->GetBool("death")) << "through the animation sync";
  EXPECT_FLOAT_EQ(copy->GetComponent<CharacterAnimator>()->deathWeight, 1);
  // The y of a unit up vector is the cosine of its tilt from vertical: below 0.1, the hips are
  // within about 6 degrees of lying flat.
  EXPECT_LT(std::fabs(copy->FindChild("Model/Hips")->transform().up().y), 0.1f)
      << "the copy lies on the ground";
}

TEST_F(HealthAcrossClients, TwoLethalHitsInOneFrameAreOneKillAndOneDeath) {
  Health(copy)->SendTakeDamage(100, "Ben");
  Health(copy)->SendTakeDamage(100, "Ben");
  rig.Run(0.5f);
  EXPECT_EQ(Lines(*ann, "KillMessage"), 1);
  EXPECT_EQ(Deaths(*ann, AnnActor()), 1);
  EXPECT_EQ(Deaths(*ben, AnnActor()), 1);
  EXPECT_EQ(Kills(*ben, BenActor()), 1) << "one kill message, one kill";
  // The hit points go 100, 0, -100: the second hit is still subtracted, but it reports no second
  // death.
  EXPECT_FLOAT_EQ(Health(mine)->current_hp, -100);
}

TEST_F(HealthAcrossClients, APropExplosionKillScoresForNobody) {
  // Explosions call the health component directly on every client where they run.
  Health(mine)->TakeDamage(150, "Explosion");
  Health(copy)->TakeDamage(150, "Explosion");
  rig.Run(0.5f);
  EXPECT_TRUE(Health(mine)->death);
  EXPECT_FALSE(Health(copy)->death);
  EXPECT_EQ(Lines(*ann, "KillMessage: \"Explosion\" killed \"Ann\""), 1);
  EXPECT_EQ(Deaths(*ben, AnnActor()), 1);
  // The killer is passed as a name, and no player is called "Explosion", so neither client's count
  // rises.
  EXPECT_EQ(Kills(*ben, BenActor()), 0);
  EXPECT_EQ(Kills(*ann, AnnActor()), 0);
}

TEST_F(HealthAcrossClients, OnlyTheOwnerIsBelievedAboutADeath) {
  // Ben sends the owner's message through a view he does not own; ann must drop it and log the
  // sender.
  copy->GetComponent<NetworkIdentity>()->Rpc("Death", RpcTarget::Others);
  rig.Run(0.3f);
  EXPECT_FALSE(Health(mine)->death);
  EXPECT_EQ(Deaths(*ann, AnnActor()), 0);
  EXPECT_EQ(Lines(*ann, "Death: ignored from actor"), 1);
}

// A room box (made by the master client, ann) 9.5 units along the view of eye, held still, a
// prop on both clients; returns ann's copy.
Entity* HealthAcrossClientsBox(MatchRig& rig, MatchClient& ann, MatchClient& ben, Entity* eye) {
  const Transform& t = eye->transform();
  // Created high up, out of the way, until both copies are placed below.
  Entity* box = ann.net->InstantiateRoomObject("Box", {0, 50, 0}, Quaternion::identity);
  if (!box) return nullptr;
  const int boxId = box->GetComponent<NetworkIdentity>()->viewId();
  if (!rig.RunUntil([&] { return ben.net->Find(boxId) != nullptr; })) return nullptr;
  for (Entity* e : {box, &ben.net->Find(boxId)->entity()}) {
    if (!e->GetComponent<Prop>()) e->AddComponent<Prop>();
    // Kinematic, so that neither copy falls out of the line of view before the caller acts.
    e->GetComponent<Rigidbody>()->SetIsKinematic(true);
    e->transform().SetPositionAndRotation(t.position() + t.forward() * 9.5f, t.rotation());
  }
  rig.Step();
  return box;
}

TEST_F(HealthAcrossClients, RemoveGoesThroughThePropsOwner) {
  // From ben's character: the box is the room's, kept by the master client, so ben only asks.
  PlayerManager* bens = Health(Manager(*ben)->player.Get());
  Entity* box = HealthAcrossClientsBox(rig, *ann, *ben, bens->look_camera.Get());
  ASSERT_NE(box, nullptr);
  const int boxId = box->GetComponent<NetworkIdentity>()->viewId();
  bens->RemoveObject();
  // Checked before the rig steps, so a local removal on ben's side would show here.
  EXPECT_NE(ben->net->Find(boxId), nullptr) << "not ben's to destroy";
  const Handle<Entity> kept = box;  // a destroyed box is freed: look at it through a handle
  rig.Run(0.2f);
  // Either outcome proves delivery: ann's box is already gone, or her log names the call exactly
  // once.
  EXPECT_TRUE(!kept.Get() || Lines(*ann, "remote call Remove on view") == 1)
      << "the request reached the owner";
  if (Entity* left = kept.Get()) ann->net->Destroy(left);
  rig.Run(0.2f);

  // The owner removes directly, for everybody.
  box = HealthAcrossClientsBox(rig, *ann, *ben, Health(mine)->look_camera.Get());
  ASSERT_NE(box, nullptr);
  const int ownId = box->GetComponent<NetworkIdentity>()->viewId();
  Health(mine)->RemoveObject();
  // Read without stepping the rig: the owner's removal takes effect at once, while ben's copy goes
  // only after the message arrives.
  EXPECT_TRUE(box->destroyed());
  EXPECT_TRUE(rig.RunUntil([&] { return ben->net->Find(ownId) == nullptr; }, 1));
}

TEST_F(HealthAcrossClients, AnInterstitialAtDeathOnlyWhenLoaded) {
  // The menu's advert start-up ran on the way in; joining the room showed the first advert.
  InterstitialService& ads = *ann->ads;
  // An advert must be ready before the hit, and the count is taken afterwards, so that adverts
  // shown on the way in are not counted.
  ASSERT_TRUE(rig.RunUntil([&] { return ads.IsLoaded(); }, 10));
  const int before = ads.ShownCount();
  Health(copy)->SendTakeDamage(100, "Ben");
  rig.Run(0.2f);
  EXPECT_EQ(ads.ShownCount(), before + 1);
  EXPECT_FALSE(Manager(*ann)->reklama->timer_finish);
}

}  // namespace
}  // namespace gb::game::match_test
