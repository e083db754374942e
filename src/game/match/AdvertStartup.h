// Starts the interstitial advert service on the menu, so that entering a room can show a loaded
// advert. The application key is configuration: the settings string "ads.appKey" wins over the
// scene's appKey. Consent to personalised adverts is the consent page's answer. A service already
// started is left alone.
#pragma once

#include "platform/engine/Json.h"

#include <string>

#include "platform/engine/Component.h"

namespace gb::game {

class AdvertStartup : public Component {
  GB_COMPONENT(AdvertStartup, Component)
 public:
  std::string appKey;  // 48 hexadecimal digits

  void Start() override;

  static void Reflect(TypeBuilder<AdvertStartup>& t) { t.Field("appKey", &AdvertStartup::appKey); }
};

}  // namespace gb::game
