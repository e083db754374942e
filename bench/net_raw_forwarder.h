// The raw per-message forwarder the relay benchmarks hold the room service against: ENet and
// nothing else. A peer's first reliable packet is its room number (an int); every later packet
// goes, as it came, to the room's other members.
//
//   RawForwarder forward(rooms, perRoom);   // perRoom > 0: "seated" to a room once it is full
//   while (enet_host_service(server, &ev, 1) > 0) deliveries += forward.Handle(ev);
#pragma once

#include <enet/enet.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

class RawForwarder {
 public:
  RawForwarder(int rooms, int perRoom)
      : members_(static_cast<std::size_t>(rooms)), perRoom_(perRoom) {}

  // Handles one event of the host (and the packet it carries); returns the deliveries it made.
  uint64_t Handle(const ENetEvent& ev) {
    if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
      auto it = roomOf_.find(ev.peer);
      if (it != roomOf_.end()) {
        auto& m = members_[static_cast<std::size_t>(it->second)];
        m.erase(std::remove(m.begin(), m.end(), ev.peer), m.end());
        roomOf_.erase(it);
      }
      return 0;
    }
    if (ev.type != ENET_EVENT_TYPE_RECEIVE) return 0;
    auto it = roomOf_.find(ev.peer);
    if (it == roomOf_.end()) {
      Seat(ev);
      enet_packet_destroy(ev.packet);
      return 0;
    }
    uint64_t sent = 0;
    for (ENetPeer* m : members_[static_cast<std::size_t>(it->second)]) {
      if (m == ev.peer) continue;
      enet_peer_send(m, ev.channelID, ev.packet);
      ++sent;
    }
    if (!sent) enet_packet_destroy(ev.packet);
    return sent;
  }

 private:
  // The first reliable packet: the room number.
  void Seat(const ENetEvent& ev) {
    int room = -1;
    if (ev.channelID == 0 && ev.packet->dataLength == sizeof room)
      std::memcpy(&room, ev.packet->data, sizeof room);
    if (room < 0 || room >= static_cast<int>(members_.size())) return;
    roomOf_[ev.peer] = room;
    auto& m = members_[static_cast<std::size_t>(room)];
    m.push_back(ev.peer);
    // Tells every member once the room is full, as a seated signal.
    if (perRoom_ > 0 && m.size() == static_cast<std::size_t>(perRoom_))
      for (ENetPeer* p : m)
        enet_peer_send(p, 0, enet_packet_create("seated", 6, ENET_PACKET_FLAG_RELIABLE));
  }

  std::unordered_map<ENetPeer*, int> roomOf_;
  std::vector<std::vector<ENetPeer*>> members_;
  int perRoom_;
};
