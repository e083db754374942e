/*
 * Converts between RIFF WAVE bytes and mono float clips. Reading loads the whole file, walks its
 * chunks to find the format and the samples, checks both before sizing the clip, and averages the
 * channels of each frame. Writing builds the complete file image in memory, a 44-byte header and
 * then one channel of samples, before it opens the target. The path functions only add file access
 * around the byte functions.
 */
#include "platform/audio/WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace gb {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// Builds the value from single bytes, so neither the host's byte order nor the alignment of p
// matters.
uint16_t U16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
// Compares exactly four bytes: the caller must have that many left, and short tags need their
// padding, as in "fmt ".
bool Tag(const uint8_t* p, const char* tag) {
  return std::memcmp(p, tag, 4) == 0;
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutTag(std::vector<uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

// Serves the error message only, so it also names formats the reader refuses.
std::string FormatName(uint16_t tag) {
  switch (tag) {
    case kFormatPcm:
      return "PCM";
    case 2:
      return "MS ADPCM";
    case kFormatFloat:
      return "IEEE float";
    case 6:
      return "A-law";
    case 7:
      return "mu-law";
    case 0x11:
      return "IMA ADPCM";
    case 0x55:
      return "MP3";
    default:
      return "format tag " + std::to_string(tag);
  }
}

}  // namespace

AudioClip ReadWavBytes(std::span<const uint8_t> bytes, std::string name) {
  const size_t size = bytes.size();
  const uint8_t* b = bytes.data();
  // The size test comes first because the tags are read up to byte 12. The RIFF size field is not
  // used; the span's own length bounds the walk.
  if (size < 12 || !Tag(b, "RIFF") || !Tag(b + 8, "WAVE")) throw WavError("not a RIFF WAVE file");

  bool haveFmt = false;
  uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
  uint32_t rate = 0;
  const uint8_t* data = nullptr;
  size_t dataSize = 0;

  size_t pos = 12;
  while (pos + 8 <= size) {
    const uint8_t* chunk = b + pos;
    const size_t chunkSize = U32(chunk + 4);
    const size_t bodyStart = pos + 8;
    // Compares with the bytes left instead of adding to chunkSize, so a huge size cannot wrap
    // around. The loop condition keeps the subtraction from going below zero.
    if (chunkSize > size - bodyStart) {
      // Streaming writers that never patch the size leave ~0 there: the data runs to the end.
      if (Tag(chunk, "data") && chunkSize == 0xFFFFFFFFu) {
        data = b + bodyStart;
        dataSize = size - bodyStart;
        break;
      }
      throw WavError("chunk '" + std::string(reinterpret_cast<const char*>(chunk), 4) +
                     "' runs past the end of the file");
    }
    // Chunks may come in either order because samples are decoded only after the walk. Unknown
    // chunks are skipped, and a repeated fmt or data chunk replaces the earlier one.
    if (Tag(chunk, "fmt ")) {
      if (chunkSize < 16) throw WavError("fmt chunk is too short");
      const uint8_t* f = b + bodyStart;
      format = U16(f);
      channels = U16(f + 2);
      rate = U32(f + 4);
      blockAlign = U16(f + 12);
      bits = U16(f + 14);
      if (format == kFormatExtensible) {
        if (chunkSize < 40) throw WavError("extensible fmt chunk is too short");
        format = U16(f + 24);  // first two bytes of the sub-format GUID
      }
      haveFmt = true;
    } else if (Tag(chunk, "data")) {
      data = b + bodyStart;
      dataSize = chunkSize;
    }
    // A 5-byte body is followed by one pad byte, so the next header starts 6 bytes after
    // bodyStart. If the last pad byte is absent, pos passes size and the loop just ends.
    pos = bodyStart + chunkSize + (chunkSize & 1);  // chunks are word aligned
  }

  if (!haveFmt) throw WavError("no fmt chunk");
  if (!data) throw WavError("no data chunk");
  const bool pcm16 = format == kFormatPcm && bits == 16;
  const bool float32 = format == kFormatFloat && bits == 32;
  if (!pcm16 && !float32)
    throw WavError("unsupported sample format: " + FormatName(format) + " " + std::to_string(bits) +
                   "-bit (use PCM 16-bit or float 32-bit)");
  if (channels < 1 || channels > 8)
    throw WavError("unsupported channel count " + std::to_string(channels));
  if (rate != 44100 && rate != 48000)
    throw WavError("unsupported sample rate " + std::to_string(rate) + " Hz (use 44100 or 48000)");
  const size_t bytesPerSample = bits / 8;
  // Also guards the division below: with at least one channel of 16 or 32 bits, a matching
  // blockAlign cannot be zero. Stereo 16-bit must give 4.
  if (blockAlign != channels * bytesPerSample)
    throw WavError("block align " + std::to_string(blockAlign) + " does not match " +
                   std::to_string(channels) + " channel(s) of " + std::to_string(bits) + " bits");
  // Rounds down, so a partial last frame is dropped: 10 data bytes at blockAlign 4 give 2 frames.
  const size_t frames = dataSize / blockAlign;
  if (static_cast<double>(frames) > kMaxWavSeconds * rate)
    throw WavError("longer than " + std::to_string(static_cast<int>(kMaxWavSeconds)) + " s");

  AudioClip clip;
  clip.name = std::move(name);
  clip.sampleRate = static_cast<int>(rate);
  clip.samples.resize(frames);
  // Averaging keeps the mix within the range of its channels: 0.5 and -0.1 give 0.2.
  const float scale = 1.0f / static_cast<float>(channels);
  for (size_t i = 0; i < frames; ++i) {
    const uint8_t* frame = data + i * blockAlign;
    float sum = 0;
    for (size_t c = 0; c < channels; ++c) {
      const uint8_t* s = frame + c * bytesPerSample;
      if (pcm16) {
        // Maps -32768 to exactly -1 and 32767 to just under 1.
        sum += static_cast<float>(static_cast<int16_t>(U16(s))) / 32768.0f;
      } else {
        const uint32_t u = U32(s);
        float v;
        std::memcpy(&v, &u, sizeof v);
        // A NaN or infinity counts as silence, so one bad sample cannot spoil the sum for its
        // frame.
        sum += std::isfinite(v) ? v : 0.0f;
      }
    }
    clip.samples[i] = sum * scale;
  }
  return clip;
}

AudioClip ReadWav(const std::filesystem::path& path, std::string name) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw WavError("cannot open the file");
  in.seekg(0, std::ios::end);
  // tellg gives -1 on failure, which the length test below turns into an error before anything is
  // allocated.
  const std::streamoff length = in.tellg();
  in.seekg(0);
  // A generous bound over the longest allowed clip (8 channels of float at 48 kHz).
  if (length < 0 || static_cast<double>(length) > kMaxWavSeconds * 48000 * 8 * 4 + 4096)
    throw WavError("file is too large");
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  in.read(reinterpret_cast<char*>(bytes.data()), length);
  if (!in) throw WavError("cannot read the file");
  return ReadWavBytes(bytes, std::move(name));
}

std::vector<uint8_t> EncodeWav(const AudioClip& clip, WavSampleFormat format) {
  const bool pcm = format == WavSampleFormat::Pcm16;
  const uint16_t bits = pcm ? 16 : 32;
  const uint32_t dataBytes = static_cast<uint32_t>(clip.samples.size() * (bits / 8));
  std::vector<uint8_t> out;
  out.reserve(44 + dataBytes);
  PutTag(out, "RIFF");
  // Counts everything after this field: the 44 header bytes less the 8 of the tag and the size,
  // plus the samples. Samples are 2 or 4 bytes wide, so the data size is even and needs no pad
  // byte.
  Put32(out, 36 + dataBytes);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, pcm ? kFormatPcm : kFormatFloat);
  Put16(out, 1);
  Put32(out, static_cast<uint32_t>(clip.sampleRate));
  // Bytes per second: 48000 Hz at 16 bits gives 96000.
  Put32(out, static_cast<uint32_t>(clip.sampleRate) * (bits / 8));
  Put16(out, bits / 8);
  Put16(out, bits);
  PutTag(out, "data");
  Put32(out, dataBytes);
  for (float s : clip.samples) {
    if (pcm) {
      // Without the clamp a sample beyond full scale would not fit int16_t and would wrap to the
      // opposite sign. 1.0 is stored as 32767 and so reads back slightly lower, as 32767 / 32768.
      const float c = std::clamp(s, -1.0f, 1.0f);
      Put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(c * 32767.0f))));
    } else {
      // Float samples keep their exact bits and are not clamped, so peaks above 1 survive a round
      // trip.
      uint32_t u;
      std::memcpy(&u, &s, sizeof u);
      Put32(out, u);
    }
  }
  return out;
}

void WriteWav(const std::filesystem::path& path, const AudioClip& clip, WavSampleFormat format) {
  const std::vector<uint8_t> bytes = EncodeWav(clip, format);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw WavError("cannot create " + path.string());
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Catches a write that failed after the file was opened; by then the old contents are already
  // truncated.
  if (!out) throw WavError("cannot write " + path.string());
}

}  // namespace gb
