// The audio-thread mixer, driven directly and through the null output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>

#include "AudioTestUtil.h"
#include "platform/audio/Mixer.h"

namespace gb::test {
namespace {

// Checks mixing by reading the rendered samples back. The Mixer tests push commands into the
// queue, call Render and inspect the interleaved stereo buffer, where left and right alternate; a
// command shows its effect in the next Render. The NullOutputMixing tests take the longer route: a
// component is changed, the world ticks, and the null output renders the block to be measured.
// Several tests render and discard a block first, so that a fade or gain ramp is over before they
// demand exact silence.
float Rms(std::span<const float> s, int channel) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = static_cast<size_t>(channel); i < s.size(); i += 2, ++n) sum += s[i] * s[i];
  return n ? static_cast<float>(std::sqrt(sum / static_cast<double>(n))) : 0.0f;
}

AudioClip Ramp(size_t n) {  // 0, 1/n, 2/n, ... : makes positions readable from the output
  AudioClip c;
  c.name = "ramp";
  c.samples.resize(n);
  for (size_t i = 0; i < n; ++i) c.samples[i] = static_cast<float>(i) / static_cast<float>(n);
  return c;
}

MixerCommand StartCmd(uint32_t id, const AudioClip& clip, float rate, bool loop, float gain = 1) {
  MixerCommand c;
  c.type = MixerCommand::Type::Start;
  c.voice = id;
  // The command holds a pointer to the caller's clip, so the clip has to stay alive while the
  // mixer renders it.
  c.clip = &clip;
  c.rate = rate;
  c.loop = loop;
  c.gainLeft = c.gainRight = gain;
  return c;
}

TEST(Mixer, PlaysAtTheGivenRateAndEndsOrLoops) {
  const AudioClip clip = Ramp(100);
  struct Case {
    float rate;
    bool loop;
    int frames;
    float lastValue;  // clip value at the last frame
  };
  // At rate 0.5 the last frame, 99, sits at position 49.5, halfway between 0.49 and 0.50, hence
  // 0.495. In the looping case frame 149 wraps to position 49.
  const Case cases[] = {
      {1, false, 100, 0.99f},  // every sample once
      {2, false, 60, 0.0f},    // done after 50 frames
      {0.5f, false, 100, 0.495f},
      {1, true, 150, 0.49f},  // second lap
  };
  for (const Case& c : cases) {
    Mixer m(48000);
    // At half gain, below the limiter's knee.
    ASSERT_TRUE(m.Push(StartCmd(1, clip, c.rate, c.loop, 0.5f)));
    std::vector<float> out(2 * static_cast<size_t>(c.frames));
    m.Render(out.data(), c.frames);
    EXPECT_NEAR(out[out.size() - 2], 0.5f * c.lastValue, 1e-4f) << "rate " << c.rate;
    EXPECT_EQ(out[out.size() - 1], out[out.size() - 2]) << "centred: both channels alike";
    // The half-rate voice has only covered 50 of its 100 samples and is still active. The other
    // single-shot voices have used up the clip and must have freed their slot.
    EXPECT_EQ(m.activeVoices(), (c.loop || c.rate < 1) ? 1 : 0);
  }
}

TEST(Mixer, StopFadesOutInsteadOfClicking) {
  const AudioClip clip = Tone("t", 1.0f, 100);
  Mixer m(48000);
  m.Push(StartCmd(7, clip, 1, true));
  std::vector<float> out(2 * 1024);
  m.Render(out.data(), 512);
  MixerCommand stop;
  stop.type = MixerCommand::Type::Stop;
  stop.voice = 7;
  m.Push(stop);
  // Overwrites the buffer from the start, so frame 0 is now the first frame after the stop.
  m.Render(out.data(), 1024);
  float firstHalf = 0, afterFade = 0;
  for (int i = 0; i < 64; ++i) firstHalf = std::max(firstHalf, std::fabs(out[2 * i]));
  for (int i = Mixer::kFadeFrames; i < 1024; ++i)
    afterFade = std::max(afterFade, std::fabs(out[2 * i]));
  EXPECT_GT(firstHalf, 0.01f) << "still sounding right after the stop";
  EXPECT_EQ(afterFade, 0.0f);
  EXPECT_EQ(m.activeVoices(), 0);
}

TEST(Mixer, FullQueueRefusesInsteadOfOverwriting) {
  Mixer m(48000);
  MixerCommand c;
  // Counts successful pushes; the loop's upper bound ends the test if Push never refuses.
  size_t accepted = 0;
  while (m.Push(c) && accepted < 2 * Mixer::kQueueSize) ++accepted;
  // One slot of the queue stays unused, so it holds one command fewer than its size.
  EXPECT_EQ(accepted, Mixer::kQueueSize - 1);
  EXPECT_EQ(m.QueueFree(), 0u);
  float out[2];
  // Rendering a single frame is enough to empty the whole queue.
  m.Render(out, 1);
  EXPECT_EQ(m.QueueFree(), Mixer::kQueueSize - 1);
}

TEST(Mixer, LoudPileUpIsLimitedBelowFullScale) {
  AudioClip loud;
  loud.name = "dc";
  loud.samples.assign(1000, 1.0f);
  Mixer m(48000);
  // Ten voices at a constant 1.0 would add up to 10. The output must stay within 1.0 yet above
  // 0.95, so scaling everything far down would fail as well.
  for (uint32_t id = 1; id <= 10; ++id) m.Push(StartCmd(id, loud, 1, true));
  std::vector<float> out(2 * 256);
  m.Render(out.data(), 256);
  for (float v : out) {
    EXPECT_LE(std::fabs(v), 1.0f);
    EXPECT_GT(v, 0.95f);
  }
}

using NullOutputMixing = AudioWorldTest;

TEST_F(NullOutputMixing, RendersWhatTheSourcesPlayWithTheirPan) {
  out->SetMixing(true);
  MakeListener();
  AudioSource* s = MakeSource("S", "hum", {10, 0, 0});
  s->loop = true;
  s->spatialBlend = 1;
  // The source is 10 units away, inside the minimum distance, so distance does not lower its level
  // and the difference between the channels comes from panning.
  s->minDistance = 20;
  s->Play();
  Frames(1);
  const auto block = out->Render(4800);
  const float left = Rms(block, 0), right = Rms(block, 1);
  EXPECT_GT(right, 0.2f);
  EXPECT_GT(right, 3 * left) << "the source is to the right";

  world->Destroy(&s->entity());
  out->Render(Mixer::kFadeFrames);
  const auto after = out->Render(4800);
  EXPECT_EQ(Rms(after, 0) + Rms(after, 1), 0.0f) << "a destroyed source is silent";
}

TEST_F(NullOutputMixing, TurningMixingOnPicksUpSoundsAlreadyPlaying) {
  AudioSource* s = MakeSource("S", "hum");
  s->loop = true;
  s->Play();
  Frames(3);
  out->SetMixing(true);
  Frames(1);
  EXPECT_GT(Rms(out->Render(2400), 0), 0.2f);
  audio->SetMasterVolume(0);
  Frames(1);
  out->Render(2400);  // the gain ramps down over one block
  EXPECT_EQ(Rms(out->Render(2400), 0), 0.0f);
}

}  // namespace
}  // namespace gb::test
