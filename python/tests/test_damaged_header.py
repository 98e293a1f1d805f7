"""A damaged frame count: a header that claims more frames than its blocks
hold is refused when the file is opened, with the header's numbers, before
anything is sized by it."""

import os
import struct
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import zorvik

# 40,000 frames: 79 blocks.
CLAIM = "header says 4,294,967,295 frames, its 79 blocks hold 39,937 to 40,448"


@pytest.fixture
def huge_count(tmp_path):
    path = tmp_path / "huge.ncw"
    zorvik.write(path, np.arange(80000, dtype=np.int16).reshape(40000, 2), 44100)
    data = bytearray(path.read_bytes())
    data[16:20] = struct.pack("<I", 0xFFFFFFFF)
    path.write_bytes(bytes(data))
    return path


def test_every_call_refuses_the_count(huge_count):
    for call in (zorvik.info, zorvik.read, lambda p: list(zorvik.blocks(p))):
        with pytest.raises(zorvik.DataError, match=CLAIM):
            call(huge_count)


def test_nothing_is_sized_by_the_count(huge_count):
    """Under a limit on the address space far below the 17 GB the count asks
    for, reading ends in the same refusal, not in a MemoryError."""
    script = textwrap.dedent(f"""
        import resource, sys
        import zorvik
        resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
        try:
            zorvik.read(sys.argv[1])
        except Exception as error:
            print(type(error).__name__, error)
    """)
    result = subprocess.run([sys.executable, "-c", script, str(huge_count)], capture_output=True, text=True,
                            timeout=120, env={**os.environ, "OPENBLAS_NUM_THREADS": "1"})
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("DataError "), result.stdout
    assert CLAIM in result.stdout
