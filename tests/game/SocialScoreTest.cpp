// Kills and deaths as player properties, who counts a kill, and the scoreboard: its order, its
// rows and its snapshot behaviour.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "game/SocialRig.h"
#include "game/social/PlayerProperties.h"
#include "game/social/PropiertiesKeys.h"
#include "game/util/FindObject.h"

namespace gb::game::match_test {
namespace {

using ScoreRows = std::vector<std::vector<std::string>>;

// Plays matches of one to four clients and checks what each of them believes about the others'
// kills and deaths. A client writes its own counts, the network carries them, and the tests let
// the rig run for a moment before reading them on another client. Kill announcements travel the
// same way but count only on the killer's client and only when the victim sent them. The board is
// read from the HUD's own texts, which change when it is rebuilt and not when a count changes. Two
// plain tests cover reading and sorting without a match.
class ScoreTest : public SocialMatchTest {
 protected:
  // Reads the viewer's copy of the other player, found by actor number, so Kills(ben, ann) tells
  // whether Ann's count has reached Ben. The lookup is dereferenced unchecked: both clients must
  // already be in the room.
  static int Kills(MatchClient& viewer, MatchClient& of) {
    return PlayerProperties::GetKills(*viewer.net->Player(of.net->localPlayer().actorNumber));
  }
  static int Deaths(MatchClient& viewer, MatchClient& of) {
    return PlayerProperties::GetDeaths(*viewer.net->Player(of.net->localPlayer().actorNumber));
  }
  // Writes both counts at once through the client that owns them. Other clients see the new values
  // only after the rig has run.
  static void SetScore(MatchClient& c, int kills, int deaths) {
    c.net->SetLocalPlayerProperties({{PropiertiesKeys::Kills, NetValue(int32_t{kills})},
                                     {PropiertiesKeys::Deaths, NetValue(int32_t{deaths})}});
  }
  // The rows as the HUD shows them: the first three texts of each row under the root, in order.
  static ScoreRows Board(MatchClient& c) {
    ScoreRows out;
    for (Entity* row : Gui(c)->players_list_root->children()) {
      // A row replaced by a rebuild can still be listed under the root after it was destroyed, and
      // would show up here as an extra player.
      if (row->destroyed()) continue;
      std::vector<Text*> texts;
      row->GetComponentsInChildren<Text>(texts, true);
      std::vector<std::string> cells;
      for (size_t i = 0; i < 3 && i < texts.size(); ++i) cells.push_back(texts[i]->text());
      out.push_back(cells);
    }
    return out;
  }
  // Holds the button for one step and releases it for another, so that the next call is a new
  // press and not the same one held down. Each call flips the board between open and closed.
  void PressScore(MatchClient& c) {
    c.world->input().SetButton("Score", true);
    rig.Step();
    c.world->input().SetButton("Score", false);
    rig.Step();
  }
  static std::string KillLine(const std::string& killer, const std::string& victim) {
    return "<color=green>" + victim + "</color>  was killed by <color=red>" + killer + "</color> ";
  }
};

TEST(PlayerPropertiesRead, AMissingOrForeignValueReadsZero) {
  NetPlayer p;
  EXPECT_EQ(PlayerProperties::GetKills(p), 0);
  EXPECT_EQ(PlayerProperties::GetDeaths(p), 0);
  p.customProperties["Kills"] = NetValue(int32_t{7});
  // A string is used on purpose: even one that looks like a number must read as zero and not be
  // parsed.
  p.customProperties["Deaths"] = NetValue("3");
  EXPECT_EQ(PlayerProperties::GetKills(p), 7);
  EXPECT_EQ(PlayerProperties::GetDeaths(p), 0) << "a string is no count";
  // Negative counts are passed through as they are, not clamped to zero.
  p.customProperties["Deaths"] = NetValue(int32_t{-2});
  EXPECT_EQ(PlayerProperties::GetDeaths(p), -2);
}

TEST(ScoreOrder, AFullRoomOfFewDistinctScoresKeepsRoomOrderBetweenEquals) {
  // 48 players (more than a sort keeps in order by luck), kills 0..2 and deaths 0..1.
  std::vector<NetPlayer> room;
  for (int actor = 1; actor <= 48; ++actor) {
    NetPlayer p;
    p.actorNumber = actor;
    // Actor 1 gets 7 % 3 = 1 kill and 5 % 2 = 1 death, actor 2 gets 2 kills and 0 deaths. The
    // pattern repeats every 6 actors, so each of the 6 score pairs is shared by 8 players and ties
    // are plentiful.
    p.customProperties["Kills"] = NetValue(int32_t{actor * 7 % 3});
    p.customProperties["Deaths"] = NetValue(int32_t{actor * 5 % 2});
    room.push_back(p);
  }
  // Built without sorting, so it can't share a mistake with the sort under test. The first group,
  // 2 kills and 0 deaths, is actors 2, 8, 14 and so on up to 44.
  std::vector<int> expected;  // by the rule: each (kills, deaths) group in turn, actors rising
  for (int kills = 2; kills >= 0; --kills)
    for (int deaths = 0; deaths <= 1; ++deaths)
      for (int actor = 1; actor <= 48; ++actor)
        if (actor * 7 % 3 == kills && actor * 5 % 2 == deaths) expected.push_back(actor);
  ScoreManager::SortScorePlayers(room);
  std::vector<int> got;
  for (const NetPlayer& p : room) got.push_back(p.actorNumber);
  EXPECT_EQ(got, expected);
}

TEST_F(ScoreTest, EachClientWritesItsOwnCountsAndEveryoneReadsThem) {
  MatchClient& ann = Enter("Ann");
  MatchClient& ben = Enter("Ben");
  NetworkService& net = *ann.net;
  PlayerProperties::AddKills(net, net.localPlayer(), 1);
  PlayerProperties::AddKills(net, net.localPlayer(), 1);  // the same frame: reads the first
  PlayerProperties::AddDeaths(net, net.localPlayer(), 3);
  EXPECT_EQ(Kills(ann, ann), 2);
  EXPECT_EQ(Deaths(ann, ann), 3);
  // Ann sees her own writes at once, as the checks above show; Ben needs time for them to arrive.
  rig.Run(0.3f);
  EXPECT_EQ(Kills(ben, ann), 2);
  EXPECT_EQ(Deaths(ben, ann), 3);

  // Another player's counts are theirs to write.
  PlayerProperties::SetKills(net, *net.Player(ben.net->localPlayer().actorNumber), 9);
  PlayerProperties::AddDeaths(net, *net.Player(ben.net->localPlayer().actorNumber), 9);
  rig.Run(0.3f);
  // Ann's own copy is checked too: a refused write must not leave her with a private, wrong view
  // of Ben.
  EXPECT_EQ(Kills(ann, ben), 0);
  EXPECT_EQ(Kills(ben, ben), 0);
  EXPECT_EQ(Deaths(ben, ben), 0);

  PlayerProperties::SetKills(net, net.localPlayer(), std::numeric_limits<int32_t>::max());
  PlayerProperties::AddKills(net, net.localPlayer(), 1);
  EXPECT_EQ(Kills(ann, ann), std::numeric_limits<int32_t>::max()) << "saturates, no overflow";
}

TEST_F(ScoreTest, CountsStartAtZeroWithEveryMatchScene) {
  MatchClient& ann = Enter("Ann");
  MatchClient& ben = Enter("Ben");
  EXPECT_EQ(ann.net->localPlayer().customProperties.at("Kills"), NetValue(int32_t{0}));
  EXPECT_EQ(ann.net->localPlayer().customProperties.at("Deaths"), NetValue(int32_t{0}));
  SetScore(ann, 5, 3);
  rig.Run(0.3f);
  ASSERT_EQ(Kills(ben, ann), 5);
  // Loading the match scene again resets the counts to zero, and the reset has to reach Ben as
  // well, who stayed in his scene.
  ann.world->LoadScene("Desert");
  rig.Run(0.5f);
  EXPECT_EQ(Kills(ann, ann), 0);
  EXPECT_EQ(Deaths(ann, ann), 0);
  EXPECT_EQ(Kills(ben, ann), 0);
  EXPECT_EQ(Deaths(ben, ann), 0);
}

TEST_F(ScoreTest, OnlyTheNamedKillersOwnClientCountsAKill) {
  MatchClient& ann = Enter("Ann");
  struct Case {
    const char* killer;
    const char* killed;
    int kills;  // what Ann's client adds
  } cases[] = {
      {"Ann", "Ben", 1},        // Ann shot Ben
      {"Ann", "Ann", 0},        // her own rocket
      {"Explosion", "Ann", 0},  // a prop blew up
      {"Ben", "Ann", 0},        // Ben's kill is counted on Ben's client
      {"ann", "Ben", 0},        // names are exact text
      {"Ann ", "Ben", 0},
  };
  for (const Case& c : cases) {
    // Compares with the count before the call, since the kill from the first case stays on Ann's
    // total through the later ones.
    const int before = Kills(ann, ann);
    Scores(ann)->KillMessage(c.killer, c.killed);
    EXPECT_EQ(Kills(ann, ann) - before, c.kills) << c.killer << " / " << c.killed;
    // The line appears whether or not the kill counted; only the score depends on the names.
    EXPECT_EQ(LastLine(ann)->text(), KillLine(c.killer, c.killed));
  }
}

TEST_F(ScoreTest, AKillAnnouncedByTheVictimCountsOnceOnTheKillersClientAndShowsEverywhere) {
  MatchClient& ann = Enter("Ann");
  MatchClient& ben = Enter("Ben");
  MatchClient& cat = Enter("Cat");
  // Outlasts the 2 second destroy_time of chat lines, so nothing from entering is left when the
  // feed is compared as a whole below.
  rig.Run(2.5f);
  Scores(ben)->KillMessageToAll("Ann", "Ben");  // Ben's client: he died of Ann's shot
  rig.Run(0.3f);
  for (MatchClient* c : {&ann, &ben, &cat}) {
    EXPECT_EQ(Kills(*c, ann), 1);
    EXPECT_EQ(Kills(*c, ben), 0);
    EXPECT_EQ(Kills(*c, cat), 0);
    EXPECT_EQ(Lines(*c), std::vector<std::string>{KillLine("Ann", "Ben")});
  }

  // This announcement and the next follow the first within about 0.6 seconds, less than a line's
  // lifetime, so all three lines are still on show and can be checked by position.
  Scores(ben)->KillMessageToAll("Explosion", "Ben");
  rig.Run(0.3f);
  Scores(ann)->KillMessageToAll("Ann", "Ann");
  rig.Run(0.3f);
  for (MatchClient* c : {&ann, &ben, &cat}) {
    EXPECT_EQ(Kills(*c, ann), 1) << "neither a prop's blast nor a suicide scores";
    EXPECT_EQ(Kills(*c, ben), 0);
    ASSERT_EQ(Lines(*c).size(), 3u);
    EXPECT_EQ(Lines(*c)[1], KillLine("Explosion", "Ben"));
    EXPECT_EQ(Lines(*c)[2], KillLine("Ann", "Ann"));
  }
}

TEST_F(ScoreTest, AnAnnouncementNotFromTheVictimShowsItsLineButScoresNothing) {
  MatchClient& ann = Enter("Ann");
  MatchClient& ben = Enter("Ben");
  MatchClient& cat = Enter("Cat");
  rig.Run(2.5f);
  // Repeated so that a check that lets even one of several announcements through would show up as
  // a kill.
  for (int i = 0; i < 3; ++i) Scores(cat)->KillMessageToAll("Ann", "Ben");  // Cat is not Ben
  rig.Run(0.3f);
  EXPECT_EQ(Kills(ann, ann), 0);
  EXPECT_EQ(Kills(ben, ann), 0);
  EXPECT_EQ(Lines(ann).back(), KillLine("Ann", "Ben"));
  EXPECT_EQ(Lines(ben).back(), KillLine("Ann", "Ben"));
  // Cat entered third, which makes her actor 3.
  EXPECT_TRUE(ann.LogHas("KillMessage: actor 3 announced the death of 'Ben'; no kill counted"));
}

TEST_F(ScoreTest, TheBoardListsKillsHighToLowThenDeathsLowToHighThenRoomOrder) {
  // Nicknames whose alphabetical order is none of the expected ones.
  MatchClient& zed = Enter("Zed");
  MatchClient& abe = Enter("Abe");
  MatchClient& kim = Enter("Kim");
  MatchClient& bob = Enter("Bob");
  // Kept in the order of entering, which is the actor order that equal scores fall back to and
  // that the score lists below follow.
  std::vector<MatchClient*> all = {&zed, &abe, &kim, &bob};
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> scores;  // kills, deaths per client in actor order
    ScoreRows rows;
  } cases[] = {
      {"kills first, then fewer deaths",
       {{2, 5}, {3, 1}, {2, 1}, {0, 0}},
       {{"Abe", "3", "1"}, {"Kim", "2", "1"}, {"Zed", "2", "5"}, {"Bob", "0", "0"}}},
      {"equals keep room order",
       {{1, 1}, {4, 0}, {1, 1}, {1, 1}},
       {{"Abe", "4", "0"}, {"Zed", "1", "1"}, {"Kim", "1", "1"}, {"Bob", "1", "1"}}},
      {"all equal: room order",
       {{0, 0}, {0, 0}, {0, 0}, {0, 0}},
       {{"Zed", "0", "0"}, {"Abe", "0", "0"}, {"Kim", "0", "0"}, {"Bob", "0", "0"}}},
      {"deaths decide between equal kills",
       {{0, 9}, {0, 2}, {0, 0}, {0, 2}},
       {{"Kim", "0", "0"}, {"Abe", "0", "2"}, {"Bob", "0", "2"}, {"Zed", "0", "9"}}},
  };
  for (const Case& c : cases) {
    for (size_t i = 0; i < all.size(); ++i)
      SetScore(*all[i], c.scores[i].first, c.scores[i].second);
    rig.Run(0.3f);
    for (MatchClient* viewer : all) {
      // Rebuilds the rows directly, without opening the board, so the Score button plays no part
      // here.
      Scores(*viewer)->GetScorePlayers();
      rig.Step();
      // Checked on every client, since each sorts its own copy of the counts. In the first case
      // Kim and Zed both have 2 kills, and Kim's 1 death puts her above Zed's 5.
      EXPECT_EQ(Board(*viewer), c.rows) << c.what << " on " << viewer->world->options().name;
      EXPECT_EQ(Scores(*viewer)->ShownRows(), Json(c.rows)) << c.what;
    }
  }
}

TEST_F(ScoreTest, APlayerWhoseCountsHaveNotArrivedShowsZero) {
  MatchClient& ann = Enter("Ann");
  MatchClient& ben = Enter("Ben");
  SetScore(ann, 1, 0);
  // Takes away the zeros written at the start of the match, leaving Ben with no counts at all.
  ben.net->SetLocalPlayerProperties({{"Kills", NetValue()}, {"Deaths", NetValue()}});  // removed
  rig.Run(0.3f);
  Scores(ann)->GetScorePlayers();
  rig.Step();
  EXPECT_EQ(Board(ann), (ScoreRows{{"Ann", "1", "0"}, {"Ben", "0", "0"}}));
}

TEST_F(ScoreTest, OnlyTheLocalPlayersRowIsMarkedAndRowsSitUnderTheRootAtScaleOne) {
  MatchClient& ann = Enter("Ann");
  MatchClient& ben = Enter("Ben");
  SetScore(ben, 3, 0);
  rig.Run(0.3f);
  Scores(ann)->GetScorePlayers();
  const std::vector<Handle<Entity>>& rows = Scores(ann)->players_button_list;
  ASSERT_EQ(rows.size(), 2u);
  // Ben's 3 kills put him on top, so Ann's own row is the second. A mark tied to the first row
  // instead of the local player would fail.
  const bool marked[] = {false, true};  // Ben first, then Ann herself
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(rows[i]->parent(), Gui(ann)->players_list_root.Get());
    EXPECT_EQ(rows[i]->transform().localScale(), Vector3::one);
    Entity* mark = FindObject::Find(rows[i].Get(), ScoreManager::kLocalRowMark);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->activeSelf(), marked[i]) << i;
  }
}

TEST_F(ScoreTest, ScoreOpensASnapshotThatAKillDoesNotChangeUntilItIsReopened) {
  MatchClient& ann = Enter("Ann");
  MatchClient& ben = Enter("Ben");
  Entity* board = Gui(ann)->players_list.Get();
  ASSERT_FALSE(board->activeSelf()) << "hidden at the start";

  PressScore(ann);
  ASSERT_TRUE(board->activeSelf());
  const ScoreRows before = {{"Ann", "0", "0"}, {"Ben", "0", "0"}};
  EXPECT_EQ(Board(ann), before);

  Scores(ann)->KillMessageToAll("Ben", "Ann");  // Ann's client: she died of Ben's shot
  PlayerProperties::AddDeaths(*ann.net, ann.net->localPlayer(), 1);  // the victim's own count
  // Gives Ben's client time to count the kill and send it back to Ann, so that the board is
  // compared when her data has really changed.
  rig.Run(0.5f);
  ASSERT_EQ(Kills(ann, ben), 1);
  EXPECT_EQ(Board(ann), before) << "the open board keeps its snapshot";

  // Takes two presses: this one closes the board, the next one opens it and rebuilds the rows from
  // the current counts. Ben with 1 kill then moves above Ann, who has a death.
  PressScore(ann);
  EXPECT_FALSE(board->activeSelf());
  PressScore(ann);
  EXPECT_TRUE(board->activeSelf());
  EXPECT_EQ(Board(ann), (ScoreRows{{"Ben", "1", "0"}, {"Ann", "0", "1"}}));
  EXPECT_EQ(Scores(ann)->players_button_list.size(), 2u) << "the old rows are gone";
  EXPECT_FALSE(Gui(ben)->players_list->activeSelf()) << "each client has its own board";
}

}  // namespace
}  // namespace gb::game::match_test
