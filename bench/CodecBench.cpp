// Codec kernels in MB/s of PCM (bytes of samples in, or out for decoding), on
// a music-like signal: a few sines at unrelated frequencies with a little
// noise, so that blocks take the widths real recordings give rather than the
// 2-bit blocks of silence. 24-bit samples are measured on a second signal
// too, whose every bit down to the lowest varies, as in recordings and in
// files resampled to 24 bits: notes that fade, dithered.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "codec/BitProcess3.h"
#include "codec/NCWParser3.h"
#include "wav/WAVParser3.h"

namespace zorvik {
namespace {

constexpr std::uint32_t kSampleRate = 44100;
constexpr std::uint32_t kFrames = 30 * kSampleRate;  // 30 s: megabytes, as a sample file is
constexpr unsigned kChannels = 2;
constexpr std::int32_t kBlock = 512;

// The low `bytes` bytes of v, little-endian.
void StoreBytes(std::uint8_t* p, unsigned bytes, std::uint32_t v) {
  for (unsigned k = 0; k < bytes; ++k) p[k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// Interleaved samples of `bytes` each, at about -6 dBFS: three partials per
// channel and noise 60 dB below full scale.
std::vector<std::uint8_t> MusicLikeSignal(unsigned bytes, std::uint32_t frames, unsigned channels) {
  std::vector<std::uint8_t> out(std::size_t{frames} * channels * bytes);
  std::mt19937 random(12345);
  std::normal_distribution<double> noise(0.0, 0.001);
  const double full = std::ldexp(1.0, 8 * static_cast<int>(bytes) - 1) - 1;
  const double tau = 2 * std::numbers::pi / kSampleRate;
  std::uint8_t* p = out.data();
  for (std::uint32_t f = 0; f < frames; ++f) {
    for (unsigned c = 0; c < channels; ++c, p += bytes) {
      const double t = f * tau;
      const double v = 0.25 * std::sin(t * (220.0 + 3 * c)) + 0.15 * std::sin(t * 331.3 + c) +
                       0.08 * std::sin(t * 1764.9) + noise(random);
      StoreBytes(p, bytes, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(v * full))));
    }
  }
  return out;
}

// Interleaved 24-bit samples: the same partials, struck once a second and
// fading by 50 dB over it, over a noise floor 100 dB down, with triangular
// dither of one step. Its blocks take every width from 10 to 22 bits (nearly
// all 10 to 19, evenly), where the signal above takes 20 everywhere.
std::vector<std::uint8_t> DitheredSignal24(std::uint32_t frames, unsigned channels) {
  std::vector<std::uint8_t> out(std::size_t{frames} * channels * 3);
  std::mt19937 random(54321);
  std::normal_distribution<double> noise(0.0, 1e-5);
  std::uniform_real_distribution<double> step(-0.5, 0.5);
  const double full = std::ldexp(1.0, 23) - 1;
  const double tau = 2 * std::numbers::pi / kSampleRate;
  std::uint8_t* p = out.data();
  for (std::uint32_t f = 0; f < frames; ++f) {
    const double fade = std::exp(-11.5 * std::fmod(static_cast<double>(f) / kSampleRate, 1.0));
    for (unsigned c = 0; c < channels; ++c, p += 3) {
      const double t = f * tau;
      const double v = fade * (0.25 * std::sin(t * (220.0 + 3 * c)) + 0.15 * std::sin(t * 331.3 + c) +
                               0.08 * std::sin(t * 1764.9)) + noise(random);
      const double dither = step(random) + step(random);
      StoreBytes(p, 3, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(v * full + dither))));
    }
  }
  return out;
}

void SetFormat(TWavParser& wav, unsigned bytes, std::uint32_t frames, unsigned channels) {
  wav.WavHeader.Channels = static_cast<std::uint16_t>(channels);
  wav.WavHeader.SampleRate = kSampleRate;
  wav.WavHeader.BitsPerSample = static_cast<std::uint16_t>(8 * bytes);
  wav.WavHeader.BlockAlign = static_cast<std::uint16_t>(channels * bytes);
  wav.SampleCount = frames;
}

// An encoder whose input array holds the signal.
void FillEncoder(TNCWParser& ncw, unsigned bytes, const std::vector<std::uint8_t>& pcm) {
  SampleArray& samples = *ncw.SamplesOfWidth(static_cast<std::uint16_t>(8 * bytes));
  samples.SetLength(pcm.size() / bytes);
  std::copy(pcm.begin(), pcm.end(), samples.Data());
}

void SetMegabytes(benchmark::State& state, std::size_t bytes_per_iteration) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes_per_iteration));
}

// Encoding into memory, rounds of the whole signal on range(1) threads.
void EncodeRounds(benchmark::State& state, unsigned bytes, const std::vector<std::uint8_t>& pcm) {
  TWavParser wav;
  SetFormat(wav, bytes, kFrames, kChannels);
  TNCWParser ncw;
  ncw.Threads = static_cast<unsigned>(state.range(1));
  FillEncoder(ncw, bytes, pcm);
  for (auto _ : state) {
    ncw.Encode(wav);
    benchmark::DoNotOptimize(ncw.EncodedData->Data().data());
  }
  SetMegabytes(state, pcm.size());
  state.counters["ratio"] = static_cast<double>(ncw.EncodedData->Size()) / static_cast<double>(pcm.size());
}

// Decoding from memory: loading (header and block table) and decoding into
// the sample array. The same memory stream and parser serve every round, so
// after the first the sample array is warm: this measures the decoder, where
// encoding also pays for the fresh memory of each round's encoded data.
// Both run for at least 2 s, so that the first round weighs little.
void DecodeRounds(benchmark::State& state, unsigned bytes, const std::vector<std::uint8_t>& pcm) {
  TNCWParser encoder;
  FillEncoder(encoder, bytes, pcm);
  TWavParser wav;
  SetFormat(wav, bytes, kFrames, kChannels);
  encoder.Encode(wav);
  auto file = std::make_unique<MemoryStream>();
  encoder.SaveToStream(*file);
  TNCWParser ncw;
  ncw.Threads = static_cast<unsigned>(state.range(1));
  for (auto _ : state) {
    file->Seek(0);
    ncw.LoadFromStream(std::move(file));
    ncw.Decode();
    benchmark::DoNotOptimize(ncw.SamplesOfWidth(static_cast<std::uint16_t>(8 * bytes))->Data());
    file.reset(static_cast<MemoryStream*>(ncw.Stream.release()));
  }
  SetMegabytes(state, pcm.size());
}

void BM_Encode(benchmark::State& state) {
  const auto bytes = static_cast<unsigned>(state.range(0));
  EncodeRounds(state, bytes, MusicLikeSignal(bytes, kFrames, kChannels));
}
void BM_Decode(benchmark::State& state) {
  const auto bytes = static_cast<unsigned>(state.range(0));
  DecodeRounds(state, bytes, MusicLikeSignal(bytes, kFrames, kChannels));
}
void BM_EncodeDithered(benchmark::State& state) { EncodeRounds(state, 3, DitheredSignal24(kFrames, kChannels)); }
void BM_DecodeDithered(benchmark::State& state) { DecodeRounds(state, 3, DitheredSignal24(kFrames, kChannels)); }

// Each sample width asked for, on one thread and on all: threads 1 is the
// kernel on one thread; 0 uses every thread the machine runs.
void CodecRuns(benchmark::internal::Benchmark* b, const std::vector<std::int64_t>& widths) {
  b->ArgNames({"bytes", "threads"})->ArgsProduct({widths, {1, 0}});
  b->MinTime(2)->UseRealTime()->Unit(benchmark::kMillisecond);
}
void AllWidths(benchmark::internal::Benchmark* b) { CodecRuns(b, {1, 2, 3, 4}); }
void Only24(benchmark::internal::Benchmark* b) { CodecRuns(b, {3}); }
BENCHMARK(BM_Encode)->Apply(AllWidths);
BENCHMARK(BM_Decode)->Apply(AllWidths);
BENCHMARK(BM_EncodeDithered)->Apply(Only24);
BENCHMARK(BM_DecodeDithered)->Apply(Only24);

using DeltaMinMaxFn = void (*)(const std::uint8_t*, std::int32_t, std::uint8_t*, std::int32_t&, std::int32_t&);

// One channel of the signal, block after block.
template <unsigned kBytes, DeltaMinMaxFn kDeltaMinMax>
void BM_DeltaMinMax(benchmark::State& state) {
  const std::vector<std::uint8_t> pcm = MusicLikeSignal(kBytes, kFrames, 1);
  std::vector<std::uint8_t> differences(kBlock * kBytes);
  const std::size_t blocks = kFrames / kBlock;
  std::size_t b = 0;
  for (auto _ : state) {
    std::int32_t max = 0;
    std::int32_t min = 0;
    kDeltaMinMax(pcm.data() + b * kBlock * kBytes, kBlock - 1, differences.data(), max, min);
    benchmark::DoNotOptimize(max);
    benchmark::DoNotOptimize(min);
    benchmark::DoNotOptimize(differences.data());
    b = (b + 1) % blocks;
  }
  SetMegabytes(state, kBlock * kBytes);
}
BENCHMARK(BM_DeltaMinMax<1, &TNCWParser::DeltaMinMax8>);
BENCHMARK(BM_DeltaMinMax<2, &TNCWParser::DeltaMinMax16>);
BENCHMARK(BM_DeltaMinMax<3, &TNCWParser::DeltaMinMax24>);
BENCHMARK(BM_DeltaMinMax<4, &TNCWParser::DeltaMinMax32>);

// Values of the given width, as the encoder hands them to the packer.
std::vector<std::uint8_t> ValuesOfWidth(unsigned bytes, std::int32_t width) {
  std::vector<std::uint8_t> values(std::size_t{kBlock} * bytes);
  std::mt19937 random(7);
  const std::int64_t half = std::int64_t{1} << (width - 1);
  std::uniform_int_distribution<std::int64_t> value(-half, half - 1);
  for (std::size_t i = 0; i + 1 < kBlock; ++i) {
    StoreBytes(values.data() + i * bytes, bytes, static_cast<std::uint32_t>(value(random)));
  }
  return values;
}

using PackFn = void (*)(std::int32_t, std::int32_t, const std::uint8_t*, std::uint8_t*);
using UnpackFn = void (*)(std::int32_t, std::int32_t, const std::uint8_t*, std::int32_t, std::uint8_t*, bool);

// range(0) is the value width; MB/s counts the samples' bytes.
template <unsigned kBytes, PackFn kPack>
void BM_PackBlock(benchmark::State& state) {
  const auto width = static_cast<std::int32_t>(state.range(0));
  const std::vector<std::uint8_t> values = ValuesOfWidth(kBytes, width);
  std::vector<std::uint8_t> packed(64 * 32);
  for (auto _ : state) {
    kPack(kBlock, width, values.data(), packed.data());
    benchmark::DoNotOptimize(packed.data());
    benchmark::ClobberMemory();
  }
  SetMegabytes(state, kBlock * kBytes);
}

template <unsigned kBytes, PackFn kPack, UnpackFn kUnpack>
void BM_UnpackBlock(benchmark::State& state) {
  const auto width = static_cast<std::int32_t>(state.range(0));
  std::vector<std::uint8_t> packed(64 * 32);
  kPack(kBlock, width, ValuesOfWidth(kBytes, width).data(), packed.data());
  std::vector<std::uint8_t> samples(std::size_t{kBlock} * kBytes);
  for (auto _ : state) {
    kUnpack(kBlock, width, packed.data(), 1000, samples.data(), true);
    benchmark::DoNotOptimize(samples.data());
    benchmark::ClobberMemory();
  }
  SetMegabytes(state, kBlock * kBytes);
}

// Widths that music takes (roughly 5 to 12 bits at 16-bit, more at 24-bit),
// the byte-aligned short cuts, and the raw width.
BENCHMARK(BM_PackBlock<1, &TMyBits::PackBlock8>)->ArgName("width")->Arg(3)->Arg(5)->Arg(7)->Arg(8);
BENCHMARK(BM_PackBlock<2, &TMyBits::PackBlock16>)->ArgName("width")->Arg(5)->Arg(8)->Arg(9)->Arg(12)->Arg(16);
BENCHMARK(BM_PackBlock<3, &TMyBits::PackBlock24>)->ArgName("width")->Arg(8)->Arg(13)->Arg(16)->Arg(17)->Arg(24);
BENCHMARK(BM_PackBlock<4, &TMyBits::PackBlock32>)->ArgName("width")->Arg(16)->Arg(21)->Arg(29)->Arg(32);
BENCHMARK(BM_UnpackBlock<1, &TMyBits::PackBlock8, &TMyBits::UnpackBlock8>)->ArgName("width")->Arg(3)->Arg(5)->Arg(7);
BENCHMARK(BM_UnpackBlock<2, &TMyBits::PackBlock16, &TMyBits::UnpackBlock16>)
    ->ArgName("width")->Arg(5)->Arg(8)->Arg(9)->Arg(12)->Arg(15);
BENCHMARK(BM_UnpackBlock<3, &TMyBits::PackBlock24, &TMyBits::UnpackBlock24>)
    ->ArgName("width")->Arg(8)->Arg(10)->Arg(13)->Arg(16)->Arg(17)->Arg(20)->Arg(23);
BENCHMARK(BM_UnpackBlock<4, &TMyBits::PackBlock32, &TMyBits::UnpackBlock32>)
    ->ArgName("width")->Arg(16)->Arg(21)->Arg(29)->Arg(31);

}  // namespace
}  // namespace zorvik
