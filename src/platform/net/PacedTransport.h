// A transport decorator that keeps what is sent until the owner releases it, so a client's
// messages leave at the network send rate instead of one packet per call. The room client's own
// flushes are ignored; Close releases what is queued first, so nothing sent before it is lost.
#pragma once

#include <memory>
#include <vector>

#include "platform/net/protocol/Transport.h"

namespace gb {

class PacedTransport : public Transport {
 public:
  explicit PacedTransport(std::unique_ptr<Transport> inner);

  bool Poll(TransportEvent& event) override { return inner_->Poll(event); }
  void Send(PeerId peer, Channel channel, std::span<const uint8_t> bytes) override;
  void Close(PeerId peer) override;
  void Flush() override;
  std::string PeerName(PeerId peer) const override { return inner_->PeerName(peer); }

  // Hands everything queued to the inner transport, in order, and flushes it.
  void Release();
  std::size_t queued() const { return used_; }
  Transport& inner() { return *inner_; }

 private:
  struct Packet {
    PeerId peer = 0;
    Channel channel = Channel::Reliable;
    std::vector<uint8_t> bytes;  // capacity kept between releases
  };
  std::unique_ptr<Transport> inner_;
  std::vector<Packet> queue_;
  std::size_t used_ = 0;
  bool closed_ = false;
};

}  // namespace gb
