// Choosing the output: the SDL device when one opens, else the null output with one log line.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "AudioTestUtil.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/SdlAudioOutput.h"

namespace gb::test {
namespace {

// Checks which audio output gets chosen and that an opened SDL device pulls blocks from a mixer.
// Each test first sets SDL_AUDIODRIVER through this guard, then opens an output directly or
// through InstallAudio, so the choice does not depend on the machine's hardware. The guard is
// declared first and so destroyed last, which keeps the variable set until the output is gone. It
// then restores the old value, or unsets the variable if there was none.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer getenv returned.
    // had_ tells a variable that was unset from one set to an empty string.
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST(AudioOutput, NoDeviceFallsBackToTheNullOutputWithOneLogLine) {
  ScopedEnv driver("SDL_AUDIODRIVER", "no_such_driver");
  Logger log("audio-test");
  auto out = OpenAudioOutput(AudioOutputChoice::Device, false, log);
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out->name(), "null");
  ASSERT_EQ(log.Capture().size(), 1u);
  EXPECT_EQ(log.Capture()[0].level, LogLevel::Warn);
  EXPECT_NE(log.Capture()[0].text.find("no audio device"), std::string::npos);
}

TEST(AudioOutput, HeadlessNeverTriesTheDevice) {
  ScopedEnv driver("SDL_AUDIODRIVER", "no_such_driver");
  Logger log("audio-test");
  // The driver name is as unusable as in the test above, so an attempt to open the device would
  // leave a warning. The empty log shows that none was made.
  auto out = OpenAudioOutput(AudioOutputChoice::Auto, true, log);
  EXPECT_STREQ(out->name(), "null");
  EXPECT_TRUE(log.Capture().empty());
}

TEST(AudioOutput, SdlDevicePullsBlocksFromTheMixerOnItsThread) {
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  std::string error;
  auto device = SdlAudioOutput::Open(error);
  ASSERT_NE(device, nullptr) << error;
  EXPECT_EQ(device->driver(), "dummy");
  EXPECT_TRUE(device->mixing());
  Mixer mixer(device->sampleRate());
  device->Start(mixer);
  // The dummy driver calls back in real time; wait for the first block, at most 5 s.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (mixer.framesRendered() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_GT(mixer.framesRendered(), 0u);
  // Locals are destroyed in reverse order, so without this reset the mixer would go first while
  // the device thread could still be reading it.
  device.reset();  // closes the device before the mixer it reads goes away
}

TEST(AudioOutput, InstalledWorldUsesTheDeviceWhenNotHeadless) {
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  TempDir dir;
  Assets assets(dir.path());
  auto clips = std::make_shared<ClipLibrary>();
  clips->Add(Tone("tone", 0.5f));
  World world(WorldOptions{.headless = false}, assets);
  AudioSystem* audio = InstallAudio(world, clips);
  EXPECT_STREQ(audio->output().name(), "sdl");
  EXPECT_EQ(audio->nullOutput(), nullptr);
  EXPECT_EQ(world.tryAudio(), audio);
  auto* s = world.CreateEntity("S")->AddComponent<AudioSource>();
  s->clip = ClipRef("tone");
  s->Play();
  for (int i = 0; i < 5; ++i) world.Tick(1.0f / 60);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_EQ(audio->droppedCommands(), 0u);
}

}  // namespace
}  // namespace gb::test
