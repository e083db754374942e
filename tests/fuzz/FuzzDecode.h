// The decoder property the fuzzer checks, shared with the corpus replay test: any bytes either
// decode or are refused, and whatever decodes encodes back to bytes that decode to the same
// message.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/net/protocol/Protocol.h"

namespace gb {

// Returns true when the bytes decoded under at least one of the two limit sets.
inline bool FuzzDecodeOne(const uint8_t* data, std::size_t size) {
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
