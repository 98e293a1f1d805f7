/*
 * Builds WAV files for tests, in memory with repeatable samples or on disk as a header followed by
 * zeros. Each whole file gets its header from MakeWavHeader, which trusts the data size its caller
 * passes. The same WavFormat gives the same bytes on each run, because the generator starts from
 * its seed alone.
 */
#include "support/WavFixture.h"

#include <array>
#include <cstring>
#include <filesystem>

#include "platform/ByteOrder.h"
#include "support/TempDir.h"

namespace zorvik::test {

std::vector<std::uint8_t> MakeSampleBytes(const WavFormat& format) {
  // Bits must be at least 8: a width of 0 would divide by zero in the loop bound.
  const std::size_t width = format.bits / 8;
  std::vector<std::uint8_t> bytes(std::size_t{format.frames} * format.channels * width);
  std::uint32_t state = format.seed * 2654435761u + 1;
  for (std::size_t i = 0; i < bytes.size() / width; ++i) {
    state = state * 1664525u + 1013904223u;
    // A slow ramp with noise whose size changes from block to block.
    const std::uint32_t block = static_cast<std::uint32_t>(i / format.channels / 512);
    // The shift lies between 8 and 31 and changes every 512 frames. With seed 1 it is 9, 16 and 23
    // in the first three blocks, which leaves 23, 16 and 9 bits of noise.
    const std::uint32_t noise = state >> (8 + (block * 7 + format.seed) % 24);
    const std::uint32_t value = static_cast<std::uint32_t>(i * 37) + noise;
    for (std::size_t b = 0; b < width; ++b) bytes[i * width + b] = static_cast<std::uint8_t>(value >> (8 * b));
  }
  return bytes;
}

namespace {

std::array<std::uint8_t, 44> MakeWavHeader(const WavFormat& format, std::uint32_t data_size) {
  std::array<std::uint8_t, 44> header{};
  std::uint8_t* file = header.data();
  const std::uint16_t block_align = static_cast<std::uint16_t>(format.channels * format.bits / 8);
  std::memcpy(&file[0], "RIFF", 4);
  // The RIFF size leaves out the identifier and the size field itself: 4000 bytes of data give
  // 4036 in a file of 4044.
  StoreLE32(&file[4], data_size + 36);
  std::memcpy(&file[8], "WAVEfmt ", 8);
  StoreLE32(&file[16], 16);
  StoreLE16(&file[20], 1);
  StoreLE16(&file[22], format.channels);
  StoreLE32(&file[24], format.rate);
  StoreLE32(&file[28], format.rate * block_align);
  StoreLE16(&file[32], block_align);
  StoreLE16(&file[34], format.bits);
  std::memcpy(&file[36], "data", 4);
  StoreLE32(&file[40], data_size);
  return header;
}

}  // namespace

std::vector<std::uint8_t> MakeWavBytes(const WavFormat& format, const std::vector<std::uint8_t>& samples) {
  const auto header = MakeWavHeader(format, static_cast<std::uint32_t>(samples.size()));
  std::vector<std::uint8_t> bytes(header.size() + samples.size());
  std::memcpy(bytes.data(), header.data(), header.size());
  // An empty vector's data() may be null, which memcpy must not be given even for 0 bytes.
  if (!samples.empty()) std::memcpy(bytes.data() + header.size(), samples.data(), samples.size());
  return bytes;
}

std::vector<std::uint8_t> MakeWavBytes(const WavFormat& format) {
  return MakeWavBytes(format, MakeSampleBytes(format));
}

void WriteWavFile(const std::string& name, const WavFormat& format) { WriteFileBytes(name, MakeWavBytes(format)); }

void WriteSilentWavFile(const std::string& name, const WavFormat& format) {
  const std::uint32_t data_size = format.frames * format.channels * (format.bits / 8u);
  const auto header = MakeWavHeader(format, data_size);
  WriteFileBytes(name, std::vector<std::uint8_t>(header.begin(), header.end()));
  // Growing the file adds bytes that read as zero, without writing them one by one.
  std::filesystem::resize_file(name, header.size() + data_size);
}

}  // namespace zorvik::test
