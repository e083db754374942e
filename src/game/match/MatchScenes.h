// Scene names and settings-store keys the menu flow shares (start scene, consent, menu, maps).
#pragma once

namespace gb::game {

// Scenes loaded by name. The post-consent scene is ours to name; it only has to lead to the menu.
inline constexpr const char* kConsentScene = "GDPR";
inline constexpr const char* kPostConsentScene = "Splash";
inline constexpr const char* kMenuScene = "MainMenu";

// Settings-store keys.
inline constexpr const char* kNicknameKey = "Nickname";            // string
inline constexpr const char* kConsentAnsweredKey = "result_gdpr";  // int: 1 once answered
inline constexpr const char* kConsentSdkKey = "result_gdpr_sdk";   // int: 1 accepted, 0 declined
// Overrides of scene configuration: a build or a profile can point these elsewhere.
inline constexpr const char* kPrivacyUrlKey = "consent.privacyUrl";  // string
inline constexpr const char* kAdAppKeyKey = "ads.appKey";            // string, 48 hex digits

}  // namespace gb::game
