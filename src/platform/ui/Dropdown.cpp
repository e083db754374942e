#include "platform/ui/Dropdown.h"

#include "platform/engine/World.h"
#include "platform/ui/UiLayout.h"
#include "platform/ui/UiSystem.h"

namespace gb {

int Dropdown::Clamp(int index) const {
  if (options_.empty()) return 0;
  return Mathf::Clamp(index, 0, static_cast<int>(options_.size()) - 1);
}

void Dropdown::SetOptions(const std::vector<std::string>& options) {
  options_ = options;
  value_ = Clamp(value_);
  RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::string>& options) {
  options_.insert(options_.end(), options.begin(), options.end());
  RefreshShownValue();
}

void Dropdown::AddOption(const std::string& option) {
  options_.push_back(option);
  RefreshShownValue();
}

void Dropdown::ClearOptions() {
  options_.clear();
  value_ = 0;
  RefreshShownValue();
}

void Dropdown::SetValue(int index) {
  const int before = value_;
  SetValueWithoutNotify(index);
  if (value_ != before) onValueChanged.Invoke(value_);
}

void Dropdown::SetValueWithoutNotify(int index) {
  value_ = Clamp(index);
  RefreshShownValue();
}

void Dropdown::RefreshShownValue() {
  Text* caption = captionText.Get();
  if (!caption) return;
  caption->SetText(options_.empty() ? std::string() : options_[static_cast<size_t>(value_)]);
}

void Dropdown::Show() {
  if (expanded_ || !IsInteractable() || options_.empty()) return;
  expanded_ = true;
  highlighted_ = -1;
  if (UiSystem* ui = world().GetService<UiSystem>()) ui->SetExpanded(this);
}

void Dropdown::Hide() {
  if (!expanded_) return;
  expanded_ = false;
  highlighted_ = -1;
  if (UiSystem* ui = world().GetService<UiSystem>()) ui->ReleaseExpanded(this);
}

Rect Dropdown::OptionRect(int index) const {
  const UiSystem* ui = world().GetService<UiSystem>();
  const UiPlacement p =
      UiLayout::ComputePlacement(entity(), ui ? ui->screenSize() : UiSystem::kDefaultScreenSize);
  const float h = itemHeight > 0 ? itemHeight * p.scale : p.rect.height;
  const float n = static_cast<float>(options_.size());
  const float i = static_cast<float>(index);
  if (p.rect.y - n * h >= 0) return {p.rect.x, p.rect.y - (i + 1) * h, p.rect.width, h};
  return {p.rect.x, p.rect.yMax() + (n - 1 - i) * h, p.rect.width, h};
}

void Dropdown::SelectOption(int index) {
  if (index < 0 || index >= static_cast<int>(options_.size())) return;
  Hide();
  SetValue(index);
}

void Dropdown::OnPointerClick(const PointerEvent& e) {
  if (e.button != 0 || !IsInteractable()) return;
  if (expanded_)
    Hide();
  else
    Show();
}

void Dropdown::OnDisable() {
  Selectable::OnDisable();
  Hide();
}

}  // namespace gb
