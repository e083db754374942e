// A decorator that makes any transport a bad network, seeded and on an injected clock, so tests
// and sim get the same faults every run. Faults apply both ways (to what is sent and to what is
// received): the unreliable channel loses lossPercent of its packets and, with jitter, reorders
// them; the reliable channel is only delayed and stays in order.
//
//   double now = 0;
//   FaultyTransport bad(LocalTransport::Connect(*listener), {.lossPercent = 20, .delayMs = 100},
//                       /*seed*/ 7, [&] { return now; });
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <queue>
#include <unordered_set>
#include <vector>

#include "platform/net/protocol/Transport.h"

namespace gb {

struct FaultSettings {
  float lossPercent = 0;  // % of unreliable packets dropped, each direction
  float delayMs = 0;      // ms added to every packet, each direction
  float jitterMs = 0;     // ms, uniform extra delay in [0, jitterMs]
};

class FaultyTransport : public Transport {
 public:
  using Clock = std::function<double()>;  // seconds
  FaultyTransport(std::unique_ptr<Transport> inner, FaultSettings settings, uint64_t seed,
                  Clock clock);

  bool Poll(TransportEvent& event) override;
  void Send(PeerId peer, Channel channel, std::span<const uint8_t> bytes) override;
  void Close(PeerId peer) override;
  void Flush() override;
  std::string PeerName(PeerId peer) const override { return inner->PeerName(peer); }
  void Abort(PeerId peer) override { inner->Abort(peer); }
  std::size_t QueuedBytes(PeerId peer) const override { return inner->QueuedBytes(peer); }
  std::string PeerHost(PeerId peer) const override { return inner->PeerHost(peer); }

  void SetSettings(const FaultSettings& s) { settings = s; }
  Transport& Inner() { return *inner; }
  uint64_t DroppedPackets() const { return dropped; }

 private:
  struct Pending {
    double due;
    uint64_t order;  // ties keep submission order
    bool outgoing;
    TransportEvent event;
  };
  struct Later {
    bool operator()(const Pending& a, const Pending& b) const {
      return a.due != b.due ? a.due > b.due : a.order > b.order;
    }
  };

  double NextRandom();  // [0, 1)
  double DueTime(PeerId peer, bool outgoing, bool ordered);
  void Release();

  std::unique_ptr<Transport> inner;
  FaultSettings settings;
  uint64_t rng;
  Clock clock;
  std::priority_queue<Pending, std::vector<Pending>, Later> pending;
  std::deque<TransportEvent> ready;                          // incoming events that are due
  std::map<std::pair<PeerId, bool>, double> lastOrderedDue;  // keeps reliable traffic in order
  std::unordered_set<PeerId> closed;
  uint64_t order = 0;
  uint64_t dropped = 0;
};

}  // namespace gb
