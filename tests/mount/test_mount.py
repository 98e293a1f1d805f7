"""zorvik-mount through a real FUSE mount: the bytes of every view against
the program's own output, reads anywhere, many readers, damaged files,
changes below the source, starting and stopping, and bounded memory.

Needs /dev/fuse and root (or fusermount3); skipped otherwise."""

import errno
import filecmp
import os
import random
import shutil
import signal
import struct
import subprocess
import threading
import time
import wave

import numpy as np
import pytest

ZORVIK = os.environ.get("ZORVIK_BINARY", "zorvik")
MOUNT = os.environ.get("ZORVIK_MOUNT_BINARY", "zorvik-mount")
IN_TERMINAL = os.environ.get("ZORVIK_IN_TERMINAL", "script")
SANITIZED = os.environ.get("ZORVIK_SANITIZED") == "1"

pytestmark = pytest.mark.skipif(
    not os.path.exists("/dev/fuse") or shutil.which("fusermount3") is None,
    reason="no FUSE on this machine")

# (bits, channels, frames, rate): every width mono and stereo, block edges.
FORMATS = [(bits, channels, frames, rate)
           for bits in (8, 16, 24, 32)
           for channels, frames, rate in ((1, 1000, 44100), (2, 513, 48000))]
EDGE_FRAMES = [0, 1, 511, 512, 513]


def signal_for(bits, channels, frames, seed):
    """Frames whose blocks take many delta widths and raw blocks."""
    rng = np.random.default_rng(seed)
    top = 2 ** (bits - 1)
    steps = np.concatenate([rng.integers(-2 ** w, 2 ** w, 512) for w in
                            rng.integers(0, bits - 1, frames // 512 + 1)])[:frames * channels]
    samples = np.cumsum(steps.astype(np.int64))
    samples = ((samples + top) % (2 * top)) - top
    return samples.reshape(-1, channels) if frames else np.zeros((0, channels), np.int64)


def write_wav(path, bits, channels, frames, rate, seed=1):
    data = signal_for(bits, channels, frames, seed)
    if bits == 8:
        raw = (data + 128).astype(np.uint8).tobytes()
    elif bits == 24:
        b = data.astype("<i4").view(np.uint8).reshape(-1, 4)[:, :3]
        raw = b.tobytes()
    else:
        raw = data.astype("<i%d" % (bits // 8)).tobytes()
    with wave.open(str(path), "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(bits // 8)
        w.setframerate(rate)
        w.writeframes(raw)


def run_zorvik(*args):
    subprocess.run([IN_TERMINAL, ZORVIK, *map(str, args)], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_ncw_tree(root, formats, seed=1):
    """NCW files of the formats below root (half of them in a subfolder)."""
    wavs = root.parent / (root.name + "-wav")
    for i, (bits, channels, frames, rate) in enumerate(formats):
        folder = wavs / ("sub" if i % 2 else "")
        folder.mkdir(parents=True, exist_ok=True)
        write_wav(folder / f"s{bits}_{channels}_{frames}.wav", bits, channels, frames, rate, seed + i)
    run_zorvik("-w2n", "-rec", wavs, root)
    shutil.rmtree(wavs)


def mounted(path):
    return os.path.ismount(path)


class Mount:
    """zorvik-mount in the foreground, unmounted whatever happens."""

    def __init__(self, source, point, *options, log=None):
        self.source, self.point = source, point
        self.point.mkdir(exist_ok=True)
        self.log_path = log or point.parent / (point.name + ".log")
        self.log = open(self.log_path, "wb")
        self.process = subprocess.Popen([MOUNT, str(source), str(point), "-f", *options],
                                        stderr=self.log, stdout=self.log)
        deadline = time.monotonic() + 60
        while not mounted(point):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.close()
                raise AssertionError("not mounted: " + self.log_text())
            time.sleep(0.02)

    def log_text(self):
        if not self.log.closed:
            self.log.flush()
        return open(self.log_path, "rb").read().decode(errors="replace")

    def unmount(self):
        subprocess.run(["fusermount3", "-u", str(self.point)], check=True)
        return self.process.wait(timeout=60)

    def close(self):
        if mounted(self.point):
            if subprocess.run(["fusermount3", "-u", str(self.point)]).returncode != 0:
                subprocess.run(["fusermount3", "-uz", str(self.point)])
        try:
            self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def read_all(path):
    with open(path, "rb") as f:
        return f.read()


@pytest.fixture(scope="module")
def library(tmp_path_factory):
    """An NCW library of every width, mono and stereo, at block edges."""
    root = tmp_path_factory.mktemp("library") / "ncw"
    formats = FORMATS + [(16, 2, n, 44100) for n in EDGE_FRAMES] + [(24, 1, 70000, 96000)]
    make_ncw_tree(root, formats)
    return root


@pytest.mark.parametrize("option", ["whs", "whe", "wha"])
def test_mount_shows_the_tree_zorvik_n2w_writes(library, tmp_path, option):
    reference = tmp_path / "ref"
    run_zorvik("-n2w", "-rec", "-" + option, library, reference)
    with Mount(library, tmp_path / "mnt", "-o", option) as m:
        result = subprocess.run(["diff", "-r", str(reference), str(m.point)], capture_output=True, text=True)
        assert result.returncode == 0, result.stdout + result.stderr
        for wav in reference.rglob("*.wav"):
            view = m.point / wav.relative_to(reference)
            assert os.stat(view).st_size == wav.stat().st_size
            assert os.stat(view).st_mtime_ns == (library / wav.relative_to(reference)).with_suffix(".ncw").stat().st_mtime_ns
        # What other programs read: sox, and Python's wave (the standard header only).
        sample = m.point / "sub" / "s24_1_70000.wav"
        if option == "whs":
            with wave.open(str(sample)) as w, wave.open(str(reference / "sub" / "s24_1_70000.wav")) as r:
                assert (w.getparams(), w.readframes(w.getnframes())) == (r.getparams(), r.readframes(r.getnframes()))
        sox = subprocess.run(["sox", str(sample), "-t", "raw", "-"], capture_output=True, check=True).stdout
        assert sox == read_all(reference / "sub" / "s24_1_70000.wav")[-len(sox):]
    assert m.process.returncode == 0


def test_reads_anywhere_match_the_program(tmp_path):
    source = tmp_path / "ncw"
    make_ncw_tree(source, [(16, 2, 300000, 44100), (24, 1, 100000, 48000)])
    reference = tmp_path / "ref"
    run_zorvik("-n2w", "-rec", "-wha", source, reference)
    rng = random.Random(7)
    # direct_io hands every read to the mount as asked, not in pages.
    with Mount(source, tmp_path / "mnt", "-o", "wha,direct_io") as m:
        for wav in reference.rglob("*.wav"):
            expected = wav.read_bytes()
            size = len(expected)
            header = 68 if "24_" in wav.name else 44
            frame = 3 if "24_" in wav.name else 4
            edges = [0, header - 1, header, size - 1, size, size + 10]
            edges += [header + k * 512 * frame + d for k in (1, 7, 64, 65) for d in (-1, 0, 1)]
            edges += [header + 128 * 1024 * k + d for k in (1, 2) for d in (-3, 0, 3)]
            ranges = [(at, n) for at in edges for n in (1, 2, 4096, 131072)]
            ranges += [(rng.randrange(size), rng.choice([1, 3, 1000, 65536, 131072, 300000])) for _ in range(200)]
            fd = os.open(m.point / wav.relative_to(reference), os.O_RDONLY)
            try:
                for at, n in ranges:
                    assert os.pread(fd, n, at) == expected[at:at + n], (wav.name, at, n)
                # Sequential reads, as a player does, through the read-ahead.
                got = bytearray()
                while chunk := os.read(fd, 50000):
                    got += chunk
                    if len(got) == 50000:
                        os.lseek(fd, 50000, os.SEEK_SET)
                assert bytes(got) == expected
            finally:
                os.close(fd)


def test_sixteen_readers_at_once(library, tmp_path):
    reference = tmp_path / "ref"
    run_zorvik("-n2w", "-rec", library, reference)
    files = sorted(reference.rglob("*.wav"))
    expected = {f: f.read_bytes() for f in files}
    failures = []
    with Mount(library, tmp_path / "mnt", "-o", "direct_io") as m:
        def reader(seed):
            rng = random.Random(seed)
            try:
                for _ in range(60):
                    f = rng.choice(files)
                    data = expected[f]
                    at = rng.randrange(len(data) + 1)
                    n = rng.randrange(1, 200000)
                    with open(m.point / f.relative_to(reference), "rb", buffering=0) as view:
                        view.seek(at)
                        if view.read(n) != data[at:at + n]:
                            failures.append((f.name, at, n))
            except Exception as error:  # noqa: BLE001 - reported below
                failures.append(repr(error))
        threads = [threading.Thread(target=reader, args=(i,)) for i in range(16)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    assert failures == []


def damage_block(path, block):
    """Gives one channel block of the file a bit width beyond its samples'."""
    data = bytearray(path.read_bytes())
    table, start = struct.unpack_from("<II", data, 20)
    offset = struct.unpack_from("<I", data, table + 4 * block)[0]
    struct.pack_into("<h", data, start + offset + 8, 99)
    path.write_bytes(data)


def test_damaged_files_among_good_ones(tmp_path):
    source = tmp_path / "ncw"
    make_ncw_tree(source, [(16, 1, 200000, 44100), (16, 2, 1000, 44100), (8, 1, 3000, 44100)])
    reference = tmp_path / "ref"
    run_zorvik("-n2w", "-rec", source, reference)
    damaged = source / "s16_1_200000.ncw"
    damage_block(damaged, 100)
    not_ncw = source / "s8_1_3000.ncw"
    not_ncw.write_bytes(b"\x02" + not_ncw.read_bytes()[1:])
    (source / "short.NCW").write_bytes(b"\x01\xa8\x9e")
    with Mount(source, tmp_path / "mnt", "-o", "direct_io") as m:
        names = sorted(os.listdir(m.point))
        assert names == ["s16_1_200000.wav", "s8_1_3000.ncw", "short.NCW", "sub"]
        # Headers that cannot be read: the file as it is, under its own name.
        assert read_all(m.point / "s8_1_3000.ncw") == not_ncw.read_bytes()
        assert read_all(m.point / "short.NCW") == b"\x01\xa8\x9e"
        expected = (reference / "s16_1_200000.wav").read_bytes()
        bad_at = 44 + 100 * 512 * 2
        with open(m.point / "s16_1_200000.wav", "rb", buffering=0) as f:
            for _ in range(2):
                f.seek(bad_at + 10)
                with pytest.raises(OSError) as error:
                    f.read(100)
                assert error.value.errno == errno.EIO
            # The blocks around it, in the same decoded piece and beyond.
            for at, n in ((bad_at - 1000, 1000), (bad_at + 1024, 5000), (0, 65536), (len(expected) - 10, 10)):
                f.seek(at)
                assert f.read(n) == expected[at:at + n]
        assert filecmp.cmp(m.point / "sub" / "s16_2_1000.wav", reference / "sub" / "s16_2_1000.wav", shallow=False)
        log = m.log_text()
    assert log.count("s8_1_3000.ncw") == 1 and "short.NCW" in log
    assert log.count("s16_1_200000.ncw: NCWPARSER.Decode") == 1, log


def test_a_real_file_keeps_its_name(tmp_path):
    source = tmp_path / "ncw"
    make_ncw_tree(source, [(16, 1, 600, 44100)])
    one = source / "s16_1_600.ncw"
    for name in ("KICK.NCW", "KICK.ncw", "SNARE.NCW"):
        shutil.copy(one, source / name)
    one.unlink()
    (source / "KICK.wav").write_bytes(b"a real file")
    (source / "KICK_1.wav").write_bytes(b"another")
    # The program converting the folder in place gives the names to match.
    converted = tmp_path / "converted"
    shutil.copytree(source, converted)
    run_zorvik("-n2w", converted)
    # A folder holds a name too: to the program it is no file, in a view
    # both cannot be.
    (source / "SNARE.wav").mkdir()
    with Mount(source, tmp_path / "mnt") as m:
        assert sorted(os.listdir(m.point)) == ["KICK.wav", "KICK_1.wav", "KICK_2.wav", "KICK_3.wav",
                                               "SNARE.wav", "SNARE_1.wav"]
        for name in ("KICK_2.wav", "KICK_3.wav"):
            assert read_all(m.point / name) == (converted / name).read_bytes()
        assert read_all(m.point / "SNARE_1.wav") == (converted / "SNARE.wav").read_bytes()
        assert read_all(m.point / "KICK.wav") == b"a real file"
        assert (m.point / "SNARE.wav").is_dir()
