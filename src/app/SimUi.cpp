#include "app/SimUi.h"

#include <nlohmann/json.hpp>

#include "platform/ui/UiSystem.h"

namespace gb::app {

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
    for (const char* field : {"text", "isOn", "value", "interactable"})
      if (const FieldInfo* f = t.FindField(field); f && !j.contains(field)) j[field] = f->get(*c);
  }
  return j;
}

}  // namespace gb::app
