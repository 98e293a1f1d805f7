// zorvik._zorvik: the thin binding under the Python module zorvik (whose
// public calls are written in Python, in zorvik/__init__.py). It opens NCW
// files by path or through a Python file object, decodes ranges of frames
// into numpy arrays of the caller's type, converting samples as libsndfile
// does, and writes arrays. Decoding, converting and encoding run without the
// GIL. Failures of the library raise _zorvik.Failure(status, errno, message),
// which the Python layer turns into its own errors.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <barrier>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/WorkingMemory.h"
#include "zorvik.h"

namespace py = pybind11;

namespace {

py::object* failure_class = nullptr;

// A failed call of the library, raised as _zorvik.Failure.
struct LibraryFailure {
  int status;
  int system_error;
  std::string message;
};

void Check(zorvik_status status) {
  if (status == ZORVIK_OK) return;
  const char* detail = zorvik_last_error();
  throw LibraryFailure{status, zorvik_last_errno(), *detail != '\0' ? detail : zorvik_status_text(status)};
}

// ---- Sample conversion -----------------------------------------------------
//
// As libsndfile converts: every sample is first a signed 32-bit value with
// the file's bits at the top (8-bit samples are unsigned, 128 their zero);
// int16 is its top 16 bits, float its value / 2^31. Floats are written as
// lrint(x * 2^31) clipped to 32 bits (NaN as the most negative value), then
// cut to the file's bits by an arithmetic shift.

enum class Kind { kU8, kI16, kI32, kF32, kF64 };

Kind KindOf(const py::dtype& dtype) {
  const char kind = dtype.kind();
  const auto size = dtype.itemsize();
  if (kind == 'u' && size == 1) return Kind::kU8;
  if (kind == 'i' && size == 2) return Kind::kI16;
  if (kind == 'i' && size == 4) return Kind::kI32;
  if (kind == 'f' && size == 4) return Kind::kF32;
  if (kind == 'f' && size == 8) return Kind::kF64;
  throw py::type_error("the array's dtype is not one the binding converts");
}

inline std::int32_t LoadSample(const std::uint8_t* p, unsigned bytes) {
  switch (bytes) {
    case 1: return p[0];
    case 2: return static_cast<std::int16_t>(p[0] | p[1] << 8);
    case 3: {
      const std::uint32_t u = p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
      return static_cast<std::int32_t>((u ^ 0x800000u) - 0x800000u);
    }
    default: {
      std::uint32_t u;
      std::memcpy(&u, p, 4);
      return static_cast<std::int32_t>(u);
    }
  }
}

// The sample with the file's bits at the top of 32.
inline std::int32_t TopAligned(std::int32_t sample, unsigned bytes) {
  if (bytes == 1) sample -= 128;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(sample) << (32 - 8 * bytes));
}

// A 24-bit sample read as 4 bytes, the byte after it shifted out: one load
// in place of three. Not for the last sample of a range, whose next byte may
// not be there to read.
inline std::int32_t LoadWide24(const std::uint8_t* p) {
  std::uint32_t u;
  std::memcpy(&u, p, 4);
  return static_cast<std::int32_t>(u << 8) >> 8;
}

template <unsigned Bytes, bool Scaled, class Out>
void ConvertSamples(const std::uint8_t* in, std::size_t count, Out* out) {
  for (std::size_t i = 0; i < count; ++i, in += Bytes) {
    const std::int32_t sample = Bytes == 3 && i + 1 < count ? LoadWide24(in) : LoadSample(in, Bytes);
    if constexpr (!Scaled) {
      out[i] = static_cast<Out>(sample);
    } else if constexpr (std::is_floating_point_v<Out>) {
      out[i] = static_cast<Out>(TopAligned(sample, Bytes)) * static_cast<Out>(1.0 / 2147483648.0);
    } else {
      out[i] = static_cast<Out>(TopAligned(sample, Bytes) >> (32 - 8 * sizeof(Out)));
    }
  }
}

template <class Out>
void ConvertTo(const std::uint8_t* in, std::size_t count, unsigned bytes, bool scaled, void* out) {
  auto* typed = static_cast<Out*>(out);
  const auto run = [&](auto width) {
    if (scaled) {
      ConvertSamples<width(), true>(in, count, typed);
    } else {
      ConvertSamples<width(), false>(in, count, typed);
    }
  };
  switch (bytes) {
    case 1: run(std::integral_constant<unsigned, 1>{}); break;
    case 2: run(std::integral_constant<unsigned, 2>{}); break;
    case 3: run(std::integral_constant<unsigned, 3>{}); break;
    default: run(std::integral_constant<unsigned, 4>{}); break;
  }
}

void Convert(const std::uint8_t* in, std::size_t count, unsigned bytes, bool scaled, Kind kind, void* out) {
  switch (kind) {
    case Kind::kU8: ConvertTo<std::uint8_t>(in, count, bytes, scaled, out); break;
    case Kind::kI16: ConvertTo<std::int16_t>(in, count, bytes, scaled, out); break;
    case Kind::kI32: ConvertTo<std::int32_t>(in, count, bytes, scaled, out); break;
    case Kind::kF32: ConvertTo<float>(in, count, bytes, scaled, out); break;
    case Kind::kF64: ConvertTo<double>(in, count, bytes, scaled, out); break;
  }
}

std::size_t ItemSize(Kind kind) {
  switch (kind) {
    case Kind::kU8: return 1;
    case Kind::kI16: return 2;
    case Kind::kF64: return 8;
    default: return 4;
  }
}

// Whether the decoder's bytes are already the array's values.
bool Direct(unsigned bytes, bool scaled, Kind kind) {
  if (bytes == 1) return !scaled && kind == Kind::kU8;
  if (bytes == 2) return kind == Kind::kI16;
  if (bytes == 4) return kind == Kind::kI32;
  return false;
}

// Runs work(begin, end) over [0, count) on up to `threads` threads, the
// caller's among them, in parts of at least `least` items.
template <class Work>
void InParallel(std::size_t count, std::size_t least, Work work) {
  const std::size_t machine = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t parts = std::max<std::size_t>(1, std::min(machine, count / least));
  std::vector<std::thread> helpers;
  const std::size_t step = (count + parts - 1) / parts;
  for (std::size_t p = 1; p < parts; ++p) {
    const std::size_t begin = p * step;
    if (begin >= count) break;
    helpers.emplace_back(work, begin, std::min(count, begin + step));
  }
  work(std::size_t{0}, std::min(count, step));
  for (std::thread& t : helpers) t.join();
}

constexpr std::size_t kParallelSamples = 1 << 16;

// Converts in place `count` samples of `bytes` bytes each, decoded to the
// start of `data`, to items of `size` > bytes bytes. Samples are converted
// from the end, in waves: a wave converts the samples whose items land
// beyond every sample not yet read, so its threads never write where a
// sample still waits, and the last few go one by one, backwards. The same
// threads serve every wave, meeting at a barrier between two.
void WidenInPlace(std::uint8_t* data, std::size_t count, unsigned bytes, std::size_t size, bool scaled, Kind kind) {
  std::vector<std::pair<std::size_t, std::size_t>> waves;
  std::size_t done = count;  // samples from here on are converted
  while (done > 0) {
    const std::size_t begin = (bytes * done + size - 1) / size;
    if (done - begin < kParallelSamples) break;
    waves.emplace_back(begin, done);
    done = begin;
  }
  const std::size_t machine = std::max(1u, std::thread::hardware_concurrency());
  const auto threads = static_cast<unsigned>(std::clamp<std::size_t>(count / kParallelSamples, 1, machine));
  std::barrier between_waves(threads);
  const auto work = [&](unsigned t) {
    for (const auto& [begin, end] : waves) {
      const std::size_t step = (end - begin + threads - 1) / threads;
      const std::size_t from = std::min(end, begin + t * step);
      const std::size_t to = std::min(end, from + step);
      if (from < to) Convert(data + from * bytes, to - from, bytes, scaled, kind, data + from * size);
      between_waves.arrive_and_wait();
    }
  };
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work, t);
  work(0);
  for (std::thread& helper : helpers) helper.join();
  while (done > 0) {
    --done;
    Convert(data + done * bytes, 1, bytes, scaled, kind, data + done * size);
  }
}

// Frames decoded in one step before they are converted where the array's
// items are smaller than the file's samples: the scratch stays small, and
// each step is converted on every core.
constexpr std::size_t kConvertBytes = std::size_t{8} << 20;

void DecodeInto(zorvik_reader* reader, const zorvik_format& format, std::uint64_t first, std::uint64_t count,
                bool scaled, Kind kind, std::uint8_t* out) {
  const std::size_t frame_bytes = zorvik_frame_bytes(&format);
  const unsigned bytes = format.bits / 8;
  const std::size_t size = ItemSize(kind);
  const std::size_t samples = static_cast<std::size_t>(count) * format.channels;
  if (Direct(bytes, scaled, kind) || size >= bytes) {
    // The decoder fills the array's memory (preparing its pages on its
    // threads); wider items are then made where the samples lie.
    Check(zorvik_read(reader, first, count, out, static_cast<std::size_t>(count) * frame_bytes));
    if (Direct(bytes, scaled, kind)) return;
    if (size == bytes) {
      InParallel(samples, kParallelSamples, [&](std::size_t from, std::size_t to) {
        Convert(out + from * bytes, to - from, bytes, scaled, kind, out + from * size);
      });
    } else {
      WidenInPlace(out, samples, bytes, size, scaled, kind);
    }
    return;
  }
  const std::uint64_t step = std::max<std::uint64_t>(1, kConvertBytes / frame_bytes);
  std::unique_ptr<std::uint8_t[]> packed(new std::uint8_t[static_cast<std::size_t>(std::min(step, count)) * frame_bytes + 1]);
  for (std::uint64_t done = 0; done < count; done += step) {
    const std::uint64_t frames = std::min(step, count - done);
    Check(zorvik_read(reader, first + done, frames, packed.get(), static_cast<std::size_t>(frames) * frame_bytes));
    std::uint8_t* target = out + static_cast<std::size_t>(done) * size * format.channels;
    InParallel(static_cast<std::size_t>(frames) * format.channels, kParallelSamples,
               [&](std::size_t from, std::size_t to) {
                 Convert(packed.get() + from * bytes, to - from, bytes, scaled, kind, target + from * size);
               });
  }
}

// ---- Reading through a Python file object ----------------------------------

// The file object's calls, made with the GIL from whatever thread the
// library calls on. A Python exception is kept and raised once the library
// has returned.
struct PythonFile {
  py::object file;
  py::object readinto;
  py::object seek;
  std::uint64_t base = 0;      // where the NCW file starts in the object
  std::uint64_t position = 0;  // writing: the position within the NCW file
  std::uint64_t end = 0;       // writing: the bytes written
  std::exception_ptr pending_ptr;  // the first exception of a callback

  void Keep(py::error_already_set& e) {
    if (!pending_ptr) pending_ptr = std::make_exception_ptr(std::move(e));
  }
  void RaisePending() {
    if (pending_ptr) {
      std::exception_ptr p = pending_ptr;
      pending_ptr = nullptr;
      std::rethrow_exception(p);
    }
  }
};

std::int64_t ReadFromPython(void* user, std::uint64_t offset, void* buffer, std::size_t size) {
  auto* f = static_cast<PythonFile*>(user);
  py::gil_scoped_acquire held;
  try {
    f->seek(f->base + offset);
    if (f->readinto.is_none()) {
      const py::bytes got = f->file.attr("read")(size);
      const std::string_view bytes = got;
      if (bytes.size() > size) return -1;
      std::memcpy(buffer, bytes.data(), bytes.size());
      return static_cast<std::int64_t>(bytes.size());
    }
    py::memoryview view = py::memoryview::from_memory(buffer, static_cast<py::ssize_t>(size));
    const py::object got = f->readinto(view);
    if (got.is_none()) return -1;  // a non-blocking stream without data
    const auto count = got.cast<std::int64_t>();
    return count >= 0 && static_cast<std::uint64_t>(count) <= size ? count : -1;
  } catch (py::error_already_set& e) {
    f->Keep(e);
    return -1;
  }
}

std::int64_t SizeFromPython(void* user) {
  auto* f = static_cast<PythonFile*>(user);
  py::gil_scoped_acquire held;
  try {
    const auto end = f->seek(0, 2).cast<std::int64_t>();
    return end >= static_cast<std::int64_t>(f->base) ? end - static_cast<std::int64_t>(f->base) : 0;
  } catch (py::error_already_set& e) {
    f->Keep(e);
    return -1;
  }
}

// ---- The reader ------------------------------------------------------------

class Reader {
 public:
  explicit Reader(const py::bytes& path) {
    const std::string name = path;
    zorvik_reader* reader = nullptr;
    {
      py::gil_scoped_release unlocked;
      Check(zorvik_open(name.c_str(), &reader));
    }
    Take(reader);
  }

  // The object must read (readinto or read) and seek; the NCW file starts
  // at its position now.
  explicit Reader(py::object file) : python_(std::make_unique<PythonFile>()) {
    python_->file = file;
    if (py::hasattr(file, "readinto")) python_->readinto = file.attr("readinto");
    python_->seek = file.attr("seek");
    python_->base = file.attr("tell")().cast<std::uint64_t>();
    const zorvik_io io = {ReadFromPython, SizeFromPython};
    zorvik_reader* reader = nullptr;
    zorvik_status status;
    {
      py::gil_scoped_release unlocked;
      status = zorvik_open_io(&io, python_.get(), &reader);
    }
    python_->RaisePending();
    Check(status);
    Take(reader);
  }

  unsigned Channels() const { return format_.channels; }
  unsigned Bits() const { return format_.bits; }
  std::uint32_t Samplerate() const { return format_.samplerate; }
  std::uint64_t Frames() const { return format_.frames; }

  // Frames first.. into `out`, a C-contiguous array of (frames, channels)
  // or, for one channel, (frames,), of native byte order.
  void ReadInto(std::uint64_t first, const py::array& out, bool scaled) {
    if (!reader_) throw py::value_error("I/O operation on closed file");
    if (!(out.flags() & py::array::c_style) || !out.writeable() || !out.dtype().attr("isnative").cast<bool>()) {
      throw py::value_error("out must be a writable C-contiguous array of native byte order");
    }
    const Kind kind = KindOf(out.dtype());
    const bool shape_fits = out.ndim() == 2 ? out.shape(1) == format_.channels
                                            : out.ndim() == 1 && format_.channels == 1;
    if (!shape_fits) throw py::value_error("out does not have the file's channels");
    const auto count = static_cast<std::uint64_t>(out.shape(0));
    if (busy_) throw std::runtime_error("the file is being read by another thread");
    busy_ = true;
    auto* data = static_cast<std::uint8_t*>(const_cast<void*>(out.data()));
    zorvik_status status = ZORVIK_OK;
    std::string message;
    int system_error = 0;
    {
      py::gil_scoped_release unlocked;
      try {
        DecodeInto(reader_.get(), format_, first, count, scaled, kind, data);
      } catch (const LibraryFailure& e) {
        status = static_cast<zorvik_status>(e.status);
        message = e.message;
        system_error = e.system_error;
      } catch (const std::bad_alloc&) {
        status = ZORVIK_ERROR_MEMORY;
        message = "out of memory";
      }
    }
    busy_ = false;
    if (python_) python_->RaisePending();
    if (status != ZORVIK_OK) throw LibraryFailure{status, system_error, message};
  }

  void Close() { reader_.reset(); }
  bool Closed() const { return !reader_; }

 private:
  struct Closer {
    void operator()(zorvik_reader* r) const { zorvik_close(r); }
  };

  void Take(zorvik_reader* reader) {
    reader_.reset(reader);
    Check(zorvik_get_format(reader, &format_));
  }

  std::unique_ptr<PythonFile> python_;  // before reader_: it outlives the reader's callbacks
  std::unique_ptr<zorvik_reader, Closer> reader_;
  zorvik_format format_{};
  bool busy_ = false;
};

// ---- Writing ---------------------------------------------------------------

// The samples of a C-contiguous array, handed to the writer as little-endian
// bytes of the file's width. Runs on the writer's threads without the GIL.
struct ArraySource {
  const std::uint8_t* samples;
  Kind kind;
  unsigned channels;
  unsigned bytes;  // of one sample in the file
  bool scaled;
};

std::int32_t Clipped(double x) {
  const double scaled = x * 2147483648.0;
  if (scaled >= 2147483647.0) return 2147483647;
  if (!(scaled > -2147483648.0)) return -2147483647 - 1;  // NaN too
  return static_cast<std::int32_t>(std::lrint(scaled));
}

// The array element i with the file's bits at the top of 32 bits (scaled),
// or as it is (not scaled: the values are the file's own).
std::int32_t Element(const ArraySource& s, std::size_t i) {
  const std::uint8_t* p = s.samples + i * ItemSize(s.kind);
  switch (s.kind) {
    case Kind::kU8: return s.scaled ? TopAligned(p[0], 1) : p[0];
    case Kind::kI16: {
      std::int16_t v;
      std::memcpy(&v, p, 2);
      return s.scaled ? TopAligned(v, 2) : v;
    }
    case Kind::kI32: {
      std::int32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    case Kind::kF32: {
      float v;
      std::memcpy(&v, p, 4);
      return Clipped(v);
    }
    default: {
      double v;
      std::memcpy(&v, p, 8);
      return Clipped(v);
    }
  }
}

int FeedFrames(void* user, std::uint64_t first, std::uint64_t count, void* buffer) {
  const auto& s = *static_cast<const ArraySource*>(user);
  const std::size_t begin = static_cast<std::size_t>(first) * s.channels;
  const std::size_t values = static_cast<std::size_t>(count) * s.channels;
  auto* out = static_cast<std::uint8_t*>(buffer);
  const unsigned shift = 32 - 8 * s.bytes;
  for (std::size_t i = 0; i < values; ++i, out += s.bytes) {
    std::int32_t value = Element(s, begin + i);
    if (s.scaled) {
      value >>= shift;
      if (s.bytes == 1) value += 128;
    }
    const auto u = static_cast<std::uint32_t>(value);
    for (unsigned b = 0; b < s.bytes; ++b) out[b] = static_cast<std::uint8_t>(u >> (8 * b));
  }
  return 0;
}

std::int64_t WriteToPython(void* user, const void* buffer, std::size_t size) {
  auto* f = static_cast<PythonFile*>(user);
  py::gil_scoped_acquire held;
  try {
    const py::bytes chunk(static_cast<const char*>(buffer), size);
    const py::object written = f->file.attr("write")(chunk);
    // Raw streams may take less; buffered ones take all or raise.
    const auto count = written.is_none() ? static_cast<std::int64_t>(size) : written.cast<std::int64_t>();
    if (count > 0) f->position += static_cast<std::uint64_t>(count);
    f->end = std::max(f->end, f->position);
    return count;
  } catch (py::error_already_set& e) {
    f->Keep(e);
    return -1;
  }
}

int SeekInPython(void* user, std::uint64_t offset) {
  auto* f = static_cast<PythonFile*>(user);
  py::gil_scoped_acquire held;
  try {
    f->seek(f->base + offset);
    f->position = offset;
    return 0;
  } catch (py::error_already_set& e) {
    f->Keep(e);
    return -1;
  }
}

// `data`: C-contiguous, native order, (frames, channels) or (frames,);
// checked by the Python layer, which also has checked that a value fits
// when the values are the file's own (not scaled).
zorvik_format FormatFor(const py::array& data, std::uint32_t samplerate, unsigned bits) {
  const auto frames = static_cast<std::uint64_t>(data.shape(0));
  const auto channels = static_cast<std::uint64_t>(data.ndim() == 2 ? data.shape(1) : 1);
  if (channels > 0xFFFF) throw py::value_error("too many channels");
  return {static_cast<std::uint16_t>(channels), static_cast<std::uint16_t>(bits), samplerate, frames};
}

void Write(const py::bytes& path, const py::array& data, std::uint32_t samplerate, unsigned bits, bool scaled) {
  const std::string name = path;
  const zorvik_format format = FormatFor(data, samplerate, bits);
  const ArraySource source = {static_cast<const std::uint8_t*>(data.data()), KindOf(data.dtype()), format.channels,
                              bits / 8, scaled};
  zorvik_status status;
  {
    py::gil_scoped_release unlocked;
    status = zorvik_write_from(name.c_str(), &format, FeedFrames, const_cast<ArraySource*>(&source), 0);
  }
  Check(status);
}

void WriteTo(const py::object& file, const py::array& data, std::uint32_t samplerate, unsigned bits, bool scaled,
             bool seekable) {
  const zorvik_format format = FormatFor(data, samplerate, bits);
  const ArraySource source = {static_cast<const std::uint8_t*>(data.data()), KindOf(data.dtype()), format.channels,
                              bits / 8, scaled};
  PythonFile python;
  python.file = file;
  if (seekable) {
    python.seek = file.attr("seek");
    python.base = file.attr("tell")().cast<std::uint64_t>();
  }
  const zorvik_write_io io = {WriteToPython, seekable ? SeekInPython : nullptr};
  zorvik_status status;
  {
    py::gil_scoped_release unlocked;
    status = zorvik_create_io(&io, &python, &format, FeedFrames, const_cast<ArraySource*>(&source), 0);
  }
  python.RaisePending();
  Check(status);
  if (seekable) python.seek(python.base + python.end);  // after the file, as a write leaves a stream
}

// An uninitialised array in memory of the module's own, offered to the
// system for large pages as the decoder's buffers are (first touches cost
// far less), and freed without the GIL: giving back the pages of a large
// array takes a while, and other threads run meanwhile.
py::array Empty(const py::dtype& dtype, py::ssize_t frames, py::ssize_t channels, bool two_d) {
  if (frames < 0 || channels <= 0) throw py::value_error("frames must not be negative, channels must be positive");
  std::vector<py::ssize_t> shape{frames};
  if (two_d) shape.push_back(channels);
  const std::size_t bytes = static_cast<std::size_t>(dtype.itemsize()) * static_cast<std::size_t>(frames) *
                            static_cast<std::size_t>(channels);
  auto memory = std::make_unique<zorvik::WorkingMemory>(bytes > 0 ? bytes : 1);
  void* data = memory->Data();
  py::capsule owner(memory.release(), [](void* p) {
    const py::gil_scoped_release unlocked;
    delete static_cast<zorvik::WorkingMemory*>(p);
  });
  return py::array(dtype, shape, data, owner);
}

}  // namespace

PYBIND11_MODULE(_zorvik, m) {
  m.doc() = "The binding under zorvik: use the module zorvik.";
  static py::object failure = py::exception<LibraryFailure>(m, "Failure");
  failure_class = &failure;
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const LibraryFailure& e) {
      PyErr_SetObject(failure_class->ptr(), py::make_tuple(e.status, e.system_error, e.message).ptr());
    }
  });

  py::class_<Reader>(m, "Reader")
      .def(py::init<const py::bytes&>(), py::arg("path"))
      .def(py::init<py::object>(), py::arg("file"))
      .def_property_readonly("channels", &Reader::Channels)
      .def_property_readonly("bits", &Reader::Bits)
      .def_property_readonly("samplerate", &Reader::Samplerate)
      .def_property_readonly("frames", &Reader::Frames)
      .def_property_readonly("closed", &Reader::Closed)
      .def("read_into", &Reader::ReadInto, py::arg("first"), py::arg("out"), py::arg("scaled"))
      .def("close", &Reader::Close);
  m.def("write", &Write, py::arg("path"), py::arg("data"), py::arg("samplerate"), py::arg("bits"), py::arg("scaled"));
  m.def("write_to", &WriteTo, py::arg("file"), py::arg("data"), py::arg("samplerate"), py::arg("bits"),
        py::arg("scaled"), py::arg("seekable"));
  m.def("empty", &Empty, py::arg("dtype"), py::arg("frames"), py::arg("channels"), py::arg("two_d"));
  m.def("library_version", [] { return std::string(zorvik_version()); });
}
