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

// library.js: the outcome of a job, once. A converted file has no lines; a
// rejected one has the two the program prints below its status line
// (without their indent); a failed one the message of the error that would
// have ended the program.
extern "C" void zorvik_web_finished(int job, int converted, const char* problem, const char* detail);

namespace zorvik {

namespace {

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
};

// Nothing escapes: an error the program would end with fails this file only.
Outcome Convert(std::uint8_t direction, std::unique_ptr<Stream> source, Stream& output, unsigned threads,
                std::uint8_t wav_header_mode, const std::string& name) {
  const ConversionOptions options{wav_header_mode, threads};
  try {
    const ConversionOutcome outcome = direction == kWavToNcw ? ConvertWavToNcw(std::move(source), output, options)
                                                             : ConvertNcwToWav(std::move(source), output, options);
    if (outcome.Converted) return {true, {}, {}};
    return {false, "ERROR: " + name + " " + outcome.Rejection.Problem, outcome.Rejection.Detail};
  } catch (const std::bad_alloc&) {
    return {false, "Out of memory", {}};
  } catch (const std::exception& e) {
    return {false, e.what(), {}};
  }
}

void Run(const Job& job, const std::string& name) {
  OutputFile output(job.Output);
  const Outcome outcome = Convert(job.Direction, std::make_unique<PickedFile>(job.Source, job.SourceSize), output,
                                  job.Threads, job.WavHeaderMode, name);
  zorvik_web_finished(job.Id, outcome.Converted, outcome.Problem.c_str(), outcome.Detail.c_str());
}

}  // namespace

}  // namespace zorvik

// Converts picked file `source` (of `size` bytes, named `name` in messages)
// into output `output`: WAV to NCW for direction 1, NCW to WAV for 2, with
// the header mode of -whs (0), -whe (1) or -wha (2), on `threads` threads (0:
// as many as the machine has). zorvik_web_finished reports the outcome.
extern "C" EMSCRIPTEN_KEEPALIVE void zorvik_web_convert(int job, int direction, int source, double size,
                                                        const char* name, int output, int header_mode,
                                                        int threads) {
  using namespace zorvik;
  const Job work{job,    static_cast<std::uint8_t>(direction),   source, static_cast<std::uint64_t>(size),
                 output, static_cast<std::uint8_t>(header_mode), static_cast<unsigned>(threads)};
#ifdef __EMSCRIPTEN_PTHREADS__
  try {
    std::thread([work, label = std::string(name)] { Run(work, label); }).detach();
  } catch (const std::exception& e) {
    zorvik_web_finished(job, 0, e.what(), "");
  }
#else
  Run(work, name);
#endif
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
