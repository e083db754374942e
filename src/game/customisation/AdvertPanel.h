// The full-screen page of a local stand-in advert: which kind it is, a countdown and a
// close/skip control. Made from the "AdvertPanel" template by Reklama while either advert
// service shows something, and gone as soon as neither does.
//
//   "onClick": [{"target": "AdvertPanel", "component": "AdvertPanel", "op": "Close"}]
//
// Closing an interstitial takes it down; closing a rewarded video before its end skips it (no
// coins), after the countdown it is the end of a watched video.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Json.h"
#include "platform/ui/Text.h"

namespace gb::game {

class AdvertPanel : public Component {
  GB_COMPONENT(AdvertPanel, Component)
 public:
  static constexpr const char* kTemplate = "AdvertPanel";

  Handle<Text> title;
  Handle<Text> countdown;
  Handle<Text> closeLabel;

  // Whether an advert service has its page up now.
  static bool AnyShowing(World& world);

  void Start() override { Refresh(); }
  void Update() override { Refresh(); }
  // The close/skip control.
  void Close();

  static void Reflect(TypeBuilder<AdvertPanel>& t) {
    t.Field("title", &AdvertPanel::title)
        .Field("countdown", &AdvertPanel::countdown)
        .Field("closeLabel", &AdvertPanel::closeLabel)
        .Op("Close", &AdvertPanel::Close);
  }

 private:
  void Refresh();
};

}  // namespace gb::game
