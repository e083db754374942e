/*
 * Exercises the message codec from both sides. Valid messages are encoded, decoded and compared
 * with the original, while a table of bad byte strings is decoded and each must give its own error
 * code. Limits belong to the decoder, so the same bytes can pass with one set and fail with
 * another. The remaining tests hold EncodedSize to the real encoder output and pin the text that
 * Describe produces, which the round-trip test also uses to label its failures.
 */
#include "platform/net/protocol/Protocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SampleMessages.h"

namespace gb {
namespace {

// Takes ints so that hex literals, small numbers and characters can be mixed in one list without
// narrowing errors.
std::vector<uint8_t> Bytes(std::initializer_list<int> b) {
  std::vector<uint8_t> out;
  for (int v : b) out.push_back(static_cast<uint8_t>(v));
  return out;
}

TEST(Protocol, EveryMessageTypeRoundTrips) {
  const auto samples = SampleMessages();
  ASSERT_EQ(samples.size(), kMessageTypeCount);  // one sample per type, in type order
  MessageCodec codec(DecodeLimits::ForClient());
  for (const NetMessage& m : samples) {
    SCOPED_TRACE(Describe(m));
    const std::vector<uint8_t> bytes = codec.Encode(m);
    ASSERT_FALSE(bytes.empty());
    // Byte 1 is the type only while the array header takes one byte, which in MessagePack means at
    // most 15 elements, type included.
    EXPECT_EQ(bytes[1], MessageType(m));  // [type, ...]: fixarray header, then the type
    NetMessage back;
    ASSERT_EQ(codec.Decode(bytes, back), DecodeError::None);
    EXPECT_EQ(back.index(), m.index());
    EXPECT_TRUE(back == m);
  }
}

TEST(Protocol, DecodingIntoAReusedMessageLeavesNothingBehind) {
  MessageCodec codec;
  NetMessage msg;
  // The first message has three arguments and the second none, so arguments left over from the
  // first decode would break the comparison below.
  const RpcOp big{5, "A", RpcTarget::All, {NetValue(1), NetValue(2), NetValue(3)}};
  const RpcOp small{6, "B", RpcTarget::Master, {}};
  ASSERT_EQ(codec.Decode(EncodeMessage(big), msg), DecodeError::None);
  ASSERT_EQ(codec.Decode(EncodeMessage(small), msg), DecodeError::None);
  EXPECT_TRUE(std::get<RpcOp>(msg) == small);
}

TEST(Protocol, FloatsKeepTheirBitsAndIntsTheirRange) {
  const float tiny = std::numeric_limits<float>::denorm_min();
  const RpcOp op{1,
                 "m",
                 RpcTarget::All,
                 {NetValue(tiny), NetValue(-0.0f), NetValue(INT32_MIN), NetValue(INT32_MAX),
                  NetValue(Vector3(-1e30f, tiny, 3.25f))}};
  NetMessage back;
  ASSERT_EQ(DecodeMessage(EncodeMessage(op), back), DecodeError::None);
  const auto& args = std::get<RpcOp>(back).args;
  EXPECT_EQ(args[0].AsFloat(), tiny);
  // -0.0f compares equal to 0.0f, so only the sign bit shows whether it survived.
  EXPECT_TRUE(std::signbit(args[1].AsFloat()));
  EXPECT_EQ(args[2].AsInt(), INT32_MIN);
  EXPECT_EQ(args[3].AsInt(), INT32_MAX);
  EXPECT_EQ(args[4].AsVector3(), Vector3(-1e30f, tiny, 3.25f));
}

struct BadInput {
  const char* name;
  std::vector<uint8_t> bytes;
  DecodeError expected;
};

// Builds each case either by altering a valid encoding or by writing the bytes by hand, so that
// input the encoder would not produce can be tested too.
std::vector<BadInput> BadInputs() {
  std::vector<uint8_t> rpc = EncodeMessage(RpcOp{1, "m", RpcTarget::All, {NetValue(1)}});
  std::vector<uint8_t> truncated(rpc.begin(), rpc.end() - 1);
  std::vector<uint8_t> trailing = rpc;
  trailing.push_back(0xc0);
  std::vector<uint8_t> deep;  // [12, 1, "m", 0, [[[[[[[[[ ... ]]]]]]]]]]
  // The first 0x91 added below is the argument list itself; the other eleven nest inside it, with
  // a nil at the core.
  deep = Bytes({0x95, 12, 1, 0xa1, 'm', 0});
  for (int i = 0; i < 12; ++i) deep.push_back(0x91);
  deep.push_back(0xc0);
  // The header claims 0x7fffffff elements and none follow. The decoder has to refuse the claim
  // itself; the long string and the huge map below work the same way.
  std::vector<uint8_t> longArray = Bytes({0x95, 12, 1, 0xa1, 'm', 0, 0xdd, 0x7f, 0xff, 0xff, 0xff});
  std::vector<uint8_t> longString = Bytes({0x92, 5, 0xdb, 0x7f, 0xff, 0xff, 0xff, 'a'});
  std::vector<uint8_t> hugeMap = Bytes({0x95, 12, 1, 0xa1, 'm', 0, 0xdf, 0xff, 0xff, 0xff, 0xff});
  // ConnectOp with a float where the protocol version belongs.
  std::vector<uint8_t> wrongField = Bytes({0x94, 0, 0xca, 0x3f, 0x80, 0, 0, 0xa1, 'v', 0xa1, 'n'});
  // RpcOp whose target is 7.
  std::vector<uint8_t> badEnum = Bytes({0x95, 12, 1, 0xa1, 'm', 7, 0x90});
  // RpcOp with a NaN float argument.
  std::vector<uint8_t> nan = Bytes({0x95, 12, 1, 0xa1, 'm', 0, 0x91, 0xca, 0x7f, 0xc0, 0, 0});
  // SetRoomPropertiesOp with the key "a" twice, and with an int key.
  std::vector<uint8_t> dupKey = Bytes({0x92, 7, 0x82, 0xa1, 'a', 1, 0xa1, 'a', 2});
  std::vector<uint8_t> intKey = Bytes({0x92, 7, 0x81, 1, 1});
  // A Vector3 extension of the wrong size, and an unknown extension type.
  std::vector<uint8_t> shortVec = Bytes({0x95, 12, 1, 0xa1, 'm', 0, 0x91, 0xd6, 1, 0, 0, 0, 0});
  std::vector<uint8_t> binArg = Bytes({0x95, 12, 1, 0xa1, 'm', 0, 0x91, 0xc4, 1, 0});
  // The low 32 bits of this number are all zero, so a read that simply cut it down would turn it
  // into view id 0.
  std::vector<uint8_t> view64 = Bytes({0x92, 9, 0xcf, 0, 0, 0, 1, 0, 0, 0, 0});  // DestroyOp 2^32
  std::vector<uint8_t> oversized(20000, 0x90);
  // Malformed covers bytes that do not parse, break a limit or hold a binary value. BadShape
  // covers bytes that parse but do not fit the message: a wrong field count, field type, range or
  // table key.
  return {
      {"empty", {}, DecodeError::Empty},
      {"not msgpack", Bytes({0xc1}), DecodeError::Malformed},
      {"truncated", truncated, DecodeError::Malformed},
      {"trailing byte", trailing, DecodeError::TrailingBytes},
      {"not an array", Bytes({0x05}), DecodeError::BadShape},
      {"empty array", Bytes({0x90}), DecodeError::BadShape},
      {"unknown type", Bytes({0x91, 0x7f}), DecodeError::UnknownType},
      {"negative type", Bytes({0x91, 0xff}), DecodeError::UnknownType},
      {"missing field", Bytes({0x91, 9}), DecodeError::BadShape},
      {"extra field", Bytes({0x93, 9, 1, 2}), DecodeError::BadShape},
      {"wrong field type", wrongField, DecodeError::BadShape},
      {"enum out of range", badEnum, DecodeError::BadShape},
      {"NaN float", nan, DecodeError::BadShape},
      {"duplicate table key", dupKey, DecodeError::BadShape},
      {"non-string table key", intKey, DecodeError::BadShape},
      {"short Vector3", shortVec, DecodeError::BadShape},
      {"binary value", binArg, DecodeError::Malformed},
      {"int over 32 bits", view64, DecodeError::BadShape},
      {"nesting too deep", deep, DecodeError::Malformed},
      {"array length over limit", longArray, DecodeError::Malformed},
      {"string length over limit", longString, DecodeError::Malformed},
      {"map length over limit", hugeMap, DecodeError::Malformed},
      {"oversized datagram", oversized, DecodeError::TooLarge},
  };
}

TEST(Protocol, DecoderRefusesBadInput) {
  MessageCodec codec;  // the service's limits
  for (const BadInput& c : BadInputs()) {
    SCOPED_TRACE(c.name);
    NetMessage msg;
    EXPECT_EQ(codec.Decode(c.bytes, msg), c.expected);
  }
}

TEST(Protocol, LimitsAreTheCodecsOwn) {
  NetValue::Array many(2000, NetValue(1));
  const auto bytes = EncodeMessage(RpcOp{1, "m", RpcTarget::All, many});
  NetMessage msg;
  // Both calls get the same bytes; only the limits passed to the decoder differ.
  EXPECT_EQ(DecodeMessage(bytes, msg), DecodeError::Malformed);  // 2000 > 1024 elements
  EXPECT_EQ(DecodeMessage(bytes, msg, DecodeLimits::ForClient()), DecodeError::None);
}

TEST(Protocol, EncodedSizeMatchesTheBytes) {
  // Several values sit next to a step in the encoding. A string of 31 characters has a one-byte
  // header and one of 32 needs two, -33 is just past the one-byte negative ints, and 20 elements
  // exceed the 15 that a one-byte array header can hold.
  const NetValue values[] = {
      NetValue(),
      NetValue(true),
      NetValue(5),
      NetValue(-5),
      NetValue(-33),
      NetValue(200),
      NetValue(-200),
      NetValue(40000),
      NetValue(-40000),
      NetValue(INT32_MIN),
      NetValue(2.5f),
      NetValue(""),
      NetValue(std::string(31, 'a')),
      NetValue(std::string(32, 'a')),
      NetValue(std::string(300, 'a')),
      NetValue(Vector3(1, 2, 3)),
      NetValue(Quaternion()),
      NetValue(NetValue::Array(20, NetValue(1))),
      NetValue(NetValue::Table{{"key", NetValue::Array{1, "x"}}}),
  };
  // The argument list header takes one byte for zero elements and for one, so subtracting this
  // size leaves the bytes of the value alone.
  const std::size_t empty = EncodeMessage(RpcOp{0, "", RpcTarget::All, {}}).size();
  for (const NetValue& v : values) {
    SCOPED_TRACE(v.ToString());
    EXPECT_EQ(EncodeMessage(RpcOp{0, "", RpcTarget::All, {v}}).size() - empty, EncodedSize(v));
  }
}

TEST(Protocol, DescribeNamesTheMessageAndItsFields) {
  EXPECT_EQ(Describe(RpcOp{7, "Death", RpcTarget::Others, {NetValue(1)}}),
            "RpcOp(7 \"Death\" others [1])");
  EXPECT_EQ(Describe(JoinLobbyOp{}), "JoinLobbyOp()");
}

}  // namespace
}  // namespace gb
