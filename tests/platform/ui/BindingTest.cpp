// Listeners added in code and bindings written in data.
#include "UiFixture.h"

#include <nlohmann/json.hpp>

namespace gb::test {
namespace {

// Exercises the events of UI controls through their two sources of calls: listeners added in code
// and bindings that name a target, component and operation in data. Events are fired directly with
// Press or through simulated input, and the tests then compare the recorded calls, in order, with
// what was expected. The plain listener tests come first; those on the BoundMenu template follow,
// then templates that must fail to load and a trigger nested in a button.
TEST_F(UiTest, ListenersAddRemoveAndReplace) {
  auto* button = Widget<Button>(MakeCanvas(), "Button", 0, 0, 100, 100);
  std::string calls;
  const int first = button->onClick.AddListener([&] { calls += "1"; });
  const int second = button->onClick.AddListener([&] { calls += "2"; });
  EXPECT_NE(first, second);
  button->Press();
  EXPECT_EQ(calls, "12") << "in the order added";
  button->onClick.RemoveListener(first);
  button->Press();
  EXPECT_EQ(calls, "122");
  // Replacing the listener on every physics step (as the vehicle seats do) leaves exactly one.
  for (int step = 0; step < 5; ++step) {
    button->onClick.RemoveAllListeners();
    button->onClick.AddListener([&calls, step] { calls += "r" + std::to_string(step); });
  }
  calls.clear();
  Tap({50, 50});
  EXPECT_EQ(calls, "r4");
}

// The first listener removes every listener, itself included, and adds eight. The current firing
// must still reach "b", and the new ones must wait for the second press, which gives eight times
// "c".
TEST_F(UiTest, ListenersChangedDuringAnEventTakeEffectNextTime) {
  auto* button = Widget<Button>(MakeCanvas(), "Button", 0, 0, 100, 100);
  std::string calls;
  button->onClick.AddListener([&] {
    calls += "a";
    // Enough new listeners to move the list in memory while it is being walked.
    button->onClick.RemoveAllListeners();
    // The loop still uses the lambda's captures after RemoveAllListeners has dropped it, so the
    // event has to keep a running listener alive until it returns.
    for (int i = 0; i < 8; ++i) button->onClick.AddListener([&] { calls += "c"; });
  });
  button->onClick.AddListener([&] { calls += "b"; });
  button->Press();
  EXPECT_EQ(calls, "ab") << "the listeners present when it fired are the ones that run";
  calls.clear();
  button->Press();
  EXPECT_EQ(calls, "cccccccc");
}

TEST_F(UiTest, AThrowingListenerIsLoggedAndTheOthersRun) {
  auto* button = Widget<Button>(MakeCanvas(), "Button", 0, 0, 100, 100);
  int after = 0;
  // Added first on purpose: the counter behind it moves only if the exception is caught for each
  // listener rather than around the whole event.
  button->onClick.AddListener([] { throw std::runtime_error("boom"); });
  button->onClick.AddListener([&] { ++after; });
  Tap({50, 50});
  EXPECT_EQ(after, 1);
  EXPECT_NE(LogText().find("boom"), std::string::npos);
}

// Instantiates the BoundMenu template next to a separate "Manager" entity. Both carry a UiTarget
// that records its calls, so a test can tell which of them a binding reached.
class BoundMenuTest : public UiTest {
 protected:
  BoundMenuTest() {
    manager = world.CreateEntity("Manager")->AddComponent<UiTarget>();
    menu = world.Instantiate("BoundMenu");
    target = menu->GetComponent<UiTarget>();
  }
  template <class T>
  T* Get(const char* path) {
    // The path is relative to the menu's root, unlike the "Menu/..." paths given to ui. The result
    // of FindChild is not checked, so a wrong path crashes instead of failing an expectation.
    return menu->FindChild(path)->GetComponent<T>();
  }
  UiTarget* manager;
  Entity* menu;
  UiTarget* target;
};

TEST_F(BoundMenuTest, BoundOperationsGetTheControlsValue) {
  ASSERT_TRUE(ui->Click("Menu/Connect"));
  EXPECT_EQ(target->calls, (std::vector<std::string>{"Connect"}));

  target->calls.clear();
  Get<Dropdown>("Map")->SetValue(2);
  // SetMap has an int and a string form: the index picks the int one; Refresh takes nothing.
  EXPECT_EQ(target->calls, (std::vector<std::string>{"SetMap int 2", "Refresh"}));
  EXPECT_EQ(Get<Text>("Map/Caption")->text(), "Construct");

  target->calls.clear();
  ASSERT_TRUE(ui->TypeText("Menu/Name", "Alice"));
  // The same operation name now resolves to the string form, because the input field passes text
  // where the dropdown passed an index.
  EXPECT_EQ(target->calls, (std::vector<std::string>{"SetMap string Alice", "SetName Alice"}));

  target->calls.clear();
  auto* music = Get<Toggle>("Music");
  EXPECT_TRUE(music->isOn()) << "set from data without notifying";
  ASSERT_TRUE(ui->Click("Menu/Music"));
  // The toggle starts on, so one click turns it off and the binding receives the new state, not
  // the old one.
  EXPECT_EQ(target->calls, (std::vector<std::string>{"SetFlag false"}));
}

TEST_F(BoundMenuTest, GivenArgumentsTargetsOutsideTheTemplateAndTheControlItself) {
  ASSERT_TRUE(ui->Click("Menu/Settings"));
  // "Panel" resolves inside the template, "Manager" in the world at click time, and a binding
  // without a target reaches the button's own entity.
  EXPECT_EQ(target->calls, (std::vector<std::string>{"Show Panel"}));
  EXPECT_EQ(manager->calls, (std::vector<std::string>{"Connect"}));
  // The 7 is an argument given in the data; a button click has no value of its own to pass.
  EXPECT_EQ(Get<UiTarget>("Settings")->calls, (std::vector<std::string>{"SetIndex 7"}));
}

// RemoveAllListeners drops only what code added. The bindings stay and read back as the JSON they
// were written in, until ClearBindings removes them.
TEST_F(BoundMenuTest, DataBindingsSurviveRemoveAllListenersAndSaveAsWritten) {
  auto* connect = Get<Button>("Connect");
  connect->onClick.RemoveAllListeners();
  connect->Press();
  EXPECT_EQ(target->calls, (std::vector<std::string>{"Connect"}));
  const FieldInfo* f = connect->GetType().FindField("onClick");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->get(*connect),
            Json::parse(R"([{"target": ".", "component": "UiTarget", "op": "Connect"}])"));
  connect->onClick.ClearBindings();
  connect->Press();
  // Still the one call from the earlier press: with the bindings cleared, this press adds nothing.
  EXPECT_EQ(target->calls.size(), 1u);
}

// Three kinds of failure in one event: a target that does not exist, an operation that throws, and
// an argument of the wrong type. Each must leave its own log line without stopping the next
// binding or the listener.
TEST_F(BoundMenuTest, FailingBindingsAreLoggedNotThrown) {
  auto* connect = Get<Button>("Connect");
  connect->onClick.ClearBindings();
  connect->onClick.AddBinding({"Nowhere", "UiTarget", "Connect", nullptr, nullptr, nullptr});
  connect->onClick.AddBinding({".", "UiTarget", "Throw", nullptr, menu, nullptr});
  // Added from code, the wrong argument surfaces only when the button is pressed, whereas the
  // faulty templates in the next test are rejected on loading.
  connect->onClick.AddBinding({".", "UiTarget", "SetIndex", Json::array({"x"}), menu, nullptr});
  int listener = 0;
  connect->onClick.AddListener([&] { ++listener; });
  EXPECT_NO_THROW(connect->Press());
  EXPECT_EQ(listener, 1);
  const std::string log = LogText();
  EXPECT_NE(log.find("no entity 'Nowhere'"), std::string::npos) << log;
  EXPECT_NE(log.find("boom"), std::string::npos) << log;
  EXPECT_NE(log.find("cannot call UiTarget.SetIndex"), std::string::npos) << log;
}

// Each template has one fault in its onClick data. The error must carry the field, the file and a
// readable cause, so that whoever edits the data can find the spot.
TEST_F(UiTest, BadBindingsAreDataErrorsNamingTheField) {
  struct Case {
    const char* templ;
    const char* says;
  };
  const Case cases[] = {{"BadOp", "has no operation 'Nope'"},
                        {"BadComponent", "unknown component type 'NoSuchType'"},
                        {"BadKey", "unknown key 'arg'"},
                        {"BadArity", "another number of arguments"},
                        {"BadArgs", "args: expected an array"}};
  for (const Case& c : cases) {
    try {
      world.Instantiate(c.templ);
      ADD_FAILURE() << c.templ << " loaded";
    } catch (const DataError& e) {
      EXPECT_EQ(e.field, "onClick") << c.templ;
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      EXPECT_NE(e.file.find(c.templ), std::string::npos) << e.file;
    }
    // Inactive entities are searched too, so a half-built one left switched off would also be
    // found.
    EXPECT_EQ(world.FindIncludingInactive(c.templ), nullptr) << "nothing of it remains";
  }
}

TEST_F(UiTest, EventTriggerBindsPointerEnterAndExit) {
  Entity* canvas = MakeCanvas();
  auto* target = canvas->AddComponent<UiTarget>();
  auto* button = Widget<Button>(canvas, "Button", 0, 0, 200, 200);
  int clicks = 0;
  button->onClick.AddListener([&] { ++clicks; });
  // The area is a child of the button and covers only its lower left quarter, 0 to 100 of 200 on
  // each axis.
  auto* trigger = Box(&button->entity(), "Area", 0, 0, 100, 100)->AddComponent<EventTrigger>();
  trigger->onPointerEnter.AddBinding({"Canvas", "UiTarget", "Connect", nullptr, nullptr, nullptr});
  trigger->onPointerExit.AddBinding({"Canvas", "UiTarget", "Refresh", nullptr, nullptr, nullptr});
  ui->PointerMove(kMouseLeftPointer, {50, 50});
  // (150, 150) is outside the area but still on the button, so the exit must fire although the
  // pointer never leaves the parent.
  ui->PointerMove(kMouseLeftPointer, {150, 150});
  EXPECT_EQ(target->calls, (std::vector<std::string>{"Connect", "Refresh"}));
  // The tap lands on the area, not on bare button, so the click has to pass through the trigger to
  // be counted.
  Tap({50, 50});
  EXPECT_EQ(clicks, 1) << "a trigger with only enter and exit leaves clicks to the button";
}

}  // namespace
}  // namespace gb::test
