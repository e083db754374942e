#include "game/match/ConsentScreen.h"

#include "game/match/MatchScenes.h"
#include "platform/engine/World.h"
#include "platform/store/SettingsStore.h"

namespace gb::game {

void ConsentScreen::Answer(bool accepted) {
  if (SettingsStore* store = world().tryStore()) {
    store->SetInt(kConsentAnsweredKey, 1);
    store->SetInt(kConsentSdkKey, accepted ? 1 : 0);
    // Saved now: a crash before a clean quit must not ask the question again.
    store->Save();
  } else {
    world().log().Warn("ConsentScreen: no settings store, the answer is not kept");
  }
  if (Entity* q = question_page.Get()) q->SetActive(false);
  if (Entity* page = (accepted ? accepted_page : declined_page).Get()) page->SetActive(true);
}

void ConsentScreen::Accept() {
  Answer(true);
}
void ConsentScreen::Decline() {
  Answer(false);
}

std::string ConsentScreen::PrivacyUrl() const {
  if (const SettingsStore* store = world().tryStore())
    if (store->HasKey(kPrivacyUrlKey)) return store->GetString(kPrivacyUrlKey, privacy_url);
  return privacy_url;
}

void ConsentScreen::OpenPrivacyPolicy() {
  const std::string url = PrivacyUrl();
  if (url.empty()) {
    world().log().Info("ConsentScreen: no privacy link configured");
    return;
  }
  // The application opens only http(s) links, without a shell.
  world().application().OpenURL(url);
}

void ConsentScreen::Close() {
  world().LoadScene(kPostConsentScene);
}

}  // namespace gb::game
