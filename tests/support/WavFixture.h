#pragma once
// WAV files made by the tests themselves: a standard 44-byte header and
// deterministic samples (a mix of a ramp and noise, so blocks code at
// varying widths).

#include <cstdint>
#include <string>
#include <vector>

namespace zorvik::test {

struct WavFormat {
  std::uint16_t channels = 2;
  std::uint16_t bits = 16;
  std::uint32_t rate = 44100;
  std::uint32_t frames = 1000;
  std::uint32_t seed = 1;
};

// The sample bytes alone (frames × channels × bits/8).
std::vector<std::uint8_t> MakeSampleBytes(const WavFormat& format);

// A whole WAV file with the standard header around the given sample bytes.
std::vector<std::uint8_t> MakeWavBytes(const WavFormat& format, const std::vector<std::uint8_t>& samples);
std::vector<std::uint8_t> MakeWavBytes(const WavFormat& format);

void WriteWavFile(const std::string& name, const WavFormat& format);

// A WAV file of silence whose data is a hole in the file (where the file
// system has holes): a large one costs no disk space and reads fast.
void WriteSilentWavFile(const std::string& name, const WavFormat& format);

}  // namespace zorvik::test
