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
    assert log.count("s16_1_200000.ncw: Block bit width exceeds BitsPerSample") == 1, log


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


def test_changes_below_the_source_show_at_once(tmp_path):
    source = tmp_path / "ncw"
    make_ncw_tree(source, [(16, 2, 200000, 44100), (8, 2, 900, 22050), (16, 1, 700, 44100)])
    spare = tmp_path / "spare"
    make_ncw_tree(spare, [(24, 2, 5000, 48000)], seed=9)
    reference = tmp_path / "ref"
    run_zorvik("-n2w", "-rec", spare, reference)
    with Mount(source, tmp_path / "mnt", "-o", "direct_io") as m:
        assert sorted(os.listdir(m.point)) == ["s16_1_700.wav", "s16_2_200000.wav", "sub"]
        shutil.copy(spare / "s24_2_5000.ncw", source / "new.ncw")
        assert "new.wav" in os.listdir(m.point)
        assert read_all(m.point / "new.wav") == (reference / "s24_2_5000.wav").read_bytes()
        (source / "s16_1_700.ncw").unlink()
        assert "s16_1_700.wav" not in os.listdir(m.point)
        with pytest.raises(FileNotFoundError):
            open(m.point / "s16_1_700.wav", "rb")
        # A file rewritten in place while it is open: the reader gets EIO,
        # the next open the new file.
        with open(m.point / "s16_2_200000.wav", "rb", buffering=0) as f:
            first = f.read(4096)
            shutil.copy(spare / "s24_2_5000.ncw", source / "s16_2_200000.ncw")
            for at in (0, 100000):
                f.seek(at)
                with pytest.raises(OSError) as error:
                    f.read(4096)
                assert error.value.errno == errno.EIO
        assert first[:4] == b"RIFF"
        assert read_all(m.point / "s16_2_200000.wav") == (reference / "s24_2_5000.wav").read_bytes()
        # A file that stops being an NCW file one can read is passed through.
        (source / "new.ncw").write_bytes(b"no longer")
        assert sorted(os.listdir(m.point)) == ["new.ncw", "s16_2_200000.wav", "sub"]
        assert "file changed while it was open" in m.log_text()


def test_a_file_rewritten_between_opens_reads_as_the_new_one(tmp_path):
    # Through the kernel's page cache and its cached sizes: the pages and
    # the size of the old file must not outlive it.
    source = tmp_path / "ncw"
    make_ncw_tree(source, [(16, 2, 100000, 44100)])
    spare = tmp_path / "spare"
    make_ncw_tree(spare, [(16, 2, 150000, 44100)], seed=5)
    reference = tmp_path / "ref"
    run_zorvik("-n2w", "-rec", source, reference / "old")
    run_zorvik("-n2w", "-rec", spare, reference / "new")
    with Mount(source, tmp_path / "mnt") as m:
        view = m.point / "s16_2_100000.wav"
        assert read_all(view) == (reference / "old" / "s16_2_100000.wav").read_bytes()
        shutil.copy(spare / "s16_2_150000.ncw", source / "s16_2_100000.ncw")
        assert read_all(view) == (reference / "new" / "s16_2_150000.wav").read_bytes()
        assert os.stat(view).st_size == (reference / "new" / "s16_2_150000.wav").stat().st_size


def test_every_write_fails_with_erofs(library, tmp_path):
    with Mount(library, tmp_path / "mnt") as m:
        view = m.point / "sub" / "s8_2_513.wav"
        attempts = [
            lambda: open(view, "r+b"),
            lambda: open(view, "ab"),
            lambda: open(m.point / "made.wav", "wb"),
            lambda: os.mkdir(m.point / "folder"),
            lambda: os.unlink(view),
            lambda: os.rmdir(m.point / "sub"),
            lambda: os.rename(view, m.point / "moved.wav"),
            lambda: os.symlink("x", m.point / "link"),
            lambda: os.link(view, m.point / "hard"),
            lambda: os.chmod(view, 0o644),
            lambda: os.truncate(view, 0),
            lambda: os.utime(view, (0, 0)),
        ]
        for attempt in attempts:
            with pytest.raises(OSError) as error:
                attempt()
            assert error.value.errno == errno.EROFS
        assert os.stat(view).st_mode & 0o222 == 0


def test_links_show_as_links(library, tmp_path):
    source = tmp_path / "ncw"
    shutil.copytree(library, source)
    os.symlink("sub/s8_2_513.ncw", source / "to-ncw")
    os.symlink("nowhere", source / "broken")
    with Mount(source, tmp_path / "mnt") as m:
        assert os.readlink(m.point / "to-ncw") == "sub/s8_2_513.ncw"
        assert os.readlink(m.point / "broken") == "nowhere"
        assert {"to-ncw", "broken"} <= set(os.listdir(m.point))


@pytest.mark.parametrize("stop", [signal.SIGTERM, signal.SIGINT])
def test_a_signal_unmounts_with_a_reader_open(library, tmp_path, stop):
    with Mount(library, tmp_path / "mnt") as m:
        reader = open(m.point / "sub" / "s24_1_70000.wav", "rb", buffering=0)
        try:
            assert reader.read(4) == b"RIFF"
            # Unmounting by hand waits for the reader; the signal does not.
            busy = subprocess.run(["fusermount3", "-u", str(m.point)], capture_output=True, text=True)
            assert busy.returncode != 0 and "busy" in busy.stderr
            m.process.send_signal(stop)
            assert m.process.wait(timeout=60) == 0
            assert not mounted(m.point)
            reader.seek(100000)
            with pytest.raises(OSError):
                reader.read(4096)
        finally:
            reader.close()


def test_background_mount_and_unmount(tmp_path):
    source = tmp_path / "ncw"
    make_ncw_tree(source, [(16, 2, 1_000_000, 44100)])
    reference = tmp_path / "ref"
    run_zorvik("-n2w", "-rec", source, reference)
    point = tmp_path / "mnt"
    point.mkdir()
    started = subprocess.run([MOUNT, str(source), str(point)], capture_output=True, timeout=60)
    try:
        assert started.returncode == 0, started.stderr
        assert mounted(point)
        # Long enough for the decoding ahead, in the process that went into
        # the background.
        compared = subprocess.run(["cmp", str(reference / "s16_2_1000000.wav"), str(point / "s16_2_1000000.wav")],
                                  capture_output=True, timeout=120)
        assert compared.returncode == 0, compared.stdout
    finally:
        subprocess.run(["fusermount3", "-u", str(point)])
    assert not mounted(point)


def test_an_fstab_line_mounts(library, tmp_path):
    if shutil.which("mount") is None or os.geteuid() != 0:
        pytest.skip("mount(8) as root is needed")
    point = tmp_path / "mnt"
    point.mkdir()
    fstab = tmp_path / "fstab"
    # Installed, the line is "SOURCE MOUNT_POINT fuse.zorvik-mount ro,allow_other 0 0"
    # and mount.fuse3 finds /usr/bin/zorvik-mount; mount(8) gives helpers a
    # PATH of its own, so the program built here is named in the older form.
    fstab.write_text(f"{os.path.abspath(MOUNT)}#{library} {point} fuse ro,allow_other,wha 0 0\n")
    result = subprocess.run(["mount", "-T", str(fstab), str(point)], capture_output=True, text=True, timeout=60)
    try:
        assert result.returncode == 0, result.stderr
        assert mounted(point)
        options = [line.split() for line in open("/proc/self/mounts") if line.split()[1] == str(point)][0]
        assert options[2].startswith("fuse") and "ro" in options[3].split(",")
        assert "allow_other" in options[3] and "default_permissions" in options[3]
        assert read_all(point / "sub" / "s24_1_70000.wav")[:4] == b"RIFF"
        assert read_all(point / "sub" / "s24_1_70000.wav")[20:22] == b"\xfe\xff"  # wha: extensible for 24 bits
    finally:
        subprocess.run(["umount", str(point)])
    assert not mounted(point)


def test_clear_errors_before_mounting(library, tmp_path):
    point = tmp_path / "mnt"
    point.mkdir()
    full = tmp_path / "full"
    full.mkdir()
    (full / "something").write_text("x")
    cases = [
        ([str(tmp_path / "missing"), str(point)], "SOURCE_DIR " + str(tmp_path / "missing") + " does not exist"),
        ([str(library / "sub" / "s8_2_513.ncw"), str(point)], "is not a folder"),
        ([str(library), str(full)], "MOUNT_POINT " + str(full) + " is not an empty folder"),
        ([str(library), str(tmp_path / "nothing")], "is not a folder: make an empty one"),
        ([str(library)], "give SOURCE_DIR and MOUNT_POINT"),
        ([str(library), str(point), "-o", "cache=0"], "-o cache takes a number"),
    ]
    for arguments, message in cases:
        result = subprocess.run([MOUNT, *arguments], capture_output=True, text=True, timeout=60)
        assert result.returncode != 0 and message in result.stderr, (arguments, result.stderr)
        assert not mounted(point)
    help_text = subprocess.run([MOUNT, "--help"], capture_output=True, text=True, check=True).stdout
    assert help_text.startswith("Usage: zorvik-mount SOURCE_DIR MOUNT_POINT [options]")


def test_a_missing_dev_fuse_is_named(library, tmp_path):
    if os.geteuid() != 0 or shutil.which("unshare") is None:
        pytest.skip("a mount namespace needs root")
    point = tmp_path / "mnt"
    point.mkdir()
    # A private /dev without the device, in a mount namespace of its own.
    result = subprocess.run(["unshare", "-m", "sh", "-c",
                             'mount -t tmpfs none /dev && exec "$0" "$1" "$2"', MOUNT, str(library), str(point)],
                            capture_output=True, text=True, timeout=60)
    if "unshare" in result.stderr and "/dev/fuse" not in result.stderr:
        pytest.skip("no mount namespace here: " + result.stderr)
    assert result.returncode == 1
    assert "/dev/fuse is missing" in result.stderr


def write_silent_ncw(path, frames, channels=2):
    """A large 16-bit NCW file of silence made in no time: every entry of its
    block table (a hole in the file) leads to the same block."""
    header = bytearray(120)
    entries = (frames + 511) // 512 + 1
    block = (struct.pack("<4sihhI", b"\x16\x0c\x9a\x3e", 0, 2, 0, 0) + bytes(128)) * channels
    struct.pack_into("<8sHHIIIII", header, 0, b"\x01\xa8\x9e\xd6\x31\x01\x00\x00", channels, 16, 44100, frames,
                     120, 120 + 4 * entries, len(block))
    with open(path, "wb") as f:
        f.write(header)
        f.seek(120 + 4 * (entries - 1))
        f.write(struct.pack("<I", len(block)))
        f.write(block)


def rss_peak_kib(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    raise AssertionError("no VmHWM")


def test_memory_stays_bounded_with_fifty_large_files_open(tmp_path):
    source = tmp_path / "ncw"
    source.mkdir()
    frames = 250_000_000  # 1 GB of WAV data each, 50 GB in all
    for i in range(50):
        write_silent_ncw(source / f"large{i:02}.ncw", frames)
    with Mount(source, tmp_path / "mnt", "-o", "cache=16") as m:
        files = [open(m.point / f"large{i:02}.wav", "rb", buffering=0) for i in range(50)]
        try:
            assert os.fstat(files[0].fileno()).st_size == 44 + frames * 4
            def reader(group):
                rng = random.Random(group)
                for f in files[group::8]:
                    for _ in range(4):
                        f.seek(rng.randrange(frames * 4))
                        for _ in range(8):  # a reader going on: the read-ahead decodes ahead
                            assert f.read(131072).count(0) == 131072
            threads = [threading.Thread(target=reader, args=(g,)) for g in range(8)]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            peak = rss_peak_kib(m.process.pid)
        finally:
            for f in files:
                f.close()
    # The cache of 16 MiB, the decoders' block tables (2 MB each: those in
    # use, at most one per serving thread, and 4 idle ones), their decoding
    # buffers and the threads: with a table kept for each open file, or the
    # cache unbounded, the 200 MiB read would show.
    if not SANITIZED:
        assert peak < 200 * 1024, peak
