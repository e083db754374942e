// Room client: turns service messages into events and a mirror of the room, one message at a time.
#include "platform/net/protocol/RoomClient.h"

#include <algorithm>
#include <climits>

namespace gb {

const char* ToString(ClientState state) {
  switch (state) {
    case ClientState::Disconnected:
      return "disconnected";
    case ClientState::Connecting:
      return "connecting";
    case ClientState::ConnectedToLobby:
      return "in lobby";
    case ClientState::Joining:
      return "joining";
    case ClientState::InRoom:
      return "in room";
    case ClientState::Leaving:
      return "leaving";
  }
  // Reached only when the value matches no enumerator, for instance one cast from an integer.
  return "?";
}

const char* ToString(RoomEventKind kind) {
  switch (kind) {
    case RoomEventKind::LobbyJoined:
      return "LobbyJoined";
    case RoomEventKind::RoomListUpdated:
      return "RoomListUpdated";
    case RoomEventKind::RoomJoined:
      return "RoomJoined";
    case RoomEventKind::JoinFailed:
      return "JoinFailed";
    case RoomEventKind::CreateFailed:
      return "CreateFailed";
    case RoomEventKind::LeftRoom:
      return "LeftRoom";
    case RoomEventKind::PlayerEntered:
      return "PlayerEntered";
    case RoomEventKind::PlayerLeft:
      return "PlayerLeft";
    case RoomEventKind::MasterSwitched:
      return "MasterSwitched";
    case RoomEventKind::PlayerPropertiesChanged:
      return "PlayerPropertiesChanged";
    case RoomEventKind::PlayerRenamed:
      return "PlayerRenamed";
    case RoomEventKind::RoomPropertiesChanged:
      return "RoomPropertiesChanged";
    case RoomEventKind::EntityCreated:
      return "EntityCreated";
    case RoomEventKind::EntityDestroyed:
      return "EntityDestroyed";
    case RoomEventKind::OwnerChanged:
      return "OwnerChanged";
    case RoomEventKind::RpcReceived:
      return "RpcReceived";
    case RoomEventKind::StreamReceived:
      return "StreamReceived";
    case RoomEventKind::Disconnected:
      return "Disconnected";
  }
  return "?";
}

RoomClient::RoomClient(Logger& logger) : log(logger), codec(DecodeLimits::ForClient()) {}

RoomClient::~RoomClient() {
  if (transport) transport->Close(kServerPeer);
}

// Only prepares the client: the handshake goes out from Poll once the transport reports Connected.
// A refused call destroys the transport it was given, since t owns it. Clearing urgent also drops
// a Disconnected event of the previous connection that NextEvent has not yet handed out.
bool RoomClient::Connect(std::unique_ptr<Transport> t, const std::string& version,
                         const std::string& nick) {
  if (state != ClientState::Disconnected || !t) return false;
  transport = std::move(t);
  gameVersion = version;
  nickname = nick;
  state = ClientState::Connecting;
  onShard = false;
  kickReason = DisconnectReason::None;
  lastDisconnect = DisconnectReason::None;
  inbox.clear();
  urgent.clear();
  roomList.clear();
  roomListPages.clear();
  ResetRoom();
  return true;
}

bool RoomClient::ConnectLocal(LocalTransport& listener, const std::string& version,
                              const std::string& nick) {
  // Connect makes the same check, but its arguments are evaluated first: without this line a
  // refused call would already have opened a connection to the listener.
  if (state != ClientState::Disconnected) return false;
  return Connect(LocalTransport::Connect(listener), version, nick);
}

bool RoomClient::ConnectUdp(const std::string& host, uint16_t port, const std::string& version,
                            const std::string& nick, const EnetOptions& options) {
  if (state != ClientState::Disconnected) return false;
  std::string error;
  auto t = EnetTransport::Connect(host, port, options, &error);
  if (!t) {
    log.Warn("connect to {}:{} failed: {}", host, port, error);
    return false;
  }
  // The connector outlives this call, so it takes copies of the options and a plain pointer to the
  // logger rather than a reference to a local. The logger must live as long as the connector does.
  Logger* logger = &log;
  // Set only after the first connection was opened, so a failed attempt leaves an earlier
  // connector and lobby address in place.
  SetConnector(
      [logger, options](const std::string& h, uint16_t p) -> std::unique_ptr<Transport> {
        std::string why;
        auto next = EnetTransport::Connect(h, p, options, &why);
        if (!next) logger->Warn("connect to {}:{} failed: {}", h, p, why);
        return next;
      },
      host, port);
  return Connect(std::move(t), version, nick);
}

void RoomClient::SetConnector(Connector c, const std::string& host, uint16_t port) {
  connector = std::move(c);
  lobbyHost = host;
  lobbyPort = port;
}

// Needs a live transport. It leaves state alone: FollowRedirect stays in Joining and ReturnToLobby
// sets Leaving itself. If an earlier connection is still in closing, the move destroys it.
void RoomClient::SwitchTransport(std::unique_ptr<Transport> next) {
  // The old connection closes after what was sent on it; it is pumped a little longer so the
  // goodbye goes out instead of the other side waiting for a timeout.
  transport->Close(kServerPeer);
  transport->Flush();
  closing = std::move(transport);
  // A deadline in the clock passed to Poll: a switch at 12.0 is pumped until its Disconnected
  // event comes or the time passes 13.0.
  closingUntil = now + 1.0;
  transport = std::move(next);
  kickReason = DisconnectReason::None;
  // The keep-alive interval counts from the switch, not from the last send on the old connection.
  lastSent = now;
}

// Returns true when out is a failure event to hand out. False means there is no event to return:
// the redirect was followed, ignored, or ended the connection, in which case the Disconnected
// event waits in urgent.
bool RoomClient::FollowRedirect(const RoomRedirectEvent& m, RoomEvent& out) {
  out.kind = m.create ? RoomEventKind::CreateFailed : RoomEventKind::JoinFailed;
  out.text = m.roomName;
  out.failReason = FailReason::ShardUnreachable;
  // Only a create or join asked of the lobby is redirected, once: a shard that redirects again
  // (a loop) or a redirect nobody asked for is not followed.
  if (onShard) {
    log.Warn("a room shard redirected again: not followed");
    transport->Close(kServerPeer);
    EnterDisconnected(DisconnectReason::ProtocolError);
    return false;
  }
  if (state != ClientState::Joining) {
    log.Warn("ignored a redirect while {}", ToString(state));
    return false;
  }
  std::unique_ptr<Transport> next;
  // Checked before the cast to 16 bits, which would turn 65536 into 0 and 65537 into 1.
  if (m.port < 1 || m.port > 65535) {
    log.Warn("redirect to port {} refused", m.port);
  } else if (!connector) {
    log.Warn("room \"{}\" is on another shard, and this client has no way to connect there",
             m.roomName);
  } else {
    next = connector(m.host.empty() ? lobbyHost : m.host, static_cast<uint16_t>(m.port));
  }
  // The lobby's connection has not been touched yet, so the client can simply be in the lobby
  // again and report the failed create or join.
  if (!next) {
    state = ClientState::ConnectedToLobby;
    return true;
  }
  log.Info("room \"{}\" is on {}:{}", m.roomName, m.host.empty() ? lobbyHost : m.host, m.port);
  SwitchTransport(std::move(next));
  onShard = true;
  // Kept until the shard's WelcomeEvent, when Apply sends both in RedeemTicketOp. The state
  // remains Joining until the shard answers with RoomJoined or RoomFailed.
  shardTicket = m.ticket;
  shardRoom = m.roomName;
  // Pages received so far belong to the lobby's connection; kept, they would be joined to the
  // first list that arrives after the return.
  roomListPages.clear();
  return false;
}

// Runs inside Apply while a LeftRoom or failure event is being filled in. If no connection can be
// opened, the Disconnected event goes to urgent, so the caller gets the current event first and
// that one on the next call.
void RoomClient::ReturnToLobby() {
  // Cleared before the new connection's WelcomeEvent can come, so that Apply answers it with
  // JoinLobbyOp instead of redeeming a ticket.
  onShard = false;
  shardTicket.clear();
  std::unique_ptr<Transport> next = connector ? connector(lobbyHost, lobbyPort) : nullptr;
  if (!next) {
    transport->Close(kServerPeer);
    EnterDisconnected(DisconnectReason::ConnectFailed);
    return;
  }
  SwitchTransport(std::move(next));
  state = ClientState::Leaving;  // back in the lobby when LobbyJoined comes
}

// The transport is kept after closing, because Poll goes on pumping it while disconnected.
void RoomClient::Disconnect() {
  if (state == ClientState::Disconnected) return;
  transport->Close(kServerPeer);
  transport->Flush();
  EnterDisconnected(DisconnectReason::ClientLeft);
}

// Common end of a connection, whoever ended it. Messages not yet applied are dropped and the room
// is emptied before the event is handed out, so a handler finds no room state. The room list stays
// readable until the next Connect.
void RoomClient::EnterDisconnected(DisconnectReason reason) {
  state = ClientState::Disconnected;
  lastDisconnect = reason;
  inbox.clear();
  ResetRoom();
  RoomEvent ev;
  ev.kind = RoomEventKind::Disconnected;
  ev.disconnectReason = reason;
  urgent.push_back(std::move(ev));
  log.Info("disconnected: {}", ToString(reason));
}

// Empties the mirror and restarts both id counters. nextOrder and streamSeq run on: the first only
// has to grow, and the second lets receivers tell newer packets from older ones.
void RoomClient::ResetRoom() {
  roomName.clear();
  maxPlayers = 0;
  roomOpen = false;
  roomProps.clear();
  localActor = 0;
  masterActor = 0;
  players.clear();
  entities.clear();
  pendingStreams.clear();
  recvSeq.clear();
  nextOwnId = 1;
  nextSceneId = kFirstSceneViewId;
}

// Does nothing without a connection. Each send restarts the keep-alive interval, unreliable
// streams included.
void RoomClient::SendOp(Channel channel, const NetMessage& op) {
  if (!transport || state == ClientState::Disconnected) return;
  transport->Send(kServerPeer, channel, codec.Encode(op));
  lastSent = now;
}

void RoomClient::Poll(double nowSeconds) {
  // Stored first, since SendOp, SwitchTransport and the keep-alive test below all read it, also
  // when called between two polls.
  now = nowSeconds;
  if (!transport) return;
  TransportEvent ev;
  if (closing) {
    // Whatever else still arrives on the old connection is discarded; only its Disconnected event
    // matters here.
    bool closed = false;
    while (closing->Poll(ev)) closed = closed || ev.kind == TransportEvent::Kind::Disconnected;
    closing->Flush();
    if (closed || now > closingUntil) closing.reset();
  }
  if (state == ClientState::Disconnected) {
    // Keep pumping so a graceful close can finish; nothing is delivered any more.
    while (transport->Poll(ev)) {
    }
    transport->Flush();
    return;
  }
  // The state is tested again before each event because handling one can end the connection, after
  // which nothing more may be queued.
  while (state != ClientState::Disconnected && transport->Poll(ev)) {
    switch (ev.kind) {
      case TransportEvent::Kind::Connected:
        // Sent on each new connection, so a shard and the lobby returned to get the same handshake
        // as the first one.
        SendOp(Channel::Reliable, ConnectOp{kProtocolVersion, gameVersion, nickname});
        break;
      case TransportEvent::Kind::Disconnected:
        EnterDisconnected(kickReason != DisconnectReason::None ? kickReason : ev.reason);
        break;
      case TransportEvent::Kind::Received: {
        if (!IsPacked(ev.data)) {
          TakeMessage(ev.data);
          break;
        }
        // A send tick's packet: every message in it, in order, as if each had come alone.
        std::size_t offset = 1;
        // A view into ev.data, so each message must be decoded before the next transport Poll
        // refills ev.
        std::span<const uint8_t> one;
        while (state != ClientState::Disconnected && NextPacked(ev.data, offset, one))
          TakeMessage(one);
        // Messages in front of the broken place have already been taken and stay valid.
        if (offset != ev.data.size())
          log.Warn("ignored the rest of a broken packet from the service");
        break;
      }
    }
  }
  // With the default of 2 s, a last send at 10.0 brings a ping at the first Poll from 12.0 on.
  // SendOp then moves lastSent, so there is at most one ping per interval.
  if (state != ClientState::Disconnected && now - lastSent >= pingInterval) {
    SendOp(Channel::Reliable, PingOp{});
  }
  Flush();
}

// Decodes and queues; the mirror changes later, when NextEvent applies the message. The exception
// is a DisconnectEvent, which acts at once and so gets through a held queue.
void RoomClient::TakeMessage(std::span<const uint8_t> bytes) {
  NetMessage msg;
  const DecodeError err = codec.Decode(bytes, msg);
  // The codec decodes operations as well as events; an operation only makes sense from client to
  // service, so it is refused here.
  if (err != DecodeError::None || IsOperation(msg)) {
    log.Warn("ignored a message from the service: {}",
             err != DecodeError::None ? ToString(err) : "not an event");
    return;
  }
  // Entries for views 7 and 9 in a message with seq 40 become two messages, both with seq 40.
  // Apply can then make one event from each and check the sequence per view. A message without
  // entries queues nothing.
  if (auto* st = std::get_if<StreamEvent>(&msg)) {
    // One message per view, so each is applied (and held) like any other.
    for (StreamEntry& e : st->entries) {
      inbox.push_back(StreamEvent{st->sender, st->seq, {}});
      // Moved in afterwards, since a braced list holding the entry would copy its values.
      std::get<StreamEvent>(inbox.back()).entries.push_back(std::move(e));
    }
    return;
  }
  if (auto* d = std::get_if<DisconnectEvent>(&msg)) {
    // The service's goodbye is final; its close may never make it here.
    kickReason = d->reason;
    transport->Close(kServerPeer);
    EnterDisconnected(d->reason);
    return;
  }
  inbox.push_back(std::move(msg));
}

// Sends the queued streams, then pushes the transport. Poll ends with it too, so streams queued
// after the last Flush go out at the next Poll.
void RoomClient::Flush() {
  if (!transport) return;
  if (!pendingStreams.empty() && InRoom()) {
    // Batches of about one datagram; an entry bigger than that goes alone.
    std::size_t i = 0;
    while (i < pendingStreams.size()) {
      streamBatch.entries.clear();
      // A running size estimate: 16 for the message, then 8 plus the encoded values for each
      // entry. Two entries with 100 bytes of values give 16 + 108 + 108 = 232, and a third like
      // them joins only if 340 is within kStreamBatchBytes.
      std::size_t bytes = 16;
      // The size test is skipped while the batch is empty, so each round takes at least one entry
      // and the outer loop always moves on, even with an oversized entry.
      do {
        StreamEntry& e = pendingStreams[i];
        std::size_t size = 8;
        for (const NetValue& v : e.values) size += EncodedSize(v);
        if (!streamBatch.entries.empty() && bytes + size > kStreamBatchBytes) break;
        bytes += size;
        streamBatch.entries.push_back(std::move(e));
        ++i;
      } while (i < pendingStreams.size());
      // One number per message, shared by its entries and rising over all views; receivers compare
      // it to drop late packets.
      streamBatch.seq = ++streamSeq;
      SendOp(Channel::Unreliable, streamBatch);
    }
  }
  // Outside the block on purpose: streams queued before the room was left are dropped here rather
  // than sent into the next room.
  pendingStreams.clear();
  transport->Flush();
}

void RoomClient::SetQueueHeld(bool h) {
  // Poll keeps receiving while held; only NextEvent stops taking messages from the inbox.
  held = h;
}

// Messages that make no event are still applied, and the loop goes on to the next one, so a single
// call may consume several. False means the inbox is empty or held.
bool RoomClient::NextEvent(RoomEvent& out) {
  if (!urgent.empty()) {
    out = std::move(urgent.front());
    urgent.pop_front();
    return true;
  }
  while (!held && !inbox.empty()) {
    // Taken out of the queue before Apply runs, because Apply may push to the front of the inbox
    // or clear it.
    NetMessage msg = std::move(inbox.front());
    inbox.pop_front();
    // Callers reuse one RoomEvent, so fields from the previous event must not show through.
    out = RoomEvent();
    if (Apply(msg, out)) return true;
  }
  return false;
}

// A binary search, valid only while players is sorted by actor; RoomJoined sorts the list and
// PlayerEntered inserts in place. The pointer holds until the list next changes.
const PlayerInfo* RoomClient::FindPlayer(int32_t actor) const {
  auto it = std::lower_bound(players.begin(), players.end(), actor,
                             [](const PlayerInfo& p, int32_t a) { return p.actor < a; });
  return it != players.end() && it->actor == actor ? &*it : nullptr;
}

// An id already in the mirror is overwritten and moves to the end of the creation order.
void RoomClient::AddEntity(const EntityInfo& info) {
  MirrorEntity& m = entities[info.viewId];
  m.info = info;
  m.order = nextOrder++;
}

// Applies one service message; fills out and returns true when it makes an event.
bool RoomClient::Apply(NetMessage& message, RoomEvent& out) {
  // The cases down to LeftRoomEvent are handled in whatever state the client is; those after the
  // inRoom test need a room.
  const bool inRoom = state == ClientState::InRoom;
  if (auto* m = std::get_if<WelcomeEvent>(&message)) {
    (void)m;
    // On a room's shard the ticket takes the client into its room; elsewhere into the lobby.
    if (onShard)
      SendOp(Channel::Reliable, RedeemTicketOp{shardTicket, shardRoom});
    else
      SendOp(Channel::Reliable, JoinLobbyOp{});
    return false;
  }
  if (auto* m = std::get_if<RoomRedirectEvent>(&message)) return FollowRedirect(*m, out);
  // Ends the first connect as well as the way back from a room, whether the service moved the
  // client or ReturnToLobby reconnected.
  if (std::holds_alternative<LobbyJoinedEvent>(message)) {
    state = ClientState::ConnectedToLobby;
    out.kind = RoomEventKind::LobbyJoined;
    return true;
  }
  if (auto* m = std::get_if<RoomListEvent>(&message)) {
    // A long list comes in pages; it is shown whole once its last page is in.
    if (roomListPages.empty()) {
      roomListPages = std::move(m->rooms);
    } else {
      for (RoomInfo& r : m->rooms) roomListPages.push_back(std::move(r));
    }
    if (m->more) {
      // Bounded like everything else from the wire: a service that never ends a list does not
      // grow it past what a list may hold.
      if (roomListPages.size() > kMaxRoomListEntries) roomListPages.clear();
      return false;
    }
    roomList = std::move(roomListPages);
    // A moved-from vector has no guaranteed content, and the next list relies on this one being
    // empty to recognise its first page.
    roomListPages.clear();
    out.kind = RoomEventKind::RoomListUpdated;
    return true;
  }
  if (auto* m = std::get_if<RoomJoinedEvent>(&message)) {
    // Must come before the fields are filled, as it clears all of them.
    ResetRoom();
    state = ClientState::InRoom;
    roomName = m->roomName;
    localActor = m->localActor;
    masterActor = m->masterActor;
    maxPlayers = m->maxPlayers;
    roomOpen = m->open;
    roomProps = std::move(m->roomProps);
    players = std::move(m->players);
    // FindPlayer and the insertion in PlayerEntered search by halves and need this order.
    std::sort(players.begin(), players.end(),
              [](const PlayerInfo& a, const PlayerInfo& b) { return a.actor < b.actor; });
    // The entities already there come as creation events right after this one, so a hold set
    // while handling RoomJoined holds them too.
    for (auto it = m->entities.rbegin(); it != m->entities.rend(); ++it) {
      // Walking backwards while pushing to the front keeps the order: for A, B, C the pushes are
      // C, B, A, and the queue then starts A, B, C ahead of messages that were already waiting.
      inbox.push_front(EntityCreatedEvent{std::move(*it)});
    }
    out.kind = RoomEventKind::RoomJoined;
    out.text = roomName;
    return true;
  }
  if (auto* m = std::get_if<RoomFailedEvent>(&message)) {
    if (state == ClientState::Joining) state = ClientState::ConnectedToLobby;
    out.kind = m->create ? RoomEventKind::CreateFailed : RoomEventKind::JoinFailed;
    out.failReason = m->reason;
    out.text = m->roomName;
    log.Info("{} \"{}\" refused: {}", m->create ? "create" : "join", m->roomName,
             ToString(m->reason));
    // A shard that refused the ticket (or found the room full by now) is left for the lobby.
    if (onShard && state != ClientState::InRoom) ReturnToLobby();
    return true;
  }
  if (std::holds_alternative<LeftRoomEvent>(message)) {
    ResetRoom();
    state = ClientState::Leaving;  // the service puts us back in the lobby next
    out.kind = RoomEventKind::LeftRoom;
    if (onShard) ReturnToLobby();  // a shard has no lobby: back to the lobby's connection
    return true;
  }
  // Everything below belongs to the room; what is still in flight after a leave is dropped.
  if (!inRoom) return false;
  if (auto* m = std::get_if<PlayerEnteredEvent>(&message)) {
    // Finds the place that keeps the list sorted: with actors 1, 2 and 5 present, actor 4 goes in
    // before 5.
    auto it = std::lower_bound(players.begin(), players.end(), m->player.actor,
                               [](const PlayerInfo& p, int32_t a) { return p.actor < a; });
    out.kind = RoomEventKind::PlayerEntered;
    out.actor = m->player.actor;
    players.insert(it, std::move(m->player));
    return true;
  }
  if (auto* m = std::get_if<PlayerLeftEvent>(&message)) {
    // Only the player goes. Entities it owned stay until their own destroy messages come, and
    // meanwhile ControllerOf gives them to the master.
    players.erase(std::remove_if(players.begin(), players.end(),
                                 [&](const PlayerInfo& p) { return p.actor == m->actor; }),
                  players.end());
    out.kind = RoomEventKind::PlayerLeft;
    out.actor = m->actor;
    return true;
  }
  if (auto* m = std::get_if<MasterSwitchedEvent>(&message)) {
    masterActor = m->masterActor;
    out.kind = RoomEventKind::MasterSwitched;
    out.actor = m->masterActor;
    return true;
  }
  if (auto* m = std::get_if<PlayerPropertiesEvent>(&message)) {
    auto it = std::find_if(players.begin(), players.end(),
                           [&](const PlayerInfo& p) { return p.actor == m->actor; });
    // Merged before the changes are moved into the event below. The event goes out even when the
    // actor is not in the list.
    if (it != players.end()) MergeProperties(it->props, m->changes);
    out.kind = RoomEventKind::PlayerPropertiesChanged;
    out.actor = m->actor;
    out.props = std::move(m->changes);
    return true;
  }
  if (auto* m = std::get_if<PlayerRenamedEvent>(&message)) {
    auto it = std::find_if(players.begin(), players.end(),
                           [&](const PlayerInfo& p) { return p.actor == m->actor; });
    // Copied here because the event takes the string by move afterwards.
    if (it != players.end()) it->nickname = m->nickname;
    out.kind = RoomEventKind::PlayerRenamed;
    out.actor = m->actor;
    out.text = std::move(m->nickname);
    return true;
  }
  if (auto* m = std::get_if<RoomPropertiesEvent>(&message)) {
    MergeProperties(roomProps, m->changes);
    out.kind = RoomEventKind::RoomPropertiesChanged;
    out.sender = m->sender;
    out.props = std::move(m->changes);
    return true;
  }
  if (auto* m = std::get_if<EntityCreatedEvent>(&message)) {
    // The mirror takes its copy before the event moves the entity out.
    AddEntity(m->entity);
    out.kind = RoomEventKind::EntityCreated;
    out.viewId = m->entity.viewId;
    out.sender = m->entity.creator;
    out.entity = std::move(m->entity);
    return true;
  }
  if (auto* m = std::get_if<EntityDestroyedEvent>(&message)) {
    // After a local Destroy the entity has already left the mirror, so a destroy message for it
    // raises no second event.
    if (!entities.erase(m->viewId)) return false;  // already gone here
    // Forgets the last sequence, so an entity created later under this id starts afresh.
    recvSeq.erase(m->viewId);
    out.kind = RoomEventKind::EntityDestroyed;
    out.viewId = m->viewId;
    out.sender = m->sender;
    return true;
  }
  if (auto* m = std::get_if<EntitiesDestroyedEvent>(&message)) {
    // One event per entity, handed out next in the batch's order.
    for (auto it = m->viewIds.rbegin(); it != m->viewIds.rend(); ++it) {
      // Pushed in reverse so they come out in order, and in front so nothing queued later is
      // applied between them. Each then passes through the single-destroy case above, which skips
      // ids already gone.
      inbox.push_front(EntityDestroyedEvent{*it, m->sender});
    }
    return false;
  }
  if (auto* m = std::get_if<PropertiesRefusedEvent>(&message)) {
    if (m->actor == 0) {
      log.Warn("room properties change refused by the service: {}", ToString(m->reason));
    } else {
      log.Warn("player {} properties change refused by the service: {}", m->actor,
               ToString(m->reason));
    }
    return false;
  }
  if (auto* m = std::get_if<OwnerChangedEvent>(&message)) {
    auto it = entities.find(m->viewId);
    if (it == entities.end()) return false;
    it->second.info.owner = m->owner;
    out.kind = RoomEventKind::OwnerChanged;
    out.viewId = m->viewId;
    out.actor = m->owner;
    out.sender = m->sender;
    return true;
  }
  if (auto* m = std::get_if<InstantiateFailedEvent>(&message)) {
    log.Warn("instantiate of view {} refused: {}", m->viewId, ToString(m->reason));
    // Takes back the entity that Instantiate added before the service had answered. The event has
    // sender 0; if the entity was destroyed locally in the meantime, there is none.
    if (!entities.erase(m->viewId)) return false;
    out.kind = RoomEventKind::EntityDestroyed;
    out.viewId = m->viewId;
    return true;
  }
  if (auto* m = std::get_if<RpcEvent>(&message)) {
    // The view id is passed on without a lookup, so calls on views the mirror does not know, such
    // as those placed in scene data, arrive too.
    out.kind = RoomEventKind::RpcReceived;
    out.viewId = m->viewId;
    out.sender = m->sender;
    out.text = std::move(m->method);
    out.values = std::move(m->args);
    return true;
  }
  if (auto* m = std::get_if<StreamEvent>(&message)) {
    if (m->entries.size() != 1) return false;  // split on arrival
    StreamEntry& entry = m->entries[0];
    // Newest wins: an older packet than one already seen from the same sender is dropped.
    auto [it, fresh] = recvSeq.try_emplace(entry.viewId, m->sender, m->seq);
    if (!fresh) {
      // The signed difference survives the counter wrapping: after 4294967294, seq 1 gives 3 and
      // is accepted, while 5 after 7 gives -2 and a repeat gives 0, both dropped. Another sender
      // numbers its messages independently, so its first packet is taken whatever its number.
      if (it->second.first == m->sender && static_cast<int32_t>(m->seq - it->second.second) <= 0) {
        return false;
      }
      it->second = {m->sender, m->seq};
    }
    out.kind = RoomEventKind::StreamReceived;
    out.viewId = entry.viewId;
    out.sender = m->sender;
    out.seq = m->seq;
    out.values = std::move(entry.values);
    return true;
  }
  return false;
}

// ---- operations

bool RoomClient::CreateRoom(const std::string& name, const RoomOptions& options) {
  if (state != ClientState::ConnectedToLobby) return false;
  SendOp(Channel::Reliable, CreateRoomOp{name, options.maxPlayers, options.props, options.lobbyKeys,
                                         options.open, options.visible});
  // Set without waiting for the answer, so a second create or join is refused until this one is
  // settled. FollowRedirect also relies on it to tell a wanted redirect from a stray one.
  state = ClientState::Joining;
  return true;
}

bool RoomClient::JoinRoom(const std::string& name) {
  if (state != ClientState::ConnectedToLobby) return false;
  SendOp(Channel::Reliable, JoinRoomOp{name});
  state = ClientState::Joining;
  return true;
}

bool RoomClient::LeaveRoom() {
  if (state != ClientState::InRoom) return false;
  SendOp(Channel::Reliable, LeaveRoomOp{});
  // From here InRoom is false: room operations are refused and Apply drops room messages still in
  // the queue. The mirror itself is emptied when LeftRoomEvent is applied.
  state = ClientState::Leaving;
  return true;
}

void RoomClient::SetNickname(const std::string& name) {
  nickname = name;
  // The name is stored even when nothing is sent; Poll reads it for each ConnectOp, so later
  // connections to a shard or back to the lobby carry it.
  if (state == ClientState::Disconnected || state == ClientState::Connecting) return;
  SendOp(Channel::Reliable, SetNicknameOp{name});
  if (InRoom()) {
    for (PlayerInfo& p : players) {
      if (p.actor == localActor) p.nickname = name;
    }
  }
}

bool RoomClient::SetLocalPlayerProperties(const NetProperties& changes) {
  if (!InRoom()) return false;
  for (PlayerInfo& p : players) {
    if (p.actor == localActor) MergeProperties(p.props, changes);
  }
  SendOp(Channel::Reliable, SetPlayerPropertiesOp{localActor, changes});
  return true;
}

bool RoomClient::SetRoomProperties(const NetProperties& changes) {
  if (!InRoom()) return false;
  // Merged locally first, so RoomProperties shows the change right away; the event comes only with
  // the service's message.
  MergeProperties(roomProps, changes);
  SendOp(Channel::Reliable, SetRoomPropertiesOp{changes});
  return true;
}

// The pointer survives other entities being added, as the map does not move its elements, but not
// the removal of this entity or a room reset.
const EntityInfo* RoomClient::FindEntity(int32_t viewId) const {
  auto it = entities.find(viewId);
  return it == entities.end() ? nullptr : &it->second.info;
}

// The map has no useful order, so pointers are sorted by the counter AddEntity assigns. The
// returned pointers last as long as those from FindEntity.
std::vector<const EntityInfo*> RoomClient::EntitiesInCreationOrder() const {
  std::vector<const MirrorEntity*> sorted;
  sorted.reserve(entities.size());
  for (const auto& [id, e] : entities) sorted.push_back(&e);
  std::sort(sorted.begin(), sorted.end(),
            [](const MirrorEntity* a, const MirrorEntity* b) { return a->order < b->order; });
  std::vector<const EntityInfo*> out;
  out.reserve(sorted.size());
  for (const MirrorEntity* e : sorted) out.push_back(&e->info);
  return out;
}

// With master 1, an entity of actor 3 is controlled by 3 while that player is in the room and by 1
// after it left. Owner 0, used for scene-owned entities, is never present, so these go to the
// master too.
int32_t RoomClient::ControllerOf(int32_t viewId) const {
  const EntityInfo* e = FindEntity(viewId);
  if (e && IsPresent(e->owner)) return e->owner;
  return masterActor;
}

int32_t RoomClient::AllocateViewId(bool sceneOwned) {
  // Walk on from the last id handed out, so a destroyed id is not reused at once (a late stream
  // packet for the old entity would land on the new one).
  const int32_t span = sceneOwned ? kViewIdsPerActor - kFirstSceneViewId : kViewIdsPerActor - 1;
  // As many tries as there are ids in the range, so each is looked at once; when all are taken the
  // result is 0.
  for (int32_t tries = 0; tries < span; ++tries) {
    int32_t id;
    if (sceneOwned) {
      id = nextSceneId;
      nextSceneId = nextSceneId + 1 >= kViewIdsPerActor ? kFirstSceneViewId : nextSceneId + 1;
    } else {
      // In 64 bits: the service keeps actor numbers within kMaxActorNumber, but a number past it
      // must give no id rather than a wrapped one.
      const int64_t wide = int64_t{localActor} * kViewIdsPerActor + nextOwnId;
      // An actor's ids start at its number times kViewIdsPerActor: if that were 1000, actor 3 with
      // offset 5 would get 3005. Actor 0's range is the one the scene ids come from, so a client
      // without an actor number gets no id.
      if (localActor < 1 || wide > INT32_MAX) return 0;
      id = static_cast<int32_t>(wide);
      nextOwnId = nextOwnId + 1 >= kViewIdsPerActor ? 1 : nextOwnId + 1;
    }
    if (!entities.count(id)) return id;
  }
  return 0;
}

int32_t RoomClient::Instantiate(const std::string& templateName, Vector3 position,
                                Quaternion rotation, const NetValue::Array& data,
                                OwnershipOption ownership, bool sceneOwned) {
  if (!InRoom()) return 0;
  if (sceneOwned && !IsMasterClient()) {
    log.Warn("scene-owned instantiate of {} refused: not the master client", templateName);
    return 0;
  }
  if (sceneOwned) {
    // A new master continues after the highest scene id the room has.
    for (const auto& [id, e] : entities) {
      // Each match raises the counter, so the loop ends past the highest scene id whatever the
      // map's order. An id at the very end of the range is passed over, as the counter would leave
      // the range.
      if (e.info.sceneOwned && id >= nextSceneId && id + 1 < kViewIdsPerActor) nextSceneId = id + 1;
    }
  }
  const int32_t viewId = AllocateViewId(sceneOwned);
  if (viewId == 0) {
    log.Warn("instantiate of {} refused: no free view id", templateName);
    return 0;
  }
  EntityInfo info;
  info.viewId = viewId;
  info.templateName = templateName;
  // Owner 0 hands control to whoever is master at the time, so the entity outlasts a change of
  // master.
  info.owner = sceneOwned ? 0 : localActor;
  info.creator = localActor;
  info.sceneOwned = sceneOwned;
  info.ownership = ownership;
  info.position = position;
  info.rotation = rotation;
  info.data = data;
  // In the mirror before the service has seen it, so the caller can use the id at once;
  // InstantiateFailedEvent removes it if refused.
  AddEntity(info);
  SendOp(Channel::Reliable,
         InstantiateOp{viewId, templateName, sceneOwned, ownership, position, rotation, data});
  return viewId;
}

bool RoomClient::Destroy(int32_t viewId) {
  if (!InRoom() || !FindEntity(viewId)) return false;
  entities.erase(viewId);
  recvSeq.erase(viewId);
  SendOp(Channel::Reliable, DestroyOp{viewId});
  return true;
}

bool RoomClient::RequestOwnership(int32_t viewId) {
  if (!InRoom() || !FindEntity(viewId)) return false;
  // Nothing changes locally: the owner stays as it is until an OwnerChangedEvent arrives.
  SendOp(Channel::Reliable, RequestOwnershipOp{viewId});
  return true;
}

bool RoomClient::TransferOwnership(int32_t viewId, int32_t newOwner) {
  if (!InRoom()) return false;
  auto it = entities.find(viewId);
  if (it == entities.end()) return false;
  // IsControlledLocally follows the new owner from this moment, before the service has confirmed
  // the transfer.
  it->second.info.owner = newOwner;
  SendOp(Channel::Reliable, TransferOwnershipOp{viewId, newOwner});
  return true;
}

bool RoomClient::Rpc(int32_t viewId, const std::string& method, const NetValue::Array& args,
                     RpcTarget target) {
  if (!InRoom()) return false;
  SendOp(Channel::Reliable, RpcOp{viewId, method, target, args});
  // False does not mean failure: it is also the result for a call that was sent but has nothing to
  // run here.
  return target == RpcTarget::All || (target == RpcTarget::Master && IsMasterClient());
}

bool RoomClient::SendStream(int32_t viewId, const NetValue::Array& values) {
  if (!InRoom()) return false;
  // The values are copied, so the caller may reuse its array before the batch goes out.
  pendingStreams.push_back(StreamEntry{viewId, values});
  return true;
}

}  // namespace gb
