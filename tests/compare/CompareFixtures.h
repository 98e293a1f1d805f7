#pragma once
// The files the tests of the comparison make: WAV files with chunks beyond
// their samples, and NCW files made by the program's own encoder.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec/NCWParser3.h"
#include "platform/ByteOrder.h"
#include "platform/Stream.h"
#include "wav/WAVParser3.h"

namespace zorvik::test {

// The WAV file with the given chunks after its samples (whose size must be
// even: no pad byte is put in).
inline std::vector<std::uint8_t> WithChunks(std::vector<std::uint8_t> wav, const std::vector<std::string>& ids) {
  for (const std::string& id : ids) {
    wav.insert(wav.end(), id.begin(), id.end());
    const std::vector<std::uint8_t> content(12, 0x5A);
    std::uint8_t size[4];
    StoreLE32(size, static_cast<std::uint32_t>(content.size()));
    wav.insert(wav.end(), size, size + 4);
    wav.insert(wav.end(), content.begin(), content.end());
  }
  StoreLE32(&wav[4], static_cast<std::uint32_t>(wav.size() - 8));
  return wav;
}

// The NCW file the program makes of the WAV file.
inline std::vector<std::uint8_t> NcwOf(const std::vector<std::uint8_t>& wav_bytes) {
  TWavParser wav;
  wav.OpenStream(std::make_unique<MemoryStream>(wav_bytes));
  EXPECT_TRUE(wav.ParseHeader()) << wav.ErrorMessage;
  TNCWParser ncw;
  MemoryStream out;
  ncw.Encode(wav, out);
  return out.Data();
}

}  // namespace zorvik::test
