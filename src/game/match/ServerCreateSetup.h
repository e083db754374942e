// The room-creation panel's references for the room browser: the room-name field and the prop
// and vehicle limit fields (optional), which show the limit that will be used once edited.
#pragma once

#include "platform/engine/Json.h"

#include "platform/engine/Component.h"
#include "platform/ui/InputField.h"

namespace gb::game {

class ServerCreateSetup : public Component {
  GB_COMPONENT(ServerCreateSetup, Component)
 public:
  Handle<InputField> server_name_input_field;
  Handle<InputField> props_input_field;
  Handle<InputField> vehicles_input_field;

  static void Reflect(TypeBuilder<ServerCreateSetup>& t) {
    t.Field("server_name_input_field", &ServerCreateSetup::server_name_input_field)
        .Field("props_input_field", &ServerCreateSetup::props_input_field)
        .Field("vehicles_input_field", &ServerCreateSetup::vehicles_input_field);
  }
};

}  // namespace gb::game
