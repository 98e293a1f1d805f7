"""NCW sample files (lossless compressed PCM) as numpy arrays.

The calls are python-soundfile's, for what fits a read-mostly lossless
format: `read`, `blocks`, `info`, `write` and the class `NcwFile`, with
soundfile's arguments and its conversion of samples (``dtype='float64'``
by default; ``dtype=None`` gives the file's own samples unconverted).

>>> import zorvik
>>> data, samplerate = zorvik.read("kick.ncw")            # float64 in [-1, 1)
>>> zorvik.write("quieter.ncw", data / 2, samplerate, "PCM_24")
"""

from __future__ import annotations

import io
import os

import numpy as np

from . import _zorvik

# The names of the type hints, for type checkers alone: importing typing
# would cost a fresh interpreter more than reading a short file.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, BinaryIO, Iterator, Optional, Tuple, Union

    File = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]", int, BinaryIO]

__all__ = [
    "read", "blocks", "info", "write", "NcwFile", "Info", "Error", "FileError", "DataError",
    "SEEK_SET", "SEEK_CUR", "SEEK_END", "SUBTYPES", "__version__",
]

__version__: str = _zorvik.library_version()

SEEK_SET, SEEK_CUR, SEEK_END = io.SEEK_SET, io.SEEK_CUR, io.SEEK_END

#: The file's sample formats by soundfile's names, with their bits.
SUBTYPES = {"PCM_U8": 8, "PCM_16": 16, "PCM_24": 24, "PCM_32": 32}
_SUBTYPE_OF_BITS = {bits: name for name, bits in SUBTYPES.items()}
_SUBTYPE_TEXT = {"PCM_U8": "Unsigned 8 bit PCM", "PCM_16": "Signed 16 bit PCM",
                 "PCM_24": "Signed 24 bit PCM", "PCM_32": "Signed 32 bit PCM"}
# soundfile's four, converted as libsndfile converts them.
_SCALED_DTYPES = ("float64", "float32", "int32", "int16")
# The file's own samples, by bits: 24-bit samples sign-extended in int32.
_NATIVE_DTYPES = {8: np.dtype(np.uint8), 16: np.dtype(np.int16), 24: np.dtype(np.int32), 32: np.dtype(np.int32)}



# ---- Errors -----------------------------------------------------------------

class Error(Exception):
    """A failure of the NCW library, with its message."""


class FileError(Error, OSError):
    """A file that could not be opened, read, created or written.

    An `OSError`: `errno` and `strerror` are the system's reason where the
    system gave one (else None), `filename` the file's path (None for file
    objects); ``str()`` is the library's whole message.
    """

    def __init__(self, message: str, errno: Optional[int] = None, filename: Any = None):
        strerror = os.strerror(errno) if errno else None
        super().__init__(errno, strerror if strerror is not None else message)
        if filename is not None:
            self.filename = filename
        if not errno:
            self.errno = None
            self.strerror = None
        self.message = message

    def __str__(self) -> str:
        return self.message

    def __reduce__(self):
        return (type(self), (self.message, self.errno, self.filename))


class DataError(Error, ValueError):
    """A damaged or unsupported file, or data the writer refuses."""


_STATUS_IO, _STATUS_FORMAT, _STATUS_CALLBACK, _STATUS_MEMORY = 2, 3, 4, 6


def _raise_failure(failure: _zorvik.Failure, filename: Any) -> None:
    status, errno, message = failure.args
    if status in (_STATUS_IO, _STATUS_CALLBACK):
        raise FileError(message, errno or None, filename) from None
    if status == _STATUS_MEMORY:
        raise MemoryError(message) from None
    raise DataError(message) from None


# ---- Arguments --------------------------------------------------------------

def _type_name(value: Any) -> str:
    return type(value).__name__


def _path_of(file: Any) -> Optional[bytes]:
    """The file as an encoded path, or None for a file object or descriptor.
    A NUL byte raises ValueError as `open` does."""
    if isinstance(file, (str, bytes, os.PathLike)):
        path = os.fsencode(file)
        if b"\0" in path:
            raise ValueError("embedded null byte")
        return path
    return None


def _filename(file: Any) -> Any:
    """The file's name as OSError.filename gives it, for a path."""
    return os.fspath(file) if isinstance(file, (str, bytes, os.PathLike)) else None


def _check_file_object(file: Any, for_writing: bool) -> None:
    needed = ("write",) if for_writing else ("read", "seek", "tell")
    if isinstance(file, bool) or not all(hasattr(file, name) for name in needed):
        raise TypeError("file must be a path (str, bytes or os.PathLike), a file descriptor or a binary file "
                        f"object, not {_type_name(file)}")
    if isinstance(file, io.TextIOBase):
        raise TypeError("file must be opened in binary mode ('rb' or 'wb'), not as text")


def _integer(name: str, value: Any, allow_none: bool = False) -> Optional[int]:
    if value is None and allow_none:
        return None
    if isinstance(value, bool) or not isinstance(value, (int, np.integer)):
        raise TypeError(f"{name} must be an integer, not {_type_name(value)}")
    return int(value)


def _dtype_of(dtype: Any, bits: int) -> Tuple[np.dtype, bool]:
    """The array type for a dtype argument and whether samples are scaled."""
    if dtype is None:
        return _NATIVE_DTYPES[bits], False
    try:
        wanted = np.dtype(dtype)
    except TypeError:
        raise TypeError(f"dtype must be one of {list(_SCALED_DTYPES)} or None, not {dtype!r}") from None
    if wanted.name not in _SCALED_DTYPES:
        raise ValueError(f"dtype must be one of {list(_SCALED_DTYPES)} or None (the file's own samples), "
                         f"not {wanted.name!r}")
    return wanted.newbyteorder("="), True


# ---- Reading ----------------------------------------------------------------

class Info:
    """The format of an NCW file, as `soundfile.info` gives it."""

    def __init__(self, name: str, samplerate: int, channels: int, frames: int, bits: int):
        self.name = name
        self.samplerate = samplerate
        self.channels = channels
        self.frames = frames
        self.bits = bits
        self.format = "NCW"
        self.subtype = _SUBTYPE_OF_BITS[bits]
        self.duration = frames / samplerate if samplerate else 0.0

    @property
    def format_info(self) -> str:
        return "NCW (lossless compressed PCM)"

    @property
    def subtype_info(self) -> str:
        return _SUBTYPE_TEXT[self.subtype]

    def __repr__(self) -> str:
        return (f"{self.name}\nsamplerate: {self.samplerate} Hz\nchannels: {self.channels}\n"
                f"duration: {self.duration:.3f} s ({self.frames} frames)\nformat: {self.format_info} [{self.format}]\n"
                f"subtype: {self.subtype_info} [{self.subtype}]")


class NcwFile:
    """An NCW file open for reading, as `soundfile.SoundFile` in mode 'r'.

    Parameters
    ----------
    file : str, bytes, os.PathLike, int or binary file object
        A path, a file descriptor (not closed with the file unless
        *closefd*), or an object with ``read`` (or ``readinto``), ``seek``
        and ``tell`` whose data from its position on is the NCW file.
        Objects that cannot seek, such as pipes, are refused: the blocks
        of an NCW file are found by offset.
    mode : str, optional
        Only ``'r'``; `write` makes new files.
    closefd : bool, optional
        Whether a file descriptor given as *file* is closed with the file.

    Attributes
    ----------
    name, samplerate, channels, frames, bits, subtype, format, closed
    """

    def __init__(self, file: File, mode: str = "r", closefd: bool = True):
        if mode not in ("r", "rb"):
            raise ValueError(f"mode must be 'r': NCW files are read here and made by zorvik.write, not {mode!r}")
        self._reader = None
        self._position = 0
        self._owned = None
        path = _path_of(file)
        self.name: Any = _filename(file) if path is not None else getattr(file, "name", file)
        if isinstance(file, (int, np.integer)) and not isinstance(file, bool):
            file = os.fdopen(int(file), "rb", closefd=closefd)
            self._owned = file
        try:
            if path is not None:
                self._reader = _open_reader(path, self.name)
            else:
                _check_file_object(file, for_writing=False)
                if hasattr(file, "seekable") and not file.seekable():
                    raise ValueError("the file object cannot seek (a pipe or socket?): an NCW file is read by "
                                     "offset, so read it into a BytesIO first")
                self._reader = _open_reader(file, None)
        except BaseException:
            self._close_owned()
            raise
        self.mode = "r"
        self.samplerate: int = self._reader.samplerate
        self.channels: int = self._reader.channels
        self.frames: int = self._reader.frames
        self.bits: int = self._reader.bits
        self.subtype: str = _SUBTYPE_OF_BITS[self.bits]
        self.format = "NCW"

    # -- state

    @property
    def closed(self) -> bool:
        """Whether the file has been closed."""
        return self._reader is None

    def close(self) -> None:
        """Closes the file (closing again does nothing)."""
        if self._reader is not None:
            self._reader.close()
            self._reader = None
        self._close_owned()

    def _close_owned(self) -> None:
        if self._owned is not None:
            self._owned.close()
            self._owned = None

    def __enter__(self) -> "NcwFile":
        return self

    def __exit__(self, *exc_info: Any) -> None:
        self.close()

    def __del__(self) -> None:
        if getattr(self, "_reader", None) is not None:
            self.close()

    def __len__(self) -> int:
        return self.frames

    def __repr__(self) -> str:
        return (f"NcwFile({self.name!r}, samplerate={self.samplerate}, channels={self.channels}, "
                f"frames={self.frames}, subtype={self.subtype!r})")

    def _check_open(self) -> None:
        if self._reader is None:
            raise ValueError("I/O operation on closed file")

    # -- position

    def seekable(self) -> bool:
        """Always True: any frame can be read first."""
        return True

    def seek(self, frames: int, whence: int = SEEK_SET) -> int:
        """Moves the read position to a frame and returns it.

        Parameters
        ----------
        frames : int
            The frame, counted from the start (``SEEK_SET``), the current
            position (``SEEK_CUR``) or the end (``SEEK_END``).
        whence : int, optional

        Raises
        ------
        ValueError
            For a position before the start or beyond the end.
        """
        self._check_open()
        frames = _integer("frames", frames)
        bases = {SEEK_SET: 0, SEEK_CUR: self._position, SEEK_END: self.frames}
        if whence not in bases:
            raise ValueError("whence must be SEEK_SET, SEEK_CUR or SEEK_END")
        position = bases[whence] + frames
        if not 0 <= position <= self.frames:
            raise ValueError(f"frame {position} lies outside the file's {self.frames} frames")
        self._position = position
        return position

    def tell(self) -> int:
        """The read position, in frames."""
        self._check_open()
        return self._position

    # -- reading

    def _empty(self, frames: int, always_2d: bool, dtype: np.dtype) -> np.ndarray:
        return _zorvik.empty(dtype, frames, self.channels, always_2d or self.channels > 1)

    def _read_into(self, out: np.ndarray, scaled: bool) -> None:
        try:
            self._reader.read_into(self._position, out, scaled)
        except _zorvik.Failure as failure:
            _raise_failure(failure, self.name if isinstance(self.name, (str, bytes)) else None)
        self._position += len(out)

    def read(self, frames: int = -1, dtype: Any = "float64", always_2d: bool = False,
             fill_value: Optional[float] = None, out: Optional[np.ndarray] = None) -> np.ndarray:
        """Reads frames from the read position on, and moves past them.

        Parameters
        ----------
        frames : int, optional
            How many frames; all that are left when negative (or when more
            are asked for than are left and *fill_value* is None).
        dtype : {'float64', 'float32', 'int32', 'int16'} or None, optional
            The array's type, samples converted as soundfile converts them:
            floats are sample / 2**(bits-1) (8-bit: (sample - 128) / 128),
            int32 has the sample's bits at the top, int16 the top 16 of
            them. None: the file's own samples, unconverted: uint8 (8-bit),
            int16, int32 (24-bit, sign-extended), int32.
        always_2d : bool, optional
            Mono as (frames, 1) rather than (frames,).
        fill_value : float, optional
            Fills the frames asked for beyond the end of the file.
        out : numpy.ndarray, optional
            An array to read into (C-contiguous, of one of the dtypes
            above); *dtype* and *always_2d* are then ignored, and *frames*
            is at most its length.

        Returns
        -------
        numpy.ndarray
            (frames, channels), or (frames,) for mono; a view of *out* of
            the frames read, where it is given.
        """
        self._check_open()
        frames = _integer("frames", frames)
        left = self.frames - self._position
        if out is None:
            if frames < 0 or (frames > left and fill_value is None):
                frames = left
            wanted, scaled = _dtype_of(dtype, self.bits)
            out = self._empty(frames, always_2d, wanted)
        else:
            if not isinstance(out, np.ndarray):
                raise TypeError(f"out must be a numpy array, not {_type_name(out)}")
            if frames < 0 or frames > len(out):
                frames = len(out)
            native = _NATIVE_DTYPES[self.bits]
            if out.dtype == native and (dtype is None or out.dtype.name not in _SCALED_DTYPES):
                scaled = False
            elif out.dtype.name in _SCALED_DTYPES:
                scaled = True
            else:
                raise ValueError(f"out must be of dtype {list(_SCALED_DTYPES)} (or {native.name}, the file's own "
                                 f"samples), not {out.dtype.name!r}")
        count = min(frames, left)
        self._read_into(out[:count], scaled)
        if len(out) > count:
            if fill_value is None:
                return out[:count]
            out[count:] = fill_value
        return out

    def blocks(self, blocksize: Optional[int] = None, overlap: int = 0, frames: int = -1,
               dtype: Any = "float64", always_2d: bool = False, fill_value: Optional[float] = None,
               out: Optional[np.ndarray] = None) -> Iterator[np.ndarray]:
        """Yields the frames from the read position on in blocks, read as
        they are asked for, as `soundfile.SoundFile.blocks`.

        Parameters
        ----------
        blocksize : int, optional
            Frames per block; by default the length of *out*, or 65536.
        overlap : int, optional
            Frames each block repeats of the block before.
        frames : int, optional
            How many frames in all; negative: to the end.
        dtype, always_2d, fill_value, out
            As for `read`; with *fill_value* the last block is filled to
            *blocksize*. With *out* each block is a view of it, overwritten
            by the next; otherwise each is an array of its own.
        """
        self._check_open()
        if out is None:
            blocksize = 65536 if blocksize is None else _integer("blocksize", blocksize)
        else:
            if blocksize is not None:
                raise TypeError("Only one of {blocksize, out} may be specified")
            blocksize = len(out)
        overlap = _integer("overlap", overlap)
        if blocksize <= 0:
            raise ValueError("blocksize must be positive")
        if not 0 <= overlap < blocksize:
            raise ValueError("overlap must be at least 0 and less than blocksize")
        return self._blocks(blocksize, overlap, _integer("frames", frames), dtype, always_2d, fill_value, out)

    def _blocks(self, blocksize, overlap, frames, dtype, always_2d, fill_value, out):
        left = self.frames - self._position
        if frames < 0 or (frames > left and fill_value is None):
            frames = left
        copy_out = out is None
        if out is None:
            wanted, _ = _dtype_of(dtype, self.bits)
            out = self._empty(blocksize, always_2d, wanted)
        kept = None  # the overlap, carried into the next block
        while frames > 0:
            offset = 0 if kept is None else len(kept)
            if kept is not None:
                out[:offset] = kept
            toread = min(blocksize - offset, frames)
            self.read(toread, dtype, always_2d, fill_value, out[offset:])
            if overlap:
                kept = np.copy(out[-overlap:])
            block = out[:frames + overlap] if blocksize > frames + overlap and fill_value is None else out
            yield np.copy(block) if copy_out else block
            frames -= toread


def _open_reader(source: Any, name: Any) -> Any:
    try:
        return _zorvik.Reader(source)
    except _zorvik.Failure as failure:
        _raise_failure(failure, name)


def _prepare_read(f: NcwFile, start: Any, stop: Any, frames: Any) -> int:
    frames = _integer("frames", frames)
    start = _integer("start", start)
    stop = _integer("stop", stop, allow_none=True)
    if frames >= 0 and stop is not None:
        raise TypeError("Only one of {frames, stop} may be used")
    start, stop, _ = slice(start, stop).indices(f.frames)
    stop = max(stop, start)
    f.seek(start)
    return stop - start if frames < 0 else frames


def read(file: File, frames: int = -1, start: int = 0, stop: Optional[int] = None, dtype: Any = "float64",
         always_2d: bool = False, fill_value: Optional[float] = None,
         out: Optional[np.ndarray] = None) -> Tuple[np.ndarray, int]:
    """Reads an NCW file, or a range of its frames, as `soundfile.read`.

    Parameters
    ----------
    file : str, bytes, os.PathLike, int or binary file object
        See `NcwFile`.
    frames : int, optional
        How many frames from *start*; negative: up to *stop* or the end.
    start, stop : int, optional
        The range, as a slice: negative values count from the end. Only
        the blocks that hold it are read.
    dtype, always_2d, fill_value, out
        See `NcwFile.read`.

    Returns
    -------
    data : numpy.ndarray
        (frames, channels), or (frames,) for mono.
    samplerate : int
    """
    with NcwFile(file) as f:
        frames = _prepare_read(f, start, stop, frames)
        data = f.read(frames, dtype, always_2d, fill_value, out)
        return data, f.samplerate


def blocks(file: File, blocksize: Optional[int] = None, overlap: int = 0, frames: int = -1, start: int = 0,
           stop: Optional[int] = None, dtype: Any = "float64", always_2d: bool = False,
           fill_value: Optional[float] = None, out: Optional[np.ndarray] = None) -> Iterator[np.ndarray]:
    """Yields the frames of an NCW file in blocks, as `soundfile.blocks`:
    memory stays flat whatever the file's size.

    Parameters
    ----------
    file : str, bytes, os.PathLike, int or binary file object
    blocksize, overlap, dtype, always_2d, fill_value, out
        See `NcwFile.blocks`.
    frames, start, stop
        See `read`.
    """
    f = NcwFile(file)
    try:
        frames = _prepare_read(f, start, stop, frames)
        iterator = f.blocks(blocksize, overlap, frames, dtype, always_2d, fill_value, out)
    except BaseException:
        f.close()
        raise
    return _closing(f, iterator)


def _closing(f: NcwFile, iterator: Iterator[np.ndarray]) -> Iterator[np.ndarray]:
    with f:
        yield from iterator


def info(file: File) -> Info:
    """The format of an NCW file: samplerate, channels, frames, duration (s),
    bits, subtype ('PCM_U8', 'PCM_16', 'PCM_24' or 'PCM_32')."""
    with NcwFile(file) as f:
        return Info(f.name, f.samplerate, f.channels, f.frames, f.bits)


# ---- Writing ----------------------------------------------------------------

def _write_bits(data: np.ndarray, subtype: Optional[str], bits: Optional[int]) -> Tuple[int, bool]:
    """The file's bits and whether the values are converted to them."""
    if subtype is not None and bits is not None:
        raise TypeError("give subtype or bits, not both")
    if bits is not None:
        bits = _integer("bits", bits)
        native = {8: "uint8", 16: "int16", 24: "int32", 32: "int32"}.get(bits)
        if native is None:
            raise ValueError(f"bits must be 8, 16, 24 or 32, not {bits}")
        if data.dtype.name != native:
            raise DataError(f"bits={bits} takes data of dtype {native}, not {data.dtype.name}")
        if bits == 24 and data.size and (data.min() < -(1 << 23) or data.max() >= 1 << 23):
            raise DataError("a value does not fit 24 bits (bits=24 takes the samples' own values)")
        return bits, False
    if subtype is None:
        natural = {"uint8": 8, "int16": 16, "int32": 32}
        return natural.get(data.dtype.name, 16), True
    if not isinstance(subtype, str):
        raise TypeError(f"subtype must be a str, not {_type_name(subtype)}")
    if subtype.upper() not in SUBTYPES:
        raise ValueError(f"subtype must be one of {list(SUBTYPES)}, not {subtype!r}")
    return SUBTYPES[subtype.upper()], True


def write(file: File, data: Any, samplerate: int, subtype: Optional[str] = None, *,
          bits: Optional[int] = None) -> None:
    """Writes an array as a new NCW file, as `soundfile.write`.

    A file of that name is replaced only once the new one is complete; every
    block is proven to decode to its samples before it is written.

    Parameters
    ----------
    file : str, bytes, os.PathLike, int or binary file object
        A path, a file descriptor or an object with ``write`` (and, where it
        can, ``seek`` and ``tell``: otherwise the file is made in memory
        first). The file starts at the object's position.
    data : array_like
        (frames, channels), or (frames,) for mono; 1 to 5 channels; dtype
        float64, float32, int32, int16 or uint8.
    samplerate : int
        Frames per second, positive.
    subtype : {'PCM_U8', 'PCM_16', 'PCM_24', 'PCM_32'}, optional
        The file's samples; values are converted as soundfile converts
        them: floats scaled by 2**31, rounded, clipped to [-1, 1) and cut
        to the subtype's bits (NaN as -1), integers cut to their top bits.
        By default the dtype's own width (uint8, int16, int32), 16 bits for
        floats.
    bits : {8, 16, 24, 32}, optional
        Instead of *subtype*: the values are the file's own samples, as
        ``read(dtype=None)`` gives them (uint8, int16, int32 for 24 and 32).
    """
    samplerate = _integer("samplerate", samplerate)
    if samplerate <= 0:
        raise ValueError(f"samplerate must be positive, not {samplerate}")
    if not isinstance(data, np.ndarray):
        try:
            data = np.asarray(data)
        except (TypeError, ValueError) as e:
            raise TypeError(f"data must be an array of numbers, not {_type_name(data)}") from e
        if data.dtype.kind == "i" and data.dtype.name not in ("int16", "int32"):
            # Python ints, as soundfile's int32 where they fit.
            if data.size and (data.min() < -(1 << 31) or data.max() >= 1 << 31):
                raise ValueError("data holds integers beyond 32 bits")
            data = data.astype(np.int32)
        if data.dtype.kind not in "iuf":
            raise TypeError(f"data must be an array of numbers, not of dtype {data.dtype.name}")
    if data.dtype.name not in ("float64", "float32", "int32", "int16", "uint8"):
        raise TypeError(f"data must be of dtype float64, float32, int32, int16 or uint8, not {data.dtype.name}")
    if data.ndim not in (1, 2):
        raise ValueError(f"data must have the shape (frames, channels) or (frames,), not {data.shape}")
    channels = 1 if data.ndim == 1 else data.shape[1]
    if not 1 <= channels <= 5:
        raise ValueError(f"data must have 1 to 5 channels, not {channels}")
    file_bits, scaled = _write_bits(data, subtype, bits)
    # C order in memory, native byte order: a copy only where the array is not.
    data = np.ascontiguousarray(data, dtype=data.dtype.newbyteorder("="))
    path = _path_of(file)
    try:
        if path is not None:
            _zorvik.write(path, data, samplerate, file_bits, scaled)
            return
        if isinstance(file, (int, np.integer)) and not isinstance(file, bool):
            with os.fdopen(int(file), "wb", closefd=False) as f:
                _write_to(f, data, samplerate, file_bits, scaled)
            return
        _check_file_object(file, for_writing=True)
        _write_to(file, data, samplerate, file_bits, scaled)
    except _zorvik.Failure as failure:
        _raise_failure(failure, _filename(file))


def _write_to(f: Any, data: np.ndarray, samplerate: int, bits: int, scaled: bool) -> None:
    try:
        seekable = bool(f.seekable()) if hasattr(f, "seekable") else hasattr(f, "seek") and hasattr(f, "tell")
    except (OSError, ValueError):
        seekable = False
    _zorvik.write_to(f, data, samplerate, bits, scaled, seekable)
