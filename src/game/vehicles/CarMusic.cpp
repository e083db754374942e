#include "game/vehicles/CarMusic.h"

#include "game/vehicles/CarControlCS.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/World.h"
#include "platform/input/VirtualInput.h"

namespace gb::game {

void CarMusic::Reflect(TypeBuilder<CarMusic>& t) {
  t.Field("myMusic", &CarMusic::myMusic).Field("volume", &CarMusic::volume);
}

void CarMusic::Start() {
  if (!myMusic) myMusic = entity().GetComponent<AudioSource>();
}

void CarMusic::Update() {
  AudioSource* music = myMusic.Get();
  if (!music) return;
  // Only the driver hears the radio.
  const CarControlCS* car = entity().GetComponentInParent<CarControlCS>();
  music->volume = car && car->canDrive ? volume : 0.0f;
  // A press toggles: holding the key does not flicker the radio on and off.
  if (world().input().GetButtonDown("Music")) music->SetEnabled(!music->enabled());
}

}  // namespace gb::game
