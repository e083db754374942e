// Replays the fuzz seed corpus (tests/fuzz/corpus) through the fuzzer's own check, so every ctest
// run covers it with the normal compiler. Seeds named seed-* must decode, bad-* must be refused.
// GRAVBOX_WRITE_CORPUS=tests/fuzz/corpus test_netproto --gtest_filter=FuzzCorpus.* rewrites the
// generated seeds first (after a protocol change).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "SampleMessages.h"
#include "fuzz/FuzzDecode.h"

namespace gb {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, the same as an empty file. Binary mode keeps
// the bytes as they are on each platform.
std::vector<uint8_t> ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
  // Truncates, so a new seed that is shorter than the old one leaves no old bytes at its end.
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Inputs that SampleMessages does not supply, as file name and content. The prefix of the name is
// the expected result: the replay test requires seed-* to decode and bad-* to be refused.
std::vector<std::pair<std::string, std::vector<uint8_t>>> EdgeCases() {
  // A valid message that serves as the base for the truncated and trailing cases, so each of them
  // is wrong in just one respect.
  const std::vector<uint8_t> rpc = EncodeMessage(RpcOp{1, "m", RpcTarget::All, {NetValue(1)}});
  std::vector<uint8_t> deep{0x95, 12, 1, 0xa1, 'm', 0};
  for (int i = 0; i < 40; ++i) deep.push_back(0x91);
  deep.push_back(0xc0);
  std::vector<uint8_t> trailing = rpc;
  // One extra byte after a complete message: the decoder has to refuse leftovers and not just stop
  // reading.
  trailing.push_back(0);
  return {
      {"bad-empty", {}},
      {"bad-truncated", std::vector<uint8_t>(rpc.begin(), rpc.end() - 2)},
      {"bad-trailing", trailing},
      {"bad-deep", deep},
      {"bad-huge-array", {0x95, 12, 1, 0xa1, 'm', 0, 0xdd, 0xff, 0xff, 0xff, 0xff}},
      {"bad-huge-string", {0x92, 5, 0xdb, 0xff, 0xff, 0xff, 0xff}},
      {"bad-nan", {0x95, 12, 1, 0xa1, 'm', 0, 0x91, 0xcb, 0x7f, 0xf8, 0, 0, 0, 0, 0, 0}},
      {"bad-dup-key", {0x92, 7, 0x82, 0xa1, 'a', 1, 0xa1, 'a', 2}},
      {"bad-unknown-type", {0x91, 0x7f}},
      {"bad-ext", {0x95, 12, 1, 0xa1, 'm', 0, 0x91, 0xd7, 9, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"seed-float64-arg", {0x95, 12, 1, 0xa1, 'm', 0, 0x91, 0xcb, 0x3f, 0xf0, 0, 0, 0, 0, 0, 0}},
      {"seed-big-room", EncodeMessage(RoomJoinedEvent{
                            "R",
                            1,
                            1,
                            255,
                            true,
                            true,
                            true,
                            {"Map"},
                            {{"Map", "Desert"}},
                            std::vector<PlayerInfo>(200, PlayerInfo{1, "p", {{"Kills", 3}}}),
                            std::vector<EntityInfo>(500, EntityInfo{})})},
  };
}

// The tests read from this directory. WriteCorpusIfAsked writes to the path in the environment
// variable instead, so the two must be the same place for new seeds to be replayed.
fs::path CorpusDir() {
  return fs::path(GRAVBOX_TEST_DIR) / "fuzz" / "corpus";
}

void WriteCorpusIfAsked() {
  const char* dir = std::getenv("GRAVBOX_WRITE_CORPUS");
  if (!dir) return;
  fs::create_directories(dir);
  for (const NetMessage& m : SampleMessages()) {
    // The file is named after the message type, so two samples of one type would share a file and
    // the later one would win.
    WriteFile(fs::path(dir) / (std::string("seed-") + MessageName(m)), EncodeMessage(m));
  }
  for (const auto& [name, bytes] : EdgeCases()) WriteFile(fs::path(dir) / name, bytes);
}

TEST(FuzzCorpus, EverySeedDecodesAndEveryBadInputIsRefused) {
  // Runs before the directory check, so a corpus that does not exist yet can be created and tested
  // in the same run.
  WriteCorpusIfAsked();
  ASSERT_TRUE(fs::is_directory(CorpusDir())) << CorpusDir();
  int files = 0;
  for (const auto& entry : fs::directory_iterator(CorpusDir())) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const std::vector<uint8_t> bytes = ReadFile(entry.path());
    const bool decoded = FuzzDecodeOne(bytes.data(), bytes.size());  // aborts on a bad round trip
    // Finding the prefix at position 0 means "starts with". A file with neither prefix is still
    // decoded and counted, but either result is accepted.
    if (name.rfind("seed-", 0) == 0) {
      EXPECT_TRUE(decoded);
    }
    if (name.rfind("bad-", 0) == 0) {
      EXPECT_FALSE(decoded);
    }
    ++files;
  }
  // A lower limit against an empty or half-written corpus: one file per message type plus the ten
  // bad inputs. Further files may be added freely.
  EXPECT_GE(files, kMessageTypeCount + 10);
}

// A new message type that is added to SampleMessages fails here until its seed has been written.
TEST(FuzzCorpus, HasASeedForEveryMessageType) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(CorpusDir())) {
    names.insert(entry.path().filename().string());
  }
  for (const NetMessage& m : SampleMessages()) {
    EXPECT_TRUE(names.count(std::string("seed-") + MessageName(m))) << MessageName(m);
  }
}

TEST(FuzzCorpus, MutatedSeedsNeverBreakTheDecoder) {
  // A small deterministic taste of what the fuzzer does: flip, cut and grow every seed.
  uint64_t state = 12345;
  // A small generator with a fixed start, so a failing input comes up again on the next run. The
  // shift keeps the upper 31 bits, because the low bits of such a generator repeat after short
  // periods.
  auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  };
  for (const NetMessage& m : SampleMessages()) {
    const std::vector<uint8_t> seed = EncodeMessage(m);
    for (int i = 0; i < 300; ++i) {
      // Starts again from the intact seed, so each of the 300 inputs is one change away from a
      // valid message.
      std::vector<uint8_t> b = seed;
      switch (next() % 3) {
        case 0:
          // Flips exactly one bit. The remainder by the size needs a seed of at least one byte.
          b[next() % b.size()] ^= static_cast<uint8_t>(1u << (next() % 8));
          break;
        case 1:
          // The new length is between 0 and size - 1, so this really cuts, and an empty input is
          // possible.
          b.resize(next() % b.size());
          break;
        case 2:
          // Inserts in front of an existing byte, which moves all later bytes by one; nothing is
          // appended at the very end.
          b.insert(b.begin() + next() % b.size(), static_cast<uint8_t>(next()));
          break;
      }
      // The result is ignored because a changed message may still be valid. What counts is that
      // the call returns and does not abort.
      FuzzDecodeOne(b.data(), b.size());
    }
  }
  SUCCEED();
}

}  // namespace
}  // namespace gb
