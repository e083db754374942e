// The HUD's chat line: T (the "Chat" button) or the HUD's chat button opens a text field with
// the keyboard focus; Enter sends what was typed through the HUD manager's SendMessageChat and
// closes it; Escape, or a press anywhere else, closes it without sending. While the field has
// the focus the game sees no keyboard keys (the UI's text capture), so typing does not walk,
// jump or open menus. Opening frees a captured mouse cursor, closing captures it again.
#pragma once

#include <string>

#include "platform/engine/Json.h"

#include "platform/engine/Component.h"

namespace gb {
class InputField;
}

namespace gb::game {

class Pause;

class ChatInput : public Component {
  GB_COMPONENT(ChatInput, Component)
 public:
  Handle<Entity> panel;      // the chat line's box, shown while open
  Handle<InputField> field;  // the text field in it
  Handle<Pause> pause;       // optional: no chat opens over the pause menu

  std::string lastMessage;  // the last text sent
  int sent = 0;             // messages sent since the HUD was made

  bool isOpen() const { return open_; }
  // Shows the box with an empty field that has the keyboard focus.
  void Open();
  // Hides it; nothing is sent.
  void Close();

  void Start() override;
  void Update() override;
  void OnDestroy() override;

  static void Reflect(TypeBuilder<ChatInput>& t);

 private:
  void Send(const std::string& text);
  void Listen(bool on);

  bool open_ = false;
  bool relockCursor_ = false;  // the cursor was captured when the box opened
  int endEditListener_ = -1, submitListener_ = -1;
};

}  // namespace gb::game
