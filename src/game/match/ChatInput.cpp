#include "game/match/ChatInput.h"

#include "game/match/GameSettings.h"
#include "game/match/GuiManager.h"
#include "game/match/Pause.h"
#include "platform/engine/World.h"
#include "platform/input/VirtualInput.h"
#include "platform/render/FrontEnd.h"
#include "platform/ui/InputField.h"

namespace gb::game {

void ChatInput::Reflect(TypeBuilder<ChatInput>& t) {
  t.Field("panel", &ChatInput::panel)
      .Field("field", &ChatInput::field)
      .Field("pause", &ChatInput::pause)
      .Field("lastMessage", &ChatInput::lastMessage)
      .Field("sent", &ChatInput::sent)
      .Op("Open", &ChatInput::Open)
      .Op("Close", &ChatInput::Close);
}

void ChatInput::Start() {
  if (Entity* box = panel.Get()) box->SetActive(false);
  Listen(true);
}

void ChatInput::OnDestroy() {
  Listen(false);
}

void ChatInput::Listen(bool on) {
  InputField* f = field.Get();
  if (!f) return;
  if (on && endEditListener_ < 0) {
    // A press elsewhere or Escape ends the edit: the box goes, nothing is sent.
    endEditListener_ = f->onEndEdit.AddListener([this](const std::string&) { Close(); });
    // Enter: the edit ends as above, then the text goes out.
    submitListener_ = f->onSubmit.AddListener([this](const std::string& text) { Send(text); });
  } else if (!on && endEditListener_ >= 0) {
    f->onEndEdit.RemoveListener(endEditListener_);
    f->onSubmit.RemoveListener(submitListener_);
    endEditListener_ = submitListener_ = -1;
  }
}

void ChatInput::Update() {
  if (open_) {
    // Hidden from outside (the whole HUD area switched off): nothing to type into any more.
    InputField* f = field.Get();
    if (!f || !f->entity().activeInHierarchy()) Close();
    return;
  }
  if (Pause* p = pause.Get(); p && p->isPaused) return;
  if (world().input().GetButtonDown("Chat")) Open();
}

void ChatInput::Open() {
  InputField* f = field.Get();
  Entity* box = panel.Get();
  if (open_ || !f || !box) return;
  open_ = true;
  box->SetActive(true);
  f->SetTextWithoutNotify("");
  f->ActivateInputField();
  if (FrontEnd* front = world().tryFrontEnd()) {
    relockCursor_ = front->cursorLocked();
    if (relockCursor_) front->SetCursorLocked(false);
  }
}

void ChatInput::Close() {
  if (!open_) return;
  open_ = false;
  if (InputField* f = field.Get(); f && f->isFocused()) f->DeactivateInputField();
  if (Entity* box = panel.Get()) box->SetActive(false);
  FrontEnd* front = world().tryFrontEnd();
  const bool paused = pause.Get() && pause.Get()->isPaused;
  // Back to looking around, unless a menu opened meanwhile or the touch controls drive the HUD.
  if (front && relockCursor_ && !paused && GetSetting(world(), kTouchControlsKey) == 0)
    front->SetCursorLocked(true);
  relockCursor_ = false;
}

void ChatInput::Send(const std::string& text) {
  if (text.empty()) return;
  lastMessage = text;
  ++sent;
  if (GuiManager* gui = GuiManager::Instance(world())) gui->SendMessageChat(text);
}

}  // namespace gb::game
