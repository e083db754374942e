/*
 * Mixes a fixed set of voices into interleaved stereo float output, driven by commands that arrive
 * through a ring buffer. Push adds commands at the head; Render drains them from the tail through
 * Apply, then has MixVoice add each active voice to the zeroed output and soft-limits the sum. The
 * two sides share only the queue and its atomic indices, plus two counters that Render publishes,
 * so there must be a single pushing thread and a single rendering thread. Voice state is touched
 * only while rendering.
 */
#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gb {

bool Mixer::Push(const MixerCommand& command) {
  const size_t head = head_.load(std::memory_order_relaxed);
  const size_t next = (head + 1) % kQueueSize;
  // One slot stays empty so that head == tail can only mean an empty queue. When full, the command
  // is dropped and the caller gets false.
  if (next == tail_.load(std::memory_order_acquire)) return false;
  queue_[head] = command;
  // The release store publishes the slot written above; storing head first could let Render read a
  // half-written command.
  head_.store(next, std::memory_order_release);
  return true;
}

size_t Mixer::QueueFree() const {
  const size_t head = head_.load(std::memory_order_relaxed);
  const size_t tail = tail_.load(std::memory_order_acquire);
  // Adding kQueueSize keeps the unsigned difference from wrapping. With size 8, head 1 and tail 6,
  // 3 slots are used and 4 are free.
  return kQueueSize - 1 - (head + kQueueSize - tail) % kQueueSize;
}

Mixer::Voice* Mixer::Find(uint32_t id) {
  // A voice fading out after StopAll may share its id with its restarted copy: skip it.
  for (Voice& v : voices_)
    if (v.active && !v.stopping && v.id == id) return &v;
  return nullptr;
}

void Mixer::Apply(const MixerCommand& c) {
  switch (c.type) {
    case MixerCommand::Type::Start: {
      if (!c.clip || c.clip->samples.empty()) return;
      Voice* slot = nullptr;
      for (Voice& v : voices_)
        if (!v.active) {
          slot = &v;
          break;
        }
      if (!slot) {
        // Full: take over the quietest voice. The game thread keeps within the limit, so this
        // only happens while old voices are still fading out.
        slot = &voices_[0];
        for (Voice& v : voices_)
          if (std::max(v.gainLeft, v.gainRight) < std::max(slot->gainLeft, slot->gainRight))
            slot = &v;
      }
      Voice& v = *slot;
      v = Voice{};
      v.active = true;
      v.id = c.voice;
      v.loop = c.loop;
      v.paused = c.paused;
      // Only a raw pointer is kept, so the clip's samples must stay alive and unmoved while the
      // voice plays.
      v.samples = c.clip->samples.data();
      v.length = c.clip->samples.size();
      v.position = std::clamp(c.position, 0.0, static_cast<double>(v.length));
      v.rate = c.rate;
      // Clips start with their own attack, so the first block needs no ramp.
      v.gainLeft = v.targetLeft = c.gainLeft;
      v.gainRight = v.targetRight = c.gainRight;
      return;
    }
    case MixerCommand::Type::Update: {
      Voice* v = Find(c.voice);
      if (!v) return;
      v->targetLeft = c.gainLeft;
      v->targetRight = c.gainRight;
      v->rate = c.rate;
      v->paused = c.paused;
      if (c.seek) v->position = std::clamp(c.position, 0.0, static_cast<double>(v->length));
      return;
    }
    case MixerCommand::Type::Stop: {
      Voice* v = Find(c.voice);
      if (v) {
        v->stopping = true;
        v->fadeLeft = kFadeFrames;
      }
      return;
    }
    case MixerCommand::Type::StopAll:
      // Voices already fading are skipped, so their fade does not start over.
      for (Voice& v : voices_)
        if (v.active && !v.stopping) {
          v.stopping = true;
          v.fadeLeft = kFadeFrames;
        }
      return;
  }
}

void Mixer::MixVoice(Voice& v, float* out, int frames) {
  // Paused voices ramp down and then hold their place.
  const float targetL = v.paused ? 0.0f : v.targetLeft;
  const float targetR = v.paused ? 0.0f : v.targetRight;
  if (v.paused && v.gainLeft == 0 && v.gainRight == 0) return;
  const float stepL = (targetL - v.gainLeft) / static_cast<float>(frames);
  const float stepR = (targetR - v.gainRight) / static_cast<float>(frames);
  const double len = static_cast<double>(v.length);
  for (int i = 0; i < frames; ++i) {
    if (v.position >= len) {
      if (!v.loop) {
        v.active = false;
        return;
      }
      // fmod also handles a rate longer than the clip: with length 100, position 250.5 becomes
      // 50.5.
      v.position = std::fmod(v.position, len);
    }
    const size_t idx = static_cast<size_t>(v.position);
    const float frac = static_cast<float>(v.position - static_cast<double>(idx));
    const float a = v.samples[idx];
    // Interpolation past the last sample blends towards the first one when looping, otherwise
    // towards silence.
    const float b = idx + 1 < v.length ? v.samples[idx + 1] : (v.loop ? v.samples[0] : 0.0f);
    float s = a + (b - a) * frac;
    if (v.stopping) {
      if (v.fadeLeft <= 0) {
        v.active = false;
        return;
      }
      // With kFadeFrames at 4 the factors would be 1, 0.75, 0.5 and 0.25, and the voice ends on
      // the next frame.
      s *= static_cast<float>(v.fadeLeft--) / static_cast<float>(kFadeFrames);
    }
    v.gainLeft += stepL;
    v.gainRight += stepR;
    out[2 * i] += s * v.gainLeft;
    out[2 * i + 1] += s * v.gainRight;
    v.position += v.rate;
  }
  // Landing exactly on the target removes rounding error from the steps, which the exact zero test
  // for paused voices relies on.
  v.gainLeft = targetL;
  v.gainRight = targetR;
  if (!v.loop && v.position >= len) v.active = false;
}

void Mixer::Render(float* out, int frames) {
  size_t tail = tail_.load(std::memory_order_relaxed);
  const size_t head = head_.load(std::memory_order_acquire);
  while (tail != head) {
    Apply(queue_[tail]);
    tail = (tail + 1) % kQueueSize;
  }
  // Released only after the commands are applied, so Push cannot overwrite a slot still being
  // read.
  tail_.store(tail, std::memory_order_release);

  // Commands take effect even when no frames are requested; returning here also keeps MixVoice
  // from dividing by zero.
  if (frames <= 0) return;
  std::memset(out, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
  int active = 0;
  for (Voice& v : voices_) {
    if (!v.active) continue;
    MixVoice(v, out, frames);
    if (v.active) ++active;
  }
  // Soft knee above 0.8 so a pile-up of explosions saturates instead of wrapping or clicking.
  for (int i = 0; i < 2 * frames; ++i) {
    const float x = out[i];
    const float ax = std::fabs(x);
    // The curve meets the straight part at 0.8 and stays within 1: an input of 1.0 gives about
    // 0.952.
    if (ax > 0.8f) out[i] = std::copysign(0.8f + 0.2f * std::tanh((ax - 0.8f) / 0.2f), x);
  }
  activeVoices_.store(active, std::memory_order_relaxed);
  framesRendered_.fetch_add(static_cast<uint64_t>(frames), std::memory_order_relaxed);
}

}  // namespace gb
