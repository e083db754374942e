#include "game/customisation/Reklama.h"

#include "platform/ads/Ads.h"
#include "platform/engine/World.h"

namespace gb::game {

void Reklama::Reflect(TypeBuilder<Reklama>& t) {
  t.Field("time_between_add", &Reklama::time_between_add)
      .Field("timer_finish", &Reklama::timer_finish)
      .Op("ShowInterstitial", &Reklama::ShowInterstitial)
      .Op("ShowInterstitialTimer", &Reklama::ShowInterstitialTimer)
      .Op("TimerAdd", &Reklama::TimerAdd);
}

void Reklama::ShowInterstitial() {
  InterstitialService* ads = world().GetService<InterstitialService>();
  if (!ads || !ads->IsLoaded()) return;
  world().log().Info("ShowInterstitial: interstitial shown");
  ads->Show();
}

void Reklama::ShowInterstitialTimer() {
  InterstitialService* ads = world().GetService<InterstitialService>();
  if (!ads || !ads->IsLoaded()) return;
  if (!timer_finish) return;
  TimerAdd(time_between_add);
  world().log().Info("ShowInterstitialTimer: interstitial shown; the next in {} s",
                     time_between_add);
  ads->Show();
}

void Reklama::TimerAdd(float t) {
  StartRoutine(TimerRoutine(t));
}

Routine Reklama::TimerRoutine(float t) {
  timer_finish = false;
  co_await Wait(t);
  timer_finish = true;
}

}  // namespace gb::game
