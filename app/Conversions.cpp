/*
 * Joins the codec's conversions to files on disk. Preparing opens the source and lets the codec
 * fill a temporary output through the ConversionOutput interface; finishing publishes that output
 * under its final name or prints why it can't. A PreparedConversion carries the result between the
 * two steps and owns the temporary file. Its null Output is the sign of a rejection, on which the
 * finishing step and the conversion loop both rely.
 */
#include "app/Conversions.h"

#include <memory>
#include <utility>

#include "app/Output.h"
#include "codec/NCWParser3.h"
#include "output/OutputFile.h"
#include "platform/FileStream.h"
#include "wav/WAVParser3.h"

namespace zorvik {

PreparedConversion::PreparedConversion(std::unique_ptr<OutputFile> output, ConversionOutcome outcome)
    : Output(std::move(output)), Outcome(std::move(outcome)) {}
PreparedConversion::PreparedConversion(ConversionOutcome rejected) : Outcome(std::move(rejected)) {}
// These are defaulted here and not in the header, where OutputFile is only declared: destroying a
// unique_ptr needs the complete type.
PreparedConversion::PreparedConversion(PreparedConversion&&) noexcept = default;
PreparedConversion& PreparedConversion::operator=(PreparedConversion&&) noexcept = default;
PreparedConversion::~PreparedConversion() = default;

namespace {

// The output of a conversion into a file: a temporary file beside the
// destination, made once the source is accepted, which takes the source's
// modification time when its data is complete.
class TemporaryFileOutput final : public ConversionOutput {
 public:
  TemporaryFileOutput(const std::string& source, const std::string& destination)
      : source_(source), destination_(destination) {}

  void Fill(const std::function<void(Stream&)>& Write) override {
    temp_ = std::make_unique<OutputFile>(destination_);
    temp_->Fill([&](FileStream& file) {
      Write(file);
      // Comes after Write, because writing more data would set the modification time anew.
      file.TakeModificationTimeOf(source_);
    });
  }

  // The converted data when the source was converted; null else.
  PreparedConversion Prepared(ConversionOutcome outcome) {
    // A source can be turned down after Fill has made the file, for instance when the decoded
    // samples do not match. Dropping it here keeps the rule that a rejection has a null Output.
    // Converted has to be read before outcome is moved away.
    if (!outcome.Converted) temp_.reset();
    return PreparedConversion(std::move(temp_), std::move(outcome));
  }

 private:
  // References to the caller's strings: the object must not outlive the call that prepares the
  // conversion.
  const std::string& source_;
  const std::string& destination_;
  std::unique_ptr<OutputFile> temp_;
};

ConversionOptions OptionsOf(const RunSettings& settings) { return {settings.WavHeaderMode, 0}; }

// Names the finished output, or says why it has none, and where its data
// stays when it was kept.
bool GiveFinalName(OutputFile& temp, const RunSettings& settings, std::ostream& out) {
  const Publication published = temp.Publish(settings.RewriteExisting);
  if (published.Named) return true;
  WriteLine(out);
  // An empty KeptAs means there is no kept file to point to, so the path and reason of the failure
  // are printed instead.
  if (published.KeptAs.empty()) {
    WriteLine(out, "  ERROR: can't give the converted data the name '" + published.Name + "'");
    WriteLine(out, "  " + FailureDetail(published.Failed.Path, published.Failed.Reason));
    return false;
  }
  WriteLine(out, "  ERROR: can't rename '" + published.KeptAs + "' to '" + published.Name + "'");
  WriteLine(out, "  The converted data stays in '" + published.KeptAs + "'");
  return false;
}

void ReportRejection(std::ostream& out, const std::string& source, const RejectionLines& rejection) {
  WriteLine(out);
  // Problem continues the sentence that the source name begins.
  WriteLine(out, "  ERROR: " + source + " " + rejection.Problem);
  WriteLine(out, "  " + rejection.Detail);
}

}  // namespace

PreparedConversion PrepareNcwToWav(const std::string& Source, const std::string& Destination,
                                   const RunSettings& Settings) {
  TemporaryFileOutput output(Source, Destination);
  // The conversion is an argument of Prepared, so output has been filled, or left empty by a
  // rejection, before Prepared looks at it. An exception passes through, and output releases its
  // temporary file on the way.
  return output.Prepared(ConvertNcwToWav(OpenNcwFile(Source), output, OptionsOf(Settings)));
}

PreparedConversion PrepareWavToNcw(const std::string& Source, const std::string& Destination,
                                   const RunSettings& Settings) {
  std::string failure;
  std::unique_ptr<Stream> file = OpenWavFile(Source, failure);
  // A WAV file that cannot be opened becomes a rejection here, with the reader's text, and no
  // temporary file is made for it.
  if (!file) return PreparedConversion(RejectedWav(failure));
  TemporaryFileOutput output(Source, Destination);
  return output.Prepared(ConvertWavToNcw(std::move(file), output, OptionsOf(Settings)));
}

// The output knows its destination since it was made.
bool FinishConversion(PreparedConversion& Prepared, const std::string& Source, const RunSettings& Settings,
                      std::ostream& Out) {
  if (!Prepared.Output) {
    ReportRejection(Out, Source, Prepared.Outcome.Rejection);
    return false;
  }
  return GiveFinalName(*Prepared.Output, Settings, Out);
}

ConversionKind ConversionFor(std::uint8_t Direction) {
  // A direction of 0 would fall through to NCW to WAV without a message, so it has to be refused
  // earlier, as CheckDirectoryMode does.
  if (Direction == kWavToNcw) return {".wav", ".ncw", PrepareWavToNcw};
  return {".ncw", ".wav", PrepareNcwToWav};
}

}  // namespace zorvik
