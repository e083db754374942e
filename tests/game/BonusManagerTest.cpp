// The bonus manager and the pickup on one client of a real room over the Desert map: the free
// point walk, the bonus count kept by the bonuses themselves, the master-only spawning within the
// map's maximum, and what each bonus type gives the local character.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MatchRig.h"
#include "game/audio/SoundRecipes.h"
#include "game/match/GameManager.h"
#include "game/sandbox/Bonus.h"
#include "game/sandbox/BonusManager.h"
#include "game/weapons/Weapon.h"
#include "game/weapons/WeaponManager.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/ClipLibrary.h"

namespace gb::game::match_test {
namespace {

const std::shared_ptr<const ClipLibrary>& BonusTestClips() {
  static const std::shared_ptr<const ClipLibrary> clips =
      ClipLibrary::Load(GRAVBOX_DATA_DIR, game::SoundRecipes());
  return clips;
}

class BonusManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BonusTestClips()->RegisterAssetKind(rig_.assets());
    host_ = &rig_.AddClient("host");
    audio_ = InstallAudio(*host_->world, BonusTestClips(), AudioOutputChoice::Null);
    host_->net->ConnectUsingSettings("bonus-test");
    ASSERT_TRUE(rig_.RunUntil([&] { return host_->net->inLobby(); }));
    host_->net->CreateRoom("Dunes", {});
    ASSERT_TRUE(rig_.RunUntil([&] { return host_->net->inRoom(); }));
    host_->world->LoadSceneNow("Desert");
    ASSERT_TRUE(rig_.RunUntil([&] {
      GameManager* gm = GameManager::Instance(*host_->world);
      return gm && gm->player;
    }));
    bm_ = BonusManager::Instance(*host_->world);
    ASSERT_NE(bm_, nullptr);
  }
  std::vector<Bonus*> Bonuses() const {
    std::vector<Bonus*> out;
    for (Entity* e : host_->world->roots())
      if (Bonus* b = e->GetComponent<Bonus>(); b && !e->destroyed()) out.push_back(b);
    return out;
  }
  int LogCount(const std::string& needle) {
    int n = 0;
    for (const LogLine& line : host_->world->log().Capture())
      if (line.text.find(needle) != std::string::npos) ++n;
    return n;
  }
  Entity* Player() const { return GameManager::Instance(*host_->world)->player.Get(); }

  MatchRig rig_;
  MatchClient* host_ = nullptr;
  BonusManager* bm_ = nullptr;
  AudioSystem* audio_ = nullptr;
};

TEST_F(BonusManagerTest, TheMasterPlacesTheFirstBonusAtOnceAndCountsIt) {
  ASSERT_EQ(bm_->spawn_points.size(), 8u);
  EXPECT_EQ(bm_->max_bonus_count, 5);
  const std::vector<Bonus*> present = Bonuses();
  ASSERT_EQ(present.size(), 1u);
  EXPECT_EQ(bm_->number_bonus, 1);
  const Bonus* b = present[0];
  EXPECT_TRUE(bm_->spawn_points_bool[b->spawn_point]);
  EXPECT_GE(b->type, 0);
  EXPECT_LT(b->type, 5);
  // It stands on its point, with the creation data's type shown.
  EXPECT_NEAR(Vector3::Distance(b->transform().position(),
                                bm_->spawn_points[b->spawn_point]->transform().position()),
              0, 1e-4f);
}

TEST_F(BonusManagerTest, GetRandomPointAlwaysFindsAFreePoint) {
  struct Case {
    std::vector<bool> taken;
    std::vector<int> allowed;  // the free points
  };
  const Case cases[] = {
      {{1, 1, 0, 1, 1, 1, 1, 1}, {2}},  {{0, 1, 1, 1, 1, 1, 1, 1}, {0}},
      {{1, 1, 1, 1, 1, 1, 1, 0}, {7}},  {{1, 0, 1, 0, 1, 1, 1, 1}, {1, 3}},
      {{1, 1, 1, 1, 1, 1, 1, 1}, {-1}},  // none free: no point rather than an endless walk
  };
  for (const Case& c : cases) {
    bm_->spawn_points_bool = c.taken;
    for (int i = 0; i < 50; ++i) {
      const int p = bm_->GetRandomPoint();
      EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), p), c.allowed.end()) << p;
    }
  }
}

TEST_F(BonusManagerTest, AddAndDeleteKeepTheCountAndTheTable) {
  bm_->number_bonus = 0;
  bm_->spawn_points_bool.assign(8, false);
  bm_->AddBonus(4);
  bm_->AddBonus(6);
  EXPECT_EQ(bm_->number_bonus, 2);
  EXPECT_EQ(bm_->spawn_points_bool, (std::vector<bool>{0, 0, 0, 0, 1, 0, 1, 0}));
  bm_->DeleteBonus(4);
  EXPECT_EQ(bm_->number_bonus, 1);
  EXPECT_EQ(bm_->spawn_points_bool, (std::vector<bool>{0, 0, 0, 0, 0, 0, 1, 0}));
  // A point index from a bad creation data is not written anywhere.
  bm_->AddBonus(99);
  bm_->DeleteBonus(-1);
  EXPECT_EQ(bm_->number_bonus, 1);
  bm_->DeleteBonus(6);
  bm_->DeleteBonus(6);
  EXPECT_EQ(bm_->number_bonus, 0) << "never below zero";
}

TEST_F(BonusManagerTest, SpawnsOnlyBelowTheMaximumAndOneEvery5Seconds) {
  // The count of bonuses present follows the routine: one more every 5 s, up to 5.
  struct Stage {
    float at;  // s since the first bonus
    int count;
  };
  const Stage stages[] = {{4.8f, 1}, {5.3f, 2}, {10.3f, 3}, {20.3f, 5}, {40.0f, 5}};
  float t = 0;
  for (const Stage& s : stages) {
    rig_.Run(s.at - t);
    t = s.at;
    EXPECT_EQ(static_cast<int>(Bonuses().size()), s.count) << "at " << s.at;
    EXPECT_EQ(bm_->number_bonus, s.count) << "at " << s.at;
  }
  int taken = 0;
  for (bool b : bm_->spawn_points_bool) taken += b;
  EXPECT_EQ(taken, 5) << "five different points";
  // More counted than the maximum (a count left from before) must not create more.
  bm_->number_bonus = 7;
  EXPECT_EQ(bm_->SpawnBonus(), nullptr);
}

TEST_F(BonusManagerTest, DestroyingABonusFreesItsPointOnce) {
  std::vector<Bonus*> present = Bonuses();
  ASSERT_EQ(present.size(), 1u);
  const int point = present[0]->spawn_point;
  const std::string clip = present[0]->type == 0 ? "pickup_health" : "pickup_weapon";
  // Two "PickUp" calls (two players in one frame): the master removes it once.
  present[0]->PickUp();
  present[0]->PickUp();
  rig_.Step(2);
  EXPECT_TRUE(Bonuses().empty());
  EXPECT_EQ(bm_->number_bonus, 0);
  EXPECT_FALSE(bm_->spawn_points_bool[point]);
  // Its sound is heard once, where it stood.
  const auto& played = audio_->nullOutput()->played();
  EXPECT_EQ(std::count_if(played.begin(), played.end(),
                          [&](const PlayRecord& r) { return r.clip == clip; }),
            1);
}

TEST_F(BonusManagerTest, EachTypeGivesTheLocalCharacterItsWeaponOrHealth) {
  auto* wm = Player()->GetComponent<WeaponManager>();
  ASSERT_NE(wm, nullptr);
  struct Case {
    int type;
    int slot;        // the weapon given, -1 for none
    int ammoBefore;  // that weapon's reserve beforehand
    bool carried;    // already has it
    int ammoAfter;
    int current;  // the weapon in the hands afterwards
  };
  // Reserve amounts from the clip sizes: M4A1 30, AK47 30, shotgun 8, RPG 2.
  const Case cases[] = {
      {1, 1, 90, false, 90, 1},  // a weapon it lacks: given, with its reserve, and held
      {1, 1, 90, true, 150, 1},  // carried: two clips more
      {4, 4, 0, false, 4, 4},    // an empty launcher comes with two rockets' worth
      {3, 3, 16, true, 32, 4},   // more shotgun shells without taking it out
      {2, 2, 0, true, 60, 4},
  };
  for (const Case& c : cases) {
    Weapon* w = wm->weapons[c.slot].Get();
    ASSERT_NE(w, nullptr);
    w->HAS_AMMO = c.ammoBefore;
    wm->has_weapons[c.slot] = c.carried;
    bm_->UseBonus(c.type);
    EXPECT_TRUE(wm->has_weapons[c.slot]) << "type " << c.type;
    EXPECT_EQ(w->HAS_AMMO, c.ammoAfter) << "type " << c.type;
    EXPECT_EQ(wm->current_local_weapon, c.current) << "type " << c.type;
  }
  // Health goes through the health component's AddHp with 50.
  const int healed = LogCount("Bonus: +50 hp");
  bm_->UseBonus(0);
  EXPECT_EQ(LogCount("Bonus: +50 hp"), healed + 1);
  // Unknown types give nothing.
  const std::vector<bool> before = wm->has_weapons;
  const int given = LogCount("Bonus: weapon") + LogCount("Bonus: +");
  bm_->UseBonus(5);
  bm_->UseBonus(-1);
  EXPECT_EQ(wm->has_weapons, before);
  EXPECT_EQ(LogCount("Bonus: weapon") + LogCount("Bonus: +"), given);
}

}  // namespace
}  // namespace gb::game::match_test
