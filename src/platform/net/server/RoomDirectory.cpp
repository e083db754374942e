// The in-process room directory: one mutex over the rooms, the reservations and the tickets of
// every shard. Only creates, joins, leaves and lobby-visible changes come here, never the relay.
#include "platform/net/server/RoomDirectory.h"

#include <algorithm>
#include <cstdio>

namespace gb {

namespace {
// 128 bits from the system's entropy source, as 32 hex digits.
std::string DirectoryTicketText(std::mt19937_64& mixer) {
  std::random_device device;
  char text[33];
  for (int half = 0; half < 2; ++half) {
    // Each half is 64 bits built from two 32-bit draws. The first half is also XORed with the
    // seeded generator's next number, which is why the caller must hold the directory's mutex: the
    // draw changes the shared generator.
    const uint64_t bits =
        (static_cast<uint64_t>(device()) << 32 | device()) ^ (half == 0 ? mixer() : 0);
    // The size 17 is 16 digits plus the terminator. The second pass starts at offset 16 and
    // overwrites the first terminator, so the text ends at index 32, the last of the 33 chars.
    std::snprintf(text + 16 * half, 17, "%016llx", static_cast<unsigned long long>(bits));
  }
  return std::string(text, 32);
}
}  // namespace

// With a maxPlayers of 4 and 2 players this gives 4. With a maxPlayers of 20 it gives 12 for 3
// players and 15 for 15.
int ExpectedPlayers(const RoomInfo& room) {
  return std::max(room.playerCount, std::min(room.maxPlayers, kExpectedRoomPlayers));
}

namespace {
// A create ticket brings a room of its expected size; a join is counted once it is published.
int TicketPlayers(const RoomTicket& ticket) {
  // IssueTicket adds this number to pending and ForgetTicketLocked subtracts it, so it must depend
  // on the ticket alone or the count would drift.
  if (!ticket.create) return 0;
  RoomInfo made;
  made.maxPlayers = ticket.createOp.maxPlayers;
  return ExpectedPlayers(made);
}
}  // namespace

// The sizes come from the member, since s has been moved from by then. This relies on shards being
// declared before players and pending.
InProcessRoomDirectory::InProcessRoomDirectory(std::vector<ShardAddress> s)
    : shards(std::move(s)),
      players(shards.size(), 0),
      pending(shards.size(), 0),
      random(std::random_device{}()) {}

// Takes no lock because shards does not change after construction. An index out of range gives an
// empty host and port 0.
ShardAddress InProcessRoomDirectory::Shard(int shard) const {
  if (shard < 0 || shard >= ShardCount()) return {};
  return shards[static_cast<std::size_t>(shard)];
}

bool InProcessRoomDirectory::Reserve(const std::string& version, const std::string& name, int shard,
                                     double expiresAt, int maxRooms) {
  std::lock_guard lock(mutex);
  if (shard < 0 || shard >= ShardCount()) return false;
  if (rooms.count({version, name})) return false;
  // Reservations sit in rooms too, so they count towards the cap. A negative maxRooms means no
  // cap.
  if (maxRooms >= 0 && static_cast<int>(rooms.size()) >= maxRooms) return false;
  Entry& e = rooms[{version, name}];
  e.room.shard = shard;
  e.room.info.name = name;
  e.reserved = true;
  // ExpireLocked finds lapsed names through this map only, so a reserved entry without its record
  // here would never expire.
  reservations[{version, name}] = expiresAt;
  return true;
}

void InProcessRoomDirectory::Release(const std::string& version, const std::string& name,
                                     int shard) {
  std::lock_guard lock(mutex);
  auto it = rooms.find({version, name});
  // A late release must not delete a room that was published meanwhile, or a name another shard
  // has since reserved.
  if (it != rooms.end() && it->second.reserved && it->second.room.shard == shard) {
    rooms.erase(it);
    reservations.erase({version, name});
  }
}

void InProcessRoomDirectory::Publish(const std::string& version, const DirectoryRoom& room) {
  std::lock_guard lock(mutex);
  if (room.shard < 0 || room.shard >= ShardCount()) return;
  Entry& e = rooms[{version, room.info.name}];
  if (!e.reserved && e.room.shard == room.shard) {
    players[static_cast<std::size_t>(room.shard)] -= ExpectedPlayers(e.room.info);
  }
  if (e.reserved) reservations.erase({version, room.info.name});
  // The stored info must be the one counted in players, because Remove later subtracts what it
  // computes from it.
  e.room = room;
  e.reserved = false;
  players[static_cast<std::size_t>(room.shard)] += ExpectedPlayers(room.info);
  ++changes;
}

void InProcessRoomDirectory::Remove(const std::string& version, const std::string& name,
                                    int shard) {
  std::lock_guard lock(mutex);
  auto it = rooms.find({version, name});
  if (it == rooms.end() || it->second.room.shard != shard) return;
  // A reservation was never added to players, so there is nothing to take back.
  if (!it->second.reserved) {
    players[static_cast<std::size_t>(shard)] -= ExpectedPlayers(it->second.room.info);
  }
  // Goes before the erase from rooms, which destroys the key that it->first refers to.
  reservations.erase(it->first);
  rooms.erase(it);
  ++changes;
}

std::optional<DirectoryRoom> InProcessRoomDirectory::Find(const std::string& version,
                                                          const std::string& name) const {
  std::lock_guard lock(mutex);
  auto it = rooms.find({version, name});
  if (it == rooms.end() || it->second.reserved) return std::nullopt;
  return it->second.room;
}

void InProcessRoomDirectory::List(const std::string& version, int max,
                                  std::vector<RoomInfo>& out) const {
  std::lock_guard lock(mutex);
  out.clear();
  // Keys sort by version, then name, and the empty string sorts before any name, so the walk
  // starts at the version's first room and stops at the next version.
  for (auto it = rooms.lower_bound({version, std::string()});
       it != rooms.end() && it->first.first == version; ++it) {
    if (static_cast<int>(out.size()) >= max) break;
    if (it->second.reserved || !it->second.room.info.visible) continue;
    out.push_back(it->second.room.info);
  }
}

// Rises on Publish and Remove only. Reservations coming and going leave it alone, since List does
// not show them.
uint64_t InProcessRoomDirectory::Changes() const {
  std::lock_guard lock(mutex);
  return changes;
}

int InProcessRoomDirectory::LeastLoadedShard() const {
  std::lock_guard lock(mutex);
  int best = 0;
  for (int s = 1; s < ShardCount(); ++s) {
    const auto i = static_cast<std::size_t>(s);
    const auto b = static_cast<std::size_t>(best);
    // Strictly less, so a tie keeps the lower index: loads of 12, 8 and 8 choose shard 1.
    if (players[i] + pending[i] < players[b] + pending[b]) best = s;
  }
  return best;
}

int InProcessRoomDirectory::ShardLoad(int shard) const {
  std::lock_guard lock(mutex);
  if (shard < 0 || shard >= ShardCount()) return 0;
  return players[static_cast<std::size_t>(shard)] + pending[static_cast<std::size_t>(shard)];
}

// Includes reservations, unlike Find and List.
int InProcessRoomDirectory::RoomCount() const {
  std::lock_guard lock(mutex);
  return static_cast<int>(rooms.size());
}

std::string InProcessRoomDirectory::IssueTicket(const RoomTicket& ticket) {
  std::lock_guard lock(mutex);
  std::string text;
  do {
    text = DirectoryTicketText(random);
  } while (tickets.count(text));
  tickets.emplace(text, ticket);
  // ForgetTicketLocked makes the same range check, so a ticket for an unknown shard is neither
  // added nor subtracted.
  if (ticket.shard >= 0 && ticket.shard < ShardCount()) {
    pending[static_cast<std::size_t>(ticket.shard)] += TicketPlayers(ticket);
  }
  ++ticketsByHost[ticket.host];
  return text;
}

// The caller holds the mutex, which is not recursive, so this must not lock it. Call it once per
// ticket leaving the map, while the ticket's fields are still intact.
void InProcessRoomDirectory::ForgetTicketLocked(const RoomTicket& ticket) {
  if (ticket.shard >= 0 && ticket.shard < ShardCount()) {
    pending[static_cast<std::size_t>(ticket.shard)] -= TicketPlayers(ticket);
  }
  auto it = ticketsByHost.find(ticket.host);
  if (it != ticketsByHost.end() && --it->second <= 0) ticketsByHost.erase(it);
}

int InProcessRoomDirectory::TicketsFor(const std::string& host) const {
  std::lock_guard lock(mutex);
  auto it = ticketsByHost.find(host);
  return it == ticketsByHost.end() ? 0 : it->second;
}

std::optional<RoomTicket> InProcessRoomDirectory::RedeemTicket(const std::string& text, int shard,
                                                               double now) {
  std::lock_guard lock(mutex);
  auto it = tickets.find(text);
  if (it == tickets.end()) return std::nullopt;
  // Another shard's ticket stays for its own shard: whoever shows it elsewhere learns nothing.
  if (it->second.shard != shard) return std::nullopt;
  RoomTicket ticket = std::move(it->second);
  tickets.erase(it);  // good once, whatever happens next
  ForgetTicketLocked(ticket);
  // A ticket is still good at exactly expiresAt, as in ExpireLocked.
  if (now > ticket.expiresAt) {
    if (ticket.create) {
      auto r = rooms.find({ticket.gameVersion, ticket.roomName});
      // The lapsed create gives its name back at once instead of waiting for Expire, but only if
      // this shard still holds it as a reservation.
      if (r != rooms.end() && r->second.reserved && r->second.room.shard == shard) {
        reservations.erase(r->first);
        rooms.erase(r);
      }
    }
    return std::nullopt;
  }
  return ticket;
}

void InProcessRoomDirectory::Expire(double now) {
  std::lock_guard lock(mutex);
  ExpireLocked(now);
}

void InProcessRoomDirectory::ExpireLocked(double now) {
  for (auto it = tickets.begin(); it != tickets.end();) {
    if (now > it->second.expiresAt) {
      // Before the erase, which destroys the ticket whose shard and host are read here.
      ForgetTicketLocked(it->second);
      it = tickets.erase(it);
    } else {
      ++it;
    }
  }
  // Only the reservations are walked, not every room: this runs a few times a second.
  for (auto it = reservations.begin(); it != reservations.end();) {
    if (now > it->second) {
      auto r = rooms.find(it->first);
      // Only a name still reserved goes; a published room stays.
      if (r != rooms.end() && r->second.reserved) rooms.erase(r);
      it = reservations.erase(it);
    } else {
      ++it;
    }
  }
}

bool InProcessRoomDirectory::AcquireAddress(const std::string& host, int limit) {
  std::lock_guard lock(mutex);
  int& n = addresses[host];
  // With a limit of 2 the third connection is refused and the count stays 2, so a refused caller
  // must not call ReleaseAddress. With limit 0 connections are still counted, which keeps later
  // releases balanced.
  if (limit > 0 && n >= limit) {
    if (n == 0) addresses.erase(host);
    return false;
  }
  ++n;
  return true;
}

void InProcessRoomDirectory::ReleaseAddress(const std::string& host) {
  std::lock_guard lock(mutex);
  auto it = addresses.find(host);
  // The entry goes at zero, so the map holds only addresses with open connections; an unknown host
  // is ignored.
  if (it != addresses.end() && --it->second <= 0) addresses.erase(it);
}

}  // namespace gb
