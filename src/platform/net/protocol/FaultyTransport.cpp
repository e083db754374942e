// Loss, delay and jitter on top of another transport, driven by a seeded generator.
#include "platform/net/protocol/FaultyTransport.h"

#include <algorithm>

namespace gb {

// Delays and drops traffic between the caller and an inner transport. Both directions share one
// queue sorted by due time; Release sends due outgoing packets to the inner transport and moves
// due incoming events to the ready list, from which Poll returns them. Nothing is released by time
// alone, so the caller has to keep calling Poll or Flush.
FaultyTransport::FaultyTransport(std::unique_ptr<Transport> innerTransport, FaultSettings s,
                                 uint64_t seed, Clock c)
    : inner(std::move(innerTransport)),
      settings(s),
      rng(seed ^ 0x9E3779B97F4A7C15ull),
      clock(std::move(c)) {}

double FaultyTransport::NextRandom() {
  // splitmix64: small, fast and the same on every platform.
  uint64_t z = (rng += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // The shift keeps the top 53 bits, as many as a double holds exactly, so the result stays below
  // 1.
  return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
}

double FaultyTransport::DueTime(PeerId peer, bool outgoing, bool ordered) {
  double due = clock() + (settings.delayMs + settings.jitterMs * NextRandom()) / 1000.0;
  if (ordered) {
    double& last = lastOrderedDue[{peer, outgoing}];
    due = std::max(due, last);
    last = due;
  }
  return due;
}

void FaultyTransport::Release() {
  const double now = clock();
  while (!pending.empty() && pending.top().due <= now) {
    // Moving out of the top is fine because pop follows at once and due and order, which the heap
    // compares, keep their values.
    Pending p = std::move(const_cast<Pending&>(pending.top()));
    pending.pop();
    if (p.outgoing) {
      if (!closed.count(p.event.peer)) {
        inner->Send(p.event.peer, p.event.channel, p.event.data);
      }
    } else {
      ready.push_back(std::move(p.event));
    }
  }
}

bool FaultyTransport::Poll(TransportEvent& event) {
  TransportEvent in;
  while (inner->Poll(in)) {
    const bool unreliable =
        in.kind == TransportEvent::Kind::Received && in.channel == Channel::Unreliable;
    // A loss of 0 drops nothing and 100 drops everything, as the draw is below 1.
    if (unreliable && NextRandom() * 100.0 < settings.lossPercent) {
      ++dropped;
      continue;
    }
    const double due = DueTime(in.peer, false, !unreliable);
    pending.push(Pending{due, order++, false, std::move(in)});
  }
  Release();
  inner->Flush();
  while (!ready.empty()) {
    TransportEvent& front = ready.front();
    const bool isClosed = closed.count(front.peer) > 0;
    if (!isClosed) {
      event = std::move(front);
      ready.pop_front();
      return true;
    }
    ready.pop_front();
  }
  return false;
}

void FaultyTransport::Send(PeerId peer, Channel channel, std::span<const uint8_t> bytes) {
  const bool unreliable = channel == Channel::Unreliable;
  if (unreliable && NextRandom() * 100.0 < settings.lossPercent) {
    ++dropped;
    return;
  }
  TransportEvent ev;
  ev.kind = TransportEvent::Kind::Received;
  ev.peer = peer;
  ev.channel = channel;
  ev.data.assign(bytes.begin(), bytes.end());
  const double due = DueTime(peer, true, !unreliable);
  pending.push(Pending{due, order++, true, std::move(ev)});
}

void FaultyTransport::Close(PeerId peer) {
  // Whatever is still delayed on the way out goes first, as a graceful close would.
  std::vector<Pending> keep;
  // The queue cannot erase from its middle, so it is emptied and rebuilt. Incoming events of this
  // peer are discarded; the rest keep their due time and order.
  while (!pending.empty()) {
    Pending p = std::move(const_cast<Pending&>(pending.top()));
    pending.pop();
    if (p.outgoing && p.event.peer == peer) {
      inner->Send(peer, p.event.channel, p.event.data);
    } else if (p.event.peer != peer) {
      keep.push_back(std::move(p));
    }
  }
  for (auto& p : keep) pending.push(std::move(p));
  closed.insert(peer);
  inner->Close(peer);
}

void FaultyTransport::Flush() {
  Release();
  inner->Flush();
}

}  // namespace gb
