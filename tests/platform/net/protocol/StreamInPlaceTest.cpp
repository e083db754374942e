// The service's in-place stream path: a StreamOp checked where it lies agrees with the decoder, and
// the event patched from its bytes decodes to the entries kept, with the sender and seq written in.
// Also the packed packets of the send ticks.
#include <gtest/gtest.h>

#include "fuzz/FuzzDecode.h"
#include "platform/net/protocol/Protocol.h"

namespace gb {
namespace {

// A stream as props and characters send it: floats, ints of every width, vectors, quaternions,
// nested blocks, a table and a string.
StreamOp RichStream() {
  // The second key holds a vector, so skipping over this table in place also means skipping an
  // extension value inside a container.
  NetValue::Table table{{"a", NetValue(1)}, {"bb", NetValue(Vector3(1, 2, 3))}};
  StreamOp op;
  op.seq = 4000000000u;
  // The ints step through the MessagePack widths: -1 fits in a single byte, 200 needs 8 unsigned
  // bits, -200 needs 16 and 70000 or -70000 need 32. The view ids differ in width too, and entry
  // 1000 has an empty value list, whose span is just an array header.
  op.entries = {
      {10001,
       {NetValue(0.25f),
        NetValue(NetValue::Array{NetValue(Vector3(1, 2, 3)), NetValue(Quaternion(0, 0, 0, 1))})}},
      {1000, {}},
      {20002, {NetValue(-1), NetValue(200), NetValue(-200), NetValue(70000), NetValue(-70000)}},
      {5, {NetValue(true), NetValue(), NetValue(std::string("look")), NetValue(table)}},
  };
  return op;
}

// The plain model the in-place path is compared with. `keep` runs parallel to the entries, so it
// must be at least as long; a non-zero byte keeps the entry and the order is unchanged.
StreamEvent Expected(const StreamOp& op, int32_t sender, const std::vector<uint8_t>& keep) {
  StreamEvent ev{sender, op.seq, {}};
  for (std::size_t i = 0; i < op.entries.size(); ++i) {
    if (keep[i]) ev.entries.push_back(op.entries[i]);
  }
  return ev;
}

// The checks below pin down 1 + 1 + 5 + 5 = 12 header bytes. Since both ints are written at full
// width whatever their value, the sender and seq can be put in later without moving the entries.
// The word that is 0 in the op is the place for the sender.
TEST(StreamInPlace, AStreamHasAFixedHeaderAndItsEntriesAreFoundWhereTheyLie) {
  const StreamOp op = RichStream();
  const std::vector<uint8_t> bytes = EncodeMessage(op);
  // [array of 4][type 13][uint32 0][uint32 seq]
  ASSERT_GE(bytes.size(), kStreamHeaderBytes);
  EXPECT_EQ(bytes[0], 0x94);
  EXPECT_EQ(bytes[1], 13);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 2, bytes.begin() + 7),
            (std::vector<uint8_t>{0xce, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 7, bytes.begin() + 12),
            (std::vector<uint8_t>{0xce, 0xee, 0x6b, 0x28, 0x00}));  // 4 000 000 000
  uint32_t seq = 0;
  std::vector<StreamEntrySpan> spans;
  // The scan gives the seq and, for each entry, offsets into `bytes`: the values lie in [values,
  // end). Nothing is copied, so the spans mean something only together with these very bytes.
  ASSERT_TRUE(ScanStreamOp(bytes, DecodeLimits{}, seq, spans));
  EXPECT_EQ(seq, 4000000000u);
  ASSERT_EQ(spans.size(), 4u);
  const int32_t ids[] = {10001, 1000, 20002, 5};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(spans[i].viewId, ids[i]);
    // The values' bytes are the values' own encoding.
    const std::vector<uint8_t> values(bytes.begin() + spans[i].values,
                                      bytes.begin() + spans[i].end);
    const std::vector<uint8_t> alone =
        EncodeMessage(RpcOp{1, "m", RpcTarget::All, op.entries[i].values});
    // The same values are encoded as the arguments of an RpcOp, and the span must turn up there as
    // one unbroken run, array header included. This avoids writing the expected bytes by hand.
    EXPECT_NE(std::search(alone.begin(), alone.end(), values.begin(), values.end()), alone.end());
  }
  // The last entry ends where the message ends, so no byte is left unaccounted for.
  EXPECT_EQ(spans.back().end, bytes.size());
}

TEST(StreamInPlace, APatchedStreamDecodesToTheKeptEntriesWithItsSenderAndSeq) {
  const StreamOp op = RichStream();
  // Covers everything kept, then the first, an inner and the last entry dropped, then only the
  // last or only the first kept. Each moves the bytes that remain in a different way.
  const std::vector<std::vector<uint8_t>> keeps = {
      {1, 1, 1, 1}, {0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 1, 0}, {0, 0, 0, 1}, {1, 0, 0, 0},
  };
  for (const auto& keep : keeps) {
    // Encoded and scanned anew on every pass, because patching rewrites the buffer and the old
    // offsets no longer fit it.
    std::vector<uint8_t> bytes = EncodeMessage(op);
    uint32_t seq = 0;
    std::vector<StreamEntrySpan> spans;
    ASSERT_TRUE(ScanStreamOp(bytes, DecodeLimits{}, seq, spans));
    // 214747 is above 65535, so a MessagePack int holding it takes the full five bytes, the same
    // room the op's header leaves for it.
    PatchStreamEvent(bytes, 214747, spans, keep);
    NetMessage m;
    ASSERT_EQ(DecodeMessage(bytes, m, DecodeLimits::ForClient()), DecodeError::None);
    ASSERT_TRUE(std::holds_alternative<StreamEvent>(m));
    EXPECT_EQ(std::get<StreamEvent>(m), Expected(op, 214747, keep));
    // Byte for byte what the codec makes of that event.
    EXPECT_EQ(bytes, EncodeMessage(Expected(op, 214747, keep)));
  }
}

// MessagePack's one-byte array header counts up to 15. Going from 20 entries to 3 therefore
// shrinks the header by two bytes, and even the first entry, though kept, has to move.
TEST(StreamInPlace, DroppingEntriesFromALongBatchShortensItsCountHeader) {
  // 20 entries need a 3-byte count; 3 kept fit the 1-byte form.
  StreamOp op;
  op.seq = 9;
  for (int i = 0; i < 20; ++i) op.entries.push_back({10001 + i, {NetValue(static_cast<float>(i))}});
  std::vector<uint8_t> bytes = EncodeMessage(op);
  uint32_t seq = 0;
  std::vector<StreamEntrySpan> spans;
  ASSERT_TRUE(ScanStreamOp(bytes, DecodeLimits{}, seq, spans));
  std::vector<uint8_t> keep(20, 0);
  // Keeps the first, one inner and the last entry, which leaves two gaps to close, of 6 and 11
  // entries.
  keep[0] = keep[7] = keep[19] = 1;
  PatchStreamEvent(bytes, 3, spans, keep);
  NetMessage m;
  ASSERT_EQ(DecodeMessage(bytes, m, DecodeLimits::ForClient()), DecodeError::None);
  EXPECT_EQ(std::get<StreamEvent>(m), Expected(op, 3, keep));
}

// Bytes after the fixed header that both the decoder and the in-place check refuse.
std::vector<uint8_t> WithEntries(std::vector<uint8_t> entries) {
  // The same 12-byte header as a real StreamOp, with seq 1. The header is valid, so a refusal has
  // to come from `entries`, whose first byte is the header of the entries array.
  std::vector<uint8_t> b{0x94, 13, 0xce, 0, 0, 0, 0, 0xce, 0, 0, 0, 1};
  for (uint8_t x : entries) b.push_back(x);
  return b;
}

TEST(StreamInPlace, MalformedStreamsAreRefusedAsTheDecoderRefusesThem) {
  std::vector<uint8_t> deep{0x91, 0x92, 0x01};
  // The message, the entries list and the entry are levels 1 to 3. The six arrays added here, the
  // first being the value list, lead down to level 9, where a nil ends the nesting.
  for (int i = 0; i < 6; ++i) deep.push_back(0x91);  // levels 4..9
  deep.push_back(0xc0);
  std::vector<uint8_t> longString{0x91, 0x92, 0x01, 0x91, 0xda, 0x10, 0x01};  // 4097 bytes
  // As many bytes are added as the header declares, 0x1001 = 4097, so the refusal is about the
  // length and not about a cut-off string. The array below does the same with 0x0401 = 1025.
  longString.resize(longString.size() + 4097, 'x');
  std::vector<uint8_t> longArray{0x91, 0x92, 0x01, 0xdc, 0x04, 0x01};  // 1025 values
  longArray.resize(longArray.size() + 1025, 0x00);
  // Most cases begin 0x91 0x92 0x01: one entry, a pair, view id 1. What follows is the flaw. For
  // instance 0xce 80 00 00 00 is 2147483648, one above the largest int32; 0xd7 carries 8 bytes
  // where a Vector3 needs 12; and 00 00 80 7f is a little-endian float infinity.
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"truncated", WithEntries({0x91, 0x92, 0x01, 0x92, 0x01})},
      {"trailing byte", WithEntries({0x91, 0x92, 0x01, 0x90, 0x00})},
      {"float32 NaN", WithEntries({0x91, 0x92, 0x01, 0x91, 0xca, 0x7f, 0xc0, 0, 0})},
      {"float64 beyond float",
       WithEntries({0x91, 0x92, 0x01, 0x91, 0xcb, 0x7f, 0xef, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff})},
      {"int over 32 bits", WithEntries({0x91, 0x92, 0x01, 0x91, 0xce, 0x80, 0, 0, 0})},
      {"int64 below 32 bits",
       WithEntries({0x91, 0x92, 0x01, 0x91, 0xd3, 0xff, 0xff, 0xff, 0xfe, 0, 0, 0, 0})},
      {"duplicate table key",
       WithEntries({0x91, 0x92, 0x01, 0x91, 0x82, 0xa1, 'a', 0x01, 0xa1, 'a', 0x02})},
      {"table key not a string", WithEntries({0x91, 0x92, 0x01, 0x91, 0x81, 0x01, 0x01})},
      {"bin value", WithEntries({0x91, 0x92, 0x01, 0x91, 0xc4, 0x01, 0x00})},
      {"unknown ext", WithEntries({0x91, 0x92, 0x01, 0x91, 0xd7, 0x09, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"Vector3 of the wrong size",
       WithEntries({0x91, 0x92, 0x01, 0x91, 0xd7, 0x01, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"Quaternion with an infinity",
       WithEntries({0x91, 0x92, 0x01, 0x91, 0xd8, 0x02, 0, 0, 0x80, 0x7f, 0,
                    0,    0,    0,    0,    0,    0,    0, 0, 0,    0,    0})},
      {"never-used byte", WithEntries({0x91, 0x92, 0x01, 0x91, 0xc1})},
      {"too deep", WithEntries(deep)},
      {"string over the limit", WithEntries(longString)},
      {"array over the limit", WithEntries(longArray)},
      {"entry of three fields", WithEntries({0x91, 0x93, 0x01, 0x90, 0x00})},
      {"entry as a table", WithEntries({0x91, 0x81, 0xa1, 'a', 0x90})},
      {"view id a float", WithEntries({0x91, 0x92, 0xca, 0, 0, 0, 0, 0x90})},
      {"values not an array", WithEntries({0x91, 0x92, 0x01, 0x01})},
      {"entries not an array", WithEntries({0x01})},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    uint32_t seq = 0;
    std::vector<StreamEntrySpan> spans;
    // The two checks stand apart, so the trace shows whether the scan, the decoder or both
    // accepted the case.
    EXPECT_FALSE(ScanStreamOp(bytes, DecodeLimits{}, seq, spans));
    NetMessage m;
    EXPECT_NE(DecodeMessage(bytes, m), DecodeError::None);
  }
  // The header must be the fixed-width one: the same stream with compact ints decodes, but the
  // service's path refuses it.
  const std::vector<uint8_t> compact{0x94, 13, 0x00, 0x01, 0x91, 0x92, 0x01, 0x90};
  NetMessage m;
  EXPECT_EQ(DecodeMessage(compact, m), DecodeError::None);
  uint32_t seq = 0;
  std::vector<StreamEntrySpan> spans;
  EXPECT_FALSE(ScanStreamOp(compact, DecodeLimits{}, seq, spans));
  // A message over the size limit.
  StreamOp big;
  for (int i = 0; i < 1000; ++i)
    big.entries.push_back({10001, {NetValue(1.0f), NetValue(2.0f), NetValue(3.0f)}});
  const std::vector<uint8_t> bigBytes = EncodeMessage(big);
  // If the encoding shrank or the limit grew until this fitted, the refusal below would no longer
  // be about size, so the test stops here.
  ASSERT_GT(bigBytes.size(), DecodeLimits{}.maxMessageBytes);
  EXPECT_FALSE(ScanStreamOp(bigBytes, DecodeLimits{}, seq, spans));
}

TEST(StreamInPlace, MutatedStreamsNeverMakeTheCheckAndTheDecoderDisagree) {
  // FuzzStreamInPlace aborts on any disagreement, or on a patched event that is not the kept
  // entries.
  uint64_t state = 777;
  // A linear congruential generator with a fixed start, so a failing run repeats exactly. The low
  // bits of such a generator have short periods, hence only the top 31 are used.
  auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  };
  const std::vector<uint8_t> seed = EncodeMessage(RichStream());
  int accepted = 0;
  for (int i = 0; i < 20000; ++i) {
    std::vector<uint8_t> b = seed;
    for (int k = 0, n = 1 + next() % 3; k < n; ++k) {
      // Changes fall only behind the header. A damaged header would be refused at once and the
      // entries would hardly be exercised.
      const std::size_t at = kStreamHeaderBytes + next() % (b.size() - kStreamHeaderBytes);
      switch (next() % 4) {
        case 0:
          b[at] ^= static_cast<uint8_t>(1u << (next() % 8));
          break;
        case 1:
          b[at] = static_cast<uint8_t>(next());
          break;
        case 2:
          b.erase(b.begin() + static_cast<std::ptrdiff_t>(at));
          break;
        case 3:
          b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint8_t>(next()));
          break;
      }
      // The next change needs at least one byte behind the header, otherwise the modulus above
      // would be zero.
      if (b.size() <= kStreamHeaderBytes) b = seed;
    }
    FuzzStreamInPlace(b.data(), b.size());
    uint32_t seq;
    std::vector<StreamEntrySpan> spans;
    accepted += ScanStreamOp(b, DecodeLimits{}, seq, spans) ? 1 : 0;
  }
  // Both sides of the property were exercised.
  EXPECT_GT(accepted, 100);
  // The other half of the bounds: of 20000 inputs more than 100 must also be refused, or the
  // agreement would be shown for accepted streams only.
  EXPECT_LT(accepted, 19900);
}

TEST(StreamInPlace, AWrittenEventFromKeptBlocksDecodesToThem) {
  const StreamOp op = RichStream();
  const std::vector<uint8_t> bytes = EncodeMessage(op);
  uint32_t seq = 0;
  std::vector<StreamEntrySpan> spans;
  ASSERT_TRUE(ScanStreamOp(bytes, DecodeLimits{}, seq, spans));
  // The calls go Begin with sender and seq, Add for each entry, then Finish for the bytes. Each
  // added block is a complete encoded value list with its own array header, so the entries can be
  // copied over without being decoded.
  StreamEventWriter w;
  w.Begin(12, 77);
  for (const StreamEntrySpan& s : spans)
    w.Add(s.viewId, std::span<const uint8_t>(bytes.data() + s.values, s.end - s.values));
  NetMessage m;
  ASSERT_EQ(DecodeMessage(w.Finish(), m, DecodeLimits::ForClient()), DecodeError::None);
  EXPECT_EQ(std::get<StreamEvent>(m), (StreamEvent{12, 77, op.entries}));
  // Negative and wide view ids keep their value.
  w.Begin(1, 2);
  // 0x90 is an empty array, the shortest valid value list. The writer is used a second time here,
  // and the expected event shows that nothing of the first one remains after Begin.
  w.Add(-5, std::vector<uint8_t>{0x90});
  w.Add(2147480000, std::vector<uint8_t>{0x90});
  w.Add(300, std::vector<uint8_t>{0x90});
  ASSERT_EQ(DecodeMessage(w.Finish(), m, DecodeLimits::ForClient()), DecodeError::None);
  EXPECT_EQ(std::get<StreamEvent>(m), (StreamEvent{1, 2, {{-5, {}}, {2147480000, {}}, {300, {}}}}));
}

TEST(PackedPackets, MessagesComeOutAsTheyWentIn) {
  // Lengths are written 7 bits to a byte: 127 is the last to fit in one byte, 128 is the first to
  // need two, and 20000 is past 16383 and needs three.
  const std::vector<std::vector<uint8_t>> messages = {
      {0x91, 0x0e},
      std::vector<uint8_t>(127, 0x42),
      std::vector<uint8_t>(128, 0x43),
      std::vector<uint8_t>(20000, 0x44),  // a three-byte length
      {0x91, 0x10},
  };
  std::vector<uint8_t> packet;
  for (const auto& m : messages) AppendPacked(packet, m);
  ASSERT_TRUE(IsPacked(packet));
  EXPECT_FALSE(IsPacked(EncodeMessage(PingOp{})));  // no message starts with the marker
  // Reading starts behind the one marker byte that opens the packet. NextPacked moves the offset
  // on past each message it hands out.
  std::size_t offset = 1;
  std::span<const uint8_t> one;
  std::vector<std::vector<uint8_t>> out;
  while (NextPacked(packet, offset, one)) out.emplace_back(one.begin(), one.end());
  EXPECT_EQ(out, messages);
  EXPECT_EQ(offset, packet.size());
}

TEST(PackedPackets, ABrokenFrameEndsThePacket) {
  // Each packet opens with the same good message of two bytes. Then come a length of 5 with one
  // byte left, a length of 0, a length byte whose continuation bit promises another that is
  // missing, and a length that goes on after five bytes of 7 bits.
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"length past the end", {kPackedMarker, 0x02, 0x91, 0x0e, 0x05, 0x91}},
      {"zero length", {kPackedMarker, 0x02, 0x91, 0x0e, 0x00, 0x01}},
      {"length cut off", {kPackedMarker, 0x02, 0x91, 0x0e, 0x80}},
      {"length over 32 bits",
       {kPackedMarker, 0x02, 0x91, 0x0e, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}},
  };
  for (const auto& [name, packet] : cases) {
    SCOPED_TRACE(name);
    std::size_t offset = 1;
    std::span<const uint8_t> one;
    int taken = 0;
    while (NextPacked(packet, offset, one)) ++taken;
    EXPECT_EQ(taken, 1);  // the good first message, then nothing
    // A broken frame moves the offset to the end, so calling again cannot take the remaining bytes
    // for a new message.
    EXPECT_EQ(offset, packet.size());
  }
}

}  // namespace
}  // namespace gb
