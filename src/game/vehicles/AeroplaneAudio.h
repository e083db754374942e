// The aeroplane's engine and wind sounds: two looping sources it adds to its entity, the engine's
// pitch and volume following the engine power (and a little the forward speed), the wind's the
// body's speed. Silent while `sound` is clear (the seat sets it on getting in, clears it on
// getting out).
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Reflection.h"

namespace gb {
class AudioSource;
class Rigidbody;
}  // namespace gb

namespace gb::game {

class AeroplaneController;

class AeroplaneAudio : public Component {
  GB_COMPONENT(AeroplaneAudio, Component)
 public:
  struct AdvancedSettings {
    float engineMinDistance = 50;
    float engineMaxDistance = 1000;
    float engineDopplerLevel = 1;
    float engineMasterVolume = 0.5f;
    float windMinDistance = 10;
    float windMaxDistance = 100;
    float windDopplerLevel = 1;
    float windMasterVolume = 0.5f;
  };

  ClipRef m_EngineSound;
  ClipRef m_WindSound;
  float m_EngineMinThrottlePitch = 0.4f;
  float m_EngineMaxThrottlePitch = 2;
  float m_EngineFwdSpeedMultiplier = 0.002f;
  float m_WindBasePitch = 0.2f;
  float m_WindSpeedPitchFactor = 0.004f;
  float m_WindMaxSpeedVolume = 100;
  AdvancedSettings m_AdvancedSetttings;
  bool sound = false;

  AudioSource* engineSource() const;
  AudioSource* windSource() const;

  void Start() override;
  void Update() override;

  static void Reflect(TypeBuilder<AeroplaneAudio>& t);

 private:
  Handle<AudioSource> engineSource_;
  Handle<AudioSource> windSource_;
  Handle<AeroplaneController> plane_;
  Handle<Rigidbody> body_;
};

}  // namespace gb::game
