"""The Python module zorvik with the file's own samples (dtype=None, bits=):
arrays written and read back at every width and channel count, blocks, the
program's own conversions, and threads. The calls' soundfile shape is tested
in test_soundfile.py."""

import os
import pathlib
import subprocess
import threading
import wave

import numpy as np
import pytest

import zorvik

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]
IN_TERMINAL = SOURCE_DIR / "scripts" / "in-terminal"

# dtype of the file's own samples, bits in the file
WIDTHS = [(np.uint8, 8), (np.int16, 16), (np.int32, 24), (np.int32, 32)]


def make_data(dtype, bits, frames, channels, seed=1):
    """Samples that change character along the file: ramps, noise and the
    extremes of the width, so the encoder chooses many widths."""
    rng = np.random.default_rng(seed)
    if dtype == np.uint8:
        low, high = 0, 255
    else:
        low, high = -(1 << (bits - 1)), (1 << (bits - 1)) - 1
    amplitude = np.linspace(0, 1, frames).reshape(frames, 1) ** 4
    noise = rng.uniform(low, high, (frames, channels)) * amplitude
    data = np.clip(np.round(noise), low, high).astype(dtype)
    if frames > 2:
        data[0, :] = low
        data[1, :] = high
    return data


@pytest.mark.parametrize("dtype,file_bits", WIDTHS)
@pytest.mark.parametrize("channels", [1, 2, 3, 5])
@pytest.mark.parametrize("frames", [0, 1, 513, 5000])
def test_round_trip(tmp_path, dtype, file_bits, channels, frames):
    data = make_data(dtype, file_bits, frames, channels)
    path = tmp_path / "a.ncw"
    zorvik.write(path, data, 48000, bits=file_bits)

    info = zorvik.info(path)
    assert (info.channels, info.samplerate, info.bits, info.frames) == (channels, 48000, file_bits, frames)
    read, rate = zorvik.read(str(path), dtype=None, always_2d=True)
    assert rate == 48000
    assert read.dtype == dtype and read.shape == (frames, channels)
    np.testing.assert_array_equal(read, data)


def test_24_bit_samples_are_sign_extended_and_must_fit(tmp_path):
    data = np.array([[-8388608, 8388607], [-1, 0], [1, -2]], dtype=np.int32)
    zorvik.write(tmp_path / "a.ncw", data, 44100, bits=24)
    read, _ = zorvik.read(tmp_path / "a.ncw", dtype=None)
    np.testing.assert_array_equal(read, data)
    for value in (8388608, -8388609):
        with pytest.raises(zorvik.DataError, match="does not fit 24 bits"):
            zorvik.write(tmp_path / "b.ncw", np.array([[value]], dtype=np.int32), 44100, bits=24)
    assert not (tmp_path / "b.ncw").exists()


def test_mono_data_may_be_one_dimensional_and_any_layout(tmp_path):
    mono = np.arange(1000, dtype=np.int16)
    zorvik.write(tmp_path / "mono.ncw", mono, 8000)
    np.testing.assert_array_equal(zorvik.read(tmp_path / "mono.ncw", dtype=None)[0], mono)
    # A transposed (Fortran-order) view, a strided one and a big-endian one
    # are written as they read.
    stereo = np.arange(4000, dtype=np.int16).reshape(2, 2000).T[::2]
    for data in (stereo, stereo.astype(">i2")):
        zorvik.write(tmp_path / "stereo.ncw", data, 8000)
        np.testing.assert_array_equal(zorvik.read(tmp_path / "stereo.ncw", dtype=None)[0], stereo)


def test_blocks_give_the_file_piece_by_piece(tmp_path):
    data = make_data(np.int32, 24, 100003, 2)
    zorvik.write(tmp_path / "a.ncw", data, 44100, bits=24)
    for size in (1000, 65536, 200000):
        blocks = list(zorvik.blocks(tmp_path / "a.ncw", blocksize=size, dtype=None))
        assert all(b.shape[0] == size for b in blocks[:-1])
        assert 0 < blocks[-1].shape[0] <= size
        np.testing.assert_array_equal(np.concatenate(blocks), data)
    assert list(zorvik.blocks(tmp_path / "a.ncw"))[0].shape == (65536, 2)
    zorvik.write(tmp_path / "empty.ncw", np.zeros((0, 1), dtype=np.int16), 44100)
    assert list(zorvik.blocks(tmp_path / "empty.ncw", blocksize=10)) == []
    with pytest.raises(ValueError, match="blocksize must be positive"):
        zorvik.blocks(tmp_path / "a.ncw", blocksize=0)


def run_program(*arguments):
    """The program in a terminal, as a user runs it."""
    result = subprocess.run([str(IN_TERMINAL), os.environ["ZORVIK_BINARY"], *arguments],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    assert result.returncode == 0, result.stdout


@pytest.mark.parametrize("dtype,file_bits", WIDTHS)
@pytest.mark.parametrize("channels", [1, 2])
def test_agrees_with_the_program(tmp_path, dtype, file_bits, channels):
    """The module's NCW file converted by the program gives a WAV file of the
    same samples; a WAV file converted by the program reads as its samples."""
    data = make_data(dtype, file_bits, 3001, channels, seed=channels)
    zorvik.write(tmp_path / "ours.ncw", data, 22050, bits=file_bits)
    run_program(str(tmp_path / "ours.ncw"))
    with wave.open(str(tmp_path / "ours.wav")) as w:
        assert (w.getnchannels(), w.getsampwidth(), w.getframerate()) == (channels, file_bits // 8, 22050)
        assert w.readframes(w.getnframes()) == packed_bytes(data, file_bits)

    with wave.open(str(tmp_path / "theirs.wav"), "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(file_bits // 8)
        w.setframerate(96000)
        w.writeframes(packed_bytes(data, file_bits))
    run_program(str(tmp_path / "theirs.wav"))
    read, rate = zorvik.read(tmp_path / "theirs.ncw", dtype=None, always_2d=True)
    assert rate == 96000
    np.testing.assert_array_equal(read, data)


def packed_bytes(data, bits):
    """Interleaved little-endian samples of the file's width."""
    if bits != 24:
        return data.astype(data.dtype.newbyteorder("<")).tobytes()
    return data.astype("<i4").view(np.uint8).reshape(-1, 4)[:, :3].tobytes()


def test_threads_read_at_once(tmp_path):
    """Decoding runs without the GIL: threads reading at once each get their
    own file whole."""
    files = []
    for i in range(4):
        data = make_data(np.int16, 16, 200000, 2, seed=i)
        zorvik.write(tmp_path / f"{i}.ncw", data, 44100)
        files.append(data)
    results = [None] * 4

    def read(i):
        results[i] = zorvik.read(tmp_path / f"{i}.ncw", dtype=None)[0]

    threads = [threading.Thread(target=read, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for data, result in zip(files, results):
        np.testing.assert_array_equal(result, data)
