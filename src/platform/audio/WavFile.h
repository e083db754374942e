// RIFF WAVE reading and writing for clips.
//
//   AudioClip c = ReadWav("data/sounds/door.wav", "door");   // throws WavError on a bad file
//   WriteWav("/tmp/out.wav", c, WavSampleFormat::Pcm16);
//
// Read: PCM 16-bit and IEEE float 32-bit (plain or WAVE_FORMAT_EXTENSIBLE), any channel count up
// to 8 (mixed down to mono), 44100 or 48000 Hz. Everything else is refused with a message that
// says what the file holds, so a wrong export is easy to fix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"

namespace gb {

class WavError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class WavSampleFormat { Pcm16, Float32 };

// Longest clip a file may hold; keeps a corrupt header from asking for gigabytes.
inline constexpr double kMaxWavSeconds = 600.0;

AudioClip ReadWav(const std::filesystem::path& path, std::string name);
AudioClip ReadWavBytes(std::span<const uint8_t> bytes, std::string name);

std::vector<uint8_t> EncodeWav(const AudioClip& clip, WavSampleFormat format);
void WriteWav(const std::filesystem::path& path, const AudioClip& clip, WavSampleFormat format);

}  // namespace gb
