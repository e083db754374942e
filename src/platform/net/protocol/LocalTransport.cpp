// In-process links: each link is two event queues, one per direction.
#include "platform/net/protocol/LocalTransport.h"

#include <algorithm>
#include <string>

namespace gb {

// Carries transport events between a listener and its clients inside one process, through memory
// alone. Connect makes a link that the client and the listener's hub both hold; Send and Close
// append to the queue read by the other end, and Poll takes from the caller's own. Each end has an
// open flag, cleared when it closes or when it polls a Disconnected. Closing leaves queued events
// in place, so the other end reads earlier data before the Disconnected. Nothing here locks, so
// both ends need one thread or outside synchronisation.
struct LocalTransport::Link {
  PeerId serverSideId = 0;
  std::deque<TransportEvent> toServer;
  std::deque<TransportEvent> toClient;
  bool clientOpen = true;
  bool serverOpen = true;
  bool severed = false;
  std::string host;
  std::size_t toClientBytes = 0;  // payload bytes in toClient
};

struct LocalTransport::Hub {
  std::vector<std::shared_ptr<Link>> links;  // in connection order
  PeerId nextId = 1;
  bool listening = true;
};

namespace {
TransportEvent MakeEvent(TransportEvent::Kind kind, PeerId peer,
                         DisconnectReason reason = DisconnectReason::None) {
  TransportEvent ev;
  ev.kind = kind;
  ev.peer = peer;
  ev.reason = reason;
  return ev;
}
}  // namespace

std::unique_ptr<LocalTransport> LocalTransport::Listen() {
  std::unique_ptr<LocalTransport> t(new LocalTransport());
  t->isListener = true;
  t->hub = std::make_shared<Hub>();
  return t;
}

std::unique_ptr<LocalTransport> LocalTransport::Connect(LocalTransport& listener,
                                                        const std::string& host) {
  std::unique_ptr<LocalTransport> t(new LocalTransport());
  t->link = std::make_shared<Link>();
  t->link->host = host;
  // A refused connect still returns a transport: its link never enters the hub, and the failure
  // arrives as an event from the first Poll. With serverOpen false, Send drops its data and Close
  // queues nothing.
  if (!listener.isListener || !listener.hub->listening) {
    t->link->serverOpen = false;
    t->link->toClient.push_back(MakeEvent(TransportEvent::Kind::Disconnected, kServerPeer,
                                          DisconnectReason::ConnectFailed));
    return t;
  }
  t->link->serverSideId = listener.hub->nextId++;
  // Both Connected events are queued before either end can send, so each side polls its Connected
  // ahead of any data.
  t->link->toServer.push_back(MakeEvent(TransportEvent::Kind::Connected, t->link->serverSideId));
  t->link->toClient.push_back(MakeEvent(TransportEvent::Kind::Connected, kServerPeer));
  listener.hub->links.push_back(t->link);
  return t;
}

LocalTransport::~LocalTransport() {
  if (isListener) {
    hub->listening = false;
    for (auto& l : hub->links) {
      if (l->serverOpen && l->clientOpen && !l->severed) {
        l->toClient.push_back(
            MakeEvent(TransportEvent::Kind::Disconnected, kServerPeer, DisconnectReason::Closed));
      }
      l->serverOpen = false;
    }
  } else if (link) {
    // Destroying a client counts as closing it; the hub's reference keeps the link alive until the
    // listener has read the rest.
    Close(kServerPeer);
  }
}

// A closed link is still found until Poll sweeps it out, so callers check the flags themselves.
LocalTransport::Link* LocalTransport::FindLink(PeerId peer) const {
  if (!isListener) return peer == kServerPeer ? link.get() : nullptr;
  for (const auto& l : hub->links) {
    if (l->serverSideId == peer) return l.get();
  }
  return nullptr;
}

bool LocalTransport::Poll(TransportEvent& event) {
  if (!isListener) {
    if (!link || link->severed || link->toClient.empty() || !link->clientOpen) return false;
    event = std::move(link->toClient.front());
    link->toClient.pop_front();
    // The event has been moved out by now, so its size is the payload just taken: after sends of
    // 100 and 50 bytes, the first poll leaves 50. Connected and Disconnected carry no data and
    // subtract 0.
    link->toClientBytes -= event.data.size();
    if (event.kind == TransportEvent::Kind::Disconnected) link->clientOpen = false;
    return true;
  }
  // Round-robin over the links so that one chatty client cannot starve the others.
  auto& links = hub->links;
  // The cursor survives between calls: with three links and the cursor at 1, the order is 1, 2, 0.
  // The sweep below can leave it past the end, hence the wrap.
  for (std::size_t tried = 0; tried < links.size(); ++tried) {
    if (pollCursor >= links.size()) pollCursor = 0;
    Link& l = *links[pollCursor];
    if (!l.severed && l.serverOpen && !l.toServer.empty()) {
      event = std::move(l.toServer.front());
      l.toServer.pop_front();
      if (event.kind == TransportEvent::Kind::Disconnected) l.serverOpen = false;
      ++pollCursor;
      return true;
    }
    ++pollCursor;
  }
  // Forget links that are finished on our side.
  links.erase(
      std::remove_if(links.begin(), links.end(),
                     [](const std::shared_ptr<Link>& l) { return !l->serverOpen || l->severed; }),
      links.end());
  return false;
}

void LocalTransport::Send(PeerId peer, Channel channel, std::span<const uint8_t> bytes) {
  Link* l = FindLink(peer);
  if (!l || l->severed || !l->clientOpen || !l->serverOpen) return;
  // The event names the sender as the receiver knows it. Both channels share one queue, so
  // unreliable packets also arrive, in order.
  TransportEvent ev =
      MakeEvent(TransportEvent::Kind::Received, isListener ? kServerPeer : l->serverSideId);
  ev.channel = channel;
  ev.data.assign(bytes.begin(), bytes.end());
  if (isListener) l->toClientBytes += bytes.size();
  (isListener ? l->toClient : l->toServer).push_back(std::move(ev));
}

void LocalTransport::Abort(PeerId peer) {
  Link* l = FindLink(peer);
  if (!l) return;
  if (isListener) {
    l->toClient.clear();
    l->toClientBytes = 0;
  } else {
    l->toServer.clear();
  }
  Close(peer);
}

std::size_t LocalTransport::QueuedBytes(PeerId peer) const {
  const Link* l = FindLink(peer);
  return l && isListener ? l->toClientBytes : 0;
}

std::string LocalTransport::PeerHost(PeerId peer) const {
  const Link* l = FindLink(peer);
  return l && isListener ? l->host : std::string();
}

void LocalTransport::Close(PeerId peer) {
  Link* l = FindLink(peer);
  if (!l) return;
  if (isListener) {
    // Tested before the flag is cleared, so a second Close queues no second Disconnected.
    if (l->serverOpen && l->clientOpen && !l->severed) {
      l->toClient.push_back(
          MakeEvent(TransportEvent::Kind::Disconnected, kServerPeer, DisconnectReason::Closed));
    }
    l->serverOpen = false;
  } else {
    if (l->clientOpen && l->serverOpen && !l->severed) {
      l->toServer.push_back(
          MakeEvent(TransportEvent::Kind::Disconnected, l->serverSideId, DisconnectReason::Closed));
    }
    l->clientOpen = false;
  }
}

// Neither end gets an event: queued data stays unread, later sends are dropped, and the listener
// forgets the link once a Poll finds nothing. On a listener this does nothing.
void LocalTransport::Sever() {
  if (link) link->severed = true;
}

std::string LocalTransport::PeerName(PeerId peer) const {
  return isListener ? "local#" + std::to_string(peer) : "local-service";
}

}  // namespace gb
