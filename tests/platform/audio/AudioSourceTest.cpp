// AudioSource and AudioSystem through a world on the null output: what gets recorded, when
// sounds end, and how 3D sources are heard.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "AudioTestUtil.h"

namespace gb::test {
namespace {

using AudioSourceTest = AudioWorldTest;

TEST_F(AudioSourceTest, NullOutputRecordsAOneShot) {
  AudioSource* gun = MakeSource("Player", "");
  gun->volume = 0.5f;
  // Three frames move the world clock off zero, to about 0.05 s, so the time checks below can tell
  // a stamped record from a default one.
  Frames(3);
  gun->PlayOneShot("blip", 0.8f);

  ASSERT_EQ(out->played().size(), 1u);
  const PlayRecord& r = out->played()[0];
  EXPECT_EQ(r.clip, "blip");
  EXPECT_EQ(r.entity.Get(), &gun->entity());
  EXPECT_EQ(r.entityName, "Player");
  EXPECT_TRUE(r.oneShot);
  EXPECT_FALSE(r.loop);
  // The recorded volume is the source's volume times the one-shot's scale: 0.5 * 0.8 = 0.4.
  EXPECT_FLOAT_EQ(r.volume, 0.4f);
  EXPECT_FLOAT_EQ(r.time, world->time().time);
  EXPECT_GT(r.time, 0.0f);
  // A one-shot is not the source's main clip.
  EXPECT_FALSE(gun->isPlaying());
  EXPECT_EQ(audio->voices().size(), 1u);
}

TEST_F(AudioSourceTest, NullOutputKeepsTheNewestRecordsAndCountsTheRest) {
  out->SetRecordLimit(3);
  AudioSource* s = MakeSource("S", "");
  const char* names[] = {"tone", "blip", "hum", "tone", "blip"};
  for (const char* n : names) s->PlayOneShot(n);
  ASSERT_EQ(out->played().size(), 3u);
  EXPECT_EQ(out->dropped(), 2u);
  // Five starts against a limit of three push out the two oldest, the first tone and blip, so hum
  // is now at the front.
  EXPECT_EQ(out->played().front().clip, "hum");
  // TakePlayed hands the records over and leaves the list empty, so a second call would not return
  // them again.
  EXPECT_EQ(out->TakePlayed().size(), 3u);
  EXPECT_TRUE(out->played().empty());
}

TEST_F(AudioSourceTest, NullOutputRecordsALoopedPlayThatKeepsGoing) {
  AudioSource* engine = MakeSource("Car", "hum");
  engine->loop = true;
  engine->Play();
  ASSERT_EQ(out->played().size(), 1u);
  EXPECT_TRUE(out->played()[0].loop);
  EXPECT_FALSE(out->played()[0].oneShot);

  Frames(90);  // 1.5 s of a 0.5 s clip
  EXPECT_TRUE(engine->isPlaying());
  // The play position wraps at the clip's length. After three laps it must still lie in [0, 0.5)
  // and not read 1.5.
  EXPECT_GE(engine->time(), 0.0f);
  EXPECT_LT(engine->time(), 0.5f);
  EXPECT_EQ(out->played().size(), 1u) << "a loop is one start, not one per lap";
}

TEST_F(AudioSourceTest, ClipEndsAfterItsLengthTimesPitch) {
  AudioSource* s = MakeSource("S", "tone");  // 1 s
  // Playing time is the clip's length divided by pitch, so this 1 s clip lasts 0.5 s. The position
  // counts seconds of clip, not of world time, which is why it reads 0.9 after 0.45 s.
  s->pitch = 2;
  s->Play();
  Frames(27);  // 0.45 s: 0.9 s of clip at double speed
  EXPECT_TRUE(s->isPlaying());
  EXPECT_NEAR(s->time(), 0.9f, 1e-3f);
  // 31 frames in total at double speed cover 31 / 60 * 2 = 1.03 s of clip, just past the end, so
  // the voice must be gone.
  Frames(4);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_TRUE(audio->voices().empty());
}

TEST_F(AudioSourceTest, PlayOnAwakeStartsWhenEnabledAndNotBefore) {
  Entity* e = world->CreateEntity("Radio");
  // The entity is made inactive before the component is added, so the clip can be set before the
  // source is first enabled. Activation then has something to play.
  e->SetActive(false);
  auto* s = e->AddComponent<AudioSource>();
  s->clip = ClipRef("tone");
  EXPECT_TRUE(out->played().empty());
  e->SetActive(true);
  ASSERT_EQ(out->played().size(), 1u);
  EXPECT_TRUE(s->isPlaying());
}

TEST_F(AudioSourceTest, DestroyedSourceStopsEverythingItPlays) {
  AudioSource* s = MakeSource("Rocket", "hum");
  s->loop = true;
  s->Play();
  s->PlayOneShot("tone");
  Frames(2);
  // The looping main clip and the one-shot each hold a voice, so both must be gone after the
  // destroy.
  ASSERT_EQ(audio->voices().size(), 2u);

  world->Destroy(&s->entity());
  EXPECT_TRUE(audio->voices().empty()) << "stopped at once, not at the end of the frame";
  Frames(2);
  EXPECT_TRUE(audio->voices().empty());
  // The record outlives the entity.
  EXPECT_EQ(out->played()[0].entity.Get(), nullptr);
  // The record keeps its own copy of the name, while its entity handle turns null once the entity
  // is destroyed.
  EXPECT_EQ(out->played()[0].entityName, "Rocket");
}

TEST_F(AudioSourceTest, DisablingTheComponentStopsAndItCannotPlayWhileDisabled) {
  AudioSource* s = MakeSource("Car", "hum");
  s->loop = true;
  s->Play();
  s->SetEnabled(false);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_TRUE(audio->voices().empty());
  s->Play();
  s->PlayOneShot("blip");
  EXPECT_TRUE(audio->voices().empty());
  // Only the Play before the disable was recorded. The two refused calls leave neither a voice nor
  // a record.
  EXPECT_EQ(out->played().size(), 1u);
}

TEST_F(AudioSourceTest, StopEndsOneShotsTooAndPauseHoldsTheClock) {
  AudioSource* s = MakeSource("S", "tone");
  s->Play();
  s->PlayOneShot("blip");
  // Six frames are 0.1 s, so the main clip is well under way but far from its 1 s end when it is
  // paused.
  Frames(6);
  s->Pause();
  const float held = s->time();
  EXPECT_GT(held, 0.05f);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_TRUE(s->isPaused());
  Frames(30);
  EXPECT_FLOAT_EQ(s->time(), held);
  s->Play();  // resumes rather than restarting
  EXPECT_TRUE(s->isPlaying());
  EXPECT_FLOAT_EQ(s->time(), held);
  // The two records are the first Play and the one-shot. Resuming a paused clip is not a new start
  // and adds none.
  EXPECT_EQ(out->played().size(), 2u);

  s->Stop();
  EXPECT_TRUE(audio->voices().empty());
  EXPECT_EQ(s->time(), 0.0f);
}

TEST_F(AudioSourceTest, PlayAgainRestartsTheMainClipOnly) {
  AudioSource* s = MakeSource("S", "tone");
  s->Play();
  s->PlayOneShot("blip");
  Frames(6);
  s->Play();
  EXPECT_EQ(s->time(), 0.0f);
  // Only 0.1 s has passed, so the 0.25 s blip is still sounding. The restart replaces the old main
  // voice, otherwise there would be three.
  EXPECT_EQ(audio->voices().size(), 2u);  // the new main voice and the one-shot
  // A restart, unlike a resume, is recorded: tone, blip, then tone again.
  EXPECT_EQ(out->played().size(), 3u);
}

TEST_F(AudioSourceTest, UnknownClipPlaysNothingAndWarnsOnce) {
  AudioSource* s = MakeSource("S", "no_such_clip");
  s->Play();
  s->PlayOneShot("no_such_clip");
  EXPECT_TRUE(out->played().empty());
  EXPECT_FALSE(s->isPlaying());
  int warnings = 0;
  for (const LogLine& line : world->log().Capture())
    if (line.text.find("no_such_clip") != std::string::npos) ++warnings;
  // Play and PlayOneShot both asked for the same missing name, and the second request must not
  // repeat the warning.
  EXPECT_EQ(warnings, 1);
}

TEST_F(AudioSourceTest, ThreeDimensionalGainFallsWithDistanceBetweenMinAndMax) {
  MakeListener();
  struct Case {
    AudioRolloff rolloff;
    float distance, expected;
  };
  // With a range of 5 to 80, logarithmic gain is 5 / distance with the distance held within that
  // range: 5 / 40 = 0.125, and at 200 it stays at 5 / 80 = 0.0625. Linear gain falls from 1 to 0
  // across the range: (80 - 42.5) / 75 = 0.5. So past the maximum a logarithmic source stays
  // faintly audible while a linear one is silent.
  const Case cases[] = {
      {AudioRolloff::Logarithmic, 2, 1.0f},     {AudioRolloff::Logarithmic, 5, 1.0f},
      {AudioRolloff::Logarithmic, 10, 0.5f},    {AudioRolloff::Logarithmic, 40, 0.125f},
      {AudioRolloff::Logarithmic, 80, 0.0625f}, {AudioRolloff::Logarithmic, 200, 0.0625f},
      {AudioRolloff::Linear, 5, 1.0f},          {AudioRolloff::Linear, 42.5f, 0.5f},
      {AudioRolloff::Linear, 80, 0.0f},         {AudioRolloff::Linear, 300, 0.0f},
  };
  for (const Case& c : cases) {
    AudioSource* s = MakeSource("S", "hum", {0, 0, c.distance});
    s->loop = true;
    s->spatialBlend = 1;
    s->minDistance = 5;
    s->maxDistance = 80;
    s->rolloffMode = c.rolloff;
    s->Play();
    Frames(1);
    const AudioVoice* v = audio->MainVoice(*s);
    ASSERT_NE(v, nullptr);
    EXPECT_NEAR(v->gain, c.expected, 1e-4f)
        << (c.rolloff == AudioRolloff::Linear ? "linear" : "log") << " at " << c.distance << " m";
    // Each case removes its looping source, which would otherwise go on holding a voice through
    // the later cases.
    world->Destroy(&s->entity());
  }
}

TEST_F(AudioSourceTest, SpatialBlendMixesBetweenFlatAndDistanceGain) {
  MakeListener();
  AudioSource* s = MakeSource("S", "hum", {0, 0, 20});
  s->loop = true;
  s->minDistance = 5;
  s->maxDistance = 100;
  s->Play();
  Frames(1);
  EXPECT_FLOAT_EQ(audio->MainVoice(*s)->gain, 1.0f) << "2D ignores distance";
  // The distance gain at 20 m is 5 / 20 = 0.25, so an even blend gives 1 + 0.5 * (0.25 - 1) =
  // 0.625.
  s->spatialBlend = 0.5f;
  Frames(1);
  EXPECT_NEAR(audio->MainVoice(*s)->gain, 0.625f, 1e-4f);  // halfway between 1 and 0.25
}

TEST_F(AudioSourceTest, SourceOnTheListenersRightIsLouderOnTheRight) {
  Entity* ears = &MakeListener()->entity();
  AudioSource* s = MakeSource("S", "hum", {10, 0, 0});
  s->loop = true;
  s->spatialBlend = 1;
  s->Play();
  Frames(1);
  const AudioVoice* v = audio->MainVoice(*s);
  // Pan is positive to the listener's right. The pointer v is read again after the next tick,
  // which works because no voice starts or ends in between and the tick updates this one in place.
  EXPECT_GT(v->pan, 0.5f);
  EXPECT_GT(v->gainRight, 2 * v->gainLeft);
  // Turned round, the same source is on the left.
  ears->transform().SetRotation(Quaternion::Euler(0, 180, 0));
  Frames(1);
  EXPECT_LT(v->pan, -0.5f);
  EXPECT_GT(v->gainLeft, 2 * v->gainRight);
}

// Moves a source along z through the frames at speed (m/s, negative = towards the listener at
// the origin) and returns the voice's pitch.
float PitchWhileMoving(AudioWorldTest& t, AudioSource* s, float speed, int frames) {
  const float dt = 1.0f / 60;
  for (int i = 0; i < frames; ++i) {
    Transform& tr = s->entity().transform();
    // The system is never told a speed; it can only see the change of position between ticks. The
    // move therefore comes before each tick and covers speed * dt, a third of a metre per frame at
    // 20 m/s.
    tr.SetPosition(tr.position() + Vector3(0, 0, speed * dt));
    t.world->Tick(dt);
  }
  // The source must still have a main voice here, since the pointer is used without a check. The
  // callers loop the clip for that reason.
  return t.audio->MainVoice(*s)->pitch;
}

TEST_F(AudioSourceTest, DopplerRaisesPitchForAnApproachingSourceAndLowersItForOneLeaving) {
  MakeListener();
  struct Case {
    float speed, dopplerLevel, expected;
  };
  // The expected pitch is 343 / (343 + speed * level), with 343 m/s as the speed of sound.
  // Approaching at 20 m/s gives 343 / 323 = 1.062, and leaving gives 343 / 363 = 0.945. Level 2
  // doubles the speed that counts, giving 343 / 303 = 1.132.
  const Case cases[] = {
      {-20, 1, 343.0f / (343 - 20)},  // approaching
      {20, 1, 343.0f / (343 + 20)},   // leaving
      {-20, 0, 1.0f},                 // Doppler off
      {0, 1, 1.0f},                   // standing
      {-20, 2, 343.0f / (343 - 40)},  // exaggerated
  };
  for (const Case& c : cases) {
    AudioSource* s = MakeSource("Jet", "hum", {0, 0, 100});
    s->loop = true;
    s->spatialBlend = 1;
    s->dopplerLevel = c.dopplerLevel;
    s->Play();
    // One frame at rest comes first, so that the movement is measured from a position the system
    // has already seen.
    Frames(1);
    EXPECT_NEAR(PitchWhileMoving(*this, s, c.speed, 3), c.expected, 1e-3f)
        << "speed " << c.speed << " level " << c.dopplerLevel;
    world->Destroy(&s->entity());
    Frames(1);
  }
}

TEST_F(AudioSourceTest, DopplerFromAMovingListener) {
  AudioListener* ears = MakeListener({0, 0, 0});
  AudioSource* s = MakeSource("Horn", "hum", {0, 0, 100});
  s->loop = true;
  s->spatialBlend = 1;
  s->pitch = 1.5f;
  s->Play();
  Frames(1);
  for (int i = 0; i < 3; ++i) {
    Transform& tr = ears->entity().transform();
    tr.SetPosition(tr.position() + Vector3(0, 0, 30.0f / 60));  // 30 m/s towards the source
    world->Tick(1.0f / 60);
  }
  // A moving listener changes the numerator instead of the denominator: (343 + 30) / 343 = 1.087.
  // This multiplies the source's own pitch of 1.5, giving about 1.631.
  EXPECT_NEAR(audio->MainVoice(*s)->pitch, 1.5f * (343 + 30) / 343.0f, 1e-3f);
}

TEST_F(AudioSourceTest, ATeleportIsNotHeardAsSpeed) {
  MakeListener();
  AudioSource* s = MakeSource("S", "hum", {0, 0, 100});
  s->loop = true;
  s->spatialBlend = 1;
  s->Play();
  Frames(1);
  s->entity().transform().SetPosition({0, 0, 10});  // 90 m in one frame: 5400 m/s
  Frames(1);
  // Taken as real motion, the jump would put 343 - 5400 in the denominator and make the pitch
  // negative. A step this large must leave the pitch at 1.
  EXPECT_FLOAT_EQ(audio->MainVoice(*s)->pitch, 1.0f);
}

TEST_F(AudioSourceTest, MasterMuteAndMusicVolumeReachTheMixerGains) {
  AudioSource* fx = MakeSource("Fx", "hum");
  AudioSource* music = MakeSource("Music", "tone");
  fx->loop = music->loop = true;
  music->group = AudioGroup::Music;
  fx->Play();
  music->Play();
  Frames(1);
  EXPECT_FLOAT_EQ(audio->MainVoice(*fx)->gainLeft, 1.0f);
  EXPECT_FLOAT_EQ(audio->MainVoice(*music)->gainLeft, 1.0f);

  // Music volume affects only sources in the Music group, so fx must keep its gain. Each change of
  // setting is followed by a frame before the voice gains are read.
  audio->SetMusicVolume(0);
  Frames(1);
  EXPECT_FLOAT_EQ(audio->MainVoice(*music)->gainLeft, 0.0f);
  EXPECT_FLOAT_EQ(audio->MainVoice(*fx)->gainLeft, 1.0f);
  EXPECT_TRUE(music->isPlaying()) << "music off silences, it does not stop";

  audio->SetMasterVolume(0.5f);
  Frames(1);
  EXPECT_FLOAT_EQ(audio->MainVoice(*fx)->gainLeft, 0.5f);
  audio->SetMute(true);
  Frames(1);
  EXPECT_FLOAT_EQ(audio->MainVoice(*fx)->gainLeft, 0.0f);
  // gain holds the source's own volume and distance effect. Master volume and mute show up only in
  // gainLeft and gainRight, so unmuting has nothing to restore on the source.
  EXPECT_FLOAT_EQ(audio->MainVoice(*fx)->gain, 1.0f) << "the source's own gain is untouched";
}

TEST_F(AudioSourceTest, PlayClipAtPointOutlivesNothingButItsClip) {
  MakeListener();
  // The last two arguments are the minimum and maximum distance. At 10 m the gain is 5 / 10 = 0.5.
  audio->PlayClipAtPoint("blip", {0, 0, 10}, 1.0f, 5, 100);
  ASSERT_EQ(out->played().size(), 1u);
  EXPECT_TRUE(out->played()[0].oneShot);
  // No source stands behind this sound, so its record has no entity and nothing but the end of the
  // clip stops it here.
  EXPECT_EQ(out->played()[0].entity.Get(), nullptr);
  Frames(1);
  ASSERT_EQ(audio->voices().size(), 1u);
  EXPECT_NEAR(audio->voices()[0].gain, 0.5f, 1e-4f);
  Frames(20);  // past 0.25 s
  EXPECT_TRUE(audio->voices().empty());
}

TEST_F(AudioSourceTest, VoiceLimitDropsTheQuietestOneShotFirst) {
  AudioSource* main = MakeSource("Main", "tone");
  main->volume = 0.01f;  // quieter than every one-shot, but a main clip
  main->loop = true;
  main->Play();
  AudioSource* gun = MakeSource("Gun", "");
  // With the main clip this starts 11 voices more than the limit, and no frame runs, so none can
  // end by itself. The one-shots range from 0.2 upwards against 0.01 for the main clip, so a rule
  // that looked at loudness alone would drop the main clip first.
  for (size_t i = 0; i < AudioSystem::kMaxVoices + 10; ++i)
    gun->PlayOneShot("tone", 0.2f + 0.001f * static_cast<float>(i));
  EXPECT_EQ(audio->voices().size(), AudioSystem::kMaxVoices);
  EXPECT_TRUE(main->isPlaying());
}

TEST_F(AudioSourceTest, ClipFieldsAreCheckedWhenLoadedFromData) {
  const Json good = Json::parse(R"({"name": "Radio", "components": [
      {"type": "AudioSource", "clip": "tone", "loop": true, "spatialBlend": 1,
       "rolloffMode": "Linear", "group": "Music"}]})");
  // The data does not mention playOnAwake and nothing calls Play, so the source sounding below
  // shows that the field defaults to on.
  Entity* e = world->InstantiateJson(good, "radio.json");
  auto* s = e->GetComponent<AudioSource>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->rolloffMode, AudioRolloff::Linear);
  EXPECT_EQ(s->group, AudioGroup::Music);
  EXPECT_TRUE(s->isPlaying()) << "playOnAwake";

  const Json bad = Json::parse(
      R"({"name": "Radio", "components": [{"type": "AudioSource", "clip": "no_such_clip"}]})");
  // An unknown clip set from code only warns, as tested above, but in loaded data it must throw.
  // The error names the offending field separately from the message, so both are checked.
  try {
    world->InstantiateJson(bad, "radio.json");
    FAIL() << "an unknown clip name must not load";
  } catch (const DataError& e) {
    EXPECT_EQ(e.field, "clip");
    EXPECT_NE(e.message.find("no_such_clip"), std::string::npos);
  }
}

TEST_F(AudioSourceTest, ASourceOutlivingItsSystemIsSilentNotDangling) {
  // A system the world does not own, going away before the sources it knows.
  World other(WorldOptions{}, assets);
  auto system = std::make_unique<AudioSystem>(other, clips, nullptr);
  // The world gets a plain pointer while the unique_ptr keeps ownership, which lets the test
  // destroy the system with the world and its source still alive.
  other.AddSystem(system.get());
  other.SetAudio(system.get());
  Entity* e = other.CreateEntity("Car");
  auto* s = e->AddComponent<AudioSource>();
  s->clip = ClipRef("hum");
  s->loop = true;
  s->Play();
  EXPECT_TRUE(s->isPlaying());

  system.reset();
  // Destroying the system must also unhook it from the world and from the sources it knows, or the
  // calls below would reach freed memory.
  EXPECT_EQ(other.tryAudio(), nullptr);
  EXPECT_FALSE(s->isPlaying());
  s->Play();  // no system: nothing to hear, but the game still sees it playing
  EXPECT_TRUE(s->isPlaying());
  // Toggling, ticking and destroying are the remaining ways a source or world could reach for its
  // old system. There is nothing to expect here beyond getting through them without a crash.
  s->SetEnabled(false);
  s->SetEnabled(true);
  other.Tick(1.0f / 60);
  other.Destroy(e);
  other.Tick(1.0f / 60);
}

}  // namespace
}  // namespace gb::test
