/*
 * Applies the aeroplane's side of boarding and leaving, and handles the two toggle buttons.
 * Getting in sets mass, sound and effects, then builds the on-screen controls and wires their
 * buttons to the toggles; getting out reverses this and destroys the controls. Sibling components
 * are looked up on each use and may be absent, in which case that step is skipped.
 */
#include "game/vehicles/GetInAndOutPlane.h"

#include "platform/engine/Json.h"

#include "game/util/FindObject.h"
#include "game/vehicles/AeroplaneAudio.h"
#include "game/vehicles/AeroplaneController.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Entity.h"
#include "platform/engine/World.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

namespace gb::game {

AeroplaneController* GetInAndOutPlane::plane() const {
  return entity().GetComponent<AeroplaneController>();
}

AeroplaneAudio* GetInAndOutPlane::audio() const {
  return entity().GetComponent<AeroplaneAudio>();
}

// Finds the label through the controls' tag at each call, so no pointer outlives the controls;
// without them the text is dropped silently.
void GetInAndOutPlane::SetBreakingText(const std::string& text) {
  Entity* controls = world().FindWithTag(kControlsTag);
  if (!controls) return;
  if (Entity* label = FindObject::Find(controls, "BreakingText"))
    if (auto* t = label->GetComponent<Text>()) t->SetText(text);
}

// The flag means released, so a press while it is true engages the brakes and makes it false.
// Returning early without a controller keeps the flag matched to the last command actually sent.
void GetInAndOutPlane::AirBreaks() {
  AeroplaneController* p = plane();
  if (!p) return;
  if (breakingoff) {
    p->Breaking();
    breakingoff = false;
    SetBreakingText(kBrakesOnText);
  } else {
    p->NotBreaking();
    breakingoff = true;
    SetBreakingText("");
  }
}

void GetInAndOutPlane::EngineOnAndOff() {
  AeroplaneController* p = plane();
  if (!p) return;
  if (on) {
    p->Immobilize();
    on = false;
  } else {
    p->Reset();
    on = true;
  }
}

void GetInAndOutPlane::ShowEffects(bool show) {
  for (const char* name : {"Particles", "Trails"})
    if (Entity* e = FindObject::Find(&entity(), name)) e->SetActive(show);
}

void GetInAndOutPlane::PlaneGotIn() {
  if (auto* body = entity().GetComponent<Rigidbody>()) body->SetMass(kFlownMass);
  if (AeroplaneAudio* a = audio()) a->sound = true;
  ShowEffects(true);
  // The aircraft controls are this client's own: not networked.
  if (Entity* controls = world().Instantiate(kControlsTemplate)) {
    // PlaneGotOut finds the controls by exactly this name, so it is set explicitly.
    controls->SetName(kControlsName);
    for (auto [name, op] : {std::pair{"On/Off", &GetInAndOutPlane::EngineOnAndOff},
                            std::pair{"Break", &GetInAndOutPlane::AirBreaks}})
      if (Entity* b = FindObject::Find(controls, name))
        if (auto* button = b->GetComponent<Button>())
          button->onClick.AddListener([this, op] { (this->*op)(); });
  } else {
    world().log().Warn("GetInAndOutPlane: no aircraft controls template");
  }
  if (auto* src = entity().GetComponent<AudioSource>()) src->volume = 1;
  if (AeroplaneController* p = plane()) p->parked = false;
}

void GetInAndOutPlane::PlaneGotOut() {
  if (auto* body = entity().GetComponent<Rigidbody>()) body->SetMass(kParkedMass);
  if (AeroplaneAudio* a = audio()) a->sound = false;
  ShowEffects(false);
  // The search includes inactive entities, so controls that are hidden at that moment are
  // destroyed too.
  if (Entity* controls = world().FindIncludingInactive(kControlsName)) world().Destroy(controls);
  if (auto* src = entity().GetComponent<AudioSource>()) src->volume = 0;
  if (AeroplaneController* p = plane()) {
    p->NotBreaking();
    p->parked = true;
  }
  // Matches the NotBreaking call above, so the first press on the next flight engages the brakes.
  breakingoff = true;
}

void GetInAndOutPlane::Reflect(TypeBuilder<GetInAndOutPlane>& t) {
  t.Field("planeOccupied", SeatField<GetInAndOutPlane>(&VehicleSeat::occupied))
      .Property("playerInPlane", &GetInAndOutPlane::DriverActorForFields,
                &GetInAndOutPlane::SetDriverActor)
      .Field("breakingoff", &GetInAndOutPlane::breakingoff)
      .Field("on", &GetInAndOutPlane::on)
      .Op("AirBreaks", &GetInAndOutPlane::AirBreaks)
      .Op("EngineOnAndOff", &GetInAndOutPlane::EngineOnAndOff)
      .Op("GetInPlane", &GetInAndOutPlane::GetInPlane)
      .Op("GetOutPlane", &GetInAndOutPlane::GetOutPlane);
}

}  // namespace gb::game
