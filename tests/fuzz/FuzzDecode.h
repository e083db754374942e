// The decoder property the fuzzer checks, shared with the corpus replay test: any bytes either
// decode or are refused, and whatever decodes encodes back to bytes that decode to the same
// message. The service's in-place stream check agrees with the decoder on every input, and the
// event it patches from a stream decodes to the entries it kept, with its sender and seq.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/net/protocol/Protocol.h"

namespace gb {

// ScanStreamOp accepts exactly the StreamOps with a fixed-width header that Decode accepts, and
// PatchStreamEvent turns one into the StreamEvent of the entries it keeps (here every other one).
inline void FuzzStreamInPlace(const uint8_t* data, std::size_t size) {
  static MessageCodec decoder;  // the service's limits
  static std::vector<StreamEntrySpan> spans;
  const std::span<const uint8_t> bytes(data, size);
  uint32_t seq = 0;
  const bool scanned = ScanStreamOp(bytes, decoder.Limits(), seq, spans);
  NetMessage message;
  const bool fixedHeader = size >= kStreamHeaderBytes && data[0] == 0x94 && data[1] == 13 &&
                           data[2] == 0xce && data[7] == 0xce;
  const bool decoded = fixedHeader && decoder.Decode(bytes, message) == DecodeError::None &&
                       std::holds_alternative<StreamOp>(message);
  if (scanned != decoded) std::abort();
  if (!scanned) return;
  const StreamOp& op = std::get<StreamOp>(message);
  if (op.seq != seq || op.entries.size() != spans.size()) std::abort();
  StreamEvent expected{7, seq, {}};
  std::vector<uint8_t> keep(spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (spans[i].viewId != op.entries[i].viewId) std::abort();
    keep[i] = i % 2 == 0;
    if (keep[i]) expected.entries.push_back(op.entries[i]);
  }
  std::vector<uint8_t> patched(bytes.begin(), bytes.end());
  PatchStreamEvent(patched, 7, spans, keep);
  static MessageCodec clientSide(DecodeLimits::ForClient());
  NetMessage event;
  if (clientSide.Decode(patched, event) != DecodeError::None) std::abort();
  if (!(event == NetMessage(expected))) std::abort();
}

// Returns true when the bytes decoded under at least one of the two limit sets.
inline bool FuzzDecodeOne(const uint8_t* data, std::size_t size) {
  FuzzStreamInPlace(data, size);
  static MessageCodec serviceSide;                            // what the service accepts
  static MessageCodec clientSide(DecodeLimits::ForClient());  // what clients accept
  static MessageCodec reencoder(DecodeLimits::ForClient());
  bool any = false;
  for (MessageCodec* codec : {&serviceSide, &clientSide}) {
    NetMessage message;
    if (codec->Decode(std::span<const uint8_t>(data, size), message) != DecodeError::None) continue;
    any = true;
    (void)Describe(message);
    const std::vector<uint8_t> bytes = reencoder.Encode(message);
    NetMessage again;
    if (reencoder.Decode(bytes, again) != DecodeError::None || !(again == message)) std::abort();
  }
  return any;
}

}  // namespace gb
