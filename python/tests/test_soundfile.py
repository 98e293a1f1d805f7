"""zorvik's calls side by side with python-soundfile's on the WAV file of the
same samples: every call and dtype, mono and stereo, every subtype, the
conversion of floats and integers both ways; file objects; the errors and
their attributes; a file replaced while a reader has it open."""

import errno
import io
import os
import resource
import signal
import subprocess
import sys

import numpy as np
import pytest
import soundfile

import zorvik

SUBTYPES = ["PCM_U8", "PCM_16", "PCM_24", "PCM_32"]
DTYPES = ["float64", "float32", "int32", "int16"]
FRAMES = 3000


def signal_with_edges(channels, seed=0):
    """Noise beyond full scale (clipped on writing), exact +-1, values that
    round both ways at every width, and NaN."""
    rng = np.random.default_rng(seed)
    data = rng.uniform(-1.2, 1.2, (FRAMES, channels))
    data[:8, 0] = [1.0, -1.0, np.nan, 0.5 / 32768, -0.5 / 32768, 1.5 / 128, -1.5 / 2**23, 0.99999]
    return data


@pytest.fixture(scope="module", params=[(s, c) for s in SUBTYPES for c in (1, 2)], ids=lambda p: f"{p[0]}-{p[1]}ch")
def pair(request, tmp_path_factory):
    """An NCW file written by zorvik and a WAV file written by soundfile from
    the same float samples."""
    subtype, channels = request.param
    directory = tmp_path_factory.mktemp(f"{subtype}{channels}")
    data = signal_with_edges(channels)
    if channels == 1:
        data = data[:, 0]
    ncw, wav = directory / "a.ncw", directory / "a.wav"
    zorvik.write(ncw, data, 44100, subtype)
    soundfile.write(wav, data, 44100, subtype)
    return ncw, wav


# Each call with the same arguments for zorvik and soundfile.
READS = [
    ("read", {}),
    ("read", {"always_2d": True}),
    ("read", {"start": 100, "stop": 2000}),
    ("read", {"start": -700, "frames": 300}),
    ("read", {"start": 2900, "frames": 300, "fill_value": 0.25}),
    ("read", {"start": 2900, "frames": 300}),
    ("blocks", {"blocksize": 1024}),
    ("blocks", {"blocksize": 1000, "overlap": 100, "start": 17}),
    ("blocks", {"blocksize": 1024, "frames": 2500, "fill_value": -1}),
    ("blocks", {"blocksize": 512, "stop": -100, "always_2d": True}),
]


@pytest.mark.parametrize("dtype", DTYPES)
@pytest.mark.parametrize("call,arguments", READS, ids=[f"{c}-{'-'.join(a)}" for c, a in READS])
def test_calls_give_what_soundfile_gives_for_the_wav(pair, call, arguments, dtype):
    ncw, wav = pair
    if call == "read":
        ours, our_rate = zorvik.read(ncw, dtype=dtype, **arguments)
        theirs, their_rate = soundfile.read(wav, dtype=dtype, **arguments)
        assert our_rate == their_rate == 44100
        ours, theirs = [ours], [theirs]
    else:
        ours = list(zorvik.blocks(ncw, dtype=dtype, **arguments))
        theirs = list(soundfile.blocks(wav, dtype=dtype, **arguments))
    assert len(ours) == len(theirs)
    for a, b in zip(ours, theirs):
        assert a.dtype == b.dtype and a.shape == b.shape
        np.testing.assert_array_equal(a, b)


def test_open_file_reads_seeks_and_fills_out_as_soundfile(pair):
    ncw, wav = pair
    with zorvik.NcwFile(ncw) as ours, soundfile.SoundFile(wav) as theirs:
        assert (ours.samplerate, ours.channels, ours.frames, len(ours)) == \
            (theirs.samplerate, theirs.channels, theirs.frames, len(theirs))
        assert ours.subtype == theirs.subtype
        for f in (ours, theirs):
            assert f.seek(-50, zorvik.SEEK_END) == FRAMES - 50
            assert f.seek(-20, zorvik.SEEK_CUR) == FRAMES - 70
        np.testing.assert_array_equal(ours.read(10, dtype="int32"), theirs.read(10, dtype="int32"))
        assert ours.tell() == theirs.tell() == FRAMES - 60
        out = [np.full((100, ours.channels), 7.0, dtype=np.float32) for _ in range(2)]
        got = [f.read(out=o) for f, o in zip((ours, theirs), out)]
        assert got[0].shape == got[1].shape == (60, ours.channels)
        np.testing.assert_array_equal(out[0], out[1])  # the rest left as it was
        assert ours.read().shape[0] == 0
    assert ours.closed
    with pytest.raises(ValueError, match="closed file"):
        ours.read()
    our_info, their_info = zorvik.info(ncw), soundfile.info(wav)
    for name in ("samplerate", "channels", "frames", "duration", "subtype"):
        assert getattr(our_info, name) == getattr(their_info, name)


@pytest.mark.parametrize("subtype", SUBTYPES)
@pytest.mark.parametrize("dtype", ["int16", "int32", "float32"])
def test_integers_and_float32_are_written_as_soundfile_writes_them(tmp_path, subtype, dtype):
    values = signal_with_edges(2, seed=5)
    data = (np.nan_to_num(values) * 2**31 * 0.8).astype(np.int64) >> (16 if dtype == "int16" else 0)
    data = data.astype(dtype) if dtype != "float32" else values.astype(np.float32)
    zorvik.write(tmp_path / "a.ncw", data, 8000, subtype)
    soundfile.write(tmp_path / "a.wav", data, 8000, subtype)
    np.testing.assert_array_equal(zorvik.read(tmp_path / "a.ncw", dtype="int32")[0],
                                  soundfile.read(tmp_path / "a.wav", dtype="int32")[0])


def test_default_subtypes_keep_integers_whole(tmp_path):
    for data, subtype in [(np.arange(-300, 300, dtype=np.int16), "PCM_16"),
                          (np.arange(-300, 300, dtype=np.int32) << 20, "PCM_32"),
                          (np.arange(256, dtype=np.uint8), "PCM_U8"),
                          (np.linspace(-1, 1, 600), "PCM_16")]:
        zorvik.write(tmp_path / "a.ncw", data, 8000)
        assert zorvik.info(tmp_path / "a.ncw").subtype == subtype
        if data.dtype.kind != "f":
            np.testing.assert_array_equal(zorvik.read(tmp_path / "a.ncw", dtype=None)[0], data)


# ---- File objects -----------------------------------------------------------

def test_file_objects_read_and_write_from_their_position(tmp_path):
    data = signal_with_edges(2)
    memory = io.BytesIO(b"head")
    memory.seek(4)
    zorvik.write(memory, data, 48000, "PCM_24")
    assert memory.tell() == len(memory.getvalue())
    zorvik.write(tmp_path / "a.ncw", data, 48000, "PCM_24")
    assert memory.getvalue()[4:] == (tmp_path / "a.ncw").read_bytes()
    memory.seek(4)
    expected = zorvik.read(tmp_path / "a.ncw")[0]
    np.testing.assert_array_equal(zorvik.read(memory)[0], expected)

    with open(tmp_path / "a.ncw", "rb") as f:
        with zorvik.NcwFile(f) as opened:
            assert opened.name == str(tmp_path / "a.ncw")
            np.testing.assert_array_equal(opened.read(), expected)
        assert not f.closed  # the caller's object stays the caller's
    fd = os.open(tmp_path / "a.ncw", os.O_RDONLY)
    np.testing.assert_array_equal(zorvik.read(fd)[0], expected)
    with pytest.raises(OSError):
        os.fstat(fd)  # closed with the file, as soundfile's closefd=True

    class Unseekable(io.RawIOBase):
        """A stream that only takes bytes, as a pipe or a socket."""

        def __init__(self):
            self.data = bytearray()

        def writable(self):
            return True

        def write(self, b):
            self.data += b
            return len(b)

    sink = Unseekable()
    zorvik.write(sink, data, 48000, "PCM_24")
    assert bytes(sink.data) == (tmp_path / "a.ncw").read_bytes()


def test_a_pipe_is_refused_clearly_and_callback_errors_pass_through(tmp_path):
    read_end, write_end = os.pipe()
    with os.fdopen(read_end, "rb") as pipe, os.fdopen(write_end, "wb"):
        with pytest.raises(ValueError, match="cannot seek"):
            zorvik.read(pipe)

    class Failing(io.BytesIO):
        def readinto(self, b):
            raise RuntimeError("the disk is gone")

    zorvik.write(tmp_path / "a.ncw", signal_with_edges(1), 8000)
    with pytest.raises(RuntimeError, match="the disk is gone"):
        zorvik.read(Failing((tmp_path / "a.ncw").read_bytes()))
    for not_a_file in (3.5, None, [b"x"], object()):
        with pytest.raises(TypeError, match="file must be a path"):
            zorvik.read(not_a_file)
    with open(tmp_path / "a.ncw") as text, pytest.raises(TypeError, match="binary mode"):
        zorvik.read(text)


# ---- Errors -----------------------------------------------------------------

def test_file_errors_are_oserrors_with_errno_and_filename(tmp_path):
    missing = tmp_path / "missing.ncw"
    with pytest.raises(zorvik.FileError) as caught:
        zorvik.read(missing)
    e = caught.value
    assert isinstance(e, OSError) and isinstance(e, zorvik.Error)
    assert (e.errno, e.strerror, e.filename) == (errno.ENOENT, os.strerror(errno.ENOENT), str(missing))
    assert str(e) == f"can't open '{missing}': No such file or directory"

    nowhere = tmp_path / "no" / "such.ncw"
    with pytest.raises(zorvik.FileError) as caught:
        zorvik.write(nowhere, np.zeros(10), 8000)
    assert (caught.value.errno, caught.value.filename) == (errno.ENOENT, str(nowhere))
    assert str(caught.value) == f"can't create '{nowhere}' ('{nowhere.parent}/': No such file or directory)"


def test_damaged_files_are_named_without_internal_prefixes(tmp_path):
    (tmp_path / "text.ncw").write_bytes(b"not an NCW file at all" * 10)
    with pytest.raises(zorvik.DataError) as caught:
        zorvik.info(tmp_path / "text.ncw")
    assert isinstance(caught.value, ValueError)
    assert str(caught.value).startswith(f"'{tmp_path / 'text.ncw'}': ")
    assert "NCWPARSER" not in str(caught.value)

    zorvik.write(tmp_path / "a.ncw", np.zeros((5000, 2), dtype=np.int16) + 7, 44100)
    (tmp_path / "cut.ncw").write_bytes((tmp_path / "a.ncw").read_bytes()[:-100])
    with pytest.raises(zorvik.DataError) as caught:
        zorvik.read(tmp_path / "cut.ncw")
    assert str(caught.value) == f"'{tmp_path / 'cut.ncw'}': File ends inside a block"
    assert zorvik.read(tmp_path / "cut.ncw", stop=512, dtype="int16")[0][0, 0] == 7  # the blocks before


@pytest.mark.parametrize("call,error,words", [
    (lambda p: zorvik.write(p, np.zeros(10), 44100.0), TypeError, "samplerate must be an integer, not float"),
    (lambda p: zorvik.write(p, np.zeros(10), 0), ValueError, "samplerate must be positive"),
    (lambda p: zorvik.write(p, ["a", "b"], 8000), TypeError, "data must be an array of numbers"),
    (lambda p: zorvik.write(p, np.zeros(10, dtype=np.int8), 8000), TypeError, "not int8"),
    (lambda p: zorvik.write(p, np.zeros((10, 6)), 8000), ValueError, "1 to 5 channels, not 6"),
    (lambda p: zorvik.write(p, np.zeros((2, 2, 2)), 8000), ValueError, "shape"),
    (lambda p: zorvik.write(p, np.zeros(10), 8000, "FLOAT"), ValueError, "subtype must be one of"),
    (lambda p: zorvik.write(p, np.zeros(10, dtype=np.int16), 8000, bits=24), zorvik.DataError, "int32"),
    (lambda p: zorvik.write(str(p) + "\0.txt", np.zeros(10), 8000), ValueError, "embedded null byte"),
    (lambda p: zorvik.read(str(p) + "\0.txt"), ValueError, "embedded null byte"),
    (lambda p: zorvik.read(p, dtype="int8"), ValueError, "dtype must be one of"),
    (lambda p: zorvik.read(p, frames=10, stop=20), TypeError, "Only one of {frames, stop}"),
    (lambda p: zorvik.read(p, start=1.5), TypeError, "start must be an integer"),
    (lambda p: zorvik.blocks(p, blocksize=10, overlap=10), ValueError, "overlap"),
    (lambda p: zorvik.NcwFile(p, mode="w"), ValueError, "mode must be 'r'"),
    (lambda p: zorvik.NcwFile(p).seek(10**6), ValueError, "outside the file"),
])
def test_arguments_are_refused_in_the_modules_words(tmp_path, call, error, words):
    path = tmp_path / "a.ncw"
    zorvik.write(path, np.zeros(100), 8000)
    before = path.read_bytes()
    with pytest.raises(error, match=words.replace("{", r"\{").replace("}", r"\}")):
        call(path)
    assert path.read_bytes() == before  # a name cut at a NUL byte would be this one


def test_lists_and_python_numbers_are_taken(tmp_path):
    zorvik.write(tmp_path / "a.ncw", [[0.5, -0.5], [0.25, 0]], 8000, "PCM_16")
    np.testing.assert_array_equal(zorvik.read(tmp_path / "a.ncw", dtype="int16")[0], [[16384, -16384], [8192, 0]])
    zorvik.write(tmp_path / "b.ncw", [1, 2, 3], np.int64(8000))
    np.testing.assert_array_equal(zorvik.read(tmp_path / "b.ncw", dtype="int32")[0], [1, 2, 3])


# ---- Replacing a file -------------------------------------------------------

def test_a_reader_keeps_its_samples_while_the_file_is_replaced(tmp_path):
    path = tmp_path / "a.ncw"
    old = signal_with_edges(2, seed=1)
    zorvik.write(path, old, 44100, "PCM_24")
    expected = zorvik.read(path)[0]
    with zorvik.NcwFile(path) as reader:
        zorvik.write(path, signal_with_edges(2, seed=2), 44100, "PCM_24")
        np.testing.assert_array_equal(reader.read(), expected)


def test_a_failed_write_leaves_the_old_file(tmp_path):
    """The disk fills up (a file size limit) while the new file is written."""
    path = tmp_path / "a.ncw"
    zorvik.write(path, np.zeros(1000), 8000)
    before = path.read_bytes()
    script = (
        "import numpy as np, sys, zorvik\n"
        "try:\n"
        "    zorvik.write(sys.argv[1], np.random.default_rng(0).uniform(-1, 1, (10**6, 2)), 8000, 'PCM_24')\n"
        "except zorvik.FileError as e:\n"
        "    print(e.errno, e.filename)\n")

    def limited():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, 1 << 20))

    result = subprocess.run([sys.executable, "-c", script, str(path)], preexec_fn=limited,
                            capture_output=True, text=True, timeout=120)
    assert result.stdout == f"{errno.EFBIG} {path}\n", result.stderr
    assert path.read_bytes() == before
    assert sorted(os.listdir(tmp_path)) == ["a.ncw"]
