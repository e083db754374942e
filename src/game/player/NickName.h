// The floating name label over a remote character (the character's "NickName" entity, switched
// on only on the copies of other players' characters): the entity turns to face the main camera
// each frame, and the nickname is drawn there as an outlined screen label, smaller with distance
// but readable at 30 m, hidden behind the camera, behind walls and props, and beyond
// kMaxDistance.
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
  static constexpr float kMaxDistance = 60;   // m from the camera beyond which no label shows
  static constexpr float kNearDistance = 10;  // m up to which the label has its full size
  static constexpr int kNearFontSize = 24;    // pixels on a 720-pixel-high view, up close
  static constexpr int kFarFontSize = 16;     // pixels on a 720-pixel-high view, at kMaxDistance

  std::string nickname() const { return nickname_; }
  void SetNickname(std::string nickname) { nickname_ = std::move(nickname); }

  // Font size (pixels, for a 720-pixel-high view) of the label at that distance (m).
  static int FontSizeAt(float distance);

  void LateUpdate() override;

  static void Reflect(TypeBuilder<NickName>& t);

 private:
  bool HiddenByGeometry(const Vector3& eye, const Vector3& label) const;

  std::string nickname_;
};

}  // namespace gb::game
