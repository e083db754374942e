// ENet behind the Transport interface. Peers carry our never-reused PeerId in peer->data.
#include "platform/net/protocol/EnetTransport.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace gb {

namespace {
// Runs one ENet host, either as a listener with many peers or as a client with one, and turns ENet
// events into TransportEvents. Listen and Connect build an Impl that owns the host and holds one
// count on the ENet library; its destructor or Abandon gives both back. Poll reads the network and
// adds a listener's peers to the map, while Send, Broadcast and Close look peers up there by id
// and ignore unknown ones. Callers should repeat Poll until it returns false, because the next
// network read comes after that.
constexpr enet_uint8 kReliableChannel = 0;
constexpr enet_uint8 kUnreliableChannel = 1;
constexpr enet_uint32 kGracefulClose = 1;  // disconnect data that tells a close from a timeout

std::mutex initMutex;
int initCount = 0;

// Each success must be paired with one ShutdownEnet. With two transports the count is 2, and
// ending one leaves 1, so ENet stays up for the other. A failed start leaves the count at 0 and
// the next call tries again.
bool InitEnet() {
  std::lock_guard<std::mutex> lock(initMutex);
  if (initCount == 0 && enet_initialize() != 0) return false;
  ++initCount;
  return true;
}

void ShutdownEnet() {
  std::lock_guard<std::mutex> lock(initMutex);
  if (--initCount == 0) enet_deinitialize();
}

// The steady clock keeps the connect deadline unaffected by changes to the system time. Its epoch
// is arbitrary, so only differences between readings mean anything.
double NowSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Lost after lostPeerTimeoutMs without an acknowledgement, or after half of it once a reliable
// packet has gone unacknowledged through ENet's default number of resends.
void SetTimeout(ENetPeer* peer, const EnetOptions& options) {
  enet_peer_timeout(peer, 0, options.lostPeerTimeoutMs / 2, options.lostPeerTimeoutMs);
}

// Once connected (ENet tells the other side as a command). ENet's packet throttle drops unreliable
// packets whole when round trips jump (a busy CPU is enough). Our streams are bounded by the
// sender's rate and the service's budgets already, so the throttle never lowers: newest-wins
// streams must not vanish for seconds under load.
void KeepThrottleOpen(ENetPeer* peer) {
  enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                               ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
}

uintptr_t IdOf(const ENetPeer* peer) {
  return reinterpret_cast<uintptr_t>(peer->data);
}

// Free slots kept above the highest busy one: more than the connects one service call can take
// (ENet reads at most 256 datagrams a call).
constexpr std::size_t kPeerWindowHeadroom = 512;
constexpr double kPeerWindowShrinkSeconds = 0.1;
}  // namespace

struct EnetTransport::Impl {
  ENetHost* host = nullptr;
  bool isClient = false;
  EnetOptions options;
  std::unordered_map<PeerId, ENetPeer*> peers;
  PeerId nextId = 1;
  bool serviced = false;       // enet_host_service ran in this Poll round
  double connectDeadline = 0;  // client: seconds on the steady clock
  bool connected = false;
  bool failedReported = false;
  // Listener: ENet walks every peer slot on each service call, most of them empty on a service
  // sized for thousands. The host keeps all its slots (the configured limit), but ENet is shown
  // only a window over the lowest ones, where it seats new peers first: the window stays a
  // headroom above the highest busy slot, so a peer is never outside it and a connect finds room
  // until the limit itself is reached.
  std::size_t allSlots = 0;
  std::size_t busyTop = 0;  // one past the highest slot that is not free
  double nextShrink = 0;

  void FitPeerWindow(double now) {
    if (isClient || allSlots == 0) return;
    // A connect takes the lowest free slot, and one service call takes at most 256, so the busy
    // slots can grow past busyTop only through busyTop itself, and never past the headroom.
    while (busyTop < allSlots && host->peers[busyTop].state != ENET_PEER_STATE_DISCONNECTED)
      ++busyTop;
    if (now >= nextShrink) {
      // Now and then, from the window's top: the highest busy slot after peers have left.
      nextShrink = now + kPeerWindowShrinkSeconds;
      busyTop = host->peerCount;
      while (busyTop > 0 && host->peers[busyTop - 1].state == ENET_PEER_STATE_DISCONNECTED)
        --busyTop;
    }
    host->peerCount = std::min(allSlots, busyTop + kPeerWindowHeadroom);
  }

  ~Impl() {
    if (host) {
      if (allSlots) host->peerCount = allSlots;  // ENet resets and frees every slot
      for (auto& [id, peer] : peers) {
        enet_peer_disconnect_now(peer, kGracefulClose);
      }
      enet_host_flush(host);
      enet_host_destroy(host);
      ShutdownEnet();
    }
  }

  ENetPeer* Find(PeerId id) const {
    auto it = peers.find(id);
    return it == peers.end() ? nullptr : it->second;
  }
};

EnetTransport::EnetTransport(std::unique_ptr<Impl> i) : impl(std::move(i)) {}
EnetTransport::~EnetTransport() = default;

std::unique_ptr<EnetTransport> EnetTransport::Listen(uint16_t port, int portsToTry,
                                                     const EnetOptions& options,
                                                     std::string* error) {
  if (!InitEnet()) {
    if (error) *error = "enet_initialize failed";
    return nullptr;
  }
  const int tries = port == 0 ? 1 : std::max(1, portsToTry);
  for (int i = 0; i < tries; ++i) {
    ENetAddress address;
    address.host = ENET_HOST_ANY;
    address.port = static_cast<enet_uint16>(port + i);
    ENetHost* host = enet_host_create(&address, options.maxPeers, 2, 0, 0);
    if (!host) continue;
    host->maximumPacketSize = options.maxPacketBytes;
    if (options.socketBufferBytes > 0) {
      enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, options.socketBufferBytes);
      enet_socket_set_option(host->socket, ENET_SOCKOPT_SNDBUF, options.socketBufferBytes);
    }
    auto impl = std::make_unique<Impl>();
    impl->host = host;
    impl->options = options;
    impl->allSlots = host->peerCount;
    impl->FitPeerWindow(NowSeconds());
    return std::unique_ptr<EnetTransport>(new EnetTransport(std::move(impl)));
  }
  ShutdownEnet();
  if (error) {
    *error =
        "no free UDP port in " + std::to_string(port) + ".." + std::to_string(port + tries - 1);
  }
  return nullptr;
}

std::unique_ptr<EnetTransport> EnetTransport::Connect(const std::string& hostName, uint16_t port,
                                                      const EnetOptions& options,
                                                      std::string* error) {
  if (!InitEnet()) {
    if (error) *error = "enet_initialize failed";
    return nullptr;
  }
  ENetAddress address;
  if (enet_address_set_host(&address, hostName.c_str()) != 0) {
    ShutdownEnet();
    if (error) *error = "unknown host " + hostName;
    return nullptr;
  }
  address.port = port;
  ENetHost* host = enet_host_create(nullptr, 1, 2, 0, 0);
  if (!host) {
    ShutdownEnet();
    if (error) *error = "enet_host_create failed";
    return nullptr;
  }
  host->maximumPacketSize = options.maxPacketBytes;
  ENetPeer* peer = enet_host_connect(host, &address, 2, 0);
  if (!peer) {
    enet_host_destroy(host);
    ShutdownEnet();
    if (error) *error = "enet_host_connect failed";
    return nullptr;
  }
  SetTimeout(peer, options);
  peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(kServerPeer));
  auto impl = std::make_unique<Impl>();
  impl->host = host;
  impl->isClient = true;
  impl->options = options;
  impl->peers[kServerPeer] = peer;
  impl->connectDeadline = NowSeconds() + options.connectTimeoutMs / 1000.0;
  return std::unique_ptr<EnetTransport>(new EnetTransport(std::move(impl)));
}

bool EnetTransport::Poll(TransportEvent& event) {
  Impl& s = *impl;
  if (!s.host) return false;
  if (s.isClient && !s.connected && !s.failedReported && NowSeconds() > s.connectDeadline) {
    if (ENetPeer* p = s.Find(kServerPeer)) enet_peer_reset(p);
    s.peers.clear();
    s.failedReported = true;
    event.kind = TransportEvent::Kind::Disconnected;
    event.peer = kServerPeer;
    event.reason = DisconnectReason::ConnectFailed;
    return true;
  }
  for (;;) {
    ENetEvent ev;
    int got;
    if (!s.serviced) {
      s.serviced = true;
      s.FitPeerWindow(NowSeconds());
      got = enet_host_service(s.host, &ev, 0);
    } else {
      got = enet_host_check_events(s.host, &ev);
    }
    if (got <= 0) {
      s.serviced = false;
      return false;
    }
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        KeepThrottleOpen(ev.peer);
        if (s.isClient) {
          s.connected = true;
          event.peer = kServerPeer;
        } else {
          const PeerId id = s.nextId++;
          ev.peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
          SetTimeout(ev.peer, s.options);
          s.peers[id] = ev.peer;
          event.peer = id;
        }
        event.kind = TransportEvent::Kind::Connected;
        event.reason = DisconnectReason::None;
        event.data.clear();
        return true;
      }
      case ENET_EVENT_TYPE_RECEIVE: {
        const PeerId id = static_cast<PeerId>(IdOf(ev.peer));
        const bool known = s.peers.count(id) > 0;
        if (known) {
          event.kind = TransportEvent::Kind::Received;
          event.peer = id;
          event.channel =
              ev.channelID == kReliableChannel ? Channel::Reliable : Channel::Unreliable;
          event.data.assign(ev.packet->data, ev.packet->data + ev.packet->dataLength);
          event.reason = DisconnectReason::None;
        }
        enet_packet_destroy(ev.packet);
        if (known) return true;
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        const PeerId id = static_cast<PeerId>(IdOf(ev.peer));
        auto it = s.peers.find(id);
        // A peer we closed ourselves, or one that never finished connecting on a listener.
        if (it == s.peers.end() || it->second != ev.peer) break;
        s.peers.erase(it);
        // The slot may seat another peer next: a kept handle must not find this id in it.
        ev.peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(0xFFFFFFFFu));
        event.kind = TransportEvent::Kind::Disconnected;
        event.peer = id;
        event.data.clear();
        if (s.isClient && !s.connected) {
          event.reason = DisconnectReason::ConnectFailed;
          s.failedReported = true;
        } else {
          event.reason = ev.data == kGracefulClose ? DisconnectReason::Closed
                                                   : DisconnectReason::ConnectionLost;
        }
        return true;
      }
      case ENET_EVENT_TYPE_NONE:
        break;
    }
  }
}

void EnetTransport::Send(PeerId peer, Channel channel, std::span<const uint8_t> bytes) {
  ENetPeer* p = impl->Find(peer);
  // Covers peers still connecting or already disconnecting; the bytes are dropped silently.
  if (!p || p->state != ENET_PEER_STATE_CONNECTED) return;
  const bool reliable = channel == Channel::Reliable;
  ENetPacket* packet =
      enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  if (!packet) return;
  // ENet takes the packet over only when the send succeeds, so a refused one is freed here.
  if (enet_peer_send(p, reliable ? kReliableChannel : kUnreliableChannel, packet) != 0) {
    enet_packet_destroy(packet);
  }
}

// All peers share one reference-counted packet, so the bytes are copied once however many receive
// them. It is created at the first connected peer, and an empty or wholly unconnected list
// allocates nothing.
void EnetTransport::Broadcast(std::span<const PeerId> peers, Channel channel,
                              std::span<const uint8_t> bytes) {
  const bool reliable = channel == Channel::Reliable;
  ENetPacket* packet = nullptr;
  for (PeerId id : peers) {
    ENetPeer* p = impl->Find(id);
    if (!p || p->state != ENET_PEER_STATE_CONNECTED) continue;
    if (!packet) {
      packet =
          enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
      if (!packet) return;
    }
    enet_peer_send(p, reliable ? kReliableChannel : kUnreliableChannel, packet);
  }
  // ENet frees a packet when the last peer is done with it; one nobody took is ours to free.
  if (packet && packet->referenceCount == 0) enet_packet_destroy(packet);
}

uintptr_t EnetTransport::PeerHandle(PeerId peer) const {
  return reinterpret_cast<uintptr_t>(impl->Find(peer));
}

void EnetTransport::Broadcast(std::span<const PeerRef> peers, Channel channel,
                              std::span<const uint8_t> bytes) {
  const bool reliable = channel == Channel::Reliable;
  ENetPacket* packet = nullptr;
  for (const PeerRef& ref : peers) {
    // The handle is the peer's slot, which outlives the peer: it still holds this peer while its
    // data is the peer's id (a closed or reused slot holds another).
    auto* p = reinterpret_cast<ENetPeer*>(ref.handle);
    if (!p || IdOf(p) != ref.id) p = impl->Find(ref.id);
    if (!p || p->state != ENET_PEER_STATE_CONNECTED) continue;
    if (!packet) {
      packet =
          enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
      if (!packet) return;
    }
    enet_peer_send(p, reliable ? kReliableChannel : kUnreliableChannel, packet);
  }
  if (packet && packet->referenceCount == 0) enet_packet_destroy(packet);
}

void EnetTransport::Close(PeerId peer) {
  auto it = impl->peers.find(peer);
  if (it == impl->peers.end()) return;
  // Packets already queued for the peer go out before the disconnect, unlike the immediate form
  // used in the destructor.
  enet_peer_disconnect_later(it->second, kGracefulClose);
  // Replaces the id so that late events from this peer miss the map and Poll skips them. The
  // caller gets no Disconnected for a peer it closed.
  it->second->data = reinterpret_cast<void*>(static_cast<uintptr_t>(0xFFFFFFFFu));
  impl->peers.erase(it);
}

void EnetTransport::Abort(PeerId peer) {
  auto it = impl->peers.find(peer);
  if (it == impl->peers.end()) return;
  // enet_peer_disconnect drops the queued packets and sends only the disconnect.
  enet_peer_disconnect(it->second, kGracefulClose);
  it->second->data = reinterpret_cast<void*>(static_cast<uintptr_t>(0xFFFFFFFFu));
  impl->peers.erase(it);
}

std::size_t EnetTransport::QueuedBytes(PeerId peer) const {
  ENetPeer* p = impl->Find(peer);
  if (!p) return 0;
  std::size_t n = p->reliableDataInTransit;
  for (ENetListIterator it = enet_list_begin(&p->outgoingCommands);
       it != enet_list_end(&p->outgoingCommands); it = enet_list_next(it)) {
    const auto* command = reinterpret_cast<const ENetOutgoingCommand*>(it);
    n += command->fragmentLength;
    // Past a few MiB the exact figure no longer matters: stop walking.
    if (n > (64u << 20)) break;
  }
  return n;
}

std::string EnetTransport::PeerHost(PeerId peer) const {
  ENetPeer* p = impl->Find(peer);
  if (!p) return {};
  char ip[64] = {0};
  if (enet_address_get_host_ip(&p->address, ip, sizeof ip) != 0) return "?";
  return ip;
}

void EnetTransport::Flush() {
  if (impl->host) enet_host_flush(impl->host);
}

std::string EnetTransport::PeerName(PeerId peer) const {
  ENetPeer* p = impl->Find(peer);
  if (!p) return "peer#" + std::to_string(peer);
  char ip[64] = {0};
  if (enet_address_get_host_ip(&p->address, ip, sizeof ip) != 0) std::strcpy(ip, "?");
  return std::string(ip) + ":" + std::to_string(p->address.port);
}

uint16_t EnetTransport::Port() const {
  // Asks the socket itself, so a listener opened with port 0 gets the port the system chose.
  ENetAddress a;
  if (!impl->host || enet_socket_get_address(impl->host->socket, &a) != 0) return 0;
  return a.port;
}

void EnetTransport::Wait(int maxMillis) {
  if (!impl->host) return;
  // An interrupted wait may also return early. Nothing is read here; the datagram stays in the
  // socket for the next Poll.
  enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE | ENET_SOCKET_WAIT_INTERRUPT;
  enet_socket_wait(impl->host->socket, &condition, static_cast<enet_uint32>(maxMillis));
}

void EnetTransport::Abandon() {
  if (!impl->host) return;
  if (impl->allSlots) impl->host->peerCount = impl->allSlots;
  enet_host_destroy(impl->host);  // resets the peers without a word to them
  impl->host = nullptr;
  impl->peers.clear();
  ShutdownEnet();
}

}  // namespace gb
