// The car's radio: an audio source on the car playing music while somebody drives it (the seat
// sets the car's sources' volume). The virtual button "Music" (the HUD's music key, M) switches
// this car's music off and on again.
#pragma once

#include "platform/engine/Component.h"

namespace gb {
class AudioSource;
}

namespace gb::game {

class CarMusic : public Component {
  GB_COMPONENT(CarMusic, Component)
 public:
  Handle<AudioSource> myMusic;
  float volume = 0.6f;  // while this client drives the car

  void Start() override;
  void Update() override;

  static void Reflect(TypeBuilder<CarMusic>& t);
};

}  // namespace gb::game
