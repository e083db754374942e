/*
 * Checks how NetValue compares, reads, prints and merges. Equality needs both the same type and
 * the same content, and a reader asked for another type returns its fallback, except that an int
 * reads as a float. Nil has two roles here: a failed lookup returns it, and a merge takes it as a
 * request to remove the key.
 */
#include "platform/net/protocol/NetValue.h"

#include <gtest/gtest.h>

namespace gb {
namespace {

TEST(NetValue, EqualityIsByTypeAndContent) {
  EXPECT_EQ(NetValue(1), NetValue(1));
  EXPECT_NE(NetValue(1), NetValue(1.0f));  // an int is not a float
  EXPECT_NE(NetValue(0), NetValue(false));
  EXPECT_NE(NetValue(""), NetValue());
  EXPECT_EQ(NetValue(Vector3(1, 2, 3)), NetValue(Vector3(1, 2, 3)));
  EXPECT_NE(NetValue(Vector3(1, 2, 3)), NetValue(Vector3(1, 2, 4)));
  EXPECT_EQ(NetValue(NetValue::Array{1, "a"}), NetValue(NetValue::Array{1, "a"}));
  EXPECT_NE(NetValue(NetValue::Array{1, "a"}), NetValue(NetValue::Array{"a", 1}));
  // Table order does not count, whereas the array pair above differs by order alone.
  EXPECT_EQ(NetValue(NetValue::Table{{"a", 1}, {"b", 2}}),
            NetValue(NetValue::Table{{"b", 2}, {"a", 1}}));
}

TEST(NetValue, ReadersFallBackOnOtherTypes) {
  const NetValue s("text");
  EXPECT_EQ(s.AsInt(-1), -1);
  EXPECT_EQ(s.AsFloat(2.5f), 2.5f);
  EXPECT_FALSE(NetValue(1).AsBool());
  EXPECT_EQ(NetValue(3).AsFloat(), 3.0f);  // ints read as floats, not the other way
  // No truncation to 3: a float read as an int gives the fallback.
  EXPECT_EQ(NetValue(3.7f).AsInt(9), 9);
  EXPECT_TRUE(NetValue(5).AsString().empty());
  EXPECT_TRUE(NetValue(5).AsArray().empty());
  const NetValue t = NetValue::Table{{"Map", "Desert"}};
  EXPECT_EQ(t["Map"].AsString(), "Desert");
  EXPECT_TRUE(t["missing"].IsNil());
  EXPECT_TRUE(NetValue(NetValue::Array{1})[5].IsNil());
}

TEST(NetValue, ToStringIsReadableAndEscapes) {
  const NetValue v = NetValue::Array{
      NetValue(), true, 3, 1.5f, "a\"b\n", Vector3(1, 2, 3), NetValue::Table{{"k", -1}}};
  EXPECT_EQ(v.ToString(), "[nil, true, 3, 1.5f, \"a\\\"b\\x0a\", (1, 2, 3), {\"k\": -1}]");
  EXPECT_EQ(NetValue("{}").ToString(), "\"{}\"");
}

TEST(NetValue, MergePropertiesSetsReplacesAndRemoves) {
  NetProperties props{{"Kills", 1}, {"Deaths", 2}};
  EXPECT_TRUE(MergeProperties(props, {{"Kills", 2}, {"Deaths", NetValue()}, {"new", "x"}}));
  EXPECT_EQ(props, (NetProperties{{"Kills", 2}, {"new", "x"}}));
  // Kills is already 2 and the absent key has nothing to remove, so nothing changes and the result
  // is false.
  EXPECT_FALSE(MergeProperties(props, {{"Kills", 2}, {"absent", NetValue()}}));
}

}  // namespace
}  // namespace gb
