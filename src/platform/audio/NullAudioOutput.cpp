/*
 * Keeps a bounded record of sound starts and, on request, has the attached mixer fill a reusable
 * buffer.
 */
#include "platform/audio/NullAudioOutput.h"

#include "platform/audio/Mixer.h"

namespace gb {

void NullAudioOutput::OnSoundStarted(const PlayRecord& record) {
  if (limit_ > 0 && played_.size() >= limit_) {
    played_.pop_front();
    ++dropped_;
  }
  played_.push_back(record);
}

std::deque<PlayRecord> NullAudioOutput::TakePlayed() {
  std::deque<PlayRecord> out;
  out.swap(played_);
  return out;
}

std::span<const float> NullAudioOutput::Render(int frames) {
  if (frames <= 0 || !mixer_) return {};
  // The returned span views buffer_, so the next Render overwrites or invalidates it.
  buffer_.resize(2 * static_cast<size_t>(frames));
  mixer_->Render(buffer_.data(), frames);
  return buffer_;
}

}  // namespace gb
