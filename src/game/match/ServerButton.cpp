/*
 * Keeps a copy of one lobby room and turns it into the row's texts, its enabled state and a join
 * request. SetupInfo fills the copy, IsFull judges it and JoinRoom acts on it, through the list
 * when there is one. GetRoomInfo and SetRoomInfo pass the same copy as JSON and leave the texts
 * alone.
 */
#include "game/match/ServerButton.h"

#include "platform/engine/Json.h"

#include <string>

#include "game/match/ServerList.h"
#include "platform/engine/World.h"
#include "platform/ui/Button.h"

namespace gb::game {

void ServerButton::Reflect(TypeBuilder<ServerButton>& t) {
  t.Field("room_name_text", &ServerButton::room_name_text)
      .Field("map_name_text", &ServerButton::map_name_text)
      .Field("players_text", &ServerButton::players_text)
      .Property("room_info", &ServerButton::GetRoomInfo, &ServerButton::SetRoomInfo)
      .Field("server_list", &ServerButton::server_list)
      .Op("JoinRoom", &ServerButton::JoinRoom);
}

void ServerButton::SetupInfo(const NetRoom& info, ServerList* list) {
  // Stored first because IsFull, used for the button below, reads room_info and not info.
  room_info = info;
  server_list = list;
  if (Text* t = room_name_text.Get()) t->SetText(info.name);
  if (Text* t = map_name_text.Get()) t->SetText(MapOf(info.customProperties));
  if (Text* t = players_text.Get())
    t->SetText(std::to_string(info.playerCount) + "/" + std::to_string(info.maxPlayers));
  // A full room's row looks disabled; JoinRoom refuses it either way.
  if (Button* button = GetComponent<Button>()) button->SetInteractable(!IsFull());
}

// Judged on the stored copy, not the live room. A limit of 0 counts as full, since 0 >= 0, so room
// data without counts cannot be joined.
bool ServerButton::IsFull() const {
  return room_info.playerCount >= room_info.maxPlayers;
}

void ServerButton::JoinRoom() {
  if (IsFull()) return;  // the row does nothing
  if (ServerList* list = server_list.Get()) {
    list->ConnectRoom(room_info.name);  // also tells the menu a join is under way
    return;
  }
  if (NetworkService* net = world().tryNetwork()) net->JoinRoom(room_info.name);
}

Json ServerButton::GetRoomInfo() const {
  Json props = Json::object();
  for (const auto& [key, value] : room_info.customProperties) props[key] = NetValueToJson(value);
  return Json{{"name", room_info.name},
              {"playerCount", room_info.playerCount},
              {"maxPlayers", room_info.maxPlayers},
              {"props", props}};
}

void ServerButton::SetRoomInfo(Json info) {
  if (!info.is_object()) throw std::invalid_argument("expected a room object");
  // Filled apart from room_info, so an exception on the way leaves the old room in place; absent
  // counts become 0.
  NetRoom room;
  room.name = info.value("name", std::string());
  room.playerCount = info.value("playerCount", 0);
  room.maxPlayers = info.value("maxPlayers", 0);
  if (info.contains("props") && info["props"].is_object())
    for (const auto& [key, value] : info["props"].items())
      if (NetValue v = NetValueFromJson(value); !v.IsNil()) room.customProperties[key] = v;
  room_info = std::move(room);
}

}  // namespace gb::game
