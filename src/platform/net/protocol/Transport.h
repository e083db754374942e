// Message transport between room clients and the room service: a connection-oriented endpoint
// with a reliable ordered channel and an unreliable sequenced one, pumped explicitly.
//
//   auto listener = LocalTransport::Listen();             // or EnetTransport::Listen(27950, 10)
//   auto client = LocalTransport::Connect(*listener);     // or EnetTransport::Connect(host, port)
//   client->Send(kServerPeer, Channel::Reliable, bytes);
//   TransportEvent ev;
//   while (listener->Poll(ev)) { switch (ev.kind) { ... } }
//   listener->Flush();                                    // once per pump, after the sends
//
// A client-side transport has exactly one peer, kServerPeer. A listener numbers its peers from 1
// and never reuses a number. After Close(peer) no further events arrive for that peer.
// Implementations: LocalTransport (in-process, deterministic), EnetTransport (UDP), and the
// FaultyTransport decorator (loss, delay, jitter) for tests and sim.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/net/protocol/Protocol.h"

namespace gb {

enum class Channel : uint8_t {
  Reliable = 0,    // ordered, never lost: operations, rpcs, creation, destruction, properties
  Unreliable = 1,  // may be lost, never older after newer: state streams
};

using PeerId = uint32_t;
inline constexpr PeerId kServerPeer = 0;

// A peer as a sender that sends to it often keeps it: its id and the transport's own handle for
// it (PeerHandle), so a send to many peers looks none of them up. A stale handle (the peer gone,
// its slot taken by another) is detected by the transport and the send skipped.
struct PeerRef {
  PeerId id = 0;
  uintptr_t handle = 0;  // 0: none, the transport looks the id up
};

struct TransportEvent {
  enum class Kind : uint8_t { Connected, Received, Disconnected };
  Kind kind = Kind::Received;
  PeerId peer = 0;
  Channel channel = Channel::Reliable;
  std::vector<uint8_t> data;  // Received only; the buffer is reused by the next Poll
  DisconnectReason reason = DisconnectReason::None;  // Disconnected only: lost, closed, failed
};

class Transport {
 public:
  virtual ~Transport() = default;

  // Takes the next event; false when nothing is pending. Pumps the network as needed.
  virtual bool Poll(TransportEvent& event) = 0;
  virtual void Send(PeerId peer, Channel channel, std::span<const uint8_t> bytes) = 0;
  // The same bytes to several peers (one copy where the implementation allows).
  virtual void Broadcast(std::span<const PeerId> peers, Channel channel,
                         std::span<const uint8_t> bytes) {
    for (PeerId p : peers) Send(p, channel, bytes);
  }
  // The transport's handle for a peer (see PeerRef); 0 when it has none.
  virtual uintptr_t PeerHandle(PeerId) const { return 0; }
  // Broadcast to peers given with their handles.
  virtual void Broadcast(std::span<const PeerRef> peers, Channel channel,
                         std::span<const uint8_t> bytes) {
    for (const PeerRef& p : peers) Send(p.id, channel, bytes);
  }
  // Closes after what was already sent on the reliable channel.
  virtual void Close(PeerId peer) = 0;
  // Closes at once, discarding whatever still waits for the peer (a peer that stopped reading).
  virtual void Abort(PeerId peer) { Close(peer); }
  // Bytes sent to the peer that it has not taken or acknowledged yet (0 when unknown).
  virtual std::size_t QueuedBytes(PeerId) const { return 0; }
  // The peer's network address without the port, for per-address limits; empty: not limited.
  virtual std::string PeerHost(PeerId) const { return {}; }
  // Pushes queued data out now.
  virtual void Flush() = 0;
  // For logs: "local#3", "192.168.1.5:40000".
  virtual std::string PeerName(PeerId peer) const = 0;
};

}  // namespace gb
