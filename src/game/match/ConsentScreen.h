// The consent page of scene "GDPR": asks once per installation whether adverts may be
// personalised, stores the answer, and leads on to the post-consent scene.
//
//   Accept / Decline   -> "result_gdpr" = 1, "result_gdpr_sdk" = 1 / 0, saved; the question page
//                         gives way to the accepted / declined page
//   OpenPrivacyPolicy  -> opens privacy_url (or the settings string "consent.privacyUrl"): a web
//                         link, or a path in the game's folder opened as a file:// URL
//                         ("docs/privacy.md", the page the game ships)
// The answer can be changed later on the settings page ("Personalised adverts").
//   Close              -> loads the post-consent scene
#pragma once

#include "platform/engine/Json.h"

#include <string>

#include "platform/engine/Component.h"

namespace gb::game {

class ConsentScreen : public Component {
  GB_COMPONENT(ConsentScreen, Component)
 public:
  Handle<Entity> question_page;
  Handle<Entity> accepted_page;
  Handle<Entity> declined_page;
  // The privacy page: a URL with a scheme, or a path relative to the game's folder (the data
  // folder's parent); the settings string "consent.privacyUrl" wins.
  std::string privacy_url;

  void Accept();
  void Decline();
  void OpenPrivacyPolicy();
  void Close();
  // The link OpenPrivacyPolicy opens.
  std::string PrivacyUrl() const;

  static void Reflect(TypeBuilder<ConsentScreen>& t) {
    t.Field("question_page", &ConsentScreen::question_page)
        .Field("accepted_page", &ConsentScreen::accepted_page)
        .Field("declined_page", &ConsentScreen::declined_page)
        .Field("privacy_url", &ConsentScreen::privacy_url)
        .Op("Accept", &ConsentScreen::Accept)
        .Op("Decline", &ConsentScreen::Decline)
        .Op("OpenPrivacyPolicy", &ConsentScreen::OpenPrivacyPolicy)
        .Op("Close", &ConsentScreen::Close);
  }

 private:
  void Answer(bool accepted);
};

}  // namespace gb::game
