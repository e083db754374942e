// The one registration path: a system hears of the components of its kinds as they are enabled
// and disabled, and of those enabled before it subscribed.
#include "EngineFixture.h"

namespace gb::test {
namespace {

class Shape : public Component {
  GB_COMPONENT(Shape, Component)
 public:
  std::string label;
  bool disableInOnEnable = false;
  void OnEnable() override {
    Calls().push_back(label + ".OnEnable");
    if (disableInOnEnable) SetEnabled(false);
  }
  void OnDisable() override { Calls().push_back(label + ".OnDisable"); }
};
class Ball : public Shape {
  GB_COMPONENT(Ball, Shape)
};
class Other : public Component {
  GB_COMPONENT(Other, Component)
};

// Writes "+label" / "-label" into Calls(), so the order against OnEnable/OnDisable shows.
class ShapeSystem : public WorldSystem {
 public:
  void OnComponentEnabled(Component& c) override {
    Calls().push_back("+" + Label(c));
    ++enabled;
  }
  void OnComponentDisabled(Component& c) override {
    Calls().push_back("-" + Label(c));
    ++disabled;
  }
  static std::string Label(Component& c) {
    auto* s = dynamic_cast<Shape*>(&c);
    return s ? s->label : "not a shape";
  }
  int enabled = 0, disabled = 0;
};

Shape* AddShape(Entity* e, const std::string& label, bool ball = false) {
  Shape* s = ball ? e->AddComponent<Ball>() : e->AddComponent<Shape>();
  s->label = label;
  return s;
}

TEST_F(EngineTest, ASystemAddedLaterHearsOfTheComponentsEnabledBeforeInTreeOrder) {
  Entity* a = world.CreateEntity("a");
  Entity* b = world.CreateEntity("b");
  Entity* a1 = world.CreateEntity("a1", a);
  // Labels are given after AddComponent (OnEnable has run by then): only the replay reads them.
  AddShape(b, "b");
  AddShape(a1, "a1", /*ball=*/true);
  AddShape(a, "a");
  AddShape(world.CreateEntity("off", a), "off")->entity().SetActive(false);
  AddShape(a, "disabled")->SetEnabled(false);
  a->AddComponent<Other>();
  Calls().clear();
  ShapeSystem sys;
  world.Subscribe(&sys, Shape::StaticType());  // Ball is a Shape: it counts
  EXPECT_EQ(Calls(), (std::vector<std::string>{"+a", "+a1", "+b"}));
  world.Subscribe(&sys, Shape::StaticType());  // twice is once
  EXPECT_EQ(sys.enabled, 3);
  world.RemoveSystem(&sys);
}

TEST_F(EngineTest, EnableDisableAndDestroyAreToldExactlyOnceEach) {
  ShapeSystem sys;
  world.Subscribe(&sys, Shape::StaticType());
  Entity* parent = world.CreateEntity("p");
  Entity* e = world.CreateEntity("e", parent);
  Shape* s = e->AddComponent<Shape>();
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> calls;
  };
  const Step steps[] = {
      {"disable", [&] { s->SetEnabled(false); }, {"-s", "s.OnDisable"}},
      {"disable again", [&] { s->SetEnabled(false); }, {}},
      {"enable", [&] { s->SetEnabled(true); }, {"s.OnEnable", "+s"}},
      {"parent inactive", [&] { parent->SetActive(false); }, {"-s", "s.OnDisable"}},
      {"self inactive under inactive", [&] { e->SetActive(false); }, {}},
      {"parent active, self not", [&] { parent->SetActive(true); }, {}},
      {"self active", [&] { e->SetActive(true); }, {"s.OnEnable", "+s"}},
      {"destroy", [&] { world.Destroy(e); }, {"-s", "s.OnDisable"}},
      {"end of frame", [&] { world.Tick(0.02f); }, {}},
  };
  s->label = "s";
  for (const Step& step : steps) {
    Calls().clear();
    step.act();
    EXPECT_EQ(Calls(), step.calls) << step.what;
  }
  EXPECT_EQ(sys.enabled, 3);
  EXPECT_EQ(sys.disabled, 3);

  // One that turns itself off in OnEnable was never on: the system hears nothing of it.
  Calls().clear();
  Entity* f = world.CreateEntity("f");
  f->SetActive(false);
  Shape* quitter = AddShape(f, "q");
  quitter->disableInOnEnable = true;
  f->SetActive(true);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"q.OnEnable", "q.OnDisable"}));

  // A destroyed component is told once; a removed system hears nothing more.
  Entity* g = world.CreateEntity("g");
  Shape* gone = AddShape(g, "g");
  world.Destroy(gone);
  world.Tick(0.02f);
  EXPECT_EQ(sys.disabled, 4);
  world.RemoveSystem(&sys);
  AddShape(g, "late");
  EXPECT_EQ(sys.enabled, 4);
}

TEST_F(EngineTest, EachWorldHasItsOwnExtensionAndMissingSystemsReadNull) {
  struct Table {
    int value = 0;
  };
  World other(Options(), assets);
  world.Extension<Table>().value = 3;
  EXPECT_EQ(world.Extension<Table>().value, 3);
  EXPECT_EQ(other.Extension<Table>().value, 0);
  EXPECT_EQ(world.tryPhysics(), nullptr);
  EXPECT_EQ(world.tryNetwork(), nullptr);
  EXPECT_EQ(world.tryRenderer(), nullptr);
  EXPECT_DEATH(world.network(), "NetworkService");
}

}  // namespace
}  // namespace gb::test
