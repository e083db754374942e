// The map's advert controller (on the match scene's "GameManager" entity, reached through the
// match manager's `reklama`): shows a loaded interstitial when the local character dies, at most
// once per `time_between_add` seconds of the match scene, and on request without that interval.
//
//   if (Reklama* ads = GameManager::Instance(world())->reklama.Get())
//     ads->ShowInterstitialTimer();   // at a death: only if loaded and the interval ran out
//
// The interval starts only when an advert is actually shown at a death: a death while none is
// loaded leaves the next death free to show one. Each instance has its own timer, which ends
// with its scene.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Json.h"

namespace gb::game {

class Reklama : public Component {
  GB_COMPONENT(Reklama, Component)
 public:
  static constexpr float kDefaultInterval = 60;  // s between two interstitials at a death

  float time_between_add = kDefaultInterval;  // s
  bool timer_finish = true;                   // the interval has run out

  // Shows a loaded interstitial, whatever the interval says.
  void ShowInterstitial();
  // At a death: shows a loaded interstitial if the interval has run out, and starts it again.
  void ShowInterstitialTimer();
  // The interval: timer_finish is clear for t seconds.
  void TimerAdd(float t);

  static void Reflect(TypeBuilder<Reklama>& t);

 private:
  Routine TimerRoutine(float t);
};

}  // namespace gb::game
