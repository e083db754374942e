// Advert services: local stand-ins for the interstitial and the rewarded-video services. They
// reach no network, draw nothing (the front end draws the advert page from their state) and run
// only on Tick, so a scripted run is deterministic. Timings and outcomes come from the settings
// store under "ads." (see AdSettings), so a test or a sim profile can steer them.
//
//   AdSettings settings = AdSettings::FromStore(store, log);
//   InterstitialService interstitial(settings, log);
//   RewardedVideoService rewarded(settings, log);
//   interstitial.Init(appKey, AdTypes::Interstitial, /*consent=*/true);
//   rewarded.Init(gameId, /*testMode=*/false);
//   interstitial.onClosed.AddListener([](const std::string& placement) { ... });
//   ...each frame:
//   interstitial.Tick(dt);  rewarded.Tick(dt);
//   if (interstitial.IsLoaded()) interstitial.Show();
//   if (rewarded.IsReady(RewardedVideoService::kRewardedPlacement))
//     rewarded.Show(RewardedVideoService::kRewardedPlacement, [](ShowResult r) { ... });
//
// Every listener and result callback runs inside Tick, never inside Show or Close, so a callback
// may call Show again. Defaults: an interstitial loads 2 s after Init and after each close and
// stays up 5 s; the rewarded service is ready 1 s + 2 s after Init and a video lasts 15 s.
#pragma once

#include "platform/ads/AdEvent.h"
#include "platform/ads/AdSettings.h"
#include "platform/ads/InterstitialService.h"
#include "platform/ads/RewardedVideoService.h"
