// Input fields, dropdowns and toggles: their values, their events and their keyboard.
#include "UiFixture.h"

namespace gb::test {
namespace {

// One field serves all the cases, so type and limit are set before each SetText, which applies
// them to the text it is given.
TEST_F(UiTest, InputFieldAppliesContentTypeAndLimit) {
  struct Case {
    ContentType type;
    // Counted in characters, with 0 for no limit: 5 cuts "Alexander" to "Alexa", while 0 keeps all
    // of "HelloWorld!".
    int limit;
    const char* typed;
    const char* kept;
  };
  // Unfit characters are dropped and the rest kept, instead of the whole text being refused.
  // Standard loses line breaks and tabs. The integer type keeps a minus only at the front, so
  // "-12a3-4" becomes "-1234" and "1-2" becomes "12". The decimal type also keeps the first point,
  // so "3.1.4x" becomes "3.14"; a comma is not a point, so "1,5" becomes "15".
  const Case cases[] = {
      {ContentType::Standard, 0, "Hello\nWorld\t!", "HelloWorld!"},
      {ContentType::Standard, 5, "Alexander", "Alexa"},
      {ContentType::Standard, 3, "h\xC3\xA9llo", "h\xC3\xA9l"},  // é is one character
      {ContentType::IntegerNumber, 0, "-12a3-4", "-1234"},
      {ContentType::IntegerNumber, 3, "98765", "987"},
      {ContentType::IntegerNumber, 0, "1-2", "12"},
      {ContentType::DecimalNumber, 0, "3.1.4x", "3.14"},
      {ContentType::DecimalNumber, 0, "-.5", "-.5"},
      {ContentType::DecimalNumber, 0, "1,5", "15"},
  };
  auto* field = Widget<InputField>(MakeCanvas(), "Field", 0, 0, 200, 40);
  for (const Case& c : cases) {
    field->contentType = c.type;
    field->characterLimit = c.limit;
    field->SetText(c.typed);
    EXPECT_EQ(field->text(), c.kept) << c.typed;
  }
}

TEST_F(UiTest, InputFieldByteLimitKeepsWholeCharactersAndDropsBytesThatAreNotText) {
  struct Case {
    int characterLimit;
    // Counted in UTF-8 bytes, with 0 for no limit. The cut falls between characters: 64 bytes hold
    // 21 three-byte characters, and the one byte left over stays unused.
    int byteLimit;
    std::string typed;
    std::string kept;
  };
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // Each of these is one character of three bytes, so 24 of them meet the character limit exactly
  // and yet exceed 64 bytes.
  const std::string euro = "\xE2\x82\xAC", cjk = "\xE5\x90\x8D";
  // The last case has no limits, so only the check for valid text can shorten it. Its literal is
  // split because a hex escape takes in every hex digit after it, and the letter b is one.
  const Case cases[] = {
      {24, 64, repeat(euro, 24), repeat(euro, 21)},  // 72 bytes typed, 63 kept
      {24, 64, repeat(cjk, 24), repeat(cjk, 21)},
      {24, 64, repeat("a", 30), repeat("a", 24)},  // the character limit comes first
      {0, 4, "ab" + euro, "ab"},                   // 5 bytes: the euro does not fit
      {0, 0,
       "a\xFF"
       "b\xC0",
       "ab"},  // not UTF-8: dropped
  };
  auto* field = Widget<InputField>(MakeCanvas(), "Field", 0, 0, 200, 40);
  for (const Case& c : cases) {
    field->characterLimit = c.characterLimit;
    field->byteLimit = c.byteLimit;
    field->SetText(c.typed);
    EXPECT_EQ(field->text(), c.kept) << c.typed;
  }
}

TEST_F(UiTest, InputFieldFiresValueChangedOnlyOnChangeAndRefusesWhenNotInteractable) {
  auto* field = Widget<InputField>(MakeCanvas(), "Field", 0, 0, 200, 40);
  auto* label = world.CreateEntity("Label", &field->entity())->AddComponent<Text>();
  auto* hint = world.CreateEntity("Hint", &field->entity())->AddComponent<Text>();
  field->textComponent = label;
  field->placeholder = hint;
  std::vector<std::string> changes;
  field->onValueChanged.AddListener([&](const std::string& s) { changes.push_back(s); });
  field->characterLimit = 4;
  // The result says whether the input was accepted, not whether the text changed: the repeated
  // "abc" also returns true but fires no event.
  EXPECT_TRUE(field->SetTextFromUser("abc"));
  EXPECT_TRUE(field->SetTextFromUser("abc"));
  EXPECT_TRUE(field->SetTextFromUser("abcdef"));
  EXPECT_TRUE(field->SetTextFromUser("abcdXY"));  // cut to the same "abcd": no change
  // Change is judged after the limit is applied. "abcdef" is stored and reported as "abcd", and
  // "abcdXY" is cut to that same text, so it is not reported.
  EXPECT_EQ(changes, (std::vector<std::string>{"abc", "abcd"}));
  EXPECT_EQ(label->text(), "abcd");
  EXPECT_FALSE(label->richText) << "typed mark-up shows as typed";
  EXPECT_FALSE(hint->enabled());
  field->SetTextWithoutNotify("");
  // The silent setter skips the event but still updates the display, so the placeholder comes back
  // once the text is empty.
  EXPECT_TRUE(hint->enabled());
  field->SetInteractable(false);
  EXPECT_FALSE(field->SetTextFromUser("zz"));
  EXPECT_EQ(field->text(), "");
  // Still two entries: neither the silent clear nor the refused "zz" was reported.
  EXPECT_EQ(changes.size(), 2u);
}

TEST_F(UiTest, FocusTypingAndEndingAnEdit) {
  Entity* canvas = MakeCanvas();
  auto* name = Widget<InputField>(canvas, "Name", 0, 0, 200, 40);
  auto* chat = Widget<InputField>(canvas, "Chat", 0, 100, 200, 40);
  std::vector<std::string> ends;
  // The prefixes let one list record the order in which the two fields end their edits.
  name->onEndEdit.AddListener([&](const std::string& s) { ends.push_back("name " + s); });
  chat->onEndEdit.AddListener([&](const std::string& s) { ends.push_back("chat " + s); });

  ui->TextInput("ignored");  // nothing focused
  Tap({10, 10});
  EXPECT_TRUE(name->isFocused());
  EXPECT_EQ(ui->focused(), name);
  ui->TextInput("Zo\xC3\xAB");
  // The ë is two bytes in UTF-8. Removing just the last one would leave a broken character before
  // the "e!" typed next.
  ui->Backspace();  // drops the whole ë
  ui->TextInput("e!");
  EXPECT_EQ(name->text(), "Zoe!");
  ui->Enter();
  EXPECT_EQ(ends, (std::vector<std::string>{"name Zoe!"}));
  EXPECT_FALSE(name->isFocused());
  ui->Enter();  // nothing focused any more: no second end
  EXPECT_EQ(ends.size(), 1u);

  // Focusing another field ends the first one's edit; pressing elsewhere ends the second's.
  Tap({10, 10});
  // The focus goes straight from one field to the other, and the first must report its end without
  // Enter being pressed.
  Tap({10, 110});
  EXPECT_TRUE(chat->isFocused());
  Tap({10, 110});  // pressing the focused field again keeps it
  EXPECT_TRUE(chat->isFocused());
  Tap({600, 600});
  // The first entry is from Enter, the second from the move to the chat field, and the third from
  // the press at (600, 600). An end is reported even when nothing was typed: the second repeats
  // the old text and "chat " carries an empty one.
  EXPECT_EQ(ends, (std::vector<std::string>{"name Zoe!", "name Zoe!", "chat "}));
  EXPECT_EQ(ui->focused(), nullptr);
  // Submit on an unfocused field still reports the end (the sim calls it directly).
  chat->Submit();
  EXPECT_EQ(ends.back(), "chat ");
  // The count is what proves the extra report, since the last entry already read "chat " before
  // Submit.
  EXPECT_EQ(ends.size(), 4u);
}

// The button behind fills a 400 by 400 square and the closed control sits above it at y 500. The
// open list reaches down to y 340, so its last row overlaps the button and the tests can tell
// which of the two takes a press.
class DropdownTest : public UiTest {
 protected:
  DropdownTest() {
    Entity* canvas = MakeCanvas();
    behind = Widget<Button>(canvas, "Behind", 0, 0, 400, 400);
    behind->onClick.AddListener([this] { ++behindClicks; });
    dropdown = Widget<Dropdown>(canvas, "Quality", 100, 500, 200, 40);
    caption = world.CreateEntity("Caption", &dropdown->entity())->AddComponent<Text>();
    dropdown->captionText = caption;
    dropdown->AddOptions({"Low", "Medium", "High", "Ultra"});
    // Added after the options, so filling the list cannot put anything into the recorded changes.
    dropdown->onValueChanged.AddListener([this](int v) { changes.push_back(v); });
  }
  Button* behind;
  int behindClicks = 0;
  Dropdown* dropdown;
  Text* caption;
  std::vector<int> changes;
};

TEST_F(DropdownTest, ValueChangesFireOnceAndClamp) {
  // Nothing has been selected yet: adding options is enough to show the first one in the caption.
  EXPECT_EQ(caption->text(), "Low");
  dropdown->SetValue(2);
  dropdown->SetValue(2);
  EXPECT_EQ(changes, (std::vector<int>{2}));
  EXPECT_EQ(caption->text(), "High");
  dropdown->SetValue(99);
  dropdown->SetValue(-4);
  // Out-of-range values are clamped before they are reported: with four options 99 becomes 3 and
  // -4 becomes 0. The second SetValue(2) left no entry.
  EXPECT_EQ(changes, (std::vector<int>{2, 3, 0}));
  dropdown->SetValueWithoutNotify(1);
  EXPECT_EQ(caption->text(), "Medium");
  dropdown->ClearOptions();
  EXPECT_EQ(dropdown->value(), 0);
  EXPECT_EQ(caption->text(), "");
  // Neither the silent set nor the clear fired, although the clear moved the value from 1 back to
  // 0.
  EXPECT_EQ(changes.size(), 3u);
}

TEST_F(DropdownTest, ClickOpensAListAndAnOptionClickSelectsIt) {
  ASSERT_TRUE(ui->Click(&dropdown->entity()));
  EXPECT_TRUE(dropdown->expanded());
  EXPECT_EQ(ui->expandedDropdown(), dropdown);
  // Rows of the dropdown's height below it, first at the top.
  EXPECT_EQ(dropdown->OptionRect(0), Rect(100, 460, 200, 40));
  // Row i starts at 500 - 40 * (i + 1), so row 3 is at 500 - 160 = 340.
  EXPECT_EQ(dropdown->OptionRect(3), Rect(100, 340, 200, 40));
  // The list is over the button behind it.
  ui->PointerMove(kMouseLeftPointer, {150, 350});
  // The point is in row 3, which spans y 340 to 380, and also inside the button behind. The list
  // has to win both the hover and the tap.
  EXPECT_EQ(dropdown->highlightedOption(), 3);
  Tap({150, 350});
  EXPECT_EQ(changes, (std::vector<int>{3}));
  EXPECT_FALSE(dropdown->expanded());
  EXPECT_EQ(behindClicks, 0);
  // Choosing the selected option again changes nothing.
  ASSERT_TRUE(ui->ChooseOption(&dropdown->entity(), 3));
  EXPECT_EQ(changes.size(), 1u);
}

TEST_F(DropdownTest, APressOutsideTheOpenListOnlyClosesIt) {
  dropdown->Show();
  // No widget lies at this point, so it can only be the open list that claims it.
  EXPECT_TRUE(ui->IsPointerOverUi({1000, 700})) << "the open list covers the screen";
  Tap({50, 50});  // on the button behind, outside the list
  EXPECT_FALSE(dropdown->expanded());
  EXPECT_EQ(behindClicks, 0);
  EXPECT_TRUE(changes.empty());
  Tap({50, 50});
  EXPECT_EQ(behindClicks, 1) << "closed: the button is reachable again";
  // A list that would run off the bottom of the screen opens above instead.
  dropdown->GetComponent<RectTransform>()->SetFixedRect(100, 20, 200, 40);
  // Four rows need 160 units and only 20 are free below. Placed above, the last row rests on the
  // control's top edge at 20 + 40 = 60 and the first is at 60 + 3 * 40 = 180. The list is closed
  // here, so its layout can be asked for without opening it.
  EXPECT_EQ(dropdown->OptionRect(0), Rect(100, 180, 200, 40));
  EXPECT_EQ(dropdown->OptionRect(3), Rect(100, 60, 200, 40));
}

TEST_F(DropdownTest, AListWithRoomNeitherBelowNorAboveStaysOnTheScreen) {
  for (int i = 0; i < 16; ++i) dropdown->AddOptions({"Extra " + std::to_string(i)});
  const int n = static_cast<int>(dropdown->options().size());  // 20 rows of 40: 800 > 720
  // Near the bottom, in the middle and near the top. The larger free side measures 660, 340 and
  // 660, so 800 units of rows fit on neither side at any of them.
  for (float y : {20.0f, 340.0f, 660.0f}) {
    dropdown->GetComponent<RectTransform>()->SetFixedRect(100, y, 200, 40);
    const Rect first = dropdown->OptionRect(0), last = dropdown->OptionRect(n - 1);
    EXPECT_LE(first.yMax(), 720.0f) << "control at " << y;
    EXPECT_GE(last.y, 0.0f) << "control at " << y;
    // Twenty rows on a 720 high screen can be at most 36 each, so a valid row height lies between
    // 30 and 36 instead of the usual 40.
    EXPECT_GT(first.height, 30.0f) << "squeezed, not collapsed";
    // From the first row to the last there are n - 1 steps of one row height, so gaps or overlaps
    // would show up here. The tolerance absorbs float rounding.
    EXPECT_NEAR(first.y - last.y, (n - 1) * first.height, 0.01f) << "rows stay in order";
  }
}

TEST_F(UiTest, ToggleClickFlipsAndFiresAndItsCheckMarkFollows) {
  auto* toggle = Widget<Toggle>(MakeCanvas(), "Toggle", 0, 0, 40, 40);
  auto* check = world.CreateEntity("Check", &toggle->entity())->AddComponent<Image>();
  // Keeps the check mark out of hit tests, so the taps land on the toggle itself.
  check->raycastTarget = false;
  toggle->graphic = check;
  // Sets a known starting state before the listener exists, so the recorded values start with the
  // first tap.
  toggle->SetIsOnWithoutNotify(false);
  std::vector<bool> values;
  toggle->onValueChanged.AddListener([&](bool on) { values.push_back(on); });
  Tap({20, 20});
  EXPECT_TRUE(toggle->isOn());
  EXPECT_TRUE(check->enabled());
  Tap({20, 20});
  toggle->SetIsOn(false);  // already off: no event
  EXPECT_EQ(values, (std::vector<bool>{true, false}));
  EXPECT_FALSE(check->enabled());
}

}  // namespace
}  // namespace gb::test
