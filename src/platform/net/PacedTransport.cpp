// Paced transport: a queue of outgoing packets with reused buffers in front of another transport.
#include "platform/net/PacedTransport.h"

namespace gb {

PacedTransport::PacedTransport(std::unique_ptr<Transport> inner) : inner_(std::move(inner)) {}

void PacedTransport::Send(PeerId peer, Channel channel, std::span<const uint8_t> bytes) {
  if (closed_) {
    inner_->Send(peer, channel, bytes);
    return;
  }
  if (used_ == queue_.size()) queue_.emplace_back();
  Packet& p = queue_[used_++];
  p.peer = peer;
  p.channel = channel;
  p.bytes.assign(bytes.begin(), bytes.end());
}

void PacedTransport::Release() {
  for (std::size_t i = 0; i < used_; ++i) {
    inner_->Send(queue_[i].peer, queue_[i].channel, queue_[i].bytes);
  }
  used_ = 0;
  inner_->Flush();
}

void PacedTransport::Close(PeerId peer) {
  Release();
  closed_ = true;
  inner_->Close(peer);
  inner_->Flush();
}

void PacedTransport::Flush() {
  // After a close nothing is held any more; until then only Release lets packets go.
  if (closed_) inner_->Flush();
}

}  // namespace gb
