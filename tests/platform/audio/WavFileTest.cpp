// WAV reading: files this code writes come back intact; files it cannot play are refused with a
// message that says why.
#include <gtest/gtest.h>

#include <cstring>

#include "AudioTestUtil.h"
#include "platform/audio/WavFile.h"

namespace gb::test {
namespace {

// A minimal WAV with the given header fields and raw data bytes.
std::vector<uint8_t> MakeWav(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits,
                             const std::vector<uint8_t>& data, uint16_t blockAlign = 0) {
  // Zero means derive it: 2 channels of 16 bits give 4 bytes per frame. Callers pass a value where
  // the formula would give 0, as with 4-bit mono or no channels, or to make it disagree with the
  // other fields.
  if (!blockAlign) blockAlign = static_cast<uint16_t>(channels * bits / 8);
  std::vector<uint8_t> b;
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(t[i]));
  };
  // WAV numbers are little-endian, so the low byte goes first: 0x1234 is stored as 34 12. The
  // 32-bit helper sends its low half first for the same reason.
  auto u16 = [&](uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  tag("RIFF");
  // The RIFF size leaves out its own tag and size field: the 44 header bytes less 8 are 36, plus
  // the data.
  u32(static_cast<uint32_t>(36 + data.size()));
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(format);
  u16(channels);
  u32(rate);
  u32(rate * blockAlign);
  u16(blockAlign);
  u16(bits);
  tag("data");
  u32(static_cast<uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

TEST(WavFile, GeneratedFilesReadBackInBothFormats) {
  TempDir dir;
  AudioClip clip = Tone("t", 0.1f, 440, 44100);
  // The tone peaks at 0.5, so both ends of the range are set by hand to check that full scale
  // survives 16-bit storage without wrapping.
  clip.samples[0] = 1.0f;
  clip.samples[1] = -1.0f;
  for (WavSampleFormat f : {WavSampleFormat::Pcm16, WavSampleFormat::Float32}) {
    const auto path = dir.path() / "t.wav";
    WriteWav(path, clip, f);
    const AudioClip back = ReadWav(path, "back");
    EXPECT_EQ(back.name, "back");
    EXPECT_EQ(back.sampleRate, 44100);
    ASSERT_EQ(back.samples.size(), clip.samples.size());
    // One 16-bit step is 1/32768, so the tolerance is just over one step. Float samples must come
    // back exactly.
    const float tolerance = f == WavSampleFormat::Pcm16 ? 1.0f / 32000 : 0.0f;
    for (size_t i = 0; i < clip.samples.size(); ++i)
      ASSERT_NEAR(back.samples[i], clip.samples[i], tolerance) << i;
  }
}

TEST(WavFile, StereoIsMixedDownAndOtherChunksAreSkipped) {
  // Left +0.5, right -0.25 in PCM 16: the mono sample is their mean.
  std::vector<uint8_t> frame = {0x00, 0x40, 0x00, 0xE0};
  // The little-endian bytes 00 40 are 16384, or 0.5 of 32768, and 00 E0 are -8192, or -0.25, which
  // average to 0.125.
  std::vector<uint8_t> data;
  for (int i = 0; i < 4; ++i) data.insert(data.end(), frame.begin(), frame.end());
  std::vector<uint8_t> wav = MakeWav(1, 2, 48000, 16, data);
  // A LIST chunk of odd size (padded) between fmt and data.
  const std::vector<uint8_t> list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  // Offset 36 is where the fmt chunk ends: 12 bytes of RIFF header, 8 of chunk header and 16 of
  // fields. The inserted chunk states 3 bytes but takes up 4, so a reader that ignores the padding
  // would miss the data tag by one byte.
  wav.insert(wav.begin() + 36, list.begin(), list.end());
  const AudioClip c = ReadWavBytes(wav, "s");
  ASSERT_EQ(c.samples.size(), 4u);
  EXPECT_NEAR(c.samples[0], 0.125f, 1e-6f);
  EXPECT_NEAR(c.length(), 4.0f / 48000, 1e-9f);
}

TEST(WavFile, RefusesWhatItCannotPlayAndSaysWhy) {
  const std::vector<uint8_t> pcm(64, 0);
  std::vector<uint8_t> truncated = MakeWav(1, 1, 48000, 16, pcm);
  // The header still promises 64 data bytes while only 54 remain.
  truncated.resize(truncated.size() - 10);
  std::vector<uint8_t> noData = MakeWav(1, 1, 48000, 16, {});
  // Cutting at 36 also removes the data chunk's tag and size, which differs from a data chunk of
  // length zero.
  noData.resize(36);
  std::vector<uint8_t> noFmt = MakeWav(1, 1, 48000, 16, pcm);
  // Offset 12 holds the fmt tag. Renamed, the chunk can still be stepped over by its size, so the
  // data is found but its format is not.
  std::memcpy(noFmt.data() + 12, "junk", 4);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  const Case cases[] = {
      {"empty", {}, "not a RIFF WAVE"},
      {"text", std::vector<uint8_t>(100, 'x'), "not a RIFF WAVE"},
      {"8-bit", MakeWav(1, 1, 48000, 8, pcm), "PCM 8-bit"},
      {"24-bit", MakeWav(1, 1, 48000, 24, pcm), "PCM 24-bit"},
      {"float 64", MakeWav(3, 1, 48000, 64, pcm), "IEEE float 64-bit"},
      {"ADPCM", MakeWav(2, 1, 48000, 4, pcm, 256), "MS ADPCM"},
      {"22 kHz", MakeWav(1, 1, 22050, 16, pcm), "22050 Hz"},
      {"no channels", MakeWav(1, 0, 48000, 16, pcm, 2), "channel count 0"},
      {"bad block align", MakeWav(1, 2, 48000, 16, pcm, 2), "block align"},
      {"truncated", truncated, "runs past the end"},
      {"no data", noData, "no data chunk"},
      {"no fmt", noFmt, "no fmt chunk"},
  };
  for (const Case& c : cases) {
    try {
      ReadWavBytes(c.bytes, "x");
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << c.what << " was accepted";
    } catch (const WavError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.what << ": " << e.what();
    }
  }
}

TEST(WavFile, MissingFileIsAnError) {
  TempDir dir;
  EXPECT_THROW(ReadWav(dir.path() / "nope.wav", "x"), WavError);
}

}  // namespace
}  // namespace gb::test
