// A bot's brain: on an entity of its own in a client's match scene (not on the networked
// character, which is made again at every respawn), it plays the local player through the same
// virtual input a person uses. Each frame it reads what a player could see (its character, the
// main camera, ray casts, the HUD's buttons, the bonuses, props and cars in sight, the other
// characters in the room), lets its BotMind decide (about ten times a second: thinkHz), and writes
// "Horizontal", "Vertical", "Mouse X", "Mouse Y", "Fire", "Reload", "NextWeapon", "Jump",
// "SpawnMenu", "Plus" and "Vehicle", or presses the HUD's own buttons (respawn, the spawn menu's
// prop entries). Dead, it presses the respawn button once the HUD lets it; after a kill it says a
// short line in the chat.
//
//   {"name": "Bot", "components": [{"type": "BotBrain", "skill": "hard"}]}
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/bots/BotMind.h"
#include "platform/engine/Component.h"
#include "platform/engine/Json.h"

namespace gb {
class Button;
class Physics;
}  // namespace gb

namespace gb::game {

class BotBrain : public Component {
  GB_COMPONENT(BotBrain, Component)
 public:
  static constexpr const char* kNicknamePrefix = "[bot] ";
  static constexpr float kChestHeight = 1.2f;  // m above the feet it aims at

  std::string skill = "normal";  // "easy", "normal" or "hard"
  float sightRange = 60;         // m: enemies farther are not noticed
  float fieldOfView = 140;       // degrees across: enemies outside the view are not noticed
  float mouseXDegrees = 1.5f;    // degrees of turn per unit of "Mouse X" in a frame
  float mouseYDegrees = 5;       // degrees of look per unit of "Mouse Y" in a frame
  float probeReach = 4;          // m the obstacle probe looks ahead
  float bonusRange = 25;         // m: bonuses farther are not looked for
  float propRange = 15;          // m: props farther are not picked for the gravity gun
  float carRange = 40;           // m: cars farther are not walked to
  float carProbeReach = 15;      // m the probe in front of a driven car looks ahead
  // How often it spawns a prop, plays with the gravity gun, looks for a car (s, a random time
  // between the bounds each time) and how long it drives.
  float propMinSeconds = 20, propMaxSeconds = 60;
  float gravityMinSeconds = 15, gravityMaxSeconds = 45;
  float carMinSeconds = 30, carMaxSeconds = 90;
  float driveMinSeconds = 12, driveMaxSeconds = 25;
  // Thinks (senses, decides, casts its rays) this often a second, however fast the world steps;
  // in between it holds its commands. 0: every frame. Reaction times keep to the skill's
  // numbers within one think period.
  float thinkHz = 10;
  int seed = 0;          // 0: drawn from the world's random generator
  int thoughts = 0;      // times it has thought
  int chatLines = 0;     // lines it has said in the chat (after kills)
  std::string lastChat;  // the latest of them
  // Read back: prop entries pressed, props flung, cars entered, metres driven, times it got
  // itself unstuck.
  int propsSpawned = 0;
  int flings = 0;
  int carsEntered = 0;
  float drivenMetres = 0;
  int unstuck = 0;
  std::string activity = "roam";  // "roam", "prop", "gravity" or "car" (the drive too)

  // Whether a ray from eye reaches target's point with nothing in between but self (the bot's
  // own character, which the third-person camera looks past) and target itself.
  static bool CanSee(Physics& physics, Vector3 eye, Vector3 point, const Entity* self,
                     const Entity* target);
  // The nickname a bot plays under: the "[bot] " prefix, once.
  static std::string BotNickname(const std::string& name);

  // The part of a turn of `whole` degrees (decided for a think period) made in a frame that is
  // `share` of the period; `left` is what remains of it, and no frame goes past that.
  static float TurnShare(float& left, float whole, float share);

  const BotMind* mind() const { return mind_.get(); }
  // Goes for a free car in sight at its next thought (a car it just spawned, say).
  void WantCar() {
    if (mind_) mind_->WantCarNow();
  }
  // The input of the latest frame, for tests and tools.
  const BotCommands& lastCommands() const { return last_; }

  void Start() override;
  void Update() override;
  void OnDisable() override;

  static void Reflect(TypeBuilder<BotBrain>& t);

 private:
  BotSenses Sense(float dt);
  // Writes the commands for a frame that is `share` of the think period; `thought`: the frame
  // it decided them (the HUD's buttons are pressed then only).
  void Act(const BotCommands& c, float share, bool thought);
  void ReleaseAll();
  // A short line in the chat when its own kill count goes up.
  void ChatOnKill();

  void SenseSandbox(BotSenses& s, Entity* self, Vector3 forward);
  void AddWaypoints(BotSenses& s) const;

  std::unique_ptr<BotMind> mind_;
  std::vector<Handle<Button>> propButtons_;  // the props page's entries seen this frame
  bool hadCarPose_ = false;
  Vector3 lastCarPosition_;
  BotCommands last_;
  int kills_ = -1;                     // its kills as last seen; -1 outside a room
  bool acting_ = false;                // wrote the input last frame
  bool thoughtOnce_ = false;           // has thought since the match began
  float sinceThought_ = 0;             // s since it last thought
  float thinkSeconds_ = 0;             // s the latest commands are for
  float yawLeft_ = 0, pitchLeft_ = 0;  // degrees of the decided turn not yet made
};

}  // namespace gb::game
