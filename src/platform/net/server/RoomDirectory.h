// Where each room lives when one service runs several room shards (one thread and one transport
// each): the lobby asks it where room R is, reserves a new room's name before a shard makes it,
// lists every shard's rooms and hands out the one-time tickets that let a client into a shard.
// Every shard updates it as its rooms change. A fleet of machines would put the same interface
// in front of a shared store; InProcessRoomDirectory serves the shards of one process.
//
//   InProcessRoomDirectory directory({{"", 27950}, {"", 27951}});
//   lobby.SetSharding({&directory, 0, true});     // shard 0 also keeps the lobby
//   shard1.SetSharding({&directory, 1, false});   // takes clients with a ticket only
//
// Every method may be called from any shard's thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/net/protocol/Protocol.h"

namespace gb {

// How a client reaches a shard: host empty means the lobby's own host.
struct ShardAddress {
  std::string host;
  uint16_t port = 0;
};

// A room as the lobby lists it.
struct DirectoryRoom {
  int shard = 0;
  RoomInfo info;  // playerCount, maxPlayers, open, visible, lobby-visible props
};

// What a ticket lets its holder do on the shard it names.
struct RoomTicket {
  int shard = 0;
  std::string gameVersion;
  std::string roomName;
  std::string host;  // the address the lobby saw the client at (empty: not checked)
  bool create = false;
  CreateRoomOp createOp;  // the create the lobby checked, made as it was asked
  double expiresAt = 0;   // s, on the services' clock
};

// The players a room is counted for when shards are chosen: rooms fill up, so a room counts as
// the size it was made for up to a match's (12), or its players when it has more. Choosing by
// the players of the moment would crowd a shard whose early rooms filled last.
inline constexpr int kExpectedRoomPlayers = 12;
int ExpectedPlayers(const RoomInfo& room);

class RoomDirectory {
 public:
  virtual ~RoomDirectory() = default;

  virtual int ShardCount() const = 0;
  virtual ShardAddress Shard(int shard) const = 0;

  // Reserves a name for a room the shard is about to make: false when a room of that name (or a
  // reservation) exists, or when the directory holds maxRooms rooms and reservations. A
  // reservation ends when the room is published, released, or at expiresAt.
  virtual bool Reserve(const std::string& gameVersion, const std::string& name, int shard,
                       double expiresAt, int maxRooms) = 0;
  virtual void Release(const std::string& gameVersion, const std::string& name, int shard) = 0;
  // The room exists on the shard (made or changed: players, lobby-visible properties).
  virtual void Publish(const std::string& gameVersion, const DirectoryRoom& room) = 0;
  // The room closed on that shard.
  virtual void Remove(const std::string& gameVersion, const std::string& name, int shard) = 0;

  // A published room by name (reservations are not found).
  virtual std::optional<DirectoryRoom> Find(const std::string& gameVersion,
                                            const std::string& name) const = 0;
  // The visible published rooms of a game version, by name, at most max of them.
  virtual void List(const std::string& gameVersion, int max, std::vector<RoomInfo>& out) const = 0;
  // Grows whenever what List shows may have changed.
  virtual uint64_t Changes() const = 0;
  // The shard with the fewest expected players (ExpectedPlayers of its rooms and of the rooms
  // its unused create tickets will make), for a new room; a tie goes to the lowest shard.
  virtual int LeastLoadedShard() const = 0;
  virtual int RoomCount() const = 0;

  // A fresh, unguessable ticket for the holder; only the shard it names takes it, once, before
  // it expires.
  virtual std::string IssueTicket(const RoomTicket& ticket) = 0;
  virtual std::optional<RoomTicket> RedeemTicket(const std::string& ticket, int shard,
                                                 double now) = 0;
  // Unused tickets issued to an address: a reservation outlives the lobby connection that made
  // it, so the lobby bounds them per address as it bounds connections.
  virtual int TicketsFor(const std::string& host) const = 0;
  // Drops what expired: unused tickets and the reservations they held.
  virtual void Expire(double now) = 0;

  // Connections per network address over every shard, so that N shards do not allow N times
  // the per-address limit. False (nothing counted) when the address has limit already; 0: none.
  virtual bool AcquireAddress(const std::string& host, int limit) = 0;
  virtual void ReleaseAddress(const std::string& host) = 0;
};

class InProcessRoomDirectory : public RoomDirectory {
 public:
  explicit InProcessRoomDirectory(std::vector<ShardAddress> shards);

  int ShardCount() const override { return static_cast<int>(shards.size()); }
  ShardAddress Shard(int shard) const override;
  bool Reserve(const std::string& gameVersion, const std::string& name, int shard, double expiresAt,
               int maxRooms) override;
  void Release(const std::string& gameVersion, const std::string& name, int shard) override;
  void Publish(const std::string& gameVersion, const DirectoryRoom& room) override;
  void Remove(const std::string& gameVersion, const std::string& name, int shard) override;
  std::optional<DirectoryRoom> Find(const std::string& gameVersion,
                                    const std::string& name) const override;
  void List(const std::string& gameVersion, int max, std::vector<RoomInfo>& out) const override;
  uint64_t Changes() const override;
  int LeastLoadedShard() const override;
  int RoomCount() const override;
  std::string IssueTicket(const RoomTicket& ticket) override;
  std::optional<RoomTicket> RedeemTicket(const std::string& ticket, int shard, double now) override;
  int TicketsFor(const std::string& host) const override;
  void Expire(double now) override;
  bool AcquireAddress(const std::string& host, int limit) override;
  void ReleaseAddress(const std::string& host) override;

  // Expected players of a shard's rooms and unused create tickets (tests).
  int ShardLoad(int shard) const;

 private:
  struct Entry {
    DirectoryRoom room;
    bool reserved = false;  // named, not made yet (its expiry is in reservations)
  };
  using Key = std::pair<std::string, std::string>;  // game version, room name

  void ExpireLocked(double now);
  void ForgetTicketLocked(const RoomTicket& ticket);  // its pending and per-host counts

  std::vector<ShardAddress> shards;
  mutable std::mutex mutex;
  std::map<Key, Entry> rooms;
  std::map<Key, double> reservations;  // the reserved ones of rooms, by name: expiry, s
  std::vector<int> players;            // per shard: expected players of published rooms
  std::vector<int> pending;            // per shard: of the rooms unused create tickets make
  std::unordered_map<std::string, RoomTicket> tickets;
  std::unordered_map<std::string, int> ticketsByHost;
  std::unordered_map<std::string, int> addresses;
  uint64_t changes = 0;
  std::mt19937_64 random;
};

}  // namespace gb
