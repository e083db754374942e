/*
 * Plays joinClip or leaveClip through PlaySound as players come and go, and counts a chime only
 * when PlaySound accepted it, so a missing source leaves the count unchanged.
 */
#include "game/audio/RoomChimes.h"

#include "platform/engine/Json.h"

#include "game/audio/SoundEvents.h"

namespace gb::game {

void RoomChimes::Reflect(TypeBuilder<RoomChimes>& t) {
  t.Field("source", &RoomChimes::source)
      .Field("joinClip", &RoomChimes::joinClip)
      .Field("leaveClip", &RoomChimes::leaveClip)
      .Field("volume", &RoomChimes::volume)
      .Field("chimes", &RoomChimes::chimes);
}

void RoomChimes::OnPlayerEnteredRoom(const NetPlayer&) {
  if (PlaySound(source.Get(), joinClip, volume)) ++chimes;
}

void RoomChimes::OnPlayerLeftRoom(const NetPlayer&) {
  if (PlaySound(source.Get(), leaveClip, volume)) ++chimes;
}

}  // namespace gb::game
