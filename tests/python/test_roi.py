"""ROIs: exactly the pixels the program samples, placed by its rule, from its files or built in Python."""

import csv
import io
import pickle

import numpy as np
import pytest

import tarvex
from conftest import run_measure, write_roi, write_stack

W, H = 30, 20

# ROIs at the image's edges and corners, and the shapes whose pixels are easy to get wrong.
SHAPES = [
    ("Rectangle", [(0, 0), (5, 4)]),
    ("Rectangle", [(24, 15), (W - 1, H - 1)]),
    ("Rectangle", [(0, 0), (W - 1, H - 1)]),
    ("Rectangle", [(3, 3), (4, 4)]),
    ("Rectangle", [(9, 9), (3, 3)]),  # the corners the wrong way round: no pixels
    ("Polygon", [(0, 0), (W - 1, 0), (W - 1, H - 1), (0, H - 1)]),
    ("Polygon", [(0, 0), (10, 10), (19, 19)]),  # on a diagonal: its stroked outline only
    ("Polygon", [(W - 1, 0), (W - 8, H - 1), (W - 1, H - 1)]),
    ("Polygon", [(0, H - 1), (5, 10), (12, H - 1), (3, 14)]),
    ("Polygon", [(2, 5), (8, 5), (4, 5)]),  # on one row: no pixels
    ("Polygon", [(20, 5), (15, 9), (10, 5), (15, 1)]),
]


@pytest.fixture
def image(tmp_path):
    rng = np.random.default_rng(3)
    layers = rng.integers(-50, 1000, size=(3, H, W))
    return write_stack(tmp_path / "image.py", layers), layers


def program_pixels(roi_path, image_path):
    """The pixels of `tarvex measure --pixels`, in its order: [(layer, x, y, value)]."""
    out, errors, _ = run_measure("--pixels", "--roi", roi_path, image_path, check_status=0)
    return [(int(r["layer"]) - 1, int(r["x"]), int(r["y"]), int(r["value"]))
            for r in csv.DictReader(io.StringIO(out.decode()))]


@pytest.mark.parametrize("kind, points", SHAPES, ids=["%s%s" % s for s in SHAPES])
def test_mask_positions_and_pixels_are_the_programs(kind, points, image, tmp_path):
    path, layers = image
    roi_path = write_roi(tmp_path / "roi.txt", kind, points)
    expected = program_pixels(roi_path, path)
    stack = tarvex.read(path)
    built = tarvex.Rectangle(*points[0], *points[1]) if kind == "Rectangle" else tarvex.Polygon(points)
    for roi in (tarvex.roi_file(roi_path), built):
        assert roi.kind == kind and roi.points == points
        positions = [tuple(p) for p in roi.positions(stack)]
        assert positions == [(x, y) for layer, x, y, _ in expected if layer == 0]
        mask = roi.mask(stack)
        assert mask.shape == (H, W) and mask.dtype == bool
        assert sorted(zip(*np.nonzero(mask.T))) == sorted(positions)
        for layer in range(stack.layers):
            values = [v for k, _, _, v in expected if k == layer]
            assert roi.pixels(stack, layer).tolist() == values
            assert stack.data[layer][mask].sum() == sum(values)
        assert roi.area == (len(positions) if kind == "Polygon" else
                            abs(points[0][0] - points[1][0]) * abs(points[0][1] - points[1][1]))


@pytest.mark.parametrize("kind, points", [
    ("Rectangle", [(0, 0), (W, 5)]),
    ("Rectangle", [(-1, 0), (5, 5)]),
    ("Polygon", [(0, 0), (5, H)]),
])
def test_an_roi_off_the_image_is_refused_as_measure_refuses_it(kind, points, image, tmp_path):
    path, _ = image
    roi_path = write_roi(tmp_path / "off.txt", kind, points)
    _, errors, status = run_measure("--roi", roi_path, path)
    assert status == 1 and errors == ["%s: ROI 0 (%s) does not lie on the image of %d x %d pixels"
                                      % (path, roi_path, W, H)]
    stack = tarvex.read(path)
    roi = tarvex.roi_file(roi_path)
    assert not roi.lies_on(stack)
    with pytest.raises(tarvex.RoiError, match="does not lie on the image of 30 x 20 pixels"):
        roi.mask(stack)


ROI_FILES = [
    ("empty", b""),
    ("too few lines", b"Rectangle\n1 , 2\n"),
    ("not a number", b"Rectangle\n1 , 2\nx , 4\n"),
    ("no comma", b"Polygon\n1,2\n3 4\n"),
    ("binary", b"Rect\x00angle\n1 , 2\n3 , 4\n"),
    ("other kind", b"rectangle\n1 , 2\n3 , 4\n"),
]


@pytest.mark.parametrize("name, content", ROI_FILES, ids=[r[0] for r in ROI_FILES])
def test_a_refused_roi_file_gives_measures_message(name, content, image, tmp_path):
    path, _ = image
    roi_path = tmp_path / "roi.txt"
    roi_path.write_bytes(content)
    good = write_roi(tmp_path / "good.txt", "Rectangle", [(0, 0), (2, 2)])
    _, errors, status = run_measure("--roi", roi_path, "--roi", good, path)
    assert status == 1
    with pytest.raises(tarvex.RoiError) as refused:
        tarvex.roi_file(roi_path)
    assert [str(refused.value)] == errors


def test_a_missing_roi_file_gives_measures_message(tmp_path):
    with pytest.raises(tarvex.RoiError, match="missing.txt: the ROI file cannot be opened: No such file"):
        tarvex.roi_file(tmp_path / "missing.txt")


@pytest.mark.parametrize("make", [
    lambda: tarvex.Rectangle(0, 0, 2 ** 31, 1),
    lambda: tarvex.Polygon([(1, 2)]),
    lambda: tarvex.Polygon([(1, 2, 3), (4, 5, 6)]),
])
def test_roi_values_out_of_an_roi_files_range_are_refused(make):
    with pytest.raises(tarvex.RoiError):
        make()


def test_a_layer_out_of_range_is_an_index_error(image):
    path, _ = image
    with pytest.raises(IndexError):
        tarvex.Rectangle(0, 0, 2, 2).pixels(tarvex.read(path), 3)
    assert tarvex.Rectangle(0, 0, 2, 2).pixels(tarvex.read(path), -1).size == 4


@pytest.mark.parametrize("roi", [tarvex.Rectangle(1, 2, 5, 6), tarvex.Polygon([(1, 2), (5, 2), (5, 9)])])
def test_rois_pickle_to_the_same_shape(roi, image):
    path, _ = image
    again = pickle.loads(pickle.dumps(roi))
    assert (again.kind, again.points, again.name) == (roi.kind, roi.points, roi.name)
    stack = tarvex.read(path)
    assert np.array_equal(again.positions(stack), roi.positions(stack))


def test_a_sets_rois_are_the_programs_up_to_the_last_column_and_row(image, tmp_path):
    path, _ = image
    roi_set = tmp_path / "rois.set"
    roi_set.write_text("Tarvex ROI set 1\nRectangle 0,0 %d,%d \"all\"\nRectangle 25,15 %d,%d\n"
                       "Polygon 0,%d %d,0 %d,%d\n" % (W, H, W, H, H, W, W, H))
    rois = tarvex.roi_file(roi_set)
    assert [r.kind for r in rois] == ["Rectangle", "Rectangle", "Polygon"]
    stack = tarvex.read(path)
    out, _, _ = run_measure("--pixels", "--roi", roi_set, path, check_status=0)
    rows = list(csv.DictReader(io.StringIO(out.decode())))
    for k, roi in enumerate(rois):
        expected = [(int(r["x"]), int(r["y"])) for r in rows if r["roi"] == str(k) and r["layer"] == "1"]
        assert [tuple(p) for p in roi.positions(stack)] == expected
        assert roi.mask(stack).sum() == len(expected)
        again = pickle.loads(pickle.dumps(roi))
        assert np.array_equal(again.positions(stack), roi.positions(stack))
    assert rois[0].mask(stack).all()
