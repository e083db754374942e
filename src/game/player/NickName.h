// The floating name label over a remote character (the character's "NickName" entity): turned
// to face the main camera each frame and drawn as an outlined label.
//
//   nick_name->SetActive(true);
//   nick_name->GetComponent<NickName>()->SetNickname("Ann");
#pragma once

#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Json.h"

namespace gb::game {

class NickName : public Component {
  GB_COMPONENT(NickName, Component)
 public:
  std::string nickname() const { return nickname_; }
  void SetNickname(std::string nickname) { nickname_ = std::move(nickname); }

  static void Reflect(TypeBuilder<NickName>& t) {
    t.Property("nickname", &NickName::nickname, &NickName::SetNickname);
  }

 private:
  std::string nickname_;
};

}  // namespace gb::game
