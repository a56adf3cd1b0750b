"""Fixtures of the Python module's tests: the built program, the samples, and small files made here."""

import os
import struct
import subprocess
from pathlib import Path

import numpy as np
import pytest

SAMPLES = Path(os.environ.get("TARVEX_SAMPLES", Path(__file__).resolve().parents[2] / "samples"))
BINARY = os.environ.get("TARVEX_BINARY", "")


def run_measure(*args, check_status=None):
    """`tarvex measure ARGS`: (CSV bytes, standard error lines, exit status)."""
    if not BINARY:
        pytest.skip("TARVEX_BINARY names no program")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    env.pop("DISPLAY", None)
    done = subprocess.run([BINARY, "measure", *map(os.fspath, args)], capture_output=True, env=env)
    if check_status is not None:
        assert done.returncode == check_status, done.stderr
    return done.stdout, done.stderr.decode("utf-8", "surrogateescape").splitlines(), done.returncode


def write_spe(path, frames, datatype=3):
    """An SPE 2.x file of the frames (a (frames, rows, columns) array) with the header's data type."""
    frames = np.asarray(frames)
    count, rows, cols = frames.shape
    header = bytearray(4100)
    struct.pack_into("<h", header, 42, cols)
    struct.pack_into("<h", header, 656, rows)
    struct.pack_into("<h", header, 108, datatype)
    struct.pack_into("<i", header, 1446, count)
    dtype = {0: "<f4", 1: "<i4", 2: "<i2", 3: "<u2", 6: "u1", 8: "<u4"}[datatype]
    Path(path).write_bytes(bytes(header) + frames.astype(dtype).tobytes())
    return Path(path)


def write_stack(path, layers):
    """A stack source file of the layers (nested lists or an array of whole numbers)."""
    layers = np.asarray(layers).tolist()
    Path(path).write_text("stack = " + repr(layers) + "\n")
    return Path(path)


def write_roi(path, kind, points):
    """An ROI file as "Save ROI" writes it."""
    sep = " , " if kind == "Rectangle" else ","
    Path(path).write_text(kind + "\n" + "".join("%d%s%d\n" % (x, sep, y) for x, y in points))
    return Path(path)


@pytest.fixture(scope="session")
def samples():
    return SAMPLES


@pytest.fixture
def spe_stack(tmp_path):
    """A multi-frame 16-bit SPE file of 4 frames of 30 x 20 with distinct values."""
    rng = np.random.default_rng(7)
    return write_spe(tmp_path / "frames.spe", rng.integers(0, 65535, size=(4, 20, 30)))
