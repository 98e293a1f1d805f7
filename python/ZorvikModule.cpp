// The Python module `zorvik`: NCW files as numpy arrays of shape (frames,
// channels), through the library's C API. Decoding and encoding run without
// the GIL; only the arrays are made with it.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>
#include <optional>
#include <string>

#include "zorvik.h"

namespace py = pybind11;

namespace {

// zorvik.Error and the two kinds raised: OSError for files that cannot be
// opened, read or written, ValueError for everything about the data.
struct ErrorClasses {
  py::object error;
  py::object file_error;
  py::object data_error;
};

ErrorClasses* error_classes = nullptr;

// A failed call of the library, raised as the matching zorvik.Error.
struct LibraryError {
  int status;
  std::string message;
};

void Check(int status) {
  if (status == ZORVIK_OK) return;
  const char* detail = zorvik_last_error();
  throw LibraryError{status, *detail != '\0' ? detail : zorvik_status_text(status)};
}

[[noreturn]] void Refuse(const std::string& message) { throw LibraryError{ZORVIK_ERROR_ARGUMENT, message}; }

void RaiseLibraryError(const LibraryError& e) {
  const bool file = e.status == ZORVIK_ERROR_IO || e.status == ZORVIK_ERROR_CALLBACK;
  const py::object& kind = file ? error_classes->file_error : error_classes->data_error;
  PyErr_SetString(kind.ptr(), e.message.c_str());
}

// A path as str, bytes or any os.PathLike.
std::string PathOf(const py::object& path) {
  return py::module_::import("os").attr("fspath")(path).cast<std::string>();
}

struct ReaderCloser {
  void operator()(zorvik_reader* reader) const { zorvik_close(reader); }
};
using Reader = std::unique_ptr<zorvik_reader, ReaderCloser>;

Reader Open(const std::string& path) {
  zorvik_reader* reader = nullptr;
  Check(zorvik_open(path.c_str(), &reader));
  return Reader(reader);
}

zorvik_format FormatOf(const Reader& reader) {
  zorvik_format format{};
  Check(zorvik_get_format(reader.get(), &format));
  return format;
}

// 8-bit samples are unsigned bytes, the rest signed; the library's bytes are
// little-endian, and so are these types. 24-bit samples are widened.
py::dtype DtypeOf(const zorvik_format& format) {
  switch (format.bits) {
    case 8: return py::dtype("u1");
    case 16: return py::dtype("<i2");
    case 24: return py::dtype::of<std::int32_t>();
    default: return py::dtype("<i4");
  }
}

// Frames for each step of widening 24-bit samples: the scratch stays small.
constexpr std::uint64_t kWideningFrames = 65536;

// Frames first..first+count-1 into `out` (count * channels samples of the
// array's type). Runs without the GIL.
void ReadInto(zorvik_reader* reader, const zorvik_format& format, std::uint64_t first, std::uint64_t count,
              void* out) {
  const std::size_t frame_bytes = zorvik_frame_bytes(&format);
  if (format.bits != 24) {
    Check(zorvik_read(reader, first, count, out, static_cast<std::size_t>(count) * frame_bytes));
    return;
  }
  const std::uint64_t step = count < kWideningFrames ? count : kWideningFrames;
  std::unique_ptr<std::uint8_t[]> packed(new std::uint8_t[static_cast<std::size_t>(step) * frame_bytes + 1]);
  auto* wide = static_cast<std::int32_t*>(out);
  for (std::uint64_t done = 0; done < count; done += step) {
    const std::uint64_t frames = count - done < step ? count - done : step;
    const std::size_t bytes = static_cast<std::size_t>(frames) * frame_bytes;
    Check(zorvik_read(reader, first + done, frames, packed.get(), bytes));
    for (std::size_t i = 0; i < bytes / 3; ++i) {
      const std::uint8_t* p = packed.get() + 3 * i;
      const std::uint32_t u = p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
      *wide++ = static_cast<std::int32_t>((u ^ 0x800000u) - 0x800000u);
    }
  }
}

// An array of `count` frames read from the reader: made with the GIL,
// filled without it.
// The array owns memory of the module's own: numpy asks the system for
// large pages for large arrays, and where the system must first assemble
// them (defragmenting) the first touch of a fresh array can cost more than
// its decoding.
py::array NewArray(const py::dtype& dtype, std::uint64_t frames, std::uint64_t channels) {
  const std::size_t bytes = static_cast<std::size_t>(frames * channels) * static_cast<std::size_t>(dtype.itemsize());
  void* memory = std::malloc(bytes > 0 ? bytes : 1);
  if (memory == nullptr) throw std::bad_alloc();
  py::capsule owner(memory, [](void* p) { std::free(p); });
  return py::array(dtype, {static_cast<py::ssize_t>(frames), static_cast<py::ssize_t>(channels)}, memory, owner);
}

py::array ReadArray(zorvik_reader* reader, const zorvik_format& format, std::uint64_t first, std::uint64_t count) {
  py::array array = NewArray(DtypeOf(format), count, format.channels);
  void* out = array.mutable_data();
  {
    py::gil_scoped_release unlocked;
    ReadInto(reader, format, first, count, out);
  }
  return array;
}

struct Info {
  unsigned channels;
  std::uint32_t samplerate;
  unsigned bits;
  std::uint64_t frames;
};

Info GetInfo(const py::object& path) {
  const zorvik_format format = FormatOf(Open(PathOf(path)));
  return {format.channels, format.samplerate, format.bits, format.frames};
}

py::tuple Read(const py::object& path) {
  Reader reader = Open(PathOf(path));
  const zorvik_format format = FormatOf(reader);
  py::array data = ReadArray(reader.get(), format, 0, format.frames);
  return py::make_tuple(data, format.samplerate);
}

// The frames of a file in arrays of at most `frames` frames each, read as
// they are asked for.
class Blocks {
 public:
  Blocks(const py::object& path, std::int64_t frames) {
    if (frames <= 0) Refuse("frames must be positive");
    step_ = static_cast<std::uint64_t>(frames);
    reader_ = Open(PathOf(path));
    format_ = FormatOf(reader_);
  }

  // The reader is used without the GIL, so two Python threads must not
  // step the same iterator at once; checked while the GIL is held.
  py::array Next() {
    if (busy_) Refuse("a blocks iterator is used by one thread at a time");
    if (!reader_ || next_ >= format_.frames) {
      reader_.reset();
      throw py::stop_iteration();
    }
    const std::uint64_t count = format_.frames - next_ < step_ ? format_.frames - next_ : step_;
    busy_ = true;
    try {
      py::array block = ReadArray(reader_.get(), format_, next_, count);
      busy_ = false;
      next_ += count;
      return block;
    } catch (...) {
      busy_ = false;
      throw;
    }
  }

 private:
  Reader reader_;
  zorvik_format format_{};
  std::uint64_t step_ = 0;
  std::uint64_t next_ = 0;
  bool busy_ = false;
};

// The samples of the array, handed to the writer as little-endian bytes of
// the file's width, frame range by frame range. Runs on the writer's threads
// without the GIL: it touches the array's memory only.
struct WriteSource {
  const std::uint8_t* samples;
  unsigned item_size;  // bytes of one array element
  unsigned channels;
  unsigned bytes;  // of one sample in the file
};

int FeedFrames(void* user, std::uint64_t first, std::uint64_t count, void* buffer) {
  const auto* source = static_cast<const WriteSource*>(user);
  const std::size_t values = static_cast<std::size_t>(count) * source->channels;
  const std::uint8_t* in = source->samples + static_cast<std::size_t>(first) * source->channels * source->item_size;
  auto* out = static_cast<std::uint8_t*>(buffer);
  for (std::size_t i = 0; i < values; ++i, in += source->item_size, out += source->bytes) {
    std::uint32_t value = 0;
    if (source->item_size == 1) value = in[0];
    if (source->item_size == 2) {
      std::uint16_t v;
      std::memcpy(&v, in, 2);
      value = v;
    }
    if (source->item_size == 4) std::memcpy(&value, in, 4);
    for (unsigned b = 0; b < source->bytes; ++b) out[b] = static_cast<std::uint8_t>(value >> (8 * b));
  }
  return 0;
}

// The file's bits per sample for an array's type and the bits asked for.
unsigned BitsFor(const py::dtype& dtype, const std::optional<int>& bits) {
  unsigned natural = 0;
  if (dtype.is(py::dtype::of<std::uint8_t>())) natural = 8;
  if (dtype.is(py::dtype::of<std::int16_t>())) natural = 16;
  if (dtype.is(py::dtype::of<std::int32_t>())) natural = 32;
  if (natural == 0) Refuse("data must be of dtype uint8, int16 or int32");
  if (!bits || *bits == static_cast<int>(natural)) return natural;
  if (natural == 32 && *bits == 24) return 24;
  Refuse("bits " + std::to_string(*bits) + " do not match data of dtype " + dtype.attr("name").cast<std::string>());
}

// 24-bit samples come as int32 values, which must fit 24 bits: nothing is cut.
void CheckFits24(const std::int32_t* values, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (values[i] < -8388608 || values[i] > 8388607) Refuse("a value does not fit 24 bits");
  }
}

void Write(const py::object& path_object, const py::array& data, std::uint32_t samplerate, std::optional<int> bits) {
  const std::string path = PathOf(path_object);
  if (data.ndim() != 1 && data.ndim() != 2) Refuse("data must have the shape (frames, channels) or (frames,)");
  const unsigned file_bits = BitsFor(data.dtype(), bits);
  // C order in memory, native byte order: a copy only where the array is not.
  const py::array samples = py::array::ensure(data, py::array::c_style);
  if (!samples) throw py::error_already_set();
  const auto frames = static_cast<std::uint64_t>(samples.shape(0));
  const auto channels = static_cast<std::uint64_t>(samples.ndim() == 2 ? samples.shape(1) : 1);
  if (channels == 0 || channels > 0xFFFF) Refuse("data must have 1 to 5 channels");
  const zorvik_format format = {static_cast<std::uint16_t>(channels), static_cast<std::uint16_t>(file_bits), samplerate,
                                frames};
  const WriteSource source = {static_cast<const std::uint8_t*>(samples.data()),
                              static_cast<unsigned>(samples.itemsize()), static_cast<unsigned>(channels),
                              file_bits / 8};
  py::gil_scoped_release unlocked;
  if (file_bits == 24) {
    CheckFits24(static_cast<const std::int32_t*>(samples.data()), static_cast<std::size_t>(frames * channels));
  }
  Check(zorvik_write_from(path.c_str(), &format, FeedFrames, const_cast<WriteSource*>(&source), 0));
}

py::object MakeErrorClass(const char* name, py::handle base, const char* doc) {
  py::dict namespace_;
  namespace_["__module__"] = "zorvik";
  namespace_["__doc__"] = doc;
  return py::module_::import("builtins").attr("type")(name, base, namespace_);
}

}  // namespace

PYBIND11_MODULE(zorvik, m) {
  m.doc() = "Reading and writing NCW sample files (lossless compressed PCM) as numpy arrays.";

  static ErrorClasses classes;
  classes.error = MakeErrorClass("Error", py::make_tuple(py::handle(PyExc_Exception)),
                                 "A failure of the NCW library, with its message.");
  classes.file_error = MakeErrorClass("FileError", py::make_tuple(classes.error, py::handle(PyExc_OSError)),
                                      "A file that could not be opened, read or written.");
  classes.data_error = MakeErrorClass("DataError", py::make_tuple(classes.error, py::handle(PyExc_ValueError)),
                                      "A damaged or unsupported file, or data the writer refuses.");
  error_classes = &classes;
  m.attr("Error") = classes.error;
  m.attr("FileError") = classes.file_error;
  m.attr("DataError") = classes.data_error;
  py::register_exception_translator([](std::exception_ptr failure) {
    try {
      if (failure) std::rethrow_exception(failure);
    } catch (const LibraryError& e) {
      RaiseLibraryError(e);
    }
  });

  py::class_<Info>(m, "Info", "The format of an NCW file.")
      .def_readonly("channels", &Info::channels)
      .def_readonly("samplerate", &Info::samplerate)
      .def_readonly("bits", &Info::bits)
      .def_readonly("frames", &Info::frames)
      .def("__repr__", [](const Info& i) {
        return "zorvik.Info(channels=" + std::to_string(i.channels) + ", samplerate=" + std::to_string(i.samplerate) +
               ", bits=" + std::to_string(i.bits) + ", frames=" + std::to_string(i.frames) + ")";
      });

  py::class_<Blocks>(m, "Blocks", "An iterator over the frames of an NCW file, a block of frames at a time.")
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__", &Blocks::Next);

  m.def("info", &GetInfo, py::arg("path"), "The format of the NCW file at path: channels, samplerate, bits, frames.");
  m.def("read", &Read, py::arg("path"),
        "The samples of the NCW file at path and its sample rate: (data, samplerate), data of shape (frames, "
        "channels) and dtype uint8 (8-bit), int16, int32 (24-bit, sign-extended) or int32.");
  m.def(
      "blocks", [](const py::object& path, std::int64_t frames) { return Blocks(path, frames); }, py::arg("path"),
      py::arg("frames") = 65536,
      "An iterator over the samples of the NCW file at path, arrays of at most `frames` frames each, read as "
      "they are asked for.");
  m.def("write", &Write, py::arg("path"), py::arg("data"), py::arg("samplerate"), py::arg("bits") = py::none(),
        "Writes data of shape (frames, channels) or (frames,) as an NCW file at path. The bits follow the dtype "
        "(uint8: 8, int16: 16, int32: 32), or bits=24 for int32 data whose values fit 24 bits. Every block is "
        "proven to decode to its samples before it is written.");
}
