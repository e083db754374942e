// In-process transport: the same protocol bytes as over UDP, but through queues in memory, so sim,
// tests and the embedded service run deterministically on one thread. Nothing moves until Poll.
//
//   auto listener = LocalTransport::Listen();
//   auto client = LocalTransport::Connect(*listener);  // both sides see Connected on their Poll
//   client->Sever();                                   // cable pulled: neither side is told
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/protocol/Transport.h"

namespace gb {

class LocalTransport : public Transport {
 public:
  static std::unique_ptr<LocalTransport> Listen();
  // A client endpoint whose only peer (kServerPeer) is the listener. host: the address the
  // listener reports for it (PeerHost), empty for none, so tests can play several machines.
  static std::unique_ptr<LocalTransport> Connect(LocalTransport& listener,
                                                 const std::string& host = {});
  ~LocalTransport() override;

  bool Poll(TransportEvent& event) override;
  void Send(PeerId peer, Channel channel, std::span<const uint8_t> bytes) override;
  void Close(PeerId peer) override;
  void Abort(PeerId peer) override;
  void Flush() override {}
  std::string PeerName(PeerId peer) const override;
  std::size_t QueuedBytes(PeerId peer) const override;
  std::string PeerHost(PeerId peer) const override;

  // Client side: the link goes dead silently; what is in flight is lost. Only timeouts notice.
  void Sever();

 private:
  struct Link;
  struct Hub;
  LocalTransport() = default;
  Link* FindLink(PeerId peer) const;

  bool isListener = false;
  std::shared_ptr<Hub> hub;    // listener: the links of its clients
  std::shared_ptr<Link> link;  // client: its one link
  std::size_t pollCursor = 0;  // listener: round-robin position over links
};

}  // namespace gb
