// AudioListener: the ears for 3D sound, usually on the main camera. When several are enabled
// the one enabled last hears (switching to a vehicle camera switches the ears with it).
#pragma once

#include "platform/engine/Component.h"

namespace gb {

class AudioSystem;

class AudioListener : public Component {
  GB_COMPONENT(AudioListener, Component)
 public:
  // m/s, estimated from the entity's motion (used for Doppler).
  Vector3 velocity() const { return velocity_; }

  ~AudioListener() override;
  // The AudioSystem adds and removes it as the world tells it of enabling and disabling.
  void Unregister();

 private:
  friend class AudioSystem;
  AudioSystem* system_ = nullptr;
  Vector3 lastPosition_;
  Vector3 velocity_;
  bool tracked_ = false;
};

}  // namespace gb
