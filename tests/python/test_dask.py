"""tarvex.dask: many files on a Dask cluster of processes, the same bytes as one `tarvex measure` run."""

import numpy as np
import pytest

import tarvex
from conftest import run_measure, write_roi, write_spe

distributed = pytest.importorskip("distributed")
import tarvex.dask  # noqa: E402


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       dashboard_address=":0", host="127.0.0.1", silence_logs=40)
    with distributed.Client(cluster) as c:
        yield c
    cluster.close()


def test_two_workers_over_200_files_write_the_csv_of_one_run(client, tmp_path):
    rng = np.random.default_rng(5)
    paths = []
    for k in range(200):
        path = tmp_path / ("f%03d.spe" % k)
        if k in (17, 150):
            path.write_bytes(b"cut short")  # refused: named as measure names it, the rest complete
        else:
            write_spe(path, rng.integers(0, 4000, size=(2, 24, 32)))
        paths.append(path)
    rois = [write_roi(tmp_path / "rect.txt", "Rectangle", [(1, 2), (20, 17)]),
            write_roi(tmp_path / "poly.txt", "Polygon", [(3, 3), (30, 5), (12, 22)])]
    listing = tmp_path / "files.txt"
    listing.write_text("".join("%s\n" % p for p in paths))
    expected, errors, status = run_measure("--roi", rois[0], "--roi", rois[1], "--all-frames",
                                           "--files-from", listing)
    assert status == 1 and len(errors) == 2

    with pytest.warns(tarvex.MeasureWarning):
        results = tarvex.dask.measure([str(p) for p in paths], [tarvex.roi_file(r) for r in rois], client,
                                      chunk=30, all_frames=True)
    target = tmp_path / "dask.csv"
    results.to_csv(target)
    assert target.read_bytes() == expected
    assert results.errors == errors


def test_no_files_give_no_rows(client):
    results = tarvex.dask.measure([], [tarvex.Rectangle(0, 0, 1, 1)], client)
    assert results.rows == 0 and results.to_csv() == tarvex.Results().to_csv()


def test_a_chunk_below_one_is_refused(client):
    with pytest.raises(tarvex.Error):
        tarvex.dask.measure(["a.spe"], [tarvex.Rectangle(0, 0, 1, 1)], client, chunk=0)
