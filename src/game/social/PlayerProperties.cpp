/*
 * Keeps a player's kill and death counts as integer custom properties on the network player.
 * Getters read the NetPlayer they are given, while setters pass through one check that accepts
 * only the local player inside a room. The Add methods read the current count, add to it within
 * the int range and hand the total to that same setter.
 */
#include "game/social/PlayerProperties.h"

#include <cstdint>
#include <limits>

#include "game/social/PropiertiesKeys.h"
#include "platform/net/NetworkService.h"

namespace gb::game {

namespace {

int PlayerPropertyInt(const NetPlayer& player, const char* key) {
  auto it = player.customProperties.find(key);
  // A missing key and a value of another type both read as 0, so AsInt is reached only for a
  // stored Int.
  if (it == player.customProperties.end() || !it->second.Is(NetValue::Type::Int)) return 0;
  return it->second.AsInt();
}

void SetPlayerPropertyInt(NetworkService& net, const NetPlayer& player, const char* key,
                          int value) {
  // SetLocalPlayerProperties takes no player, so without the actor comparison a count meant for
  // someone else would land on the local player.
  if (!net.inRoom() || player.actorNumber != net.localPlayer().actorNumber) {
    net.log().Warn(
        "PlayerProperties: {} of '{}' not set: only the local player's own counts are "
        "written here",
        key, player.nickname);
    return;
  }
  net.SetLocalPlayerProperties({{key, NetValue(int32_t{value})}});
}

void AddPlayerPropertyInt(NetworkService& net, const NetPlayer& player, const char* key, int add) {
  // The copy passed in may predate an earlier Add of this frame; the service's is current.
  const std::optional<NetPlayer> current = net.Player(player.actorNumber);
  // The sum is made in 64 bits because int overflow is undefined, then clamped: 2147483647 plus 1
  // stays 2147483647. The passed copy is the base only when the service does not return this
  // actor.
  const int64_t sum = int64_t{PlayerPropertyInt(current ? *current : player, key)} + add;
  const int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  SetPlayerPropertyInt(net, player, key, static_cast<int>(sum < lo ? lo : sum > hi ? hi : sum));
}

}  // namespace

int PlayerProperties::GetKills(const NetPlayer& player) {
  return PlayerPropertyInt(player, PropiertiesKeys::Kills);
}

int PlayerProperties::GetDeaths(const NetPlayer& player) {
  return PlayerPropertyInt(player, PropiertiesKeys::Deaths);
}

void PlayerProperties::SetKills(NetworkService& net, const NetPlayer& player, int newScore) {
  SetPlayerPropertyInt(net, player, PropiertiesKeys::Kills, newScore);
}

void PlayerProperties::SetDeaths(NetworkService& net, const NetPlayer& player, int newScore) {
  SetPlayerPropertyInt(net, player, PropiertiesKeys::Deaths, newScore);
}

// A negative amount lowers the count, which may go below zero.
void PlayerProperties::AddKills(NetworkService& net, const NetPlayer& player,
                                int scoreToAddToCurrent) {
  AddPlayerPropertyInt(net, player, PropiertiesKeys::Kills, scoreToAddToCurrent);
}

void PlayerProperties::AddDeaths(NetworkService& net, const NetPlayer& player,
                                 int scoreToAddToCurrent) {
  AddPlayerPropertyInt(net, player, PropiertiesKeys::Deaths, scoreToAddToCurrent);
}

}  // namespace gb::game
