// Plain records the network layer hands to game code (players, rooms, where the service is) and
// the registration of the network component types with a type registry.
#pragma once

#include <cstdint>
#include <string>

#include "platform/engine/Reflection.h"
#include "platform/net/protocol/NetValue.h"

namespace gb {

struct NetPlayer {
  int actorNumber = 0;  // from 1, in join order; 0 outside a room
  std::string nickname;
  NetProperties customProperties;
  bool isLocal = false;
  bool isMasterClient = false;
};

struct NetRoom {
  std::string name;
  int playerCount = 0;
  int maxPlayers = 0;
  bool isOpen = true;
  bool isVisible = true;
  NetProperties customProperties;  // in the lobby's list: only the lobby-visible keys
};

enum class ConnectionState { Disconnected, Connecting, ConnectedToLobby, Joining, InRoom, Leaving };

// Where the room service is: an in-process endpoint (sim, tests, the embedded host) or a UDP
// address.
struct ServerAddress {
  std::string host = "127.0.0.1";
  uint16_t port = 27950;
  bool inProcess = false;
};

// How much the network layer writes to the world's log about its own traffic.
enum class NetLogLevel { ErrorsOnly, Informational, Full };

// Adds NetworkIdentity, TransformSync and AnimatorSync.
void RegisterNetTypes(TypeRegistry& types);

// Network values as JSON (for dumps, the inspector and scenarios) and back: vectors as [x, y, z],
// rotations as [x, y, z, w], tables as objects. JSON numbers with a fraction become floats.
Json NetValueToJson(const NetValue& value);
NetValue NetValueFromJson(const Json& json);

}  // namespace gb
