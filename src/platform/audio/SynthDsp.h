// Small offline DSP blocks for clip synthesis: oscillators, filters, envelopes, a room reverb and
// loop helpers. They run at load time only, so clarity wins over speed here.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "platform/core/Random.h"

namespace gb::synth {

inline constexpr float kPi = 3.14159265358979f;
inline constexpr float kTwoPi = 2 * kPi;

inline float MidiToHz(float note) {
  return 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f);
}

// Attack (s, linear) then exponential decay with time constant tau (s); 0 before t = 0.
inline float AttackDecay(float t, float attack, float tau) {
  if (t < 0) return 0;
  if (t < attack) return t / attack;
  return std::exp(-(t - attack) / tau);
}

inline float Smoothstep(float x) {
  x = std::clamp(x, 0.0f, 1.0f);
  return x * x * (3 - 2 * x);
}

// Rough gain that brings white noise low-passed at cutoff back to about the level of the
// unfiltered noise, so recipe levels mean the same whatever the cutoff.
inline float NoiseGain(float cutoffHz, float sampleRate) {
  return std::min(30.0f, std::sqrt(sampleRate / (2.0f * std::max(cutoffHz, 1.0f))));
}

// A frequency nudged so that a loop of `seconds` holds a whole number of its cycles (at least
// `minCycles`, and a multiple of `multiple`), which keeps periodic parts seamless at the loop
// point.
inline float LoopFrequency(float hz, float seconds, int multiple = 1, int minCycles = 1) {
  int cycles = static_cast<int>(std::lround(hz * seconds / multiple)) * multiple;
  cycles = std::max(cycles, minCycles * multiple);
  return static_cast<float>(cycles) / seconds;
}

// Topology-preserving state-variable filter (stable for any cutoff; safe to modulate per sample).
class Svf {
 public:
  struct Out {
    float lp, bp, hp, bpUnit;  // bpUnit: band-pass with unity gain at the centre
  };
  void Set(float cutoffHz, float q, float sampleRate) {
    const float fc = std::clamp(cutoffHz, 10.0f, 0.45f * sampleRate);
    g_ = std::tan(kPi * fc / sampleRate);
    k_ = 1.0f / std::max(q, 0.05f);
    a1_ = 1.0f / (1.0f + g_ * (g_ + k_));
    a2_ = g_ * a1_;
    a3_ = g_ * a2_;
  }
  Out Process(float v0) {
    const float v3 = v0 - ic2_;
    const float v1 = a1_ * ic1_ + a2_ * v3;
    const float v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
    ic1_ = 2 * v1 - ic1_;
    ic2_ = 2 * v2 - ic2_;
    return {v2, v1, v0 - k_ * v1 - v2, k_ * v1};
  }
  float Lp(float x) { return Process(x).lp; }
  float Hp(float x) { return Process(x).hp; }
  float Bp(float x) { return Process(x).bpUnit; }

 private:
  float g_ = 0, k_ = 1, a1_ = 0, a2_ = 0, a3_ = 0;
  float ic1_ = 0, ic2_ = 0;
};

// Band-limited sawtooth and square through polyBLEP, so bright notes do not alias harshly.
class Oscillator {
 public:
  void Reset(float phase = 0) { phase_ = phase; }
  float phase() const { return phase_; }
  // Advances by one sample at frequency hz and returns the waveform value before the step.
  float Sine(float hz, float sampleRate) {
    const float v = std::sin(kTwoPi * phase_);
    Step(hz / sampleRate);
    return v;
  }
  float Saw(float hz, float sampleRate) {
    const float dt = hz / sampleRate;
    const float v = 2 * phase_ - 1 - Blep(phase_, dt);
    Step(dt);
    return v;
  }
  float Square(float hz, float sampleRate) {
    const float dt = hz / sampleRate;
    float v = phase_ < 0.5f ? 1.0f : -1.0f;
    v += Blep(phase_, dt);
    float p2 = phase_ + 0.5f;
    if (p2 >= 1) p2 -= 1;
    v -= Blep(p2, dt);
    Step(dt);
    return v;
  }
  float Triangle(float hz, float sampleRate) {
    const float v = 4 * std::fabs(phase_ - 0.5f) - 1;
    Step(hz / sampleRate);
    return v;
  }

 private:
  static float Blep(float t, float dt) {
    if (dt <= 0) return 0;
    if (t < dt) {
      t /= dt;
      return t + t - t * t - 1;
    }
    if (t > 1 - dt) {
      t = (t - 1) / dt;
      return t * t + t + t + 1;
    }
    return 0;
  }
  void Step(float dt) {
    phase_ += dt;
    if (phase_ >= 1) phase_ -= std::floor(phase_);
  }
  float phase_ = 0;
};

// Smooth random curve through `points` values in [-1, 1], cosine-interpolated. At(phase) takes
// phase in [0, 1) and wraps, so the curve is periodic and loops cleanly.
class SmoothRandom {
 public:
  SmoothRandom(Random& rng, int points) : values_(static_cast<size_t>(std::max(points, 2))) {
    for (float& v : values_) v = rng.Range(-1.0f, 1.0f);
  }
  float At(float phase) const {
    const float n = static_cast<float>(values_.size());
    float x = (phase - std::floor(phase)) * n;
    const size_t i = static_cast<size_t>(x) % values_.size();
    const size_t j = (i + 1) % values_.size();
    const float f = x - std::floor(x);
    const float w = 0.5f - 0.5f * std::cos(kPi * f);
    return values_[i] + (values_[j] - values_[i]) * w;
  }

 private:
  std::vector<float> values_;
};

// Schroeder-style room: parallel damped combs into series all-passes. Used for shot and
// explosion tails so they sit in a space instead of stopping dead.
class Reverb {
 public:
  Reverb(float sampleRate, float decaySeconds, float damping = 0.35f) : damp_(damping) {
    static const int kCombs[] = {1116, 1188, 1277, 1356, 1422, 1491};
    static const int kAllpasses[] = {556, 441};
    const float scale = sampleRate / 44100.0f;
    for (int len : kCombs) {
      Comb c;
      c.buffer.assign(static_cast<size_t>(len * scale), 0.0f);
      const float delaySeconds = static_cast<float>(c.buffer.size()) / sampleRate;
      // Feedback that makes the comb fall 60 dB over the decay time.
      c.feedback = std::pow(10.0f, -3.0f * delaySeconds / std::max(decaySeconds, 0.05f));
      combs_.push_back(std::move(c));
    }
    for (int len : kAllpasses) allpasses_.emplace_back(static_cast<size_t>(len * scale), 0.0f);
    allpassIndex_.assign(allpasses_.size(), 0);
  }
  float Process(float x) {
    float out = 0;
    for (Comb& c : combs_) {
      const float y = c.buffer[c.index];
      c.filter = y * (1 - damp_) + c.filter * damp_;
      c.buffer[c.index] = x + c.filter * c.feedback;
      if (++c.index == c.buffer.size()) c.index = 0;
      out += y;
    }
    out /= static_cast<float>(combs_.size());
    for (size_t a = 0; a < allpasses_.size(); ++a) {
      std::vector<float>& buf = allpasses_[a];
      size_t& i = allpassIndex_[a];
      const float b = buf[i];
      buf[i] = out + b * 0.5f;
      out = b - out;
      if (++i == buf.size()) i = 0;
    }
    return out;
  }

 private:
  struct Comb {
    std::vector<float> buffer;
    size_t index = 0;
    float feedback = 0.5f;
    float filter = 0;
  };
  float damp_;
  std::vector<Comb> combs_;
  std::vector<std::vector<float>> allpasses_;
  std::vector<size_t> allpassIndex_;
};

// Renders a loop of n samples from sample(i), i in [0, n). The source is run twice and the second
// pass kept: filters and reverbs inside reach their steady state, and since every input is
// periodic in n the output is too, so the loop has no seam.
template <class F>
std::vector<float> RenderLoop(size_t n, F&& sample) {
  std::vector<float> out(n);
  for (size_t i = 0; i < 2 * n; ++i) {
    const float v = sample(i % n);
    if (i >= n) out[i - n] = v;
  }
  return out;
}

inline void FadeIn(std::vector<float>& s, size_t n) {
  n = std::min(n, s.size());
  for (size_t i = 0; i < n; ++i) s[i] *= static_cast<float>(i) / static_cast<float>(n);
}
inline void FadeOut(std::vector<float>& s, size_t n) {
  n = std::min(n, s.size());
  const size_t start = s.size() - n;
  for (size_t i = 0; i < n; ++i)
    s[start + i] *= 1.0f - static_cast<float>(i + 1) / static_cast<float>(n);
}

// Removes DC: a 20 Hz high-pass for one-shots; for loops the mean (keeps them periodic).
inline void RemoveDc(std::vector<float>& s, float sampleRate, bool loop) {
  if (s.empty()) return;
  if (loop) {
    double mean = 0;
    for (float v : s) mean += v;
    mean /= static_cast<double>(s.size());
    for (float& v : s) v -= static_cast<float>(mean);
    return;
  }
  const float r = std::exp(-kTwoPi * 20.0f / sampleRate);
  float x1 = 0, y1 = 0;
  for (float& v : s) {
    const float y = v - x1 + r * y1;
    x1 = v;
    y1 = y;
    v = y;
  }
}

inline float Peak(const std::vector<float>& s) {
  float peak = 0;
  for (float v : s) peak = std::max(peak, std::fabs(v));
  return peak;
}

inline void Normalize(std::vector<float>& s, float peak) {
  const float p = Peak(s);
  if (p <= 0) return;
  const float g = peak / p;
  for (float& v : s) v *= g;
}

}  // namespace gb::synth
