#include "game/match/ConsentScreen.h"

#include <cctype>
#include <filesystem>

#include "game/match/MatchScenes.h"
#include "platform/ads/Ads.h"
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
  // The advert stand-in takes the answer at once, as it does when the settings page changes it.
  if (InterstitialService* ads = world().GetService<InterstitialService>())
    ads->SetConsent(accepted);
  if (Entity* q = question_page.Get()) q->SetActive(false);
  if (Entity* page = (accepted ? accepted_page : declined_page).Get()) page->SetActive(true);
}

void ConsentScreen::Accept() {
  Answer(true);
}
void ConsentScreen::Decline() {
  Answer(false);
}

namespace {

// A file path as the path of a file:// URL: everything but unreserved characters and '/' is
// percent-encoded, so spaces and '#' in a folder name survive.
std::string FileUrl(const std::filesystem::path& file) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : file.generic_string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string ConsentScreen::PrivacyUrl() const {
  std::string url = privacy_url;
  if (const SettingsStore* store = world().tryStore())
    if (store->HasKey(kPrivacyUrlKey)) url = store->GetString(kPrivacyUrlKey, privacy_url);
  if (url.empty() || url.find("://") != std::string::npos) return url;
  // A path inside the game's folder (the data folder's parent): the page the game ships.
  std::error_code error;
  const std::filesystem::path file =
      std::filesystem::weakly_canonical(world().assets().dataDir() / ".." / url, error);
  return FileUrl(error ? (world().assets().dataDir() / ".." / url).lexically_normal() : file);
}

void ConsentScreen::OpenPrivacyPolicy() {
  const std::string url = PrivacyUrl();
  if (url.empty()) {
    world().log().Info("ConsentScreen: no privacy link configured");
    return;
  }
  // The application opens only web links and the game's own pages, without a shell.
  world().application().OpenURL(url);
}

void ConsentScreen::Close() {
  world().LoadScene(kPostConsentScene);
}

}  // namespace gb::game
