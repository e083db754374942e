/*
 * Turns scripted clicks, typing and finger drags into calls on a world's UiSystem, and reads an
 * element's state back as JSON. A click or typed text is a single call, but a drag outlives the
 * call that starts it: SimDrag sends the pointer down and queues the rest in a per-world
 * SimDragSystem, whose OnFrameBegin moves the finger and finally lifts it. Calls that can fail
 * return false and leave the reason in `error`.
 */
#include "app/SimUi.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>

#include "platform/ui/UiSystem.h"

namespace gb::app {

namespace {

// The fingers a scenario drags, moved at the start of each frame of the world they touch.
class SimDragSystem : public WorldSystem {
 public:
  // `points` must hold at least one entry because PointAt takes size() - 1; SimDrag ensures it by
  // pushing `from` first. `at` is the last position reached, so a finger held still sends no
  // moves.
  struct Drag {
    int finger = 0;
    std::vector<Vector2> points;  // the down point first
    float start = 0, seconds = 0, hold = 0;
    Vector2 at;
  };
  std::vector<Drag> drags;

  void OnFrameBegin(World& world) override {
    UiSystem* ui = world.tryUi();
    const float now = world.time().unscaledTime;
    for (auto it = drags.begin(); it != drags.end();) {
      const float t = now - it->start;
      const Vector2 p = PointAt(*it, t);
      if (ui && (p.x != it->at.x || p.y != it->at.y)) ui->PointerMove(it->finger, p);
      it->at = p;
      // The small margin lifts the finger on a frame that misses the end by float rounding alone,
      // not one frame later. Without a UI the drag still runs out, sending nothing.
      if (t + 1e-4f >= it->seconds + it->hold) {
        if (ui) ui->PointerUp(it->finger, p);
        it = drags.erase(it);
      } else {
        ++it;
      }
    }
  }

  // Where the finger is t s after it went down: along the polyline at even speed per segment.
  static Vector2 PointAt(const Drag& d, float t) {
    const size_t segments = d.points.size() - 1;
    if (segments == 0 || t >= d.seconds) return d.points.back();
    // Three points over 1 s: t = 0.75 gives f = 1.5, so i = 1 and u = 0.5, halfway along the
    // second segment. A drag of 0 s has returned above, before this division.
    const float f = std::max(0.0f, t / d.seconds) * static_cast<float>(segments);
    const size_t i = std::min(static_cast<size_t>(f), segments - 1);
    const float u = f - static_cast<float>(i);
    return d.points[i] + (d.points[i + 1] - d.points[i]) * u;
  }
};

// Kept as a world extension so later drags find the same system; the world owns the system, this
// only points at it.
struct SimDragSlot {
  SimDragSystem* system = nullptr;
};

}  // namespace

bool SimElementPoint(World& world, const std::string& path, Vector2& out, std::string& error) {
  UiSystem* ui = world.tryUi();
  if (!ui) {
    error = "no UI in this client";
    return false;
  }
  Entity* element = ui->FindElement(path);
  if (!element || !element->activeInHierarchy()) {
    error = "cannot touch '" + path + "' (missing or hidden)";
    return false;
  }
  for (const UiDrawItem& item : ui->BuildDrawList()) {
    if (item.entity != element) continue;
    const Vector2 centre = item.rect.center();
    Entity* hit = ui->Raycast(centre);
    // A hit on a descendant, such as a label inside a button, is accepted as a touch on the
    // element.
    if (!hit || !hit->IsChildOf(element)) {
      error = "cannot touch '" + path + "' (covered or not a touch target)";
      return false;
    }
    out = centre;
    return true;
  }
  error = "cannot touch '" + path + "' (not on an active canvas)";
  return false;
}

bool SimDrag(World& world, int finger, Vector2 from, std::vector<Vector2> points, float seconds,
             float hold, std::string& error) {
  UiSystem* ui = world.tryUi();
  if (!ui) {
    error = "no UI in this client";
    return false;
  }
  SimDragSlot& slot = world.Extension<SimDragSlot>();
  if (!slot.system) slot.system = world.OwnSystem(std::make_unique<SimDragSystem>());
  for (const SimDragSystem::Drag& d : slot.system->drags)
    if (d.finger == finger) {
      error = "finger " + std::to_string(finger) + " is already down";
      return false;
    }
  SimDragSystem::Drag d;
  d.finger = finger;
  d.points.push_back(from);
  d.points.insert(d.points.end(), points.begin(), points.end());
  d.start = world.time().unscaledTime;
  d.seconds = std::max(0.0f, seconds);
  d.hold = std::max(0.0f, hold);
  d.at = from;
  // The down event goes out at once; moves wait for the next OnFrameBegin.
  ui->PointerDown(finger, from);
  slot.system->drags.push_back(std::move(d));
  return true;
}

bool SimClick(World& world, const std::string& path, std::string& error) {
  auto* ui = world.tryUi();
  if (!ui) {
    error = "no UI in this client";
    return false;
  }
  if (!ui->Click(path)) {
    error = "cannot click '" + path + "' (missing, hidden, covered or not interactable)";
    return false;
  }
  return true;
}

bool SimType(World& world, const std::string& path, const std::string& text, bool submit,
             std::string& error) {
  auto* ui = world.tryUi();
  if (!ui) {
    error = "no UI in this client";
    return false;
  }
  if (!ui->TypeText(path, text, submit)) {
    error = "cannot type into '" + path + "' (missing, hidden or not an input field)";
    return false;
  }
  return true;
}

Json SimUiState(World& world, Entity* element) {
  (void)world;
  if (!element) return Json{{"exists", false}};
  Json j{{"exists", true}, {"active", element->activeInHierarchy()}};
  // Whatever the element's widgets reflect as their text, value and interactable state.
  for (const auto& c : element->components()) {
    const TypeInfo& t = c->GetType();
    // The first component that has a field supplies it; later ones do not overwrite it.
    for (const char* field : {"text", "isOn", "value", "interactable"})
      if (const FieldInfo* f = t.FindField(field); f && !j.contains(field)) j[field] = f->get(*c);
  }
  return j;
}

}  // namespace gb::app
