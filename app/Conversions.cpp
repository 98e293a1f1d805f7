#include "app/Conversions.h"

#include <memory>
#include <utility>

#include "app/Output.h"
#include "app/OutputNaming.h"
#include "codec/EncodingMismatch.h"
#include "codec/NCWParser3.h"
#include "platform/DirectorySync.h"
#include "platform/Error.h"
#include "platform/FileStream.h"
#include "platform/Paths.h"
#include "platform/TemporaryFiles.h"
#include "wav/WAVParser3.h"

namespace zorvik {

// The file of one conversion, made once and open for writing: the writer
// takes the open file. It has no name until it is complete where the system
// allows that, else a temporary one; the final name is given once the data
// is on stable storage. Removed again unless the conversion named or kept
// it, so an error leaves no partial file behind.
class TemporaryOutput {
 public:
  explicit TemporaryOutput(const std::string& destination)
      : destination_(destination), temp_(MakeTempFileName(destination)) {}
  ~TemporaryOutput() {
    temp_.File.reset();
    if (!temp_.Name.empty()) DeleteTemporaryFile(temp_.Name);
  }
  TemporaryOutput(const TemporaryOutput&) = delete;
  TemporaryOutput& operator=(const TemporaryOutput&) = delete;

  // Runs the writer on the open file, then puts the data on stable storage.
  // An error whose cause the system explained gets the file (the output it
  // was for, while it has no name) and the reason as its detail: the writer
  // knows neither.
  template <class Writer>
  void Fill(Writer write) {
    try {
      write(*temp_.File);
      if (!temp_.File->MakeDurable()) throw Error("Can't write file");
      // A file without a name stays open: it is named through it.
      if (!temp_.Name.empty() && !temp_.File->Close()) throw Error("Can't write file");
    } catch (const Error& error) {
      const std::error_code& reason = temp_.File->Failure();
      if (!reason || !error.Detail().empty()) throw;
      throw Error(error.what(), FailureDetail(temp_.Name.empty() ? destination_ : temp_.Name, reason));
    }
  }

  // Gives the data the name `name`: with `replace` an existing file of that
  // name is replaced in one step, without it no entry is ever replaced.
  RenameOutcome GiveName(const std::string& name, bool replace) {
    RenameOutcome outcome = RenameOutcome::kFailed;
    if (temp_.Name.empty() && !replace) {
      outcome = LinkFinalName(*temp_.File, name);
    } else if (HasName()) {
      // One rename replaces the old file, and it needs a name to rename from.
      outcome = RenameTemporaryFile(temp_.Name, name, replace);
    }
    if (outcome == RenameOutcome::kRenamed) Named(name);
    return outcome;
  }

  // Once no final name could be given: the name the data stays under for
  // good. Throws "Can't create temporary file" when it cannot have one.
  std::string KeepData() {
    if (!HasName()) throw Error("Can't create temporary file", failure_);
    KeepTemporaryFile(temp_.Name);
    return std::exchange(temp_.Name, std::string());
  }

 private:
  // Links a file without a name under a temporary name; true when it has one.
  bool HasName() {
    return !temp_.Name.empty() || LinkTemporaryFile(*temp_.File, temp_.Dir, temp_.Name, &failure_);
  }

  void Named(const std::string& name) {
    temp_.Name.clear();
    temp_.File.reset();
    std::string failure;
    if (!NoteEntryMadeIn(DirectoryPart(name), &failure)) throw Error("Can't write file", failure);
  }

  std::string destination_;
  TemporaryFile temp_;
  std::string failure_;  // why the file could not be given a temporary name
};

PreparedConversion::PreparedConversion(std::unique_ptr<TemporaryOutput> output) : Output(std::move(output)) {}
PreparedConversion::PreparedConversion(RejectionLines rejection) : Rejection(std::move(rejection)) {}
PreparedConversion::PreparedConversion(PreparedConversion&&) noexcept = default;
PreparedConversion& PreparedConversion::operator=(PreparedConversion&&) noexcept = default;
PreparedConversion::~PreparedConversion() = default;

namespace {

// Names the finished output. Without RewriteExisting an existing file is
// never replaced, not even one that appeared a moment ago; with it, the old
// file is replaced in one step.
bool GiveFinalName(TemporaryOutput& temp, const std::string& destination, const RunSettings& settings,
                   std::ostream& out) {
  const RenameResult result =
      settings.RewriteExisting
          ? RenameResult{temp.GiveName(destination, true) == RenameOutcome::kRenamed, destination}
          : NameUniquely(destination, [&](const std::string& name) { return temp.GiveName(name, false); });
  if (result.Renamed) return true;
  const std::string kept = temp.KeepData();
  WriteLine(out);
  WriteLine(out, "  ERROR: can't rename '" + kept + "' to '" + result.Name + "'");
  WriteLine(out, "  The converted data stays in '" + kept + "'");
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
  auto temp = std::make_unique<TemporaryOutput>(Destination);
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
  auto temp = std::make_unique<TemporaryOutput>(Destination);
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

bool FinishConversion(PreparedConversion& Prepared, const std::string& Source, const std::string& Destination,
                      const RunSettings& Settings, std::ostream& Out) {
  if (!Prepared.Output) {
    ReportRejection(Out, Source, Prepared.Rejection);
    return false;
  }
  return GiveFinalName(*Prepared.Output, Destination, Settings, Out);
}

ConversionKind ConversionFor(std::uint8_t Direction) {
  if (Direction == kWavToNcw) return {".wav", ".ncw", PrepareWavToNcw};
  return {".ncw", ".wav", PrepareNcwToWav};
}

}  // namespace zorvik
