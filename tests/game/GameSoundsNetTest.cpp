// The game's sounds between clients: another player coming in and leaving chimes, and a remote
// character's footsteps are heard on the other client, made from its copy's movement.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "MatchRig.h"
#include "game/audio/CharacterSounds.h"
#include "game/audio/RoomChimes.h"
#include "game/audio/SoundRecipes.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/physics/BoxCollider.h"

namespace gb::game::match_test {
namespace {

// Loads the library on the first call and keeps it for the rest of the process, so both clients in
// every test share one copy.
const std::shared_ptr<const ClipLibrary>& Clips() {
  static const std::shared_ptr<const ClipLibrary> clips =
      ClipLibrary::Load(GRAVBOX_DATA_DIR, game::SoundRecipes());
  return clips;
}

// Counts over the null output's whole play record, so the result is a running total since the
// audio was installed, not the plays since the last call.
int Count(AudioSystem& audio, const std::string& clip) {
  const auto& played = audio.nullOutput()->played();
  return static_cast<int>(std::count_if(played.begin(), played.end(),
                                        [&](const PlayRecord& r) { return r.clip == clip; }));
}

// Each test starts with the host alone in room "Yard" and the guest still in the lobby, so the
// test itself decides when the guest arrives.
class SoundsAcrossClients : public ::testing::Test {
 protected:
  void SetUp() override {
    Clips()->RegisterAssetKind(rig.assets());
    for (MatchClient* c : {&host, &guest}) {
      // The comparison serves as the index: false stores the host's audio in slot 0, true the
      // guest's in slot 1.
      audio[c == &guest] = InstallAudio(*c->world, Clips(), AudioOutputChoice::Null);
      Entity* floor = c->world->CreateEntity("Floor");
      // One unit high and centred at -0.5, the floor has its top at y = 0, the height where the
      // character is spawned.
      floor->transform().SetPosition({0, -0.5f, 0});
      floor->transform().SetLocalScale({100, 1, 100});
      floor->AddComponent<BoxCollider>();
      c->net->ConnectUsingSettings("sound-test");
    }
    // The host's map doorbell, as the map scenes carry it.
    Entity* bell = host.world->CreateEntity("Room Chimes");
    auto* source = bell->AddComponent<AudioSource>();
    source->playOnAwake = false;
    chimes = bell->AddComponent<game::RoomChimes>();
    chimes->source = source;
    chimes->joinClip = ClipRef("pickup_coin");
    chimes->leaveClip = ClipRef("ui_back");
    // A fatal failure here also keeps the test body from running on clients that never connected.
    ASSERT_TRUE(rig.RunUntil([&] { return host.net->inLobby() && guest.net->inLobby(); }));
    host.net->CreateRoom("Yard", {});
    ASSERT_TRUE(rig.RunUntil([&] { return host.net->inRoom(); }));
  }

  // Must stay declared before host and guest, whose initializers call AddClient on it; members are
  // initialized in declaration order.
  MatchRig rig;
  MatchClient& host = rig.AddClient("host");
  MatchClient& guest = rig.AddClient("guest");
  AudioSystem* audio[2] = {};  // host, guest
  game::RoomChimes* chimes = nullptr;
};

TEST_F(SoundsAcrossClients, AnotherPlayerEnteringAndLeavingChimes) {
  EXPECT_EQ(Count(*audio[0], "pickup_coin"), 0) << "creating the room is no arrival";
  guest.net->JoinRoom("Yard");
  ASSERT_TRUE(rig.RunUntil([&] { return guest.net->inRoom(); }));
  // inRoom was checked on the guest only; the host gets a little longer to learn of the arrival
  // and chime.
  rig.Run(0.2f);
  EXPECT_EQ(Count(*audio[0], "pickup_coin"), 1);
  EXPECT_EQ(Count(*audio[0], "ui_back"), 0);
  guest.net->LeaveRoom();
  ASSERT_TRUE(rig.RunUntil([&] { return Count(*audio[0], "ui_back") == 1; }));
  // One arrival plus one departure.
  EXPECT_EQ(chimes->chimes, 2);
}

TEST_F(SoundsAcrossClients, TheOthersHearARemoteCharactersFootsteps) {
  guest.net->JoinRoom("Yard");
  ASSERT_TRUE(rig.RunUntil([&] { return guest.net->inRoom(); }));
  Entity* mine = host.net->Instantiate("MyPlayer", {0, 0, 0}, Quaternion::identity);
  ASSERT_NE(mine, nullptr);
  // The view id is what finds the guest's copy of the character the host owns.
  const int viewId = mine->GetComponent<NetworkIdentity>()->viewId();
  ASSERT_TRUE(rig.RunUntil([&] { return guest.net->Find(viewId) != nullptr; }));
  auto* copy = guest.net->Find(viewId)->entity().GetComponent<game::CharacterSounds>();
  ASSERT_NE(copy, nullptr);
  rig.Run(1.0f);
  EXPECT_EQ(copy->steps, 0) << "a character standing still takes no steps";
  // Only the host's world gets the input, so the guest's copy can walk only through what reaches
  // it over the network.
  host.world->input().SetAxis("Vertical", 1);
  rig.Run(2.0f);
  EXPECT_GT(copy->steps, 2) << "the copy walks with its owner and is heard";
  int steps = 0;
  // Steps may be spread over the four clips, say 2 + 1 + 0 + 1, so only their sum can match the
  // copy's counter of 4.
  for (int i = 1; i <= 4; ++i) steps += Count(*audio[1], "footstep_" + std::to_string(i));
  EXPECT_EQ(steps, copy->steps);
}

}  // namespace
}  // namespace gb::game::match_test
