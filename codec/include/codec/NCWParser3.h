#pragma once
// TNCWParser holds one NCW file: its header and its block offset table, and
// the samples or the encoded file when they are wanted in memory. Container
// I/O, decoding with WAV export, and encoding. Both directions work block by
// block on several threads, over a stream: the program's files, or memory.
// Errors are thrown as zorvik::Error carrying a message text. The file
// layout is in codec/NCWFormat.h.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "codec/NCWFormat.h"
#include "codec/Pcm.h"
#include "codec/SampleArray.h"
#include "platform/Stream.h"
#include "platform/WorkingMemory.h"

namespace zorvik {

class TWavParser;

// The decoder's buffers and their size, kept from one Decode to the next.
struct DecodeMemory {
  std::unique_ptr<WorkingMemory> Block;
  std::size_t Bytes = 0;
};

class TNCWParser {
 public:
  TNCWParser() = default;
  ~TNCWParser();
  TNCWParser(const TNCWParser&) = delete;
  TNCWParser& operator=(const TNCWParser&) = delete;

  // Container.
  void Clear();
  void CloseFile();
  void LoadFromFile(const std::string& FileName);
  // Loads from a stream the caller supplies (memory in tests and fuzzers).
  void LoadFromStream(std::unique_ptr<zorvik::Stream> Source);
  // Write out the file that Encode made in memory.
  void SaveToFile(const std::string& FileName);
  void SaveToStream(zorvik::Stream& Target);

  // Decoder. Hands the frames of the loaded file to Frames in order: the
  // frames the blocks supply, then zero frames up to SampleCount. Refusals of
  // the header come before the first frame.
  void Decode(FrameTarget& Frames);
  // The same for the frames FirstFrame to FirstFrame + FrameCount - 1 alone,
  // which must lie within SampleCount: only the blocks that hold them are
  // read, so a file can be read piece by piece in flat memory.
  void Decode(FrameTarget& Frames, std::uint64_t FirstFrame, std::uint64_t FrameCount);
  // Into the sample array of the file's width; an unsupported width decodes
  // nothing. The samples must fit a sample array (4 GiB - 1 bytes).
  void Decode();
  void Decode8();
  void Decode16();
  void Decode24();
  void Decode32();
  // Refuses a parser with no file loaded ("NCWPARSER.Decode: No file loaded").
  void RequireLoaded() const;
  // Refuses what the decoder refuses by the header alone (no file loaded, a
  // channel count it does not take), before anything is decoded.
  void CheckDecodable() const;

  // The loaded file decoded into a WAV file with the standard 44-byte or the
  // extensible 68-byte header. Refusals come before anything is written: by
  // name, no file is made then; into a stream, the stream is left as it was.
  // A stream is flushed, not closed: it stays its owner's. Defined by the
  // bridge between the codec and the WAV module (zorvik_bridge).
  void SaveToWav(const std::string& FileName);
  void SaveToWavExtensible(const std::string& FileName);
  void SaveToWav(zorvik::Stream& Target);
  void SaveToWavExtensible(zorvik::Stream& Target);
  // The bytes of the decoded frames, refused ("NCWPARSER: Sample data too
  // large for a WAV file") when a WAV header of HeaderBytes could not state
  // them: its RIFF size, HeaderBytes - 8 + the data, must fit 32 bits. Also
  // refuses what CheckDecodable refuses. In the bridge.
  std::uint32_t DecodedDataSize(std::uint32_t HeaderBytes) const;

  // Encoder. Writes a whole NCW file of the samples into Target (which must
  // allow seeking back to its start) and flushes it; fills Header and
  // BlockOffsets. A SampleReadError of the source passes unchanged. Every
  // block, the header and the table are proven before they are written
  // (codec/EncodingMismatch.h): EncodingMismatch when one is not what it should
  // be; Target then holds an incomplete file.
  void Encode(const PcmFormat& Format, SampleSource& Samples, zorvik::Stream& Target);
  // From the sample array of the format's width (elements beyond its length
  // count as zero) into EncodedData; an unsupported width encodes nothing.
  // A refusal leaves the parser as it was.
  void Encode(const PcmFormat& Format);
  // The same with the format of a parsed WAV file (these and the next in
  // the bridge).
  void Encode(const TWavParser& Wav);
  void Encode8(const TWavParser& Wav);
  void Encode16(const TWavParser& Wav);
  void Encode24(const TWavParser& Wav);
  void Encode32(const TWavParser& Wav);
  // Reading the samples of Wav after its successful ParseHeader, straight
  // into Target. A WAV file that cannot be read to its end throws a
  // SampleReadError carrying the reader's ErrorMessage.
  void Encode(TWavParser& Wav, zorvik::Stream& Target);

  static void DeltaMinMax8(const std::uint8_t* Src, std::int32_t Count, std::uint8_t* Dst, std::int32_t& Max,
                           std::int32_t& Min);
  static void DeltaMinMax16(const std::uint8_t* Src, std::int32_t Count, std::uint8_t* Dst, std::int32_t& Max,
                            std::int32_t& Min);
  static void DeltaMinMax24(const std::uint8_t* Src, std::int32_t Count, std::uint8_t* Dst, std::int32_t& Max,
                            std::int32_t& Min);
  static void DeltaMinMax32(const std::uint8_t* Src, std::int32_t Count, std::uint8_t* Dst, std::int32_t& Max,
                            std::int32_t& Min);
  static std::int32_t BitsNeeded(std::int32_t Value);
  static void InitBlockHeader(TNCWBlockHeader& BlockHeader);

  // The sample array of a width of 8, 16, 24 or 32 bits; null for others.
  SampleArray* SamplesOfWidth(std::uint16_t BitsPerSample) {
    switch (BitsPerSample) {
      case 8: return &Samples8;
      case 16: return &Samples16;
      case 24: return &Samples24;
      case 32: return &Samples32;
      default: return nullptr;
    }
  }
  const SampleArray* SamplesOfWidth(std::uint16_t BitsPerSample) const {
    return const_cast<TNCWParser*>(this)->SamplesOfWidth(BitsPerSample);
  }

  // Threads for the work on blocks: 0 uses as many as the machine runs at
  // once, 1 keeps it on the caller's thread. Results do not depend on it.
  unsigned Threads = 0;

  std::unique_ptr<zorvik::Stream> Stream;
  TNCWHeader Header;
  std::vector<std::uint32_t> BlockOffsets;
  SampleArray Samples32{4};
  SampleArray Samples8{1};
  SampleArray Samples16{2};
  SampleArray Samples24{3};
  // The whole NCW file made by Encode(Format): header, table and blocks.
  std::unique_ptr<MemoryStream> EncodedData;

  // The decoder's buffers, handed from a parser done with them to another,
  // which then pays for no fresh pages: taken, the parser has none; given,
  // they replace the parser's own.
  DecodeMemory TakeDecodeMemory() { return std::exchange(decode_memory_, {}); }
  void GiveDecodeMemory(DecodeMemory Memory) { decode_memory_ = std::move(Memory); }
  bool HasDecodeMemory() const { return decode_memory_.Block != nullptr; }

 private:
  // Kept while a file is loaded (CloseFile releases them); the decoder takes
  // them by DecodeRoom.
  friend std::uint8_t* DecodeRoom(TNCWParser& Parser, std::size_t Bytes);
  DecodeMemory decode_memory_;
};

// Opens the file FileName for TNCWParser::LoadFromStream; throws "Can't open
// file" (with the file and the system's reason where it gave one) when it
// cannot be read.
std::unique_ptr<zorvik::Stream> OpenNcwFile(const std::string& FileName);

}  // namespace zorvik
