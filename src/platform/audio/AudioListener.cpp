/*
 * Tells the audio system to drop a listener that is unregistered or destroyed; clearing system_
 * keeps the destructor from repeating the call.
 */
#include "platform/audio/AudioListener.h"

#include "platform/audio/AudioSystem.h"
#include "platform/engine/World.h"

namespace gb {

AudioListener::~AudioListener() {
  if (system_) system_->RemoveListener(this);
}

void AudioListener::Unregister() {
  if (system_) system_->RemoveListener(this);
  system_ = nullptr;
}

}  // namespace gb
