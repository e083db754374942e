/*
 * Writes the advert page's texts from whichever service is showing, and destroys the page's entity
 * once neither is. Refresh and Close both ask the rewarded video first, so the control acts on the
 * advert that the texts describe. Close only tells the service; the page goes at the next Refresh
 * that finds nothing showing.
 */
#include "game/customisation/AdvertPanel.h"

#include <cmath>
#include <string>

#include "platform/ads/Ads.h"
#include "platform/engine/World.h"

namespace gb::game {

bool AdvertPanel::AnyShowing(World& world) {
  const InterstitialService* interstitial = world.GetService<InterstitialService>();
  const RewardedVideoService* rewarded = world.GetService<RewardedVideoService>();
  // A service the world does not have counts as showing nothing.
  return (interstitial && interstitial->IsShowing()) || (rewarded && rewarded->IsShowing());
}

void AdvertPanel::Refresh() {
  const RewardedVideoService* rewarded = world().GetService<RewardedVideoService>();
  const InterstitialService* interstitial = world().GetService<InterstitialService>();
  std::string heading;
  std::string left;
  std::string control;
  if (rewarded && rewarded->IsShowing()) {
    // Rounded up, so 4.2 s left reads as 5, and 0 appears only once the time is up.
    const int s = static_cast<int>(std::ceil(rewarded->VideoRemainingSeconds()));
    heading = rewarded->IsTestMode() ? "Rewarded video (test advert)" : "Rewarded video";
    left = "Reward in " + std::to_string(s) + " s";
    control = "Skip";
  } else if (interstitial && interstitial->IsShowing()) {
    const int s = static_cast<int>(std::ceil(interstitial->ShowRemainingSeconds()));
    heading = interstitial->HasConsent() ? "Advertisement" : "Advertisement (not personalised)";
    left = "Closes in " + std::to_string(s) + " s";
    control = "Close";
  } else {
    // The advert ended (played out, closed, or its service went): the page goes with it.
    if (!entity().destroyed()) world().Destroy(&entity());
    return;
  }
  // Each handle is checked by itself, so a page lacking one of the texts still gets the others.
  if (Text* t = title.Get()) t->SetText(heading);
  if (Text* t = countdown.Get()) t->SetText(left);
  if (Text* t = closeLabel.Get()) t->SetText(control);
}

void AdvertPanel::Close() {
  if (RewardedVideoService* rewarded = world().GetService<RewardedVideoService>();
      rewarded && rewarded->IsShowing()) {
    rewarded->Close();
    return;
  }
  if (InterstitialService* interstitial = world().GetService<InterstitialService>();
      interstitial && interstitial->IsShowing())
    interstitial->Close();
}

}  // namespace gb::game
