// The road from the start scene to the menu: consent once per installation, the nickname.
#include <gtest/gtest.h>

#include <filesystem>

#include <string>

#include "game/MatchRig.h"
#include "game/match/ConsentScreen.h"
#include "game/match/MainMenu.h"
#include "platform/net/HostInfo.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"

namespace gb::game::match_test {
namespace {

TEST(MatchMenuTest, StartSceneAsksForConsentUntilItWasAnswered) {
  // stored separates a missing key from a stored 0. Both lead to the question, while any value
  // other than 0, such as 7, counts as answered.
  struct Case {
    const char* what;
    bool stored;
    int answered;
    const char* scene;
  };
  const Case cases[] = {{"fresh install", false, 0, "GDPR"},
                        {"answer stored as 0", true, 0, "GDPR"},
                        {"answered", true, 1, "Splash"},
                        {"any other value", true, 7, "Splash"}};
  for (const Case& c : cases) {
    MatchRig rig;
    auto store = SettingsStore::OpenInMemory();
    // Written before the client exists, because the start scene decides on its own within the
    // first frame.
    if (c.stored) store->SetInt("result_gdpr", c.answered);
    // The store moves into the client here; from now on it is reached through client.store.
    MatchClient& client = rig.AddClient("a", "Start", std::move(store));
    rig.Step();
    EXPECT_EQ(client.world->activeSceneName(), c.scene) << c.what;
  }
}

TEST(MatchMenuTest, EitherAnswerIsStoredAndTheNextStartSkipsTheQuestion) {
  // Either button marks the question as answered, so result_gdpr is 1 in both cases. What the
  // player chose is kept apart in result_gdpr_sdk: 1 for Accept, 0 for Decline.
  struct Case {
    const char* button;
    int sdk;
    const char* page;
    const char* otherPage;
  };
  const Case cases[] = {{"Canvas/Question/Accept", 1, "Canvas/Accepted", "Canvas/Declined"},
                        {"Canvas/Question/Decline", 0, "Canvas/Declined", "Canvas/Accepted"}};
  for (const Case& c : cases) {
    MatchRig rig;
    MatchClient& first = rig.AddClient("first", "Start");
    rig.Step();
    ASSERT_EQ(first.world->activeSceneName(), "GDPR");
    ASSERT_TRUE(first.ui->Click(c.button)) << c.button;
    EXPECT_EQ(first.store->GetInt("result_gdpr", -1), 1) << c.button;
    // The default of -1 matters for Decline: with a default of 0, a key that was never written
    // would look like the expected answer.
    EXPECT_EQ(first.store->GetInt("result_gdpr_sdk", -1), c.sdk) << c.button;
    EXPECT_FALSE(first.store->HasUnsavedChanges()) << "saved at once";
    EXPECT_FALSE(first.world->FindIncludingInactive("Canvas/Question")->activeSelf());
    EXPECT_TRUE(first.world->FindIncludingInactive(c.page)->activeSelf());
    // The pages must exclude each other: the question goes, the page for the given answer comes,
    // and the other one stays hidden.
    EXPECT_FALSE(first.world->FindIncludingInactive(c.otherPage)->activeSelf());

    ASSERT_TRUE(first.ui->Click(std::string(c.page) + "/Continue"));
    rig.Step();
    EXPECT_EQ(first.world->activeSceneName(), "Splash");
    // 1.6 s is 96 frames, in which the splash has to move on by itself, without a click.
    rig.Run(1.6f);
    EXPECT_EQ(first.world->activeSceneName(), "MainMenu") << "the splash leads to the menu";

    // The next start on the same device goes past the question.
    std::unique_ptr<MatchClient> gone = rig.Remove(first);
    MatchClient& later = rig.AddClient("later", "Start", std::move(gone->store));
    rig.Step();
    EXPECT_EQ(later.world->activeSceneName(), "Splash") << c.button;
  }
}

TEST(MatchMenuTest, PrivacyLinkComesFromTheSceneUnlessASettingOverridesIt) {
  MatchRig rig;
  MatchClient& client = rig.AddClient("a", "GDPR");
  auto* consent = client.Find<ConsentScreen>("Consent");
  ASSERT_NE(consent, nullptr);
  ASSERT_TRUE(client.ui->Click("Canvas/Question/Privacy"));
  ASSERT_EQ(client.world->application().openedUrls().size(), 1u);
  // The scene's link is the page the game ships, opened as a local file.
  const std::string url = client.world->application().openedUrls()[0];
  EXPECT_EQ(consent->privacy_url, "docs/privacy.md");
  // rfind with position 0 can match at the very beginning only, which makes it a test for a
  // prefix.
  ASSERT_EQ(url.rfind("file:///", 0), 0u) << url;
  EXPECT_TRUE(std::filesystem::is_regular_file(url.substr(7))) << url << " must exist";
  // The expected ending is 16 characters long, the number taken off the size here.
  EXPECT_EQ(url.substr(url.size() - 16), "/docs/privacy.md");

  // Set while the scene is already running, so the override has to be looked up when the policy is
  // opened and not once at loading.
  client.store->SetString("consent.privacyUrl", "https://ads.example.com/privacy");
  consent->OpenPrivacyPolicy();
  EXPECT_EQ(client.world->application().openedUrls().back(), "https://ads.example.com/privacy");
  EXPECT_EQ(client.store->GetInt("result_gdpr", 0), 0) << "reading the policy is no answer";
}

TEST(MatchMenuTest, MissingNicknameIsMadeUpAndStoredAtOnce) {
  MatchRig rig;
  MatchClient& first = rig.AddClient("a", "MainMenu");
  auto* field = first.Find<InputField>("Canvas/MainPage/Nickname");
  ASSERT_NE(field, nullptr);
  const std::string name = field->text();
  ASSERT_EQ(name.rfind("Player", 0), 0u) << name;
  // "Player" is 6 characters long, so "Player42" leaves "42".
  const std::string digits = name.substr(6);
  ASSERT_FALSE(digits.empty());
  // A plain "0" is allowed, but "0042" is not: the number is written without padding.
  EXPECT_TRUE(digits == "0" || digits[0] != '0') << "no leading zeros: " << name;
  EXPECT_LE(std::stoi(digits), 9999);
  // The name on screen and the stored one must agree, or the player would come back under a
  // different name at the next start.
  EXPECT_EQ(first.store->GetString("Nickname"), name);
  EXPECT_FALSE(first.store->HasUnsavedChanges()) << "saved at once";

  // The next start shows the same name.
  std::unique_ptr<MatchClient> gone = rig.Remove(first);
  // The settings are all that carries over; the second client gets a new world, and its name
  // differs from the first one's.
  MatchClient& later = rig.AddClient("b", "MainMenu", std::move(gone->store));
  EXPECT_EQ(later.Find<InputField>("Canvas/MainPage/Nickname")->text(), name);
}

TEST(MatchMenuTest, EditingTheNicknameFieldStoresItAndNothingElse) {
  MatchRig rig;
  auto store = SettingsStore::OpenInMemory();
  // Stored before the menu loads; otherwise the menu would make up a "Player" name and save that
  // instead.
  store->SetString("Nickname", "Alice");
  MatchClient& client = rig.AddClient("a", "MainMenu", std::move(store));
  EXPECT_EQ(client.Find<InputField>("Canvas/MainPage/Nickname")->text(), "Alice");
  // Typing replaces the whole content: the result is "Bob", not "AliceBob".
  ASSERT_TRUE(client.ui->TypeText("Canvas/MainPage/Nickname", "Bob"));
  EXPECT_EQ(client.store->GetString("Nickname"), "Bob");
  EXPECT_FALSE(client.store->HasUnsavedChanges());
  EXPECT_EQ(client.net->state(), ConnectionState::Disconnected) << "no connect, no rename";
}

TEST(MatchMenuTest, ExitQuitsTheApplication) {
  MatchRig rig;
  MatchClient& client = rig.AddClient("a", "MainMenu");
  ASSERT_TRUE(client.ui->Click("Canvas/MainPage/Exit"));
  // Quitting is a request the application records; the world and the test carry on after it.
  EXPECT_TRUE(client.world->application().quitRequested());
}

// The menu tells a hosting player the address to give friends; a player who joined
// someone else's service (or a build without the service) sees nothing.
TEST(MatchMenuTest, HostingAddressShowsOnlyWhileThisProcessHosts) {
  // service says whether a HostInfo is registered at all. An empty joinAddress with the service
  // present stands for a player who is not hosting, and both of these hide the label.
  struct Case {
    const char* what;
    bool service;
    const char* joinAddress;
    bool shown;
  };
  const Case cases[] = {{"hosting", true, "192.168.1.20:27950", true},
                        {"joined elsewhere", true, "", false},
                        {"no host service", false, "", false}};
  for (const Case& c : cases) {
    MatchRig rig;
    // Created without a scene, so that the HostInfo is in place before the main menu loads on the
    // lines below.
    MatchClient& client = rig.AddClient("a");
    HostInfo host{c.joinAddress, nullptr};
    if (c.service) client.world->SetService<HostInfo>(&host);
    client.world->LoadSceneNow("MainMenu");
    // The search includes inactive entities because the label is hidden in two of the three cases
    // and must be found there as well.
    Entity* label = client.world->FindIncludingInactive("Canvas/HostAddress");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->activeInHierarchy(), c.shown) << c.what;
    // The text and the second page matter for the hosting case alone.
    if (!c.shown) continue;
    EXPECT_EQ(label->GetComponent<Text>()->text(),
              "Friends on your network can join: give them 192.168.1.20:27950");

    // Still there on the room browser, where the other player needs it.
    ASSERT_TRUE(client.ui->Click("Canvas/MainPage/Connect"));
    ASSERT_TRUE(rig.RunUntil([&] { return client.net->inLobby(); }));
    // 18 frames for the menu to react to the lobby and turn to the room browser.
    rig.Run(0.3f);
    EXPECT_TRUE(client.world->FindIncludingInactive("Canvas/MultiplayerPage")->activeInHierarchy());
    EXPECT_TRUE(label->activeInHierarchy());
  }
}

// An open selector whose list runs off the window hides choices nobody can then pick (the map
// list once lost Desert and Field above a 1280x720 window).
TEST(MatchMenuTest, EveryOptionOfTheCreationSelectorsIsOnScreen) {
  // Small and large windows with different proportions, from 4:3 at 1024x768 to the very wide
  // 2400x1080.
  const Vector2 screens[] = {{1280, 720}, {960, 540}, {1920, 1080}, {1024, 768}, {2400, 1080}};
  const char* selectors[] = {"Canvas/MultiplayerPage/Create/Map",
                             "Canvas/MultiplayerPage/Create/Mode"};
  for (const Vector2 screen : screens) {
    MatchRig rig;
    MatchClient& client = rig.AddClient("a", "MainMenu");
    // Has to come before the rectangles are read, as they are compared with this size in pixels.
    client.ui->SetScreenSize(screen.x, screen.y);
    // The page is not yet open when the menu starts; switching it on by hand saves connecting to
    // the service for every size.
    client.world->FindIncludingInactive("Canvas/MultiplayerPage")->SetActive(true);
    for (const char* path : selectors) {
      auto* dropdown = client.Find<Dropdown>(path);
      ASSERT_NE(dropdown, nullptr) << path;
      for (int i = 0; i < static_cast<int>(dropdown->options().size()); ++i) {
        // Asks where the option would be drawn without opening the list. An option that ends
        // exactly on the window's edge still passes.
        const Rect r = dropdown->OptionRect(i);
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.xMax() <= screen.x && r.yMax() <= screen.y)
            << path << " option " << dropdown->options()[static_cast<size_t>(i)] << " at "
            << screen.x << "x" << screen.y << ": [" << r.x << ", " << r.y << ", " << r.width << ", "
            << r.height << "]";
      }
    }
  }
}

}  // namespace
}  // namespace gb::game::match_test
