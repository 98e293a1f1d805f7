// The page's one entry into the codec: converts a picked file into an
// output of the page's storage, as the program converts one file, and
// reports the outcome in the program's own words. With threads the
// conversion runs on a thread of its own, so that the thread that owns the
// outputs stays free to serve their writes; without, it runs in the call.

#include <emscripten/emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#ifdef __EMSCRIPTEN_PTHREADS__
#include <thread>
#endif

#include "PageStreams.h"
#include "bridge/Conversion.h"

// library.js: the outcome of a job, once. A converted file has no lines but
// the program's warning where chunks of its WAV file were not carried; a
// rejected one has the two the program prints below its status line
// (without their indent); a failed one the message of the error that would
// have ended the program.
extern "C" void zorvik_web_finished(int job, int converted, const char* problem, const char* detail,
                                    const char* warning);
// library.js: job `index` of the run: its direction (0: there is none, and
// the call that asked ends), the size of its source and its name (into
// `name`, of `room` bytes).
extern "C" int zorvik_web_job(int index, double* size, char* name, int room);

namespace zorvik {

namespace {

// Room for a job's name (the path of a picked file) in bytes.
constexpr std::size_t kNameRoom = 1 << 16;

struct Job {
  int Id;
  std::uint8_t Direction;
  int Source;
  std::uint64_t SourceSize;
  int Output;
  std::uint8_t WavHeaderMode;
  unsigned Threads;
};

struct Outcome {
  bool Converted = false;
  std::string Problem;
  std::string Detail;
  std::string Warning;
};

// Nothing escapes: an error the program would end with fails this file only.
Outcome Convert(std::uint8_t direction, std::unique_ptr<Stream> source, Stream& output, unsigned threads,
                std::uint8_t wav_header_mode, const std::string& name) {
  const ConversionOptions options{wav_header_mode, threads};
  try {
    const ConversionOutcome outcome = direction == kWavToNcw ? ConvertWavToNcw(std::move(source), output, options)
                                                             : ConvertNcwToWav(std::move(source), output, options);
    const RejectionLines& rejection = outcome.Rejection;
    if (!outcome.Converted) return {false, "ERROR: " + name + " " + rejection.Problem, rejection.Detail, {}};
    if (outcome.UncarriedChunks.empty()) return {true, {}, {}, {}};
    return {true, {}, {}, NotCarriedWarning(name, outcome.UncarriedChunks)};
  } catch (const std::bad_alloc&) {
    return {false, "Out of memory", {}, {}};
  } catch (const std::exception& e) {
    return {false, e.what(), {}, {}};
  }
}

void Run(const Job& job, const std::string& name) {
  OutputFile output(job.Output);
  const Outcome outcome = Convert(job.Direction, std::make_unique<PickedFile>(job.Source, job.SourceSize), output,
                                  job.Threads, job.WavHeaderMode, name);
  zorvik_web_finished(job.Id, outcome.Converted, outcome.Problem.c_str(), outcome.Detail.c_str(),
                      outcome.Warning.c_str());
}

// The jobs from `first` on, one after the other, as long as the page hands
// them out: one call for a whole run of small files, where a call (and a
// thread) for each cost milliseconds apiece.
void RunFrom(int first, std::uint8_t header_mode, unsigned threads) {
  std::vector<char> name(kNameRoom);
  for (int index = first;; ++index) {
    double size = 0;
    const int direction = zorvik_web_job(index, &size, name.data(), static_cast<int>(name.size()));
    if (direction == 0) return;
    Run({index, static_cast<std::uint8_t>(direction), index, static_cast<std::uint64_t>(size), 0, header_mode, threads},
        name.data());
  }
}

}  // namespace

}  // namespace zorvik

// Converts the run's jobs from `first` on (zorvik_web_job hands them out)
// into the run's output, with the header mode of -whs (0), -whe (1) or -wha
// (2), on `threads` threads (0: as many as the machine has).
// zorvik_web_finished reports each outcome. With threads, unless `here`,
// the jobs go on a thread of their own and this returns at once (false when
// that thread could not start); `here`, they are converted in the call on
// one thread, as without threads: small files convert faster so, without a
// call from thread to thread for each of their reads and writes.
extern "C" EMSCRIPTEN_KEEPALIVE int zorvik_web_convert(int first, int header_mode, int threads, int here) {
  using namespace zorvik;
  const auto mode = static_cast<std::uint8_t>(header_mode);
#ifdef __EMSCRIPTEN_PTHREADS__
  if (!here) {
    try {
      std::thread([=] { RunFrom(first, mode, static_cast<unsigned>(threads)); }).detach();
    } catch (const std::exception&) {
      return 0;
    }
    return 1;
  }
#else
  static_cast<void>(here);
#endif
  RunFrom(first, mode, here ? 1 : static_cast<unsigned>(threads));
  return 1;
}

// Conversion alone, for measuring it: the `size` bytes at `bytes` (a WAV or
// NCW file in memory) converted on `threads` threads into nothing but a
// count of the output's bytes. Returns the milliseconds it took, or -1 when
// the file was not converted.
extern "C" EMSCRIPTEN_KEEPALIVE double zorvik_web_measure(int direction, const std::uint8_t* bytes, double size,
                                                         int threads) {
  using namespace zorvik;
  auto source = std::make_unique<MemoryStream>(std::vector<std::uint8_t>(bytes, bytes + static_cast<std::size_t>(size)));
  CountingStream output;
  const auto start = std::chrono::steady_clock::now();
  const Outcome outcome = Convert(static_cast<std::uint8_t>(direction), std::move(source), output,
                                  static_cast<unsigned>(threads), kStandardHeader, "measured");
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  return outcome.Converted ? took.count() : -1;
}
