// Every map scene's "GameManager" carries the score and chat managers, wired to their row and
// line templates, and the HUD it builds gives both somewhere to show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/SocialRig.h"

namespace gb::game::match_test {
namespace {

// Checks the scene data behind the scoreboard and the chat feed, map by map, with one client
// started straight in the scene instead of through the menu. Each map name becomes a test of its
// own: it steps until the HUD exists, checks the wiring, then posts a kill line and reads it back
// from the HUD. The last test builds the row template alone, since its texts are told apart by
// their order.
const char* const kSocialMaps[] = {"Desert",     "Field",      "Construct",
                                   "Builders",   "Alien Base", "Underground",
                                   "Race Track", "Railways",   "Western"};

class SocialScene : public ::testing::TestWithParam<const char*> {
 protected:
  MatchRig rig;
};

TEST_P(SocialScene, TheManagersSitOnTheMatchManagerAndShowOnTheHud) {
  MatchClient& c = rig.AddClient("solo", GetParam());
  rig.Step(3);  // the HUD comes on the frame after the scene starts
  ScoreManager* scores = ScoreManager::Instance(*c.world);
  ChatManager* chat = ChatManager::Instance(*c.world);
  ASSERT_NE(scores, nullptr);
  ASSERT_NE(chat, nullptr);
  EXPECT_EQ(scores->entity().name(), "GameManager");
  // Compares addresses, so a second entity that also happened to be called "GameManager" would
  // fail here.
  EXPECT_EQ(&chat->entity(), &scores->entity());
  EXPECT_NE(scores->entity().GetComponent<GameManager>(), nullptr);
  EXPECT_EQ(scores->player_button_template.name, "ScoreRow");
  EXPECT_EQ(chat->message_template.name, "ChatLine");
  EXPECT_FLOAT_EQ(chat->destroy_time, 2.0f);

  GuiManager* gui = GuiManager::Instance(*c.world);
  ASSERT_NE(gui, nullptr);
  ASSERT_NE(gui->chat.Get(), nullptr);
  ASSERT_NE(gui->players_list.Get(), nullptr);
  ASSERT_NE(gui->players_list_root.Get(), nullptr);
  EXPECT_FALSE(gui->players_list->activeSelf()) << "the board starts hidden";

  // The killer comes first in the call but last in the line: Ann killing Ben puts Ben in green at
  // the front and Ann in red at the end.
  chat->PostKillMessage("Ann", "Ben");
  ASSERT_EQ(gui->chat->childCount(), 1);
  Text* line = gui->chat->GetChild(0)->GetComponentInChildren<Text>();
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text(), "<color=green>Ben</color>  was killed by <color=red>Ann</color> ");
  EXPECT_TRUE(line->richText);
  EXPECT_TRUE(line->outline) << "readable over the 3D view";
}

INSTANTIATE_TEST_SUITE_P(Maps, SocialScene, ::testing::ValuesIn(kSocialMaps), [](const auto& info) {
  std::string name = info.param;
  // Test names may not contain spaces, so "Alien Base" runs as AlienBase.
  std::erase(name, ' ');
  return name;
});

TEST(ScoreRowTemplate, HoldsNicknameKillsAndDeathsTextsInThatOrderAndAHiddenLocalMark) {
  MatchRig rig;
  MatchClient& c = rig.AddClient("solo");
  Entity* row = c.world->Instantiate("ScoreRow");
  std::vector<Text*> texts;
  row->GetComponentsInChildren<Text>(texts, true);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0]->entity().name(), "Nickname");
  EXPECT_EQ(texts[1]->entity().name(), "Kills");
  EXPECT_EQ(texts[2]->entity().name(), "Deaths");
  Entity* mark = c.world->FindIncludingInactive("ScoreRow/LocalMark");
  ASSERT_NE(mark, nullptr);
  EXPECT_FALSE(mark->activeSelf());
}

}  // namespace
}  // namespace gb::game::match_test
