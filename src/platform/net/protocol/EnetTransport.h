// UDP transport on ENet: channel 0 reliable ordered, channel 1 unreliable sequenced.
//
//   EnetOptions opts;
//   std::string error;
//   auto server = EnetTransport::Listen(27950, /*portsToTry*/ 10, opts, &error);  // 27950..27959
//   uint16_t port = server->Port();                          // the one that was free
//   auto client = EnetTransport::Connect("127.0.0.1", port, opts, &error);
//   // client->Poll gives Connected, or Disconnected(ConnectFailed) after connectTimeoutMs.
//
// A peer that stops answering is reported as Disconnected(ConnectionLost) after about
// lostPeerTimeoutMs. Port 0 asks the system for an ephemeral port.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/net/protocol/Transport.h"

namespace gb {

struct EnetOptions {
  std::size_t maxPeers = 4000;  // listener only; ENet allows at most 4095
  // A peer that acknowledges nothing (ENet pings every 500 ms when idle) for this long is lost;
  // once its unacknowledged packets have been resent a few times, already after half of it.
  uint32_t lostPeerTimeoutMs = 4000;
  uint32_t connectTimeoutMs = 5000;      // ms, client only
  std::size_t maxPacketBytes = 4 << 20;  // bytes; larger packets are refused by ENet
  // Listener only: the socket's receive and send buffers (the system caps them at its maximum).
  // ENet's 256 KiB hold only a few hundred small datagrams, so a crowd connecting at once, or a
  // pass of the loop that takes a few milliseconds, overflows them: every datagram lost there is a
  // reliable resend after ENet's timeout, which doubles with each loss.
  int socketBufferBytes = 4 << 20;
};

class EnetTransport : public Transport {
 public:
  // Binds the first free port of [port, port + portsToTry). Null (and error set) when none is.
  static std::unique_ptr<EnetTransport> Listen(uint16_t port, int portsToTry,
                                               const EnetOptions& options, std::string* error);
  // Starts connecting to host:port; the outcome comes as an event from Poll.
  static std::unique_ptr<EnetTransport> Connect(const std::string& host, uint16_t port,
                                                const EnetOptions& options, std::string* error);
  ~EnetTransport() override;

  bool Poll(TransportEvent& event) override;
  void Send(PeerId peer, Channel channel, std::span<const uint8_t> bytes) override;
  void Broadcast(std::span<const PeerId> peers, Channel channel,
                 std::span<const uint8_t> bytes) override;
  uintptr_t PeerHandle(PeerId peer) const override;
  void Broadcast(std::span<const PeerRef> peers, Channel channel,
                 std::span<const uint8_t> bytes) override;
  void Close(PeerId peer) override;
  void Abort(PeerId peer) override;
  void Flush() override;
  std::string PeerName(PeerId peer) const override;
  std::size_t QueuedBytes(PeerId peer) const override;
  std::string PeerHost(PeerId peer) const override;

  uint16_t Port() const;
  // Blocks up to maxMillis ms until a datagram arrives (for a service loop with nothing else to
  // do).
  void Wait(int maxMillis);
  // Drops the host at once without telling the peers, as a crashed process would.
  void Abandon();

 private:
  struct Impl;
  explicit EnetTransport(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl;
};

}  // namespace gb
