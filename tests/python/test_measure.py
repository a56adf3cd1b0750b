"""tarvex.measure: the rows of `tarvex measure`, value for value, and its reports, errors and interrupts."""

import csv
import io
import math
import os
import signal
import threading
import time

import numpy as np
import pytest

import tarvex
from conftest import run_measure, write_roi, write_spe, write_stack

INTEGERS = {"layer", "roi", "area", "min", "max", "sum", "background"}


def assert_rows_are_the_csvs(results, csv_bytes):
    """Every cell of `results` is the CSV's: whole numbers equal, decimals the same double, empty cells
    missing; and the module's own CSV is the program's, byte for byte."""
    rows = list(csv.DictReader(io.StringIO(csv_bytes.decode("utf-8", "surrogateescape"), newline="")))
    assert results.rows == len(rows)
    for name in tarvex.COLUMNS:
        column = results[name]
        mask = np.ma.getmaskarray(column)
        for i, row in enumerate(rows):
            text, value = row[name], column[i]
            if name in ("file", "kind"):
                assert value == text
            elif text == "":
                assert mask[i] if name in INTEGERS else math.isnan(value)
            elif name in INTEGERS:
                assert not mask[i] and int(value) == int(text)
            else:
                assert float(value) == float(text) and value.hex() == float(text).hex()
    assert results.to_csv().encode("utf-8", "surrogateescape") == csv_bytes


@pytest.fixture
def rois(tmp_path):
    """A rectangle, a polygon and a one-pixel rectangle (no sd)."""
    return [write_roi(tmp_path / "rect.txt", "Rectangle", [(2, 3), (12, 9)]),
            write_roi(tmp_path / "poly.txt", "Polygon", [(1, 1), (20, 4), (14, 15), (3, 11)]),
            write_roi(tmp_path / "dot.txt", "Rectangle", [(5, 5), (6, 6)])]


def roi_args(paths):
    return [a for p in paths for a in ("--roi", p)]


@pytest.mark.parametrize("options, args", [
    ({}, []),
    ({"background": -7}, ["--background", "-7"]),
    ({"layers": (2, 3)}, ["--layers", "2-3"]),
    ({"layers": 3, "background": 0}, ["--layers", "3", "--background", "0"]),
])
def test_measure_on_stacks_and_multi_frame_spe_is_the_csv(options, args, rois, tmp_path, samples):
    rng = np.random.default_rng(11)
    spe = write_spe(tmp_path / "frames.spe", rng.integers(0, 65535, size=(5, 22, 25)))
    stack = write_stack(tmp_path / "stack.py", rng.integers(-1000, 1000, size=(4, 21, 24)))
    files = [spe, stack, samples / "moving_spot.py", samples / "spots.spe"]
    out, _, _ = run_measure(*roi_args(rois), "--all-frames", *args, *files, check_status=0)
    results = tarvex.measure(files, [tarvex.roi_file(p) for p in rois], all_frames=True, **options)
    assert_rows_are_the_csvs(results, out)
    assert results.errors == []


def test_stacks_read_before_measure_as_their_files(rois, samples):
    files = [samples / "moving_spot.py", samples / "spots.spe"]
    by_path = tarvex.measure(files, [tarvex.roi_file(p) for p in rois], all_frames=True)
    stacks = [tarvex.read(f, all_frames=True) for f in files]
    by_stack = tarvex.measure(stacks, [tarvex.roi_file(p) for p in rois])
    assert by_stack.to_csv() == by_path.to_csv()


def test_sums_beyond_64_bits_are_python_integers(tmp_path):
    big = 2 ** 62
    stack = write_stack(tmp_path / "big.py", [[[big, big, big], [big, big, -3]]])
    roi = write_roi(tmp_path / "r.txt", "Rectangle", [(0, 0), (2, 1)])
    out, _, _ = run_measure("--roi", roi, stack, check_status=0)
    results = tarvex.measure(stack, tarvex.roi_file(roi))
    assert results["sum"].dtype == object and results["sum"][0] == 2 * big
    assert_rows_are_the_csvs(results, out)


def test_an_roi_without_pixels_has_its_row_with_the_numbers_missing(tmp_path, samples):
    roi = write_roi(tmp_path / "back.txt", "Rectangle", [(9, 9), (3, 3)])
    out, _, _ = run_measure("--roi", roi, samples / "spots.spe", check_status=0)
    results = tarvex.measure(samples / "spots.spe", tarvex.roi_file(roi))
    assert np.ma.isMaskedArray(results["min"]) and results["min"].mask.all()
    assert_rows_are_the_csvs(results, out)


def test_failures_are_reported_as_measure_reports_them(rois, tmp_path, samples):
    small = write_stack(tmp_path / "small.py", [[[1, 2], [3, 4]], [[5, 6], [7, 8]]])
    missing = tmp_path / "missing.spe"
    files = [samples / "spots.spe", missing, small, samples / "moving_spot.py"]
    out, errors, status = run_measure(*roi_args(rois), "--layers", "2-40", *files)
    # No layer 2 in spots.spe; no file; the three ROIs off the small image.
    assert status == 1 and len(errors) == 5
    with pytest.warns(tarvex.MeasureWarning) as warned:
        results = tarvex.measure(files, [tarvex.roi_file(p) for p in rois], layers=(2, 40))
    assert results.errors == errors
    assert [str(w.message) for w in warned] == errors
    assert_rows_are_the_csvs(results, out)


def test_the_csv_file_is_written_whole(rois, tmp_path, samples):
    results = tarvex.measure(samples / "spots.spe", [tarvex.roi_file(p) for p in rois])
    target = tmp_path / "out.csv"
    assert results.to_csv(target) is None
    out, _, _ = run_measure(*roi_args(rois), samples / "spots.spe", check_status=0)
    assert target.read_bytes() == out
    assert results.to_csv(header=False) == out.decode().split("\r\n", 1)[1]
    with pytest.raises(tarvex.Error, match="cannot be written"):
        results.to_csv(tmp_path / "no" / "folder.csv")


def test_concatenated_results_and_pandas(rois, samples):
    rois = [tarvex.roi_file(p) for p in rois]
    parts = [tarvex.measure(samples / n, rois) for n in ("spots.spe", "moving_spot.py")]
    whole = tarvex.measure([samples / "spots.spe", samples / "moving_spot.py"], rois)
    assert tarvex.Results.concatenate(parts).to_csv() == whole.to_csv()
    pandas = pytest.importorskip("pandas")
    frame = whole.to_pandas()
    assert list(frame.columns) == list(tarvex.COLUMNS) and len(frame) == whole.rows
    assert isinstance(frame, pandas.DataFrame)


@pytest.mark.parametrize("call, error", [
    (lambda p, r: tarvex.measure(p, [], ), tarvex.RoiError),
    (lambda p, r: tarvex.measure(p, r, layers=(3, 2)), tarvex.Error),
    (lambda p, r: tarvex.measure(p, r, layers=0), tarvex.Error),
    (lambda p, r: tarvex.measure(p, r, jobs=0), tarvex.Error),
])
def test_wrong_arguments_are_tarvex_errors(call, error, rois, samples):
    with pytest.raises(error):
        call(samples / "spots.spe", [tarvex.roi_file(p) for p in rois])


@pytest.mark.parametrize("jobs", [1, 4])
def test_a_keyboard_interrupt_stops_a_long_measure_within_a_second(jobs, tmp_path):
    image = write_spe(tmp_path / "f.spe", np.ones((1, 64, 64)))
    roi = tarvex.Rectangle(0, 0, 60, 60)
    sent = []

    def interrupt():
        time.sleep(0.5)
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Thread(target=interrupt)
    timer.start()
    started = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        tarvex.measure([image] * 200000, roi, jobs=jobs)
    stopped = time.monotonic()
    timer.join()
    assert sent and stopped - sent[0] < 1.0, "stopped %.2f s after the interrupt" % (stopped - sent[0])
    assert stopped - started < 10


def test_other_threads_run_while_it_measures(tmp_path):
    image = write_spe(tmp_path / "f.spe", np.ones((1, 64, 64)))
    ticks = []
    done = threading.Event()

    def tick():
        while not done.is_set():
            ticks.append(time.monotonic())
            time.sleep(0.001)

    ticker = threading.Thread(target=tick)
    ticker.start()
    started = time.monotonic()
    try:
        tarvex.measure([image] * 5000, tarvex.Rectangle(0, 0, 60, 60), jobs=2)
    finally:
        ended = time.monotonic()
        done.set()
        ticker.join()
    during = [t for t in ticks if started < t < ended]
    assert ended - started < 0.05 or len(during) >= 5, "%d ticks in %.3f s" % (len(during), ended - started)


IMAGEJ = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "imagej")


def test_measure_with_roi_sets_and_imagej_files_is_the_csv(tmp_path):
    import warnings

    sources = [os.path.join(IMAGEJ, n) for n in ("tarvex_rois.set", "RoiSet.zip", "subpixel_polygon.roi")]
    image = os.path.join(IMAGEJ, "image.tif")
    out, errors, _ = run_measure(*roi_args(sources), image)
    with warnings.catch_warnings(record=True) as noted:
        warnings.simplefilter("always")
        rois = [tarvex.roi_file(s) for s in sources]
        results = tarvex.measure(image, rois)
    assert isinstance(rois[0], list) and isinstance(rois[1], list) and isinstance(rois[2], tarvex.Roi)
    # What the sets leave out is named when they are read, then what the image refuses.
    assert [str(w.message) for w in noted] == errors
    assert_rows_are_the_csvs(results, out)
    import pickle
    again = tarvex.measure(image, pickle.loads(pickle.dumps(rois)))
    assert again.to_csv() == results.to_csv()
