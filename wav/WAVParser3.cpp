#include "wav/WAVParser3.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include "platform/ByteOrder.h"
#include "platform/Error.h"
#include "platform/FileStream.h"
#include "platform/FileSystem.h"

namespace zorvik {

namespace {

constexpr const char* kNotOpened = "File not opened";
constexpr const char* kCannotOpen = "Can't open file";
constexpr const char* kOpenError = "Error while opening the file";
constexpr const char* kReadError = "Error while reading the file";
constexpr const char* kWriteError = "Error while writing the file";
constexpr const char* kBadRiff = "Wrong format or bad file header (RIFF)";
constexpr const char* kBadFileSize = "Wrong file size or bad header";
constexpr const char* kBadWave = "Wrong format or bad file header (WAVE)";
constexpr const char* kBadFmt = "Wrong format or bad file header (fmt )";
constexpr const char* kBadFmtSize = "Wrong format or bad file header (fmt chunk size)";
constexpr const char* kBadByteRate = "Bad file header (AvgBytesPerSec)";
constexpr const char* kBadSampleRate = "Bad file header (SampleRate)";
constexpr const char* kBadWidth = "Wrong bits per sample (8,16 and 24 allowed)";
constexpr const char* kBadChannels = "Only mono and stereo allowed";
constexpr const char* kBadGuid = "Non supported format (GUID)";
constexpr const char* kBadFormat = "Non supported WAV format";
constexpr const char* kNoData = "No data chunk found";
// Refusals of headers that pass the checks above but that the converter's
// sample arrays (sized from Channels and BitsPerSample) cannot carry.
constexpr const char* kBadContainer = "Wrong container bits per sample (8,16,24 and 32 allowed)";
constexpr const char* kBadBlockAlign = "Bad file header (BlockAlign)";
constexpr const char* kBadDataSize = "Wrong format or bad file header (data chunk size)";
// Refusals of the writer.
constexpr const char* kDataTooLarge = "Data too large for a WAV file";
constexpr const char* kWrongDataSize = "Wrong data size";
constexpr const char* kDataSizeMismatch = "Written data size differs from the header";

// Bounds on the walk over the chunks after the samples and on the list of
// chunks noted, whatever a file holds.
constexpr unsigned kMaxChunksAfterData = 1024;
constexpr std::size_t kMaxChunksNoted = 32;

constexpr std::uint64_t kFmtContentPos = 20;  // after "RIFF", size, "WAVE", "fmt ", size
constexpr std::size_t kStandardRecordBytes = 36;
constexpr std::size_t kExtensibleRecordBytes = 60;
constexpr std::uint32_t kStandardFmtSize = 16;
constexpr std::uint32_t kPcmLongFmtSize = 20;
constexpr std::uint32_t kExtensibleFmtSize = 40;
constexpr std::uint16_t kExtensionSize = 22;

bool SameId(const std::uint8_t* bytes, const char* id) { return std::memcmp(bytes, id, 4) == 0; }

// Only four printable ASCII characters make a chunk identifier; anything
// else is no chunk header (stray bytes at the end of a file, say).
bool IsChunkId(const std::uint8_t* id) {
  return std::all_of(id, id + 4, [](std::uint8_t c) { return c >= 0x20 && c < 0x7F; });
}

void SetId(std::array<std::uint8_t, 4>& field, const char* id) { std::memcpy(field.data(), id, 4); }

bool IsSampleWidth(std::uint16_t bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

bool IsChannelCount(std::uint16_t channels) { return channels == 1 || channels == 2; }

// Compared without wrapping: a byte rate past 32 bits, which the field can
// state only wrapped, never matches. The left side is always a multiple of
// 8, so a product that is not one never matches either.
bool ByteRateMatches(const WavHeaderRecord& h) {
  const std::uint64_t product = std::uint64_t{h.Channels} * h.BitsPerSample * h.SampleRate;
  return std::uint64_t{h.AvgBytesPerSec} * 8u == product;
}

// The byte image of the header record, in file order:
//   0 RiffId  4 RiffSize  8 WaveId  12 FmtId  16 FmtSize  20 FormatTag
//  22 Channels  24 SampleRate  28 AvgBytesPerSec  32 BlockAlign  34 BitsPerSample
//  36 ExtensionSize  38 ValidBitsPerSample  40 ChannelMask  44 SubFormat (16)
std::array<std::uint8_t, kExtensibleRecordBytes> EncodeRecord(const WavHeaderRecord& h) {
  std::array<std::uint8_t, kExtensibleRecordBytes> b{};
  std::memcpy(b.data(), h.RiffId.data(), 4);
  StoreLE32(b.data() + 4, h.RiffSize);
  std::memcpy(b.data() + 8, h.WaveId.data(), 4);
  std::memcpy(b.data() + 12, h.FmtId.data(), 4);
  StoreLE32(b.data() + 16, h.FmtSize);
  StoreLE16(b.data() + 20, h.FormatTag);
  StoreLE16(b.data() + 22, h.Channels);
  StoreLE32(b.data() + 24, h.SampleRate);
  StoreLE32(b.data() + 28, h.AvgBytesPerSec);
  StoreLE16(b.data() + 32, h.BlockAlign);
  StoreLE16(b.data() + 34, h.BitsPerSample);
  StoreLE16(b.data() + 36, h.ExtensionSize);
  StoreLE16(b.data() + 38, h.ValidBitsPerSample);
  StoreLE32(b.data() + 40, h.ChannelMask);
  std::memcpy(b.data() + 44, h.SubFormat.data(), 16);
  return b;
}

}  // namespace

TWavParser::~TWavParser() = default;

void TWavParser::SetError(const std::string& Msg) {
  HasError = true;
  ErrorMessage = Msg;
}

bool TWavParser::Fail(const std::string& Msg) {
  SetError(Msg);
  return false;
}

// ---------------------------------------------------------------- reading

namespace {

// A file opened for reading, or why it could not be: Unusable when it opened
// but is no file to read (a directory, a device), else the file and the
// system's reason in Detail.
struct Opening {
  std::unique_ptr<FileStream> File;
  bool Unusable = false;
  std::string Detail;
};

Opening OpenForReading(const std::string& name) {
  std::error_code reason;
  Opening opening;
  opening.File = FileStream::OpenRead(name, &reason);
  if (!opening.File) {
    opening.Unusable = OpenedButUnusable(reason);
    if (!opening.Unusable) opening.Detail = FailureDetail(name, reason);
  }
  return opening;
}

std::string NotOpened(const std::string& detail) { return detail.empty() ? kNotOpened : kNotOpened + (": " + detail); }

}  // namespace

std::unique_ptr<zorvik::Stream> OpenWavFile(const std::string& Name, std::string& Failure) {
  Opening opening = OpenForReading(Name);
  if (!opening.File) Failure = NotOpened(opening.Detail);
  return std::move(opening.File);
}

bool TWavParser::OpenFile(const std::string& Name) {
  Opened = false;
  output_ = nullptr;
  Opening opening = OpenForReading(Name);
  open_failure_ = opening.Detail;
  if (!opening.File) {
    Stream.reset();
    return Fail(opening.Unusable ? kOpenError : kCannotOpen);
  }
  Stream = std::move(opening.File);
  Opened = true;
  FileName = Name;
  return true;
}

bool TWavParser::OpenStream(std::unique_ptr<zorvik::Stream> Source) {
  Opened = false;
  output_ = nullptr;
  Stream = std::move(Source);
  if (!Stream) return Fail(kCannotOpen);
  Opened = true;
  return true;
}

bool TWavParser::ReadExact(std::uint8_t* Dst, std::size_t Count) {
  return Stream->Read(Dst, Count) == Count;
}

bool TWavParser::ParseHeader() {
  // No frames until this parse succeeds, so a ReadData after a failed parse
  // cannot fill a buffer sized from stale fields.
  SampleCount = 0;
  if (!Opened || !Stream) return Fail(NotOpened(open_failure_));
  UncarriedChunks.clear();
  std::uint8_t b[6];
  if (!Stream->Seek(0) || !ReadExact(b, 4) || !SameId(b, "RIFF")) return Fail(kBadRiff);
  if (!ReadExact(b, 4) || std::uint64_t{LoadLE32(b)} + 8 != Stream->Size()) return Fail(kBadFileSize);
  if (!ReadExact(b, 4) || !SameId(b, "WAVE")) return Fail(kBadWave);
  if (!ReadExact(b, 4) || !SameId(b, "fmt ")) return Fail(kBadFmt);
  if (!ReadExact(b, 6)) return Fail(kBadFmtSize);
  const std::uint32_t fmt_size = LoadLE32(b);
  const std::uint16_t tag = LoadLE16(b + 4);
  bool format_ok = false;
  if (tag == kWaveFormatPcm) {
    format_ok = ParsePcmFormat(fmt_size);
  } else if (tag == kWaveFormatExtensible && fmt_size == kExtensibleFmtSize) {
    format_ok = ParseExtensibleFormat();
  } else {
    return Fail(kBadFormat);
  }
  // The search starts right after the fmt chunk, so the 4 extra bytes of a
  // 20-byte PCM chunk are skipped unread.
  const std::uint64_t fmt_end = kFmtContentPos + fmt_size;
  if (!format_ok || !FindDataChunk(fmt_end) || !CheckFrameLayout()) return false;
  // CheckFrameLayout made BlockAlign at least 1.
  SampleCount = DataSize / WavHeader.BlockAlign;
  if (!Stream->Seek(DataPos)) return Fail(kReadError);
  return true;
}

// Channels, SampleRate, AvgBytesPerSec, BlockAlign and BitsPerSample, common
// to both fmt forms, then the byte-rate check that needs them.
bool TWavParser::ReadFormatFields() {
  std::uint8_t b[14];
  if (!ReadExact(b, sizeof b)) return Fail(kBadByteRate);
  WavHeader.Channels = LoadLE16(b);
  WavHeader.SampleRate = LoadLE32(b + 2);
  WavHeader.AvgBytesPerSec = LoadLE32(b + 6);
  WavHeader.BlockAlign = LoadLE16(b + 10);
  WavHeader.BitsPerSample = LoadLE16(b + 12);
  if (!ByteRateMatches(WavHeader)) return Fail(kBadByteRate);
  // A rate of 0 plays nothing, and an NCW file of it could not become a WAV file again.
  if (WavHeader.SampleRate == 0) return Fail(kBadSampleRate);
  return true;
}

bool TWavParser::ParsePcmFormat(std::uint32_t FmtSize) {
  Extensible = false;
  if (FmtSize != kStandardFmtSize && FmtSize != kPcmLongFmtSize) return Fail(kBadFmtSize);
  WavHeader.FormatTag = kWaveFormatPcm;
  if (!ReadFormatFields()) return false;
  if (!IsSampleWidth(WavHeader.BitsPerSample)) return Fail(kBadWidth);
  if (!IsChannelCount(WavHeader.Channels)) return Fail(kBadChannels);
  return true;
}

bool TWavParser::ParseExtensibleFormat() {
  Extensible = true;
  WavHeader.FormatTag = kWaveFormatExtensible;
  if (!ReadFormatFields()) return false;
  std::uint8_t b[20];
  if (!ReadExact(b, 4)) return Fail(kBadWidth);
  WavHeader.ExtensionSize = LoadLE16(b);
  WavHeader.ValidBitsPerSample = LoadLE16(b + 2);
  if (!IsSampleWidth(WavHeader.ValidBitsPerSample)) return Fail(kBadWidth);
  if (!IsChannelCount(WavHeader.Channels)) return Fail(kBadChannels);
  if (!ReadExact(b, 20)) return Fail(kBadGuid);
  WavHeader.ChannelMask = LoadLE32(b);
  std::memcpy(WavHeader.SubFormat.data(), b + 4, 16);
  if (WavHeader.SubFormat != PcmSubFormat) return Fail(kBadGuid);
  return true;
}

// Walks the chunks after "fmt " up to the first "data". Positions are 64-bit
// and sizes unsigned, so every step moves forward and the walk ends at the end
// of the file whatever the sizes say. No pad byte follows an odd chunk.
bool TWavParser::FindDataChunk(std::uint64_t Start) {
  const std::uint64_t file_size = Stream->Size();
  std::uint64_t position = Start;
  std::uint8_t b[8];
  while (position + 1 < file_size) {
    if (!Stream->Seek(position) || !ReadExact(b, 8)) break;
    const std::uint64_t content = position + 8;
    DataPos = static_cast<std::uint32_t>(content);
    DataSize = LoadLE32(b + 4);
    position = content + DataSize;
    if (SameId(b, "data")) {
      // Samples the file does not hold must never be handed out as if read.
      if (position > file_size || content > std::numeric_limits<std::uint32_t>::max()) return Fail(kBadDataSize);
      NoteChunksAfterData();
      return true;
    }
    NoteChunk(b);
  }
  return Fail(kNoData);
}

void TWavParser::NoteChunk(const std::uint8_t* Id) {
  static constexpr const char* kPadding[] = {"fact", "JUNK", "junk", "PAD ", "pad ", "FLLR"};
  if (!IsChunkId(Id) || UncarriedChunks.size() >= kMaxChunksNoted) return;
  const std::string id(reinterpret_cast<const char*>(Id), 4);
  if (std::find(std::begin(kPadding), std::end(kPadding), id) != std::end(kPadding)) return;
  if (std::find(UncarriedChunks.begin(), UncarriedChunks.end(), id) == UncarriedChunks.end()) {
    UncarriedChunks.push_back(id);
  }
}

// The chunks after the samples, where LIST and cue chunks often stand. The
// walk is bounded, and it ends at anything that is no chunk header. Most
// writers pad a chunk of odd size with one byte: where no header stands
// right after such a chunk, one is looked for a byte further on.
void TWavParser::NoteChunksAfterData() {
  const std::uint64_t file_size = Stream->Size();
  const auto header_at = [&](std::uint64_t position, std::uint8_t* b) {
    return position + 8 <= file_size && Stream->Seek(position) && ReadExact(b, 8) && IsChunkId(b);
  };
  std::uint64_t position = std::uint64_t{DataPos} + DataSize;
  std::uint32_t size = DataSize;
  std::uint8_t b[8];
  for (unsigned n = 0; n < kMaxChunksAfterData; ++n) {
    if (!header_at(position, b) && (size % 2 == 0 || !header_at(++position, b))) return;
    NoteChunk(b);
    size = LoadLE32(b + 4);
    position += 8 + std::uint64_t{size};
  }
}

// Refuses layouts that pass the checks of the format but that no sample path
// can carry. Afterwards BlockAlign == Channels * BitsPerSample / 8 >= 1, so the
// frame count divides safely and ReadData fills exactly the caller's buffer.
// ValidBitsPerSample has passed the width check and says nothing more: the
// samples pass unchanged at the container width, whichever is larger.
bool TWavParser::CheckFrameLayout() {
  if (!IsSampleWidth(WavHeader.BitsPerSample)) return Fail(kBadContainer);
  if (WavHeader.BlockAlign != WavHeader.Channels * WavHeader.BitsPerSample / 8) return Fail(kBadBlockAlign);
  return true;
}

bool TWavParser::ReadData(void* Buffer) {
  if (!Opened || !Stream) return Fail(kNotOpened);
  const std::uint64_t bytes = std::uint64_t{SampleCount} * WavHeader.BlockAlign;
  if (!Stream->Seek(DataPos)) return Fail(kReadError);
  return ReadDataPart(Buffer, static_cast<std::size_t>(bytes));
}

bool TWavParser::ReadDataPart(void* Buffer, std::size_t Count) {
  if (!Opened || !Stream) return Fail(kNotOpened);
  if (Count == 0) return true;
  // One read straight into the caller's buffer. A file that shrank since the
  // parse is an error, never a buffer with a tail that passes for samples.
  if (Stream->Read(Buffer, Count) != Count) return Fail(kReadError);
  return true;
}

bool TWavParser::ReadDataAt(std::uint64_t Offset, void* Buffer, std::size_t Count) const {
  if (!Opened || !Stream) return false;
  return Count == 0 || Stream->ReadAt(DataPos + Offset, Buffer, Count) == Count;
}

std::string TWavParser::DataLossReason() const { return Opened && Stream ? kReadError : kNotOpened; }

bool TWavParser::CloseFile() {
  Opened = false;
  bool complete = !output_ || output_->Flush();
  if (Stream) complete = Stream->Close() && complete;
  Stream.reset();
  if (output_) {
    if (!complete) FailOutput(kWriteError);
    if (data_written_ != DataSize) FailOutput(kDataSizeMismatch);
  }
  const bool ok = !write_failed_;
  output_ = nullptr;
  write_failed_ = false;
  return ok;
}

// ---------------------------------------------------------------- writing

bool TWavParser::CreateWavFile(const std::string& Name) {
  DeleteFileName(Name);  // its outcome does not matter: Create truncates anyway
  std::error_code reason;
  std::unique_ptr<FileStream> file = FileStream::Create(Name, &reason);
  write_failed_ = false;
  if (!file) {
    output_ = nullptr;  // nothing is written anywhere
    return FailOutput(OpenedButUnusable(reason) ? kOpenError : kCannotOpen);
  }
  Stream = std::move(file);
  return AttachOutput(*Stream);
}

bool TWavParser::CreateWavStream(zorvik::Stream& Target) {
  write_failed_ = false;
  Stream.reset();
  return AttachOutput(Target);
}

// The header's result is deliberately not returned: a failed header write is
// recorded and makes CloseFile report the output as incomplete.
bool TWavParser::AttachOutput(zorvik::Stream& Target) {
  Opened = false;
  output_ = &Target;
  data_written_ = 0;
  WriteHeader();
  return true;
}

// Records only the first failure of an output, so that its cause (a failed
// open, a full disk) is what gets reported; later writes then fail quietly.
bool TWavParser::FailOutput(const std::string& Msg) {
  if (!write_failed_) SetError(Msg);
  write_failed_ = true;
  return false;
}

bool TWavParser::WriteBytes(const void* Buffer, std::size_t Count) {
  if (!output_) return FailOutput(kNotOpened);
  if (write_failed_) return false;
  if (Count == 0) return true;
  if (!output_->Write(Buffer, Count)) return FailOutput(kWriteError);
  return true;
}

bool TWavParser::WriteHeader() {
  if (WavHeader.FormatTag == kWaveFormatPcm) return WriteStandardHeader();
  if (WavHeader.FormatTag == kWaveFormatExtensible) return WriteExtensibleHeader();
  // Nothing is written; the output cannot become a WAV file.
  return FailOutput(kBadFormat);
}

// The RIFF size must not wrap: a file of DataSize bytes plus its header has
// to be describable in 32 bits.
bool TWavParser::FillChunkFields(std::uint32_t HeaderExtra, std::uint32_t FmtSize) {
  if (DataSize > std::numeric_limits<std::uint32_t>::max() - HeaderExtra) return FailOutput(kDataTooLarge);
  SetId(WavHeader.RiffId, "RIFF");
  WavHeader.RiffSize = DataSize + HeaderExtra;
  SetId(WavHeader.WaveId, "WAVE");
  SetId(WavHeader.FmtId, "fmt ");
  WavHeader.FmtSize = FmtSize;
  return true;
}

bool TWavParser::WriteStandardHeader() {
  if (!FillChunkFields(kStandardRecordBytes, kStandardFmtSize)) return false;
  Extensible = false;
  return WriteHeaderBytes(kStandardRecordBytes);
}

bool TWavParser::WriteExtensibleHeader() {
  if (!FillChunkFields(kExtensibleRecordBytes, kExtensibleFmtSize)) return false;
  WavHeader.ExtensionSize = kExtensionSize;
  WavHeader.ValidBitsPerSample = WavHeader.BitsPerSample;
  WavHeader.ChannelMask = 0;
  WavHeader.SubFormat = PcmSubFormat;
  Extensible = true;
  return WriteHeaderBytes(kExtensibleRecordBytes);
}

// The first RecordBytes of the record, then the data chunk's id and size.
bool TWavParser::WriteHeaderBytes(std::size_t RecordBytes) {
  std::array<std::uint8_t, kExtensibleRecordBytes + 8> bytes{};
  const auto record = EncodeRecord(WavHeader);
  std::memcpy(bytes.data(), record.data(), RecordBytes);
  std::memcpy(bytes.data() + RecordBytes, "data", 4);
  StoreLE32(bytes.data() + RecordBytes + 4, DataSize);
  return WriteBytes(bytes.data(), RecordBytes + 8);
}

bool TWavParser::WriteData(const void* Buffer, std::int32_t Count) {
  if (Count < 0) return FailOutput(kWrongDataSize);
  if (!WriteBytes(Buffer, static_cast<std::size_t>(Count))) return false;
  data_written_ += static_cast<std::uint64_t>(Count);
  return true;
}

}  // namespace zorvik
