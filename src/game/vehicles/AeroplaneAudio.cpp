/*
 * Drives a plane's two looping sounds, engine and wind, from its flight state. Start looks up the
 * controller and the body and adds both audio sources to this entity; Update then sets pitch and
 * volume from engine power, forward speed and body velocity. Distances and Doppler levels are
 * copied to the sources once, in Start, so later changes to those settings do not reach them,
 * while the pitch factors are read again at each Update.
 */
#include "game/vehicles/AeroplaneAudio.h"

#include "platform/engine/Json.h"

#include "game/vehicles/AeroplaneController.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Math.h"
#include "platform/engine/Entity.h"
#include "platform/physics/Rigidbody.h"

namespace gb::game {

AudioSource* AeroplaneAudio::engineSource() const {
  return engineSource_.Get();
}
AudioSource* AeroplaneAudio::windSource() const {
  return windSource_.Get();
}

void AeroplaneAudio::Start() {
  plane_ = entity().GetComponent<AeroplaneController>();
  body_ = entity().GetComponent<Rigidbody>();
  auto make = [this](const ClipRef& clip, float minD, float maxD, float doppler) {
    auto* s = entity().AddComponent<AudioSource>();
    s->playOnAwake = false;
    s->clip = clip;
    s->loop = true;
    s->spatialBlend = 1;
    s->minDistance = minD;
    s->maxDistance = maxD;
    s->dopplerLevel = doppler;
    return s;
  };
  const AdvancedSettings& a = m_AdvancedSetttings;
  engineSource_ =
      make(m_EngineSound, a.engineMinDistance, a.engineMaxDistance, a.engineDopplerLevel);
  windSource_ = make(m_WindSound, a.windMinDistance, a.windMaxDistance, a.windDopplerLevel);
  // Run once before Play, so the loops begin with the pitch and volume of the current flight
  // state, not with the sources' defaults.
  Update();
  engineSource_->Play();
  windSource_->Play();
}

void AeroplaneAudio::Update() {
  AudioSource* engine = engineSource_.Get();
  AudioSource* wind = windSource_.Get();
  const AeroplaneController* plane = plane_.Get();
  if (!engine || !wind) return;
  // Muting works through the volume and leaves the loops running, so turning sound back on needs
  // no new Play.
  if (!sound || !plane) {
    engine->volume = 0;
    wind->volume = 0;
    return;
  }
  engine->volume = 1;
  wind->volume = 1;
  // Power as a share of the maximum: 50 of 100 gives 0.5, a pitch halfway between the two throttle
  // pitches before forward speed adds its part.
  const float p = Mathf::InverseLerp(0, plane->MaxEnginePower(), plane->EnginePower);
  engine->pitch = Mathf::Lerp(m_EngineMinThrottlePitch, m_EngineMaxThrottlePitch, p) +
                  plane->ForwardSpeed * m_EngineFwdSpeedMultiplier;
  engine->volume = Mathf::InverseLerp(
      0, plane->MaxEnginePower() * m_AdvancedSetttings.engineMasterVolume, plane->EnginePower);
  // Without a body the speed counts as 0, which leaves the wind at its base pitch.
  const float v = body_ ? body_->velocity().magnitude() : 0;
  wind->pitch = m_WindBasePitch + v * m_WindSpeedPitchFactor;
  // With m_WindMaxSpeedVolume 100 and windMasterVolume 0.5, a speed of 50 gives 0.5 x 0.5 = 0.25.
  wind->volume =
      Mathf::InverseLerp(0, m_WindMaxSpeedVolume, v) * m_AdvancedSetttings.windMasterVolume;
}

void AeroplaneAudio::Reflect(TypeBuilder<AeroplaneAudio>& t) {
  t.Field("m_EngineSound", &AeroplaneAudio::m_EngineSound)
      .Field("m_WindSound", &AeroplaneAudio::m_WindSound)
      .Field("m_EngineMinThrottlePitch", &AeroplaneAudio::m_EngineMinThrottlePitch)
      .Field("m_EngineMaxThrottlePitch", &AeroplaneAudio::m_EngineMaxThrottlePitch)
      .Field("m_EngineFwdSpeedMultiplier", &AeroplaneAudio::m_EngineFwdSpeedMultiplier)
      .Field("m_WindBasePitch", &AeroplaneAudio::m_WindBasePitch)
      .Field("m_WindSpeedPitchFactor", &AeroplaneAudio::m_WindSpeedPitchFactor)
      .Field("m_WindMaxSpeedVolume", &AeroplaneAudio::m_WindMaxSpeedVolume)
      .Field("sound", &AeroplaneAudio::sound);
}

}  // namespace gb::game
