// AudioClip: one sound held in memory as mono float samples, ready for the mixer.
//
// Clips are made once (synthesised from data/sounds.json or read from a WAV file) and never
// change afterwards, which is what lets the audio thread read them without locks.
#pragma once

#include <string>
#include <vector>

namespace gb {

struct AudioClip {
  std::string name;
  int sampleRate = 48000;      // Hz: 44100 or 48000
  std::vector<float> samples;  // mono, nominally in [-1, 1]
  bool loopable = false;       // made to loop without a seam

  float length() const {  // s
    return sampleRate > 0 ? static_cast<float>(samples.size()) / static_cast<float>(sampleRate)
                          : 0.0f;
  }
  bool empty() const { return samples.empty(); }
};

}  // namespace gb
