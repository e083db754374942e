// The chat and event feed: the line texts, their lifetime on each client, who sees which join
// and leave notices, and what a line from a peer may be before it is shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/SocialRig.h"
#include "platform/core/Utf8.h"
#include "platform/engine/Json.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/ui/RectTransform.h"

namespace gb::game::match_test {
namespace {

using LineList = std::vector<std::string>;

// Follows feed lines from the client that posts them to the feeds of the others. Enter brings a
// player into the match, the rig's Run and Step advance time, and Lines reads what one client's
// feed shows. Several tests first run 2.5 s, longer than the 2 s a line lives, so that join
// notices cannot mix with the lines under test. The ChatLineCleaning tests need no match: they
// call the static cleaning functions that bound a typed message and a complete line.
class ChatTest : public SocialMatchTest {};

// Two limits apply and the first one reached wins. Single-byte letters stop at 210 characters,
// while three-byte euro signs reach 600 bytes after only 200.
TEST(ChatLineCleaning, LinesKeepTheirMarkupAndLoseOnlyWhatCannotBeShown) {
  const std::string euro = "\xE2\x82\xAC";  // 3 bytes
  std::string euros;
  for (int i = 0; i < 5000; ++i) euros += euro;
  // Each bad byte gets its own U+FFFD, so C0 AF gives two. In the boundary case 597 + 2 + 2 makes
  // 601 bytes, so the last character is dropped whole and 599 remain. The literals are split after
  // hex escapes because a following b or c would be read as another hex digit.
  struct Case {
    const char* what;
    std::string in, out;
  } cases[] = {
      {"mark-up passes", "<color=red>Ann:</color> <b>hi</b> <color=#00FF00>x",
       "<color=red>Ann:</color> <b>hi</b> <color=#00FF00>x"},
      {"bad bytes become U+FFFD",
       "a\xFF"
       "b\xC0\xAF"
       "c",
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD\xEF\xBF\xBD"
       "c"},
      {"control characters become spaces", "one\ntwo\tthree\r\x7F", "one two three  "},
      {"cut at 210 characters", std::string(5000, 'x'), std::string(210, 'x')},
      {"cut at 600 bytes", euros, euros.substr(0, 600)},
      {"cut on a character boundary", euros.substr(0, 597) + "\xC3\xA9\xC3\xA9",
       euros.substr(0, 597) + "\xC3\xA9"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    const std::string got = ChatManager::CleanLine(c.in);
    EXPECT_EQ(got, c.out) << c.what;
    EXPECT_TRUE(Utf8Valid(got)) << c.what;
    EXPECT_LE(got.size(), ChatManager::kMaxLineBytes) << c.what;
  }
}

// The limit counts characters, not bytes: 120 euro signs are 360 bytes and all stay. A message of
// exactly 120 passes uncut.
TEST(ChatLineCleaning, ATypedMessageIsCutAt120Characters) {
  const std::string euro = "\xE2\x82\xAC";
  std::string euros130, euros120;
  for (int i = 0; i < 130; ++i) euros130 += euro;
  for (int i = 0; i < 120; ++i) euros120 += euro;
  EXPECT_EQ(ChatManager::CleanMessage("hi <b>all</b>"), "hi <b>all</b>");
  EXPECT_EQ(ChatManager::CleanMessage(std::string(130, 'a')), std::string(120, 'a'));
  EXPECT_EQ(ChatManager::CleanMessage(euros130), euros120);
  EXPECT_EQ(ChatManager::CleanMessage(std::string(120, 'a')), std::string(120, 'a'));
}

TEST_F(ChatTest, AChatMessageShowsOnEveryClientAndEachCopyLivesTwoSecondsFromItsOwnArrival) {
  MatchClient& ann = Enter("Ann");
  MatchClient& ben = Enter("Ben");
  MatchClient& cat = Enter("Cat");
  rig.Run(2.5f);  // the join notices are gone
  for (MatchClient* c : {&ann, &ben, &cat})
    ASSERT_EQ(Lines(*c), LineList{}) << c->world->options().name;

  const std::string line = "<color=red>Ben:</color> hi <color=blue>all</color>";
  Gui(ben)->SendMessageChat("hi <color=blue>all</color>");
  EXPECT_EQ(Lines(ben), LineList{line}) << "the sender's copy is there at once";

  // Each client's copy: the frame it appeared, then present 1.9 s later and gone 2.1 s later.
  std::vector<MatchClient*> clients = {&ann, &ben, &cat};
  // Holds the frame at which each client first showed the line, with -1 for not yet. Ben starts at
  // 0 because his copy was seen before the first step.
  std::vector<int> shownAt(3, -1);
  shownAt[1] = 0;
  for (int frame = 1; frame <= 30; ++frame) {
    rig.Step();
    for (int i = 0; i < 3; ++i)
      if (shownAt[i] < 0 && Lines(*clients[i]) == LineList{line}) shownAt[i] = frame;
  }
  for (int i = 0; i < 3; ++i) ASSERT_GE(shownAt[i], 0) << i;
  EXPECT_GT(shownAt[0], 0) << "a remote copy comes over the network";
  // Adding 0.5 makes the cast round to the nearest frame instead of cutting down.
  const int f19 = static_cast<int>(1.9f / MatchRig::kFrame + 0.5f);
  const int f21 = static_cast<int>(2.1f / MatchRig::kFrame + 0.5f);
  // Runs on to 30 + f21 so that even a copy first seen at frame 30 is followed past its end.
  for (int frame = 31; frame <= 30 + f21; ++frame) {
    rig.Step();
    for (int i = 0; i < 3; ++i) {
      if (frame == shownAt[i] + f19) {
        EXPECT_EQ(Lines(*clients[i]), LineList{line}) << i;
      }
      if (frame == shownAt[i] + f21) {
        EXPECT_EQ(Lines(*clients[i]), LineList{}) << i;
      }
    }
  }
}

TEST_F(ChatTest, AnEmptyMessageSendsNothing) {
  MatchClient& ann = Enter("Ann");
  MatchClient& ben = Enter("Ben");
  rig.Run(2.5f);
  Gui(ann)->SendMessageChat("");
  // The same empty text given to the chat itself, past the HUD: both entry points must drop it.
  Chat(ann)->SendMessagePlayer("");
  // Gives a sent line time to cross the network, so Ben's empty feed means nothing was sent, not
  // that it is still on its way.
  rig.Run(0.3f);
  EXPECT_EQ(Lines(ann), LineList{});
  EXPECT_EQ(Lines(ben), LineList{});
}

TEST_F(ChatTest, JoinAndLeaveNoticesGoToThePlayersAlreadyThere) {
  MatchClient& ann = Enter("Ann");
  MatchClient& ben = Enter("Ben");
  EXPECT_EQ(Lines(ann), LineList{"Ben Connected"});
  EXPECT_EQ(Lines(ben), LineList{}) << "no notice of his own arrival, nor of those before him";
  // Puts a recent line in the feeds, so that Cat's empty one shows that earlier lines are not
  // replayed to a newcomer.
  Gui(ann)->SendMessageChat("before Cat");
  rig.Run(0.2f);

  MatchClient& cat = Enter("Cat");
  EXPECT_EQ(Lines(cat), LineList{}) << "nothing posted before he came";
  // Only the last line is compared, since earlier ones may still be within their 2 s.
  EXPECT_EQ(Lines(ann).back(), "Cat Connected");
  EXPECT_EQ(Lines(ben).back(), "Cat Connected");
  rig.Run(2.5f);

  cat.net->LeaveRoom();
  // Waits for the notice to reach both feeds; the exact comparison after it would also fail on a
  // second notice.
  ASSERT_TRUE(rig.RunUntil([&] { return !Lines(ann).empty() && !Lines(ben).empty(); }, 2));
  rig.Step(2);
  EXPECT_EQ(Lines(ann), LineList{"Cat Disconnected"});
  EXPECT_EQ(Lines(ben), LineList{"Cat Disconnected"});
}

TEST_F(ChatTest, ALineFromAPeerIsShownUnchangedWhenItIsTextAndBoundedWhenItIsNot) {
  MatchClient& ann = Enter("Ann");
  MatchClient& ben = Enter("Ben");
  rig.Run(2.5f);
  // What any client may send: its own "complete line", mark-up, bad bytes and all.
  const std::string honest = "<color=red>Ben:</color> <b>bold</b> move";
  // Calling the RPC directly skips the cleaning on the sender's side, so what Ann shows depends on
  // her own client's handling.
  ASSERT_TRUE(Chat(ben)->identity()->Rpc("PostMassage", RpcTarget::Others, honest));
  rig.Run(0.2f);
  EXPECT_EQ(Lines(ann), LineList{honest});

  // Under the room service's own 4 KiB string limit, so it does arrive.
  const std::string hostile = "\xFF\xFEpwn\n" + std::string(3500, 'A');
  // Two replacement characters and "pwn " with its newline turned into a space make 6 characters,
  // which leaves room for 204 of the 3500 letters.
  ASSERT_TRUE(Chat(ben)->identity()->Rpc("PostMassage", RpcTarget::Others, hostile));
  rig.Run(0.2f);
  // The honest line is about 0.4 s old by now, so it still stands above this one.
  ASSERT_EQ(Lines(ann).size(), 2u);
  const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD
  EXPECT_EQ(Lines(ann)[1], replacement + replacement + "pwn " + std::string(204, 'A'))
      << "210 characters of text on one row of the feed";
}

TEST_F(ChatTest, AFloodShowsTheNewestEightLines) {
  MatchClient& ann = Enter("Ann");
  rig.Run(2.5f);
  LineList newest;
  for (int i = 0; i < 12; ++i) {
    Chat(ann)->PostMassage("line " + std::to_string(i));
    if (i >= 4) newest.push_back("line " + std::to_string(i));
  }
  EXPECT_EQ(Lines(ann), newest);
  rig.Step();
  EXPECT_EQ(Lines(ann), newest);
  EXPECT_EQ(Gui(ann)->chat->childCount(), 8) << "the early ones are gone, not just hidden";
  rig.Run(2.1f);
  EXPECT_EQ(Lines(ann), LineList{});
}

TEST_F(ChatTest, ALongLineTakesTheRowsItWrapsToSoNoLineCoversAnother) {
  MatchClient& ann = Enter("Ann");
  rig.Run(2.5f);
  Gui(ann)->SendMessageChat("short");
  std::string wide;  // 24 words of the widest letters
  // 24 x 5 is exactly 120 characters, the most a typed message may have, so nothing is cut from
  // it.
  for (int i = 0; i < 24; ++i) wide += "mmmm ";
  Gui(ann)->SendMessageChat(wide);
  Gui(ann)->SendMessageChat("short again");
  Entity* feed = Gui(ann)->chat.Get();
  ASSERT_EQ(feed->childCount(), 3);
  std::vector<Rect> rects;
  for (Entity* line : feed->children())
    rects.push_back(line->GetComponent<RectTransform>()->screenRect());
  EXPECT_FLOAT_EQ(rects[0].height, rects[2].height);
  // 24 words of four bold m at 22 units: six or fewer to a row of the 640-unit feed.
  EXPECT_GT(rects[1].height, 3.5f * rects[0].height);
  // A rect's y is its bottom edge and yMax its top, and later lines sit lower. Half a unit is
  // allowed for rounding.
  for (size_t i = 0; i + 1 < rects.size(); ++i)
    EXPECT_LE(rects[i + 1].yMax(), rects[i].y + 0.5f) << "line " << i + 1 << " starts below " << i;
}

TEST_F(ChatTest, WarningsAreRedAndNoticesYellowWhileOtherLinesKeepTheTemplatesColour) {
  MatchClient& ann = Enter("Ann");
  Chat(ann)->PostMassage("plain");
  // Taken before any coloured line is posted, as the reference for the check at the end.
  const Color plain = LastLine(ann)->color;
  Chat(ann)->PostWarning("careful");
  EXPECT_EQ(LastLine(ann)->text(), "careful");
  EXPECT_EQ(LastLine(ann)->color, Color(1, 0, 0, 1));
  Chat(ann)->PostGreenMessage("notice");
  EXPECT_EQ(LastLine(ann)->text(), "notice");
  EXPECT_EQ(LastLine(ann)->color, Color(1, 0.9215686f, 0.0156863f, 1));
  // A plain line after coloured ones shows that a colour belongs to its own line and does not
  // carry over to the next.
  Chat(ann)->PostMassage("plain again");
  EXPECT_EQ(LastLine(ann)->color, plain);
  EXPECT_EQ(plain, Color::white);
}

TEST_F(ChatTest, TheSceneSetsTheLifetime) {
  MatchClient& ann = Enter("Ann");
  EXPECT_FLOAT_EQ(Chat(ann)->destroy_time, 2.0f);
  // Set before posting, so the new line gets the shorter life: still there after 0.45 s, gone by
  // 0.55 s.
  Chat(ann)->destroy_time = 0.5f;
  Chat(ann)->PostMassage("short");
  rig.Run(0.45f);
  EXPECT_EQ(Lines(ann).back(), "short");
  rig.Run(0.1f);
  // The test for an empty feed must come first, because back() on an empty vector is undefined.
  EXPECT_TRUE(Lines(ann).empty() || Lines(ann).back() != "short");
}

TEST_F(ChatTest, WithoutAHudALineIsNotShownAndNothingBreaks) {
  MatchClient& ann = Enter("Ann");
  // Removes the canvas that holds the feed, so the posts below have nowhere to put a line.
  ann.world->Destroy(ann.world->FindWithTag("PlayerCanvas"));
  rig.Step();
  ASSERT_EQ(Gui(ann), nullptr);
  Chat(ann)->PostMassage("nowhere");
  Chat(ann)->PostKillMessage("Ann", "Ben");
  Chat(ann)->PostWarning("nowhere");
  rig.Step();
  // With no feed the result is an empty JSON array, not null.
  EXPECT_EQ(Chat(ann)->ShownLines(), Json::array());
}

}  // namespace
}  // namespace gb::game::match_test
