/*
 * Guards the way to the speakers: PlaySound refuses unplayable requests and caps the volume at 1,
 * while SoundBudget counts in windows that start with a request.
 */
#include "game/audio/SoundEvents.h"

namespace gb::game {

bool PlaySound(AudioSource* source, const ClipRef& clip, float volume) {
  if (!source || clip.empty() || volume <= 0 || !source->isActiveAndEnabled()) return false;
  source->PlayOneShot(clip, volume > 1 ? 1.0f : volume);
  return true;
}

bool SoundBudget::Take(float now, int perWindow, float window) {
  if (now - windowStart_ >= window || now < windowStart_) {
    windowStart_ = now;
    used_ = 0;
  }
  if (used_ >= perWindow) return false;
  ++used_;
  return true;
}

}  // namespace gb::game
