// One filled-in example of every protocol message, for round trips and the fuzz seed corpus.
#pragma once

#include <vector>

#include "platform/net/protocol/Protocol.h"

namespace gb {

// The list is written by hand, so a new message type is covered by the tests that use it only once
// an example is added here. It is built afresh and returned by value, so a caller may change its
// copy.
inline std::vector<NetMessage> SampleMessages() {
  // Shared by the room messages below, with one string, one int and one float, so that a property
  // table mixes value types.
  const NetProperties props{{"Map", "Desert"}, {"GameMode", 0}, {"speed", 1.5f}};
  // Mixes scalars, a string, both vector types, Nil and the two containers, so one RpcOp takes the
  // codec through nested values as well. The quaternion has y and w at 0.7071, a quarter turn
  // about y, and is of nearly unit length.
  const NetValue::Array args{NetValue(25.0f),
                             NetValue("Player42"),
                             NetValue(Vector3(1, 2, 3)),
                             NetValue(Quaternion(0, 0.7071f, 0, 0.7071f)),
                             NetValue(true),
                             NetValue(),
                             NetValue(NetValue::Array{1, 2}),
                             NetValue(NetValue::Table{{"k", -7}})};
  // Used for the created event and twice in the joined room, so the entity encoding is tried both
  // alone and as an element of a list.
  EntityInfo entity{20001,
                    "Bonus",
                    2,
                    2,
                    true,
                    OwnershipOption::Takeover,
                    Vector3(4, 0.5f, -3),
                    Quaternion(0, 0, 0, 1),
                    {NetValue(1), NetValue(3)}};
  // Several examples sit at an edge on purpose: a Nil property value in "Deaths", a stream entry
  // without values, a player and a room without properties. The stream's seq of 4000000000 is
  // above 2147483647, so it survives only if it is kept unsigned all the way.
  return {
      ConnectOp{kProtocolVersion, "1.0", "alice"},
      JoinLobbyOp{},
      CreateRoomOp{"Room 42", 10, props, {"Map"}, true, true},
      JoinRoomOp{"Room 42"},
      LeaveRoomOp{},
      SetNicknameOp{"bob"},
      SetPlayerPropertiesOp{2, {{"Kills", 3}, {"Deaths", NetValue()}}},
      SetRoomPropertiesOp{{{"Map", "Field"}}},
      InstantiateOp{10001,
                    "MyPlayer",
                    false,
                    OwnershipOption::Fixed,
                    Vector3(1, 2, 3),
                    Quaternion(0, 1, 0, 0),
                    {NetValue(7)}},
      DestroyOp{10001},
      RequestOwnershipOp{1005},
      TransferOwnershipOp{1005, 5},
      RpcOp{10001, "TakeDamage", RpcTarget::Others, args},
      StreamOp{4000000000u,
               {{10001, {NetValue(true), NetValue(12.5f), NetValue(0.25f)}}, {1000, {}}}},
      PingOp{},
      WelcomeEvent{kProtocolVersion},
      LobbyJoinedEvent{},
      RoomListEvent{{RoomInfo{"Room 42", 3, 10, {{"Map", "Desert"}}, true, true},
                     RoomInfo{"b", 1, 2, {}, false, true}},
                    true},
      RoomJoinedEvent{"Room 42",
                      2,
                      1,
                      10,
                      true,
                      true,
                      false,
                      {"Map"},
                      props,
                      {PlayerInfo{1, "alice", {{"Kills", 1}}}, PlayerInfo{2, "bob", {}}},
                      {entity, entity}},
      RoomFailedEvent{true, FailReason::NameTaken, "Room 42"},
      LeftRoomEvent{},
      PlayerEnteredEvent{PlayerInfo{3, "carol", {}}},
      PlayerLeftEvent{3},
      MasterSwitchedEvent{2},
      PlayerPropertiesEvent{2, {{"curVehicleViewId", 1005}}},
      PlayerRenamedEvent{2, "robert"},
      RoomPropertiesEvent{1, {{"GameMode", 1}}},
      EntityCreatedEvent{entity},
      EntityDestroyedEvent{20001, 0},
      OwnerChangedEvent{1005, 5, 2},
      InstantiateFailedEvent{20002, FailReason::InvalidViewId},
      RpcEvent{1, 10001, "KillMessage", {NetValue("alice"), NetValue("bob")}},
      StreamEvent{1, 17, {{10001, {NetValue(Vector3(0, 1, 0))}}}},
      DisconnectEvent{DisconnectReason::Flood},
      EntitiesDestroyedEvent{{20001, 20002, 1005}, 0},
      PropertiesRefusedEvent{2, FailReason::TooLarge},
      RoomRedirectEvent{"", 27951, "Arena", "0123456789abcdef0123456789abcdef", true},
      RedeemTicketOp{"0123456789abcdef0123456789abcdef", "Arena"},
  };
}

}  // namespace gb
