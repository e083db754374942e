// Shared fixture: a world with the UI installed on a 1280x720 screen, helpers that build widgets
// at fixed pixel rects (a canvas at its reference resolution has scale 1), and two recording
// components.
#pragma once

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/World.h"
#include "platform/ui/Ui.h"

namespace gb::test {

// Operations for UI bindings to call; each call is recorded as text.
class UiTarget : public Component {
  GB_COMPONENT(UiTarget, Component)
 public:
  std::vector<std::string> calls;
  void Connect() { calls.push_back("Connect"); }
  void Refresh() { calls.push_back("Refresh"); }
  void SetIndex(int i) { calls.push_back("SetIndex " + std::to_string(i)); }
  void SetName(std::string s) { calls.push_back("SetName " + s); }
  void SetFlag(bool b) { calls.push_back(std::string("SetFlag ") + (b ? "true" : "false")); }
  void SetMap(int i) { calls.push_back("SetMap int " + std::to_string(i)); }
  void SetMapName(std::string s) { calls.push_back("SetMap string " + s); }
  void Show(Handle<Entity> e) { calls.push_back("Show " + (e.Get() ? e->name() : "null")); }
  void Throw() { throw std::runtime_error("boom"); }
  static void Reflect(TypeBuilder<UiTarget>& t) {
    t.Op("Connect", &UiTarget::Connect)
        .Op("Refresh", &UiTarget::Refresh)
        .Op("SetIndex", &UiTarget::SetIndex)
        .Op("SetName", &UiTarget::SetName)
        .Op("SetFlag", &UiTarget::SetFlag)
        .Op("SetMap", &UiTarget::SetMap)
        .Op("SetMap", &UiTarget::SetMapName)
        .Op("Show", &UiTarget::Show)
        .Op("Throw", &UiTarget::Throw);
  }
};

// Records the pointer events it gets ("Down 0 (x,y)") and takes the kinds in `kinds`.
class PointerProbe : public Component, public PointerHandler {
  GB_COMPONENT(PointerProbe, Component)
 public:
  uint32_t kinds = kAllPointerEvents;
  std::vector<std::string> events;
  std::vector<PointerEvent> drags;
  uint32_t HandledPointerEvents() const override { return kinds; }
  void OnPointerEnter(const PointerEvent& e) override { Log("Enter", e); }
  void OnPointerExit(const PointerEvent& e) override { Log("Exit", e); }
  void OnPointerDown(const PointerEvent& e) override { Log("Down", e); }
  void OnPointerUp(const PointerEvent& e) override { Log("Up", e); }
  void OnPointerClick(const PointerEvent& e) override { Log("Click", e); }
  void OnDrag(const PointerEvent& e) override {
    drags.push_back(e);
    Log("Drag", e);
  }
  void OnScroll(const PointerEvent& e) override { Log("Scroll", e); }

 private:
  void Log(const char* what, const PointerEvent& e) {
    events.push_back(std::string(what) + " " + std::to_string(e.pointerId));
  }
};

class UiTest : public ::testing::Test {
 protected:
  UiTest() : assets(GRAVBOX_TEST_DIR "/platform/ui/data"), world(Options(), assets) {
    RegisterUiTypes(assets.types());
    assets.types().Add<UiTarget>();
    assets.types().Add<PointerProbe>();
    ui = InstallUi(world);
  }
  static WorldOptions Options() {
    WorldOptions o;
    o.name = "uitest";
    return o;
  }

  Entity* MakeCanvas(const std::string& name = "Canvas", int sortOrder = 0) {
    Entity* e = world.CreateEntity(name);
    e->AddComponent<Canvas>()->sortOrder = sortOrder;
    return e;
  }
  // An element at a fixed rect (canvas units from the parent's bottom-left), with an Image unless
  // asked not to.
  Entity* Box(Entity* parent, const std::string& name, float x, float y, float w, float h,
              bool image = true) {
    Entity* e = world.CreateEntity(name, parent);
    e->AddComponent<RectTransform>()->SetFixedRect(x, y, w, h);
    if (image) e->AddComponent<Image>();
    return e;
  }
  template <class T>
  T* Widget(Entity* parent, const std::string& name, float x, float y, float w, float h) {
    return Box(parent, name, x, y, w, h)->AddComponent<T>();
  }
  // A finger's tap: down and up at one point.
  void Tap(Vector2 at, int pointer = 0) {
    ui->PointerDown(pointer, at);
    ui->PointerUp(pointer, at);
  }
  // Log lines captured so far, joined, for "contains" checks.
  std::string LogText() {
    std::string all;
    for (const LogLine& l : world.log().Capture()) all += l.text + "\n";
    return all;
  }

  Assets assets;
  World world;
  UiSystem* ui = nullptr;
};

}  // namespace gb::test
