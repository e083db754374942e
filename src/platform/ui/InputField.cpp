#include "platform/ui/InputField.h"

#include "platform/core/Utf8.h"
#include "platform/engine/World.h"
#include "platform/ui/UiSystem.h"

namespace gb {

// Counts code points by skipping continuation bytes (10xxxxxx): the two bytes C3 A9 count as one.
size_t Utf8Length(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string InputField::Validate(std::string_view text) const {
  std::string out;
  out.reserve(text.size());
  bool point = false;
  size_t chars = 0;
  for (size_t i = 0; i < text.size();) {
    // One whole code point at a time, so a limit never cuts a character in half.
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const size_t len = Utf8CharLength(text.substr(i));
    if (len == 0) {  // not a character: dropped
      ++i;
      continue;
    }
    const std::string_view cp = text.substr(i, len);
    i += len;
    if (len == 1 && (lead < 0x20 || lead == 0x7F)) continue;  // one line: no control characters
    if (contentType != ContentType::Standard) {
      const char c = cp[0];
      const bool digit = len == 1 && c >= '0' && c <= '9';
      const bool minus = len == 1 && c == '-' && out.empty();
      const bool dot = len == 1 && c == '.' && contentType == ContentType::DecimalNumber && !point;
      if (!digit && !minus && !dot) continue;
      if (dot) point = true;
    }
    if (characterLimit > 0 && chars >= static_cast<size_t>(characterLimit)) break;
    if (byteLimit > 0 && out.size() + len > static_cast<size_t>(byteLimit)) break;
    out.append(cp);
    ++chars;
  }
  return out;
}

void InputField::SetText(const std::string& text) {
  const std::string before = text_;
  SetTextWithoutNotify(text);
  // Compares after validation, so input that was filtered away entirely raises no event.
  if (text_ != before) onValueChanged.Invoke(text_);
}

void InputField::SetTextWithoutNotify(const std::string& text) {
  text_ = Validate(text);
  UpdateVisuals();
}

bool InputField::SetTextFromUser(const std::string& text) {
  if (!IsInteractable()) return false;
  SetText(text);
  // True means the field accepted input, even if validation left the text as it was.
  return true;
}

void InputField::Submit() {
  // The text as submitted: an end-edit listener may clear the field.
  const std::string submitted = text_;
  if (focused_)
    DeactivateInputField();
  else
    onEndEdit.Invoke(text_);
  onSubmit.Invoke(submitted);
}

void InputField::Cancel() {
  DeactivateInputField();
}

void InputField::ActivateInputField() {
  if (focused_ || !IsInteractable()) return;
  if (UiSystem* ui = world().tryUi()) ui->SetFocus(this);
  focused_ = true;
}

void InputField::DeactivateInputField() {
  if (!focused_) return;
  focused_ = false;
  if (UiSystem* ui = world().tryUi()) ui->ReleaseFocus(this);
  onEndEdit.Invoke(text_);
}

void InputField::OnPointerDown(const PointerEvent& e) {
  Selectable::OnPointerDown(e);
  ActivateInputField();
}

void InputField::OnDisable() {
  Selectable::OnDisable();
  // A hidden field stops editing without reporting an end: nobody saw it end.
  if (focused_) {
    focused_ = false;
    if (UiSystem* ui = world().tryUi()) ui->ReleaseFocus(this);
  }
}

void InputField::UpdateVisuals() {
  if (Text* t = textComponent.Get()) {
    t->richText = false;  // what was typed shows as typed
    t->SetText(text_);
  }
  if (Text* p = placeholder.Get()) p->SetEnabled(text_.empty());
}

}  // namespace gb
