// Clients in one Desert match for the scores-and-chat tests: each enters through the menu as a
// player would, under its own nickname, and ends up with its HUD and character.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/MatchRig.h"
#include "game/match/GameManager.h"
#include "game/match/GuiManager.h"
#include "game/match/ServerList.h"
#include "game/social/ChatManager.h"
#include "game/social/ScoreManager.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"

namespace gb::game::match_test {

class SocialMatchTest : public ::testing::Test {
 protected:
  // A client in the Desert match of room "Arena" (created by the first one to enter). prepare
  // runs on its world before the menu scene loads (a renderer for a test that draws).
  MatchClient& Enter(const std::string& nickname,
                     const std::function<void(MatchClient&)>& prepare = {}) {
    MatchClient& c = rig.AddClient(nickname);
    if (prepare) prepare(c);
    c.world->LoadSceneNow("MainMenu");
    EXPECT_TRUE(c.ui->Click("Canvas/MainPage/Connect"));
    EXPECT_TRUE(rig.RunUntil([&] { return c.net->inLobby(); }));
    c.net->SetNickName(nickname);
    if (!created_) {
      c.Find<InputField>("Canvas/MultiplayerPage/Create/RoomName")->SetText("Arena");
      c.Find<ServerList>("Menu")->CreateServer();
      created_ = true;
    } else {
      c.Find<ServerList>("Menu")->ConnectRoom("Arena");
    }
    EXPECT_TRUE(rig.RunUntil([&] { return c.world->activeSceneName() == "Desert"; }));
    EXPECT_TRUE(rig.RunUntil([&] { return Gui(c) && Scores(c) && Chat(c); }));
    rig.Step(3);
    return c;
  }

  static GuiManager* Gui(MatchClient& c) { return GuiManager::Instance(*c.world); }
  static ScoreManager* Scores(MatchClient& c) { return ScoreManager::Instance(*c.world); }
  static ChatManager* Chat(MatchClient& c) { return ChatManager::Instance(*c.world); }

  // The texts of the feed's lines on show, top to bottom, read from the HUD itself.
  static std::vector<std::string> Lines(MatchClient& c) {
    std::vector<std::string> out;
    Entity* feed = Gui(c) ? Gui(c)->chat.Get() : nullptr;
    if (!feed) return out;
    for (Entity* line : feed->children())
      if (line->activeInHierarchy())
        if (Text* text = line->GetComponentInChildren<Text>()) out.push_back(text->text());
    return out;
  }
  static Text* LastLine(MatchClient& c) {
    Entity* feed = Gui(c)->chat.Get();
    for (auto it = feed->children().rbegin(); it != feed->children().rend(); ++it)
      if ((*it)->activeInHierarchy()) return (*it)->GetComponentInChildren<Text>();
    return nullptr;
  }

  MatchRig rig;

 private:
  bool created_ = false;
};

}  // namespace gb::game::match_test
