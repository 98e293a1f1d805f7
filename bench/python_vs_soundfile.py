"""zorvik's Python reading side by side with python-soundfile's reading of the
same audio as WAV, and with the C API's reading of the same NCW file, in one
process: every case once per round, ROUNDS rounds after a warm-up round,
medians shown with their ratios.

    python_vs_soundfile.py ROUNDS LIBZORVIK.so NAME16 NAME24 WAV_TREE NCW_TREE

NAME16 and NAME24 are paths without extension of a 16-bit and a 24-bit file
present as NAME.wav and NAME.ncw; WAV_TREE holds short samples as *.wav and
NCW_TREE the same as *.ncw (read one after another, as a loop over a
library does).

Cases:
  read       zorvik.read(NCW, dtype) against soundfile.read(WAV, dtype), for
             int16/int32 (the samples at full width) and float64 (the default)
  C API      zorvik_read of the whole NCW file into one fresh buffer of its
             packed frames (through ctypes), against zorvik.read(dtype=None)
  release    the longest time another Python thread waits while the result
             array of a whole-file read is dropped (the GIL held meanwhile)
  loop       every short file of the trees read in turn
"""

import ctypes
import glob
import statistics
import sys
import threading
import time

import numpy as np
import soundfile

import zorvik


class Format(ctypes.Structure):
    _fields_ = [("channels", ctypes.c_uint16), ("bits", ctypes.c_uint16), ("samplerate", ctypes.c_uint32),
                ("frames", ctypes.c_uint64)]


def c_api_reader(library_path):
    lib = ctypes.CDLL(library_path)
    lib.zorvik_read.argtypes = [ctypes.c_void_p, ctypes.c_uint64, ctypes.c_uint64, ctypes.c_void_p, ctypes.c_size_t]
    lib.zorvik_open.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p)]
    lib.zorvik_get_format.argtypes = [ctypes.c_void_p, ctypes.POINTER(Format)]
    lib.zorvik_close.argtypes = [ctypes.c_void_p]

    def read(path):
        reader = ctypes.c_void_p()
        assert lib.zorvik_open(path.encode(), ctypes.byref(reader)) == 0
        f = Format()
        lib.zorvik_get_format(reader, ctypes.byref(f))
        size = f.frames * f.channels * f.bits // 8
        buffer = np.empty(size, np.uint8)
        assert lib.zorvik_read(reader, 0, f.frames, buffer.ctypes.data, size) == 0
        lib.zorvik_close(reader)
        return buffer
    return read


def longest_stall(make):
    """The longest gap between the ticks of another thread while the array
    that make() returns is dropped."""
    data = make()
    gaps = []
    running = threading.Event()
    stop = threading.Event()

    def tick():
        last = time.perf_counter()
        running.set()
        longest = 0.0
        while not stop.is_set():
            now = time.perf_counter()
            longest = max(longest, now - last)
            last = now
        gaps.append(longest)

    ticker = threading.Thread(target=tick)
    sys.setswitchinterval(0.0005)
    ticker.start()
    running.wait()
    time.sleep(0.01)
    del data
    time.sleep(0.01)
    stop.set()
    ticker.join()
    return gaps[0]


def main():
    rounds, library, name16, name24, wav_tree, ncw_tree = sys.argv[1:7]
    rounds = int(rounds)
    c_read = c_api_reader(library)
    ncws = sorted(glob.glob(f"{ncw_tree}/**/*.ncw", recursive=True))
    wavs = [wav_tree + n[len(ncw_tree):-4] + ".wav" for n in ncws]

    def loop(read, files, dtype):
        return lambda: [read(f, dtype=dtype)[0] for f in files]

    cases = {}
    for bits, name, wide in ((16, name16, "int16"), (24, name24, "int32")):
        for dtype in (wide, "float64"):
            cases[f"{bits}-bit zorvik.read {dtype}"] = lambda n=name, d=dtype: zorvik.read(n + ".ncw", dtype=d)[0]
            cases[f"{bits}-bit soundfile.read {dtype}"] = lambda n=name, d=dtype: soundfile.read(n + ".wav", dtype=d)[0]
        cases[f"{bits}-bit zorvik.read None"] = lambda n=name: zorvik.read(n + ".ncw", dtype=None)[0]
        cases[f"{bits}-bit C API read"] = lambda n=name: c_read(n + ".ncw")
    for dtype in ("int16", "float64"):
        cases[f"loop zorvik.read {dtype}"] = loop(zorvik.read, ncws, dtype)
        cases[f"loop soundfile.read {dtype}"] = loop(soundfile.read, wavs, dtype)

    times = {name: [] for name in cases}
    stalls = {"zorvik": [], "soundfile": []}
    for round_ in range(rounds + 1):
        for name, call in cases.items():
            start = time.perf_counter()
            result = call()
            elapsed = time.perf_counter() - start
            del result
            if round_:
                times[name].append(elapsed)
        if round_:
            stalls["zorvik"].append(longest_stall(lambda: zorvik.read(name24 + ".ncw", dtype="int32")[0]))
            stalls["soundfile"].append(longest_stall(lambda: soundfile.read(name24 + ".wav", dtype="int32")[0]))

    median = {name: statistics.median(t) for name, t in times.items()}
    print(f"{'case':40} {'median s':>9}")
    for name, value in median.items():
        print(f"{name:40} {value:9.4f}")
    print()
    for bits, wide in ((16, "int16"), (24, "int32")):
        for dtype in (wide, "float64"):
            print(f"{bits}-bit zorvik.read / soundfile.read, {dtype}: "
                  f"{median[f'{bits}-bit zorvik.read {dtype}'] / median[f'{bits}-bit soundfile.read {dtype}']:.2f}")
        print(f"{bits}-bit zorvik.read(dtype=None) / C API read: "
              f"{median[f'{bits}-bit zorvik.read None'] / median[f'{bits}-bit C API read']:.2f}")
    for dtype in ("int16", "float64"):
        print(f"loop over {len(ncws)} files, zorvik.read / soundfile.read, {dtype}: "
              f"{median[f'loop zorvik.read {dtype}'] / median[f'loop soundfile.read {dtype}']:.2f}")
    print("longest stall of another thread while a 24-bit whole-file int32 array is dropped: "
          f"zorvik {statistics.median(stalls['zorvik']) * 1000:.2f} ms, "
          f"soundfile {statistics.median(stalls['soundfile']) * 1000:.2f} ms")


if __name__ == "__main__":
    main()
