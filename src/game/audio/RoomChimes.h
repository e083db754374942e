// A chime when another player comes into the room and a lower one when somebody leaves: the
// room's own doorbell, heard in 2D by this client.
//
//   {"type": "RoomChimes", "source": ".:AudioSource", "joinClip": "pickup_coin",
//    "leaveClip": "ui_back"}
#pragma once

#include "platform/audio/AudioSource.h"
#include "platform/net/NetworkBehaviour.h"

namespace gb::game {

class RoomChimes : public NetworkBehaviour {
  GB_COMPONENT(RoomChimes, NetworkBehaviour)
 public:
  Handle<AudioSource> source;
  ClipRef joinClip, leaveClip;
  float volume = 0.6f;

  int chimes = 0;  // played so far (read back)

  void OnPlayerEnteredRoom(const NetPlayer& player) override;
  void OnPlayerLeftRoom(const NetPlayer& player) override;

  static void Reflect(TypeBuilder<RoomChimes>& t);
};

}  // namespace gb::game
