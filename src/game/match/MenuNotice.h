// What the menu tells the player about the network: the texts for a failed connect, a refused
// join or create, and being dropped; and the notice a match leaves for the menu scene it loads.
//
//   MenuNotice::Of(world()).text = DroppedMessage(reason);   // in the match, before LoadScene
//   // MainMenu::Awake shows it once and clears it.
#pragma once

#include <string>

#include "platform/engine/World.h"
#include "platform/net/protocol/Protocol.h"

namespace gb::game {

// Per world (several clients share a process in sim), kept by the world as an extension, so it
// outlives the scene that wrote it.
struct MenuNotice {
  std::string text;  // empty: nothing to tell

  static MenuNotice& Of(const World& world) { return world.Extension<MenuNotice>(); }
  // The text, cleared.
  std::string Take();
};

// A connect to address that ended before the lobby was reached.
std::string ConnectFailedMessage(DisconnectReason reason, const std::string& address);
// A connection that was up and went down; empty when the player closed it.
std::string DroppedMessage(DisconnectReason reason);
// A join or create the service refused.
std::string JoinFailedMessage(FailReason reason, const std::string& room, bool creating);

}  // namespace gb::game
