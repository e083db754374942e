// The look block: two values out on the owner, eased on every copy.
#include "game/player/V_LookSync.h"

#include "platform/engine/Json.h"

#include <algorithm>

#include "game/player/PlayerMyController.h"
#include "platform/engine/World.h"
#include "platform/net/StreamQuantize.h"

namespace gb::game {

void V_LookSync::Reflect(TypeBuilder<V_LookSync>& t) {
  t.Field("player_controller", &V_LookSync::player_controller)
      .Field("upperBodyChain", &V_LookSync::upperBodyChain)
      .Field("v_look_angel_network", &V_LookSync::v_look_angel_network)
      .Field("v_look_angel_lerp", &V_LookSync::v_look_angel_lerp)
      .Field("aimingWeightControl_network", &V_LookSync::aimingWeightControl_network)
      .Field("aimingWeightControl_lerp", &V_LookSync::aimingWeightControl_lerp)
      .Op("Smooth", &V_LookSync::Smooth);
}

void V_LookSync::Awake() {
  // A controller already set through the field is kept; only an empty handle is filled from the
  // same entity.
  if (!player_controller) player_controller = GetComponent<PlayerMyController>();
}

// Moves each eased value by a fraction f of its remaining distance. At dt 0.02 s f is 0.18, so an
// angle at 0 heading for 10 reaches 1.8, then about 3.28.
void V_LookSync::Smooth(float dt) {
  // A long frame (0.2 s and more) takes the received values at once instead of overshooting.
  const float f = std::min(kSmoothing * dt, 1.0f);
  // The lower clamp makes a negative dt leave the value where it is instead of pushing it away
  // from the target.
  v_look_angel_lerp += (v_look_angel_network - v_look_angel_lerp) * std::max(f, 0.0f);
  aimingWeightControl_lerp +=
      (aimingWeightControl_network - aimingWeightControl_lerp) * std::max(f, 0.0f);
}

void V_LookSync::Update() {
  Smooth(world().time().deltaTime);
}

void V_LookSync::OnStreamWrite(NetStream& stream) {
  // Without a controller two zeros still go out, because OnStreamRead takes two values, angle
  // first and weight second.
  const PlayerMyController* c = player_controller.Get();
  stream.Send(QuantizeFloat(c ? c->V_LookAngle : 0.0f, kAngleStep));
  stream.Send(QuantizeFloat(c ? c->aimingWeightControl : 0.0f, kWeightStep));
}

void V_LookSync::OnStreamRead(NetStream& stream) {
  // Only the targets change here; the eased values follow in Update, so an arriving packet causes
  // no jump by itself.
  v_look_angel_network = ReadQuantizedFloat(stream.Receive(), kAngleStep, v_look_angel_network);
  aimingWeightControl_network =
      ReadQuantizedFloat(stream.Receive(), kWeightStep, aimingWeightControl_network);
}

}  // namespace gb::game
