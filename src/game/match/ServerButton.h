// One row of the room browser: shows a lobby room's name, map and players, and joins it when
// pressed unless it is full. ServerList clones the row template and calls SetupInfo.
#pragma once

#include "platform/engine/Component.h"
#include "platform/net/NetworkService.h"
#include "platform/ui/Text.h"

namespace gb::game {

class ServerList;

class ServerButton : public Component {
  GB_COMPONENT(ServerButton, Component)
 public:
  Handle<Text> room_name_text;
  Handle<Text> map_name_text;
  Handle<Text> players_text;  // "3/10"
  NetRoom room_info;          // the lobby's entry as of the last SetupInfo
  Handle<ServerList> server_list;

  void SetupInfo(const NetRoom& info, ServerList* list);
  // Bound to the row's button.
  void JoinRoom();
  bool IsFull() const;

  // room_info as data: {"name", "playerCount", "maxPlayers", "props": {"Map": ...}}.
  Json GetRoomInfo() const;
  void SetRoomInfo(Json info);

  static void Reflect(TypeBuilder<ServerButton>& t);
};

}  // namespace gb::game
