#include "game/sandbox/DestroyTime.h"

#include <algorithm>

#include "platform/engine/World.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkService.h"

namespace gb::game {

void DestroyTime::Awake() {
  createdAt_ = world().time().time;
}

void DestroyTime::Start() {
  // Start runs a frame after creation at the earliest: what is left of the time from there.
  const float left = std::max(0.0f, time - (world().time().time - createdAt_));
  if (!NetworkDestroy)
    world().Destroy(&entity(), left);
  else if (left > 0)
    StartRoutine(Delay(left));
  else
    DestroyForEverybody();  // a wait of 0 would still take a frame
}

Routine DestroyTime::Delay(float seconds) {
  co_await Wait(seconds);
  DestroyForEverybody();
}

void DestroyTime::DestroyForEverybody() {
  NetworkService* net = world().tryNetwork();
  const NetworkIdentity* id = entity().GetComponent<NetworkIdentity>();
  // Nobody else knows an entity without an identity (or a world without a network): it only
  // exists here, so here is everywhere.
  if (!net || !id) {
    world().Destroy(&entity());
    return;
  }
  // Only the controller may destroy it; every other copy goes when the controller's request
  // reaches it. Outside a room the service destroys it locally.
  if (net->inRoom() && id->isNetworked() && !id->isMine()) return;
  net->Destroy(&entity());
}

}  // namespace gb::game
