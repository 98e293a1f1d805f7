#include "app/Conversions.h"

#include <memory>
#include <utility>

#include "app/Output.h"
#include "codec/EncodingMismatch.h"
#include "codec/NCWParser3.h"
#include "output/OutputFile.h"
#include "platform/Error.h"
#include "platform/FileStream.h"
#include "wav/WAVParser3.h"

namespace zorvik {

PreparedConversion::PreparedConversion(std::unique_ptr<OutputFile> output) : Output(std::move(output)) {}
PreparedConversion::PreparedConversion(RejectionLines rejection) : Rejection(std::move(rejection)) {}
PreparedConversion::PreparedConversion(PreparedConversion&&) noexcept = default;
PreparedConversion& PreparedConversion::operator=(PreparedConversion&&) noexcept = default;
PreparedConversion::~PreparedConversion() = default;

namespace {

// Names the finished output, or says why it has none, and where its data
// stays when it was kept.
bool GiveFinalName(OutputFile& temp, const RunSettings& settings, std::ostream& out) {
  const Publication published = temp.Publish(settings.RewriteExisting);
  if (published.Named) return true;
  WriteLine(out);
  if (published.KeptAs.empty()) {
    WriteLine(out, "  ERROR: can't give the converted data the name '" + published.Name + "'");
    WriteLine(out, "  " + FailureDetail(published.Name, published.Reason));
    return false;
  }
  WriteLine(out, "  ERROR: can't rename '" + published.KeptAs + "' to '" + published.Name + "'");
  WriteLine(out, "  The converted data stays in '" + published.KeptAs + "'");
  return false;
}

PreparedConversion RejectedWav(const std::string& reason) {
  return PreparedConversion(RejectionLines{"is not a correct WAV file", "WAVPARSER: " + reason});
}

void ReportRejection(std::ostream& out, const std::string& source, const RejectionLines& rejection) {
  WriteLine(out);
  WriteLine(out, "  ERROR: " + source + " " + rejection.Problem);
  WriteLine(out, "  " + rejection.Detail);
}

}  // namespace

bool UseExtensibleHeader(std::uint8_t WavHeaderMode, std::uint16_t Channels, std::uint16_t BitsPerSample,
                         std::uint32_t SampleRate) {
  if (WavHeaderMode == kStandardHeader) return false;
  if (WavHeaderMode == kExtensibleHeader) return true;
  return Channels > 2 || BitsPerSample > 16 || SampleRate > 44100;
}

// Both directions stream: blocks go from the source file straight into the
// temporary file, so no conversion holds a whole file in memory.
PreparedConversion PrepareNcwToWav(const std::string& Source, const std::string& Destination,
                                   const RunSettings& Settings) {
  auto ncw = std::make_unique<TNCWParser>();
  ncw->Clear();
  ncw->LoadFromFile(Source);
  auto temp = std::make_unique<OutputFile>(Destination);
  const TNCWHeader& h = ncw->Header;
  std::uint64_t written = 0;
  temp->Fill([&](FileStream& file) {
    if (UseExtensibleHeader(Settings.WavHeaderMode, h.Channels, h.BitsPerSample, h.SampleRate)) {
      ncw->SaveToWavExtensible(file);
    } else {
      ncw->SaveToWav(file);
    }
    written = file.Size();
    file.TakeModificationTimeOf(Source);
  });
  PreparedConversion prepared(std::move(temp));
  prepared.BytesRead = ncw->Stream->Size();
  prepared.BytesWritten = written;
  return prepared;
}

PreparedConversion PrepareWavToNcw(const std::string& Source, const std::string& Destination,
                                   const RunSettings&) {
  auto wav = std::make_unique<TWavParser>();
  auto ncw = std::make_unique<TNCWParser>();
  wav->OpenFile(Source);
  if (!wav->ParseHeader()) return RejectedWav(wav->ErrorMessage);
  auto temp = std::make_unique<OutputFile>(Destination);
  ncw->Clear();
  std::uint64_t written = 0;
  try {
    temp->Fill([&](FileStream& file) {
      ncw->Encode(*wav, file);
      written = file.Size();
      file.TakeModificationTimeOf(Source);
    });
  } catch (const SampleReadError& e) {
    return RejectedWav(e.what());
  } catch (const EncodingMismatch& mismatch) {
    return PreparedConversion(
        RejectionLines{"was not converted: its NCW did not decode to the same samples", mismatch.what()});
  }
  PreparedConversion prepared(std::move(temp));
  prepared.BytesRead = wav->Stream->Size();
  prepared.BytesWritten = written;
  prepared.UncarriedChunks = std::move(wav->UncarriedChunks);
  return prepared;
}

// The output knows its destination since it was made.
bool FinishConversion(PreparedConversion& Prepared, const std::string& Source, const std::string&,
                      const RunSettings& Settings, std::ostream& Out) {
  if (!Prepared.Output) {
    ReportRejection(Out, Source, Prepared.Rejection);
    return false;
  }
  return GiveFinalName(*Prepared.Output, Settings, Out);
}

ConversionKind ConversionFor(std::uint8_t Direction) {
  if (Direction == kWavToNcw) return {".wav", ".ncw", PrepareWavToNcw};
  return {".ncw", ".wav", PrepareNcwToWav};
}

}  // namespace zorvik
