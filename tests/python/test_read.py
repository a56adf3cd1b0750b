"""tarvex.read: the program's readers, their values viewed in place, and their refusals."""

import ast
import csv
import gc
import io
import json
import subprocess

import numpy as np
import pytest

import tarvex
from conftest import BINARY, SAMPLES, run_measure, write_roi, write_spe, write_stack


def program_pixels(path, tmp_path, all_frames):
    """The values `tarvex measure --pixels` reads over the largest rectangle an ROI file may hold (every
    column and row but the last), as (layers, rows, columns)."""
    stack = tarvex.read(path, all_frames=all_frames)
    roi = write_roi(tmp_path / "all.txt", "Rectangle", [(0, 0), (stack.columns - 1, stack.rows - 1)])
    args = ["--pixels", "--roi", roi, path] + (["--all-frames"] if all_frames else [])
    out, _, _ = run_measure(*args, check_status=0)
    values = np.zeros((stack.layers, stack.rows - 1, stack.columns - 1), dtype=np.int64)
    for row in csv.DictReader(io.StringIO(out.decode())):
        values[int(row["layer"]) - 1, int(row["y"]), int(row["x"])] = int(row["value"])
    return values


@pytest.mark.parametrize("name", sorted(p.name for p in SAMPLES.iterdir() if p.is_file()))
@pytest.mark.parametrize("all_frames", [False, True])
def test_every_sample_reads_the_programs_values(name, all_frames, tmp_path):
    stack = tarvex.read(SAMPLES / name, all_frames=all_frames)
    data = stack.data
    assert data.shape == (stack.layers, stack.rows, stack.columns)
    assert not data.flags.writeable
    assert np.array_equal(data[:, :-1, :-1], program_pixels(SAMPLES / name, tmp_path, all_frames))
    assert stack.info["layers"] == stack.layers and stack.info["dtype"] == str(data.dtype)


def test_spe_values_are_the_files_and_every_frame_is_a_layer(samples):
    raw = (samples / "spots.spe").read_bytes()
    first = tarvex.read(samples / "spots.spe")
    every = tarvex.read(samples / "spots.spe", all_frames=True)
    cols, rows = first.columns, first.rows
    frames = np.frombuffer(raw, dtype="<u2", offset=4100, count=every.layers * rows * cols)
    assert first.data.dtype == np.uint16 and first.layers == 1
    assert np.array_equal(every.data, frames.reshape(every.layers, rows, cols))
    assert np.array_equal(first.data[0], every.data[0])


def test_stack_file_values_are_the_files(samples):
    text = (samples / "moving_spot.py").read_text()
    listed = ast.literal_eval(text.split("=", 1)[1])
    stack = tarvex.read(samples / "moving_spot.py")
    assert np.array_equal(stack.data, np.array(listed))


def test_info_holds_the_facts_of_tarvex_info(samples):
    if not BINARY:
        pytest.skip("TARVEX_BINARY names no program")
    done = subprocess.run([BINARY, "info", "--json", str(samples / "spots.spe")], capture_output=True,
                          check=True, env={"QT_QPA_PLATFORM": "offscreen"})
    facts = json.loads(done.stdout)
    info = tarvex.read(samples / "spots.spe", all_frames=True).info
    assert {k: info[k] for k in facts} == facts
    assert info["layers"] == facts["frames"] and len(info["layer_times"]) == info["layers"]
    tiff = tarvex.read(samples / "spots.tiff").info
    assert (tiff["format"], tiff["columns"], tiff["rows"], tiff["layers"]) == ("TIFF", 256, 256, 1)


@pytest.mark.parametrize("datatype, dtype", [(3, np.uint16), (6, np.uint8), (2, np.int16), (1, np.int32)])
def test_values_are_viewed_at_the_width_they_are_held(datatype, dtype, tmp_path):
    frames = np.arange(5 * 7 * 9).reshape(5, 7, 9) % 120
    stack = tarvex.read(write_spe(tmp_path / "f.spe", frames, datatype), all_frames=True)
    assert stack.data.dtype == dtype
    assert np.array_equal(stack.data, frames)


@pytest.mark.parametrize("make", ["spe", "stack", "sample"])
def test_data_views_the_stack_without_a_copy(make, tmp_path, samples):
    if make == "spe":
        # 65 x 3 values of 2 bytes: the frames start on cache lines, so they lie apart by more than one.
        stack = tarvex.read(write_spe(tmp_path / "f.spe", np.ones((6, 3, 65))), all_frames=True)
    elif make == "stack":
        # A stack whose later layers are wider than the first: its layers are moved into one block.
        stack = tarvex.read(write_stack(tmp_path / "s.py", [[[1, 2]], [[3, 70000]], [[-5, 9]]]))
    else:
        stack = tarvex.read(samples / "spots.spe", all_frames=True)
    a, b = stack.data, stack.data
    assert a.ctypes.data == b.ctypes.data and not a.flags.owndata
    assert a.nbytes == stack.nbytes
    del stack
    gc.collect()
    # The view keeps the values.
    assert int(a.sum()) == int(np.asarray(b, dtype=np.int64).sum())


def test_the_view_cannot_be_written(samples):
    data = tarvex.read(samples / "spots.spe").data
    with pytest.raises(ValueError):
        data[0, 0, 0] = 1
    with pytest.raises(ValueError):
        data.setflags(write=True)


REFUSED = [
    ("empty.spe", b""),
    ("short.spe", b"\0" * 100),
    ("cut.spe", None),
    ("text.tiff", b"no TIFF at all\n"),
    ("ragged.py", b"stack = [[[1, 2]], [[1, 2, 3]]]\n"),
    ("nolist.py", b"stack = 3\n"),
    ("binding.py", b"other = [[[1]]]\n"),
]


@pytest.mark.parametrize("name, content", REFUSED, ids=[r[0] for r in REFUSED])
def test_a_refused_file_gives_the_reason_measure_gives(name, content, tmp_path):
    path = tmp_path / name
    if name == "cut.spe":
        write_spe(path, np.ones((1, 10, 10)))
        content = path.read_bytes()[:4150]
    path.write_bytes(content)
    roi = write_roi(tmp_path / "r.txt", "Rectangle", [(0, 0), (1, 1)])
    _, errors, status = run_measure("--roi", roi, path)
    assert status == 1
    with pytest.raises(tarvex.ReadError) as refused:
        tarvex.read(path)
    assert [str(refused.value)] == errors
    assert isinstance(refused.value, tarvex.Error)


@pytest.mark.parametrize("what", ["missing", "folder"])
def test_a_missing_file_or_a_folder_gives_the_reason_measure_gives(what, tmp_path):
    path = tmp_path / "x.spe"
    if what == "folder":
        path.mkdir()
    roi = write_roi(tmp_path / "r.txt", "Rectangle", [(0, 0), (1, 1)])
    _, errors, _ = run_measure("--roi", roi, path)
    with pytest.raises(tarvex.ReadError, match=".") as refused:
        tarvex.read(path)
    assert [str(refused.value)] == errors


def test_names_keep_their_bytes(tmp_path, samples):
    name = tmp_path.as_posix().encode() + b"/lat1\xe9.spe"
    with open(samples / "spots.spe", "rb") as f, open(name, "wb") as g:
        g.write(f.read())
    stack = tarvex.read(name)
    assert stack.path == name.decode("utf-8", "surrogateescape")
    assert stack.layers == 1
