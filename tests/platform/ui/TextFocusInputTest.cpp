// A focused input field holds the keyboard: the game's input sees no keys while any field has
// the focus, and the editing keys (Enter, Backspace, Escape) reach the field the same way from
// the window and from the sim.
#include "UiFixture.h"

#include "platform/input/VirtualInput.h"

namespace gb::test {
namespace {

TEST_F(UiTest, AFocusedFieldTakesTheKeyboardFromTheGame) {
  Entity* canvas = MakeCanvas();
  auto* a = Widget<InputField>(canvas, "A", 0, 0, 200, 40);
  auto* b = Widget<InputField>(canvas, "B", 0, 100, 200, 40);
  VirtualInput& input = world.input();
  EXPECT_FALSE(input.textCapture());
  Tap({10, 10});
  EXPECT_TRUE(input.textCapture()) << "focused by a press";
  Tap({10, 110});
  EXPECT_TRUE(input.textCapture()) << "the focus moved to another field";
  EXPECT_TRUE(b->isFocused());
  Tap({600, 600});
  EXPECT_FALSE(input.textCapture()) << "a press elsewhere ends the edit";
  a->ActivateInputField();
  EXPECT_TRUE(input.textCapture()) << "focused by code";
  a->entity().SetActive(false);
  EXPECT_FALSE(input.textCapture()) << "a hidden field lets the keyboard go";
  a->entity().SetActive(true);
  b->SetFocused(true);
  ASSERT_TRUE(input.textCapture());
  b->SetFocused(false);
  EXPECT_FALSE(input.textCapture());
}

TEST_F(UiTest, EnterSubmitsEscapeOnlyEndsTheEdit) {
  Entity* canvas = MakeCanvas();
  auto* field = Widget<InputField>(canvas, "Chat", 0, 0, 200, 40);
  std::vector<std::string> events;
  field->onEndEdit.AddListener([&](const std::string& s) { events.push_back("end " + s); });
  field->onSubmit.AddListener([&](const std::string& s) { events.push_back("submit " + s); });
  // An end-edit listener that clears the field does not change what was submitted.
  field->onEndEdit.AddListener([&](const std::string&) { field->SetTextWithoutNotify(""); });

  struct Case {
    KeyCode key;
    bool edits;
    std::vector<std::string> events;
    const char* left;
  };
  const Case cases[] = {
      {KeyCode::Return, true, {"end hey", "submit hey"}, ""},
      {KeyCode::KeypadEnter, true, {"end hey", "submit hey"}, ""},
      {KeyCode::Escape, true, {"end hey"}, ""},
      {KeyCode::Backspace, true, {}, "he"},
      {KeyCode::W, false, {}, "hey"},
  };
  for (const Case& c : cases) {
    events.clear();
    field->SetTextWithoutNotify("");
    Tap({10, 10});
    ASSERT_TRUE(field->isFocused());
    ui->TextInput("hey");
    EXPECT_EQ(ui->EditKey(c.key), c.edits) << KeyName(c.key);
    EXPECT_EQ(events, c.events) << KeyName(c.key);
    EXPECT_EQ(field->text(), c.left) << KeyName(c.key);
    field->DeactivateInputField();
  }
  // Nothing focused: the keys are not the UI's.
  events.clear();
  EXPECT_FALSE(ui->EditKey(KeyCode::Return));
  EXPECT_FALSE(ui->EditKey(KeyCode::Escape));
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace gb::test
