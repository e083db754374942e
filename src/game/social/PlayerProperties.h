// A player's kills and deaths, kept as the player properties "Kills" and "Deaths" that the room
// shares with everybody. A player without the key (its properties not arrived yet) reads 0.
//
//   NetworkService& net = world().network();
//   PlayerProperties::AddDeaths(net, net.localPlayer(), 1);    // the victim's own client
//   int k = PlayerProperties::GetKills(somePlayer);             // any player of the room
//
// The setters write the local player only: every client writes its own counts, so the read-add-
// write of AddKills never races with another writer. Asked for another player they log and do
// nothing (the room service would drop it anyway).
#pragma once

#include "platform/net/NetTypes.h"

namespace gb {
class NetworkService;
}

namespace gb::game {

class PlayerProperties {
 public:
  static int GetKills(const NetPlayer& player);
  static int GetDeaths(const NetPlayer& player);
  static void SetKills(NetworkService& net, const NetPlayer& player, int newScore);
  static void SetDeaths(NetworkService& net, const NetPlayer& player, int newScore);
  // Reads the current value from the service (not from the copy passed in, which may be older
  // than the last Add) and stores the sum, saturated to the 32-bit range.
  static void AddKills(NetworkService& net, const NetPlayer& player, int scoreToAddToCurrent);
  static void AddDeaths(NetworkService& net, const NetPlayer& player, int scoreToAddToCurrent);
};

}  // namespace gb::game
