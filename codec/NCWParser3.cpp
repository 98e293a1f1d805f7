// TNCWParser: the NCW container. Loading (with the checks that
// keep a damaged or crafted file from being decoded out of stale buffers) and
// saving the file encoded in memory.

#include "codec/NCWParser3.h"

#include <algorithm>
#include <string>
#include <utility>

#include "codec/HeaderError.h"
#include "platform/ByteOrder.h"
#include "platform/Error.h"
#include "platform/FileStream.h"
#include "platform/WorkingMemory.h"

namespace zorvik {

namespace {

constexpr const char* kTableBeyondEnd = "block table beyond the end of the file";

// A missing byte matches neither signature, so a file too short to hold one
// is reported as having the wrong signature.
bool SignatureMatches(const std::uint8_t* bytes, std::size_t count) {
  if (count < kNcwSignature.size()) return false;
  for (std::size_t i = 0; i < kNcwSignature.size(); ++i) {
    if (bytes[i] != kNcwSignature[i] && bytes[i] != kNcwSignatureOld[i]) return false;
  }
  return true;
}

// The format itself does not forbid these, but no such file can be read sensibly.
void CheckHeader(const TNCWHeader& header) {
  if (header.Channels == 0) throw WrongHeader("no channels");
  if (header.DataOffset < header.BlockTableOffset) throw WrongHeader("data offset before the block table");
  if ((header.DataOffset - header.BlockTableOffset) % 4 != 0) {
    throw WrongHeader("block table size not a multiple of 4");
  }
}

// The frame count must need exactly the blocks the table lists. A count
// beyond what the blocks hold would otherwise be taken for silence, and
// sized for, in memory or in a WAV header; a count short of them would drop
// the blocks' samples. A file can claim no more than 512 frames for each 4
// bytes of table it holds.
void CheckBlockCount(const TNCWHeader& header, const std::vector<std::uint32_t>& offsets) {
  const std::uint64_t blocks = offsets.empty() ? 0 : offsets.size() - 1;
  if (blocks == NcwBlocksFor(header.SampleCount)) return;
  const std::string says =
      "header says " + Grouped(header.SampleCount) + (header.SampleCount == 1 ? " frame, " : " frames, ");
  if (blocks == 0) throw WrongHeader(says + "its block table holds no blocks");
  const std::uint64_t most = blocks * kNcwBlockFrames;
  throw WrongHeader(says + "its " + Grouped(blocks) + (blocks == 1 ? " block holds " : " blocks hold ") +
                    Grouped(most - kNcwBlockFrames + 1) + " to " + Grouped(most));
}

// Checked against the file size before anything is allocated, so a small
// crafted file cannot ask for a huge table. The entries are read straight
// into the table and put in the host's order there: fresh memory costs.
void ReadBlockTable(Stream& source, const TNCWHeader& header, std::vector<std::uint32_t>& offsets) {
  if (header.DataOffset > source.Size()) throw WrongHeader(kTableBeyondEnd);
  const std::uint32_t entries = (header.DataOffset - header.BlockTableOffset) / 4;
  std::vector<std::uint32_t> table(entries);
  auto* bytes = reinterpret_cast<std::uint8_t*>(table.data());
  const std::size_t size = std::size_t{entries} * 4;
  if (size > 0 && (!source.Seek(header.BlockTableOffset) || source.Read(bytes, size) != size)) {
    throw WrongHeader(kTableBeyondEnd);
  }
  for (std::size_t i = 0; i < entries; ++i) table[i] = LoadLE32(bytes + 4 * i);
  offsets = std::move(table);
}

void RequireEncoded(const std::unique_ptr<MemoryStream>& encoded) {
  if (!encoded) throw Error("NCWPARSER.SaveToFile: Nothing encoded");
}

}  // namespace

TNCWParser::~TNCWParser() { Clear(); }

void TNCWParser::Clear() {
  CloseFile();
  Samples32.SetLength(0);
  Samples8.SetLength(0);
  Samples16.SetLength(0);
  Samples24.SetLength(0);
  EncodedData.reset();
}

void TNCWParser::CloseFile() {
  Stream.reset();
  std::vector<std::uint32_t>().swap(BlockOffsets);
  decode_memory_ = {};
}

std::unique_ptr<zorvik::Stream> OpenNcwFile(const std::string& FileName) {
  std::error_code reason;
  std::unique_ptr<FileStream> file = FileStream::OpenRead(FileName, &reason);
  if (!file) {
    throw Error("Can't open file", OpenedButUnusable(reason) ? std::string() : FailureDetail(FileName, reason));
  }
  return file;
}

void TNCWParser::LoadFromFile(const std::string& FileName) { LoadFromStream(OpenNcwFile(FileName)); }

void TNCWParser::LoadFromStream(std::unique_ptr<zorvik::Stream> Source) {
  if (!Source) throw Error("Can't open file");
  CloseFile();
  Stream = std::move(Source);

  std::array<std::uint8_t, kNcwHeaderSize> bytes{};
  const std::size_t count = Stream->Read(bytes.data(), bytes.size());
  if (!SignatureMatches(bytes.data(), count)) throw Error("Wrong file signature");
  if (count < bytes.size()) throw WrongHeader("file shorter than its header");
  Header.Decode(bytes.data());
  CheckHeader(Header);

  ReadBlockTable(*Stream, Header, BlockOffsets);
  CheckBlockCount(Header, BlockOffsets);
}

void TNCWParser::SaveToFile(const std::string& FileName) {
  // Checked first, so that no empty file is left behind.
  RequireEncoded(EncodedData);
  std::unique_ptr<FileStream> file = FileStream::Create(FileName);
  if (!file) throw Error("Can't create file");
  SaveToStream(*file);
  // A full disk may show only when the buffered rest is written out.
  if (!file->Close()) throw Error("Can't write file");
}

void TNCWParser::SaveToStream(zorvik::Stream& Target) {
  RequireEncoded(EncodedData);
  const std::vector<std::uint8_t>& file = EncodedData->Data();
  if (!Target.Write(file.data(), file.size()) || !Target.Flush()) throw Error("Can't write file");
}

}  // namespace zorvik
