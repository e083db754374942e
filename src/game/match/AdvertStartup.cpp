#include "game/match/AdvertStartup.h"

#include "game/match/MatchScenes.h"
#include "platform/ads/Ads.h"
#include "platform/engine/World.h"

namespace gb::game {

void AdvertStartup::Start() {
  InterstitialService* ads = world().GetService<InterstitialService>();
  if (!ads || ads->IsInitialized()) return;
  std::string key = appKey;
  bool consent = false;
  if (const SettingsStore* store = world().tryStore()) {
    if (store->HasKey(kAdAppKeyKey)) key = store->GetString(kAdAppKeyKey);
    // Personalised adverts only for a player who said yes on the consent page.
    consent = store->GetInt(kConsentSdkKey, 0) == 1;
  }
  ads->Init(key, AdTypes::Interstitial, consent);
}

}  // namespace gb::game
