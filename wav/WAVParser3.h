#pragma once
// TWavParser: reads and validates a RIFF WAVE PCM file, and writes one with
// the standard 44-byte or the extensible 68-byte header. It never throws: a
// failing operation returns false and records its reason through SetError.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Stream.h"

namespace zorvik {

// The PCM sub-format identifier of the extensible header.
inline constexpr std::array<std::uint8_t, 16> PcmSubFormat = {
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

inline constexpr std::uint16_t kWaveFormatPcm = 1;
inline constexpr std::uint16_t kWaveFormatExtensible = 0xFFFE;

// The first 60 bytes of an extensible WAV file, field by field in file order.
// The standard header uses the first 36 bytes. Serialised byte by byte.
struct WavHeaderRecord {
  std::array<std::uint8_t, 4> RiffId{};
  std::uint32_t RiffSize = 0;
  std::array<std::uint8_t, 4> WaveId{};
  std::array<std::uint8_t, 4> FmtId{};
  std::uint32_t FmtSize = 0;
  std::uint16_t FormatTag = 0;
  std::uint16_t Channels = 0;
  std::uint32_t SampleRate = 0;
  std::uint32_t AvgBytesPerSec = 0;
  std::uint16_t BlockAlign = 0;
  std::uint16_t BitsPerSample = 0;
  std::uint16_t ExtensionSize = 0;
  std::uint16_t ValidBitsPerSample = 0;
  std::uint32_t ChannelMask = 0;
  std::array<std::uint8_t, 16> SubFormat{};
};

class TWavParser {
 public:
  TWavParser() = default;
  ~TWavParser();
  TWavParser(const TWavParser&) = delete;
  TWavParser& operator=(const TWavParser&) = delete;

  void SetError(const std::string& Msg);

  // Reading.
  bool OpenFile(const std::string& Name);
  // Reads from a stream the caller supplies (memory in tests and fuzzers).
  bool OpenStream(std::unique_ptr<zorvik::Stream> Source);
  // Validates the header and finds the first "data" chunk. Besides the checks
  // of the format it refuses a data chunk that runs past the end of the file
  // and a frame layout other than Channels * BitsPerSample / 8 bytes with a
  // container of 8, 16, 24 or 32 bits.
  bool ParseHeader();
  // Buffer must hold SampleCount * BlockAlign bytes, which a successful
  // ParseHeader guarantees equals Channels * SampleCount * BitsPerSample / 8.
  // False when the file holds fewer bytes than that (it shrank since the parse).
  bool ReadData(void* Buffer);
  // Reads the next Count bytes of the samples into Buffer: a successful
  // ParseHeader leaves the file at their start, and each call goes on where
  // the last one ended. The caller asks for no more than the samples hold.
  // False when fewer bytes could be read.
  bool ReadDataPart(void* Buffer, std::size_t Count);
  // Reads the Count bytes of the samples from byte Offset of them on, as
  // ReadDataPart would, but without moving on: readers of several parts may
  // call it on several threads at once, so it records nothing. False when
  // fewer could be read (the file shrank since the parse): DataLossReason
  // then says why, in the words ReadDataPart would record.
  bool ReadDataAt(std::uint64_t Offset, void* Buffer, std::size_t Count) const;
  std::string DataLossReason() const;

  // Writing. The caller sets the format fields of WavHeader and DataSize first.
  // CreateWavFile returns false only when the file cannot be made; a header
  // that could not be written is recorded and reported by CloseFile.
  bool CreateWavFile(const std::string& Name);
  // Writes into a stream the caller owns and keeps open (an output file, or
  // memory); the header is written at once.
  bool CreateWavStream(zorvik::Stream& Target);
  // The three header writers return false, with the reason recorded, when no
  // output is open, a write fails, the RIFF size would not fit 32 bits, or
  // (WriteHeader) FormatTag is neither 1 nor 0xFFFE.
  bool WriteHeader();
  bool WriteStandardHeader();
  bool WriteExtensibleHeader();
  // False, with the reason recorded, when the bytes could not all be stored
  // or no output is open.
  bool WriteData(const void* Buffer, std::int32_t Count);

  // Closes the file; a stream of the caller's is flushed and left open. For
  // an output, false (with the reason recorded) when any write, the flush or
  // the close failed, or when the bytes passed to WriteData differ from
  // DataSize, so the file must not pass for complete. The first failure of an
  // output is the one recorded.
  bool CloseFile();

  std::string FileName;
  bool HasError = false;
  std::string ErrorMessage;
  bool Opened = false;
  std::unique_ptr<zorvik::Stream> Stream;
  WavHeaderRecord WavHeader;
  bool Extensible = false;
  std::uint32_t DataPos = 0;
  std::uint32_t DataSize = 0;
  std::uint32_t SampleCount = 0;
  // Set by ParseHeader: the identifiers of the chunks besides "fmt ", "data"
  // and padding ("fact", "JUNK", "junk", "PAD ", "FLLR"), each once, in file
  // order, before the data and after it. An NCW holds none of them.
  std::vector<std::string> UncarriedChunks;

 private:
  bool Fail(const std::string& Msg);
  bool ReadExact(std::uint8_t* Dst, std::size_t Count);
  bool ReadFormatFields();
  bool ParsePcmFormat(std::uint32_t FmtSize);
  bool ParseExtensibleFormat();
  bool FindDataChunk(std::uint64_t Start);
  void NoteChunk(const std::uint8_t* Id);
  void NoteChunksAfterData();
  bool CheckFrameLayout();

  bool AttachOutput(zorvik::Stream& Target);
  bool FailOutput(const std::string& Msg);
  bool WriteBytes(const void* Buffer, std::size_t Count);
  bool WriteHeaderBytes(std::size_t RecordBytes);
  bool FillChunkFields(std::uint32_t HeaderExtra, std::uint32_t FmtSize);

  zorvik::Stream* output_ = nullptr;  // the output: Stream, or the caller's stream
  bool write_failed_ = false;   // the current output is incomplete; its first cause is recorded
  std::uint64_t data_written_ = 0;  // bytes passed to WriteData since the header
  std::string open_failure_;  // the file and the system's reason when OpenFile failed
};

// Opens the file Name for TWavParser::OpenStream. Null when it cannot be
// read: Failure then holds what ParseHeader reports after OpenFile failed.
std::unique_ptr<zorvik::Stream> OpenWavFile(const std::string& Name, std::string& Failure);

}  // namespace zorvik
