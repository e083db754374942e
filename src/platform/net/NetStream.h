// One component's block of a state stream, and the interface of the components that have one.
//
//   class Prop : public NetworkBehaviour, public StreamObserver {
//     void OnStreamWrite(NetStream& s) override { s.Send(local_take); s.Send(is_kinematic); }
//     void OnStreamRead(NetStream& s) override {
//       take = s.Receive().AsBool();
//       is_kinematic = s.Receive().AsBool();
//     }
//   };
//
// The owner's copy writes its values in a fixed order on each network tick; every remote copy
// reads them back in the same order. Each observed component has a block of its own, so a reader
// that takes more values than its writer sent gets Nil for the rest, and never disturbs the next
// component's block.
#pragma once

#include <cstddef>

#include "platform/net/protocol/NetValue.h"

namespace gb {

class NetStream {
 public:
  static NetStream ForWriting(NetValue::Array& block, double sentTime, int senderActorNr) {
    NetStream s;
    s.out_ = &block;
    s.sentTime_ = sentTime;
    s.sender_ = senderActorNr;
    return s;
  }
  static NetStream ForReading(const NetValue::Array& block, double sentTime, int senderActorNr) {
    NetStream s;
    s.in_ = &block;
    s.sentTime_ = sentTime;
    s.sender_ = senderActorNr;
    return s;
  }

  bool isWriting() const { return out_ != nullptr; }
  bool isReading() const { return in_ != nullptr; }

  // Appends a value (writing only; ignored on a reading stream).
  void Send(NetValue value) {
    if (out_) out_->push_back(std::move(value));
  }
  // The next value written by the owner; Nil past the end or on a writing stream.
  const NetValue& Receive() {
    if (!in_ || cursor_ >= in_->size()) return NetValue::nil;
    return (*in_)[cursor_++];
  }
  // Values in the block (written so far, or received).
  std::size_t count() const { return out_ ? out_->size() : in_ ? in_->size() : 0; }

  // s on the writer's network clock when the block was written (not the reader's clock).
  double sentTime() const { return sentTime_; }
  int senderActorNr() const { return sender_; }

 private:
  NetStream() = default;
  NetValue::Array* out_ = nullptr;
  const NetValue::Array* in_ = nullptr;
  std::size_t cursor_ = 0;
  double sentTime_ = 0;
  int sender_ = 0;
};

// A component with a block in its entity's state stream. Add it beside the component base:
// `class V_LookSync : public NetworkBehaviour, public StreamObserver`.
class StreamObserver {
 public:
  virtual ~StreamObserver() = default;
  virtual void OnStreamWrite(NetStream& stream) = 0;  // on the controlling client
  virtual void OnStreamRead(NetStream& stream) = 0;   // on every other client
};

}  // namespace gb
