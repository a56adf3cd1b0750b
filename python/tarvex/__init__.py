"""Tarvex in Python: the program's readers, ROIs and `tarvex measure`, with the same exact numbers.

    >>> import tarvex
    >>> stack = tarvex.read("spots.spe")
    >>> stack.data.shape, stack.data.dtype          # (layers, rows, columns), the width the file holds
    ((1, 64, 96), dtype('uint16'))
    >>> roi = tarvex.Rectangle(10, 10, 20, 20)
    >>> roi.mask(stack).sum()
    100
    >>> rows = tarvex.measure(["spots.spe"], [roi])
    >>> rows["mean"], rows["sum"]

Every number comes from the program's own code (its readers, its ROI placement, the row function and
the CSV writer of `tarvex measure`), so it is the number the window shows and `tarvex measure` writes.
"""

import os
import warnings

import numpy as _np

from . import _tarvex
from ._tarvex import Error, ReadError, Roi, RoiError, Stack

__all__ = [
    "Error",
    "ReadError",
    "RoiError",
    "MeasureWarning",
    "Stack",
    "Roi",
    "Results",
    "read",
    "roi_file",
    "Rectangle",
    "Polygon",
    "measure",
    "COLUMNS",
]

#: The columns of `tarvex measure`'s CSV, in order.
COLUMNS = (
    "file", "layer", "roi", "kind", "area", "min", "mean", "sd", "max", "sum", "centroid_x", "centroid_y",
    "weighted_x", "weighted_y", "background", "mean_minus_background",
)

_INTEGER_COLUMNS = ("min", "max", "sum", "background")


class MeasureWarning(UserWarning):
    """A file or an ROI that `measure` could not measure, with `tarvex measure`'s message."""


def read(path, all_frames=False):
    """Reads an image file with the program's readers and returns a :class:`Stack`.

    ``path`` is a str, bytes or os.PathLike; the reader is chosen as the program chooses it (``.spe``
    and ``.SPE`` for SPE files, ``.py`` and ``.PY`` for stack source files, TIFF for anything else).
    ``all_frames=True`` reads every frame of an SPE file and every page of a TIFF file as layers, as
    ``tarvex measure --all-frames`` does; otherwise an SPE file gives its first frame.

    ``stack.data`` is a read-only numpy array of shape (layers, rows, columns) that views the values
    where the program holds them, without a copy, at the width it holds them at: uint8, int8, uint16,
    int16, int32 or int64 (16-bit SPE data as uint16, other SPE data and TIFF images as int32 or
    narrower, stack source files at the narrowest width that holds their numbers). ``stack.info`` is a
    dict of the file's facts (for SPE files those of ``tarvex info --json``, with ``layer_times`` and
    the per-frame ``stamps``).

    A file the program refuses raises :class:`ReadError` with the message ``tarvex measure`` prints
    for it.
    """
    return _tarvex._read(path, bool(all_frames))


def roi_file(path):
    """Reads an ROI file as ``tarvex measure --roi`` reads it and returns its :class:`Roi`.

    The file may be one ROI as "Save ROI" writes it, an ImageJ ``.roi`` file, or a set of ROIs (an ROI
    set file, an ImageJ ``RoiSet.zip``), which gives a list of them in file order. What a set leaves out
    (straight lines, shapes that are not imported) is named with ``tarvex measure``'s message as a
    :class:`MeasureWarning`. A file the program refuses (or one that holds neither a rectangle nor a
    polygon) raises :class:`RoiError` with the message ``tarvex measure`` prints for it.
    """
    rois, notes = _tarvex._roi_file(path)
    for line in notes:
        warnings.warn(line, MeasureWarning, stacklevel=2)
    return rois


def Rectangle(x0, y0, x1, y1):
    """The rectangle ROI with the corners (x0, y0), top-left, and (x1, y1), as an ROI file holds them.

    It samples columns x0 to x1 - 1 and rows y0 to y1 - 1. The coordinates are whole numbers of the
    32-bit range; on an image it is placed by the rule of "Load ROI" (the first corner at 0 or more,
    the second below the image's width and height).
    """
    return _tarvex._rectangle(x0, y0, x1, y1)


def Polygon(points):
    """The polygon ROI with the vertices ``points`` ((x, y) pairs of whole numbers, at least two), as
    an ROI file holds them; it samples exactly the pixels the program samples for it."""
    return _tarvex._polygon(points)


class Results(dict):
    """The rows of ``tarvex measure``: a dict of numpy columns with the CSV's names (:data:`COLUMNS`).

    ``file`` and ``kind`` are arrays of str; ``layer`` (counted from 1), ``roi``, ``area``, ``min``,
    ``max``, ``sum`` and ``background`` are int64 (``sum`` holds Python ints, dtype object, when a sum
    exceeds 64 bits); the other columns are float64. A number the CSV leaves empty is NaN in a float
    column (``sd`` of one pixel, ``weighted_x`` of a zero sum); in an integer column (``min`` of an ROI
    without pixels) it makes the column a numpy masked array with that row masked.

    ``errors`` holds the messages ``tarvex measure`` prints on standard error for the files and ROIs it
    could not measure, in order; the rows of the others are complete.
    """

    def __init__(self, columns=None, errors=()):
        super().__init__(columns if columns is not None else _empty_columns())
        self.errors = list(errors)

    def __repr__(self):
        return "<tarvex.Results: %d rows, %d errors>" % (self.rows, len(self.errors))

    @property
    def rows(self):
        """The number of rows."""
        return len(self["layer"])

    def _masks(self):
        return {name: _np.ma.getmaskarray(self[name]) for name in _INTEGER_COLUMNS}

    def to_csv(self, path=None, header=True):
        """The rows as ``tarvex measure`` writes them, written by its own writer: CSV with CR LF line
        ends, every number the shortest text that reads back as the same value. Returns the text (str)
        when ``path`` is None; otherwise replaces the file at ``path`` as a whole (the old content stays
        when the write fails) and returns None."""
        columns = {name: _np.ma.getdata(self[name]) for name in COLUMNS}
        text = _tarvex._csv(columns, self._masks(), bool(header))
        if path is None:
            return text.decode("utf-8", "surrogateescape")
        _tarvex._save(path, text)
        return None

    def to_pandas(self):
        """The rows as a pandas DataFrame (pandas must be installed); masked integers become pandas'
        nullable Int64, and a sum beyond 64 bits stays a Python int."""
        import pandas

        data = {}
        for name in COLUMNS:
            column = self[name]
            if _np.ma.isMaskedArray(column):
                data[name] = pandas.array(column.filled(0), dtype="Int64")
                data[name][_np.ma.getmaskarray(column)] = pandas.NA
            else:
                data[name] = column
        return pandas.DataFrame(data, columns=list(COLUMNS))

    @classmethod
    def concatenate(cls, parts):
        """The rows of ``parts`` one after another, and their errors in the same order."""
        parts = list(parts)
        if not parts:
            return cls()
        columns = {}
        for name in COLUMNS:
            pieces = [p[name] for p in parts]
            if any(_np.ma.isMaskedArray(c) for c in pieces):
                columns[name] = _np.ma.concatenate(pieces)
            elif any(c.dtype == object for c in pieces) and name == "sum":
                columns[name] = _np.concatenate([c.astype(object) for c in pieces])
            else:
                columns[name] = _np.concatenate(pieces)
        errors = [e for p in parts for e in p.errors]
        return cls(columns, errors)


def _empty_columns():
    columns = {}
    for name in COLUMNS:
        if name in ("file", "kind"):
            columns[name] = _np.array([], dtype=object)
        elif name in ("layer", "roi", "area") + _INTEGER_COLUMNS:
            columns[name] = _np.array([], dtype=_np.int64)
        else:
            columns[name] = _np.array([], dtype=_np.float64)
    return columns


def _items(files_or_stacks):
    if isinstance(files_or_stacks, (str, bytes, os.PathLike, Stack)):
        return [files_or_stacks]
    return list(files_or_stacks)


def _measure(files_or_stacks, rois, background=100, layers=None, jobs=None, all_frames=False):
    columns, missing, errors = _tarvex._measure(
        _items(files_or_stacks), rois, int(background), layers, jobs, bool(all_frames))
    for name, mask in missing.items():
        if mask.any():
            columns[name] = _np.ma.masked_array(columns[name], mask=mask)
    return Results(columns, errors)


def measure(files_or_stacks, rois, background=100, layers=None, jobs=None, all_frames=False):
    """Measures the ROIs on every image as ``tarvex measure`` does and returns its rows (:class:`Results`).

    ``files_or_stacks`` is a path, a :class:`Stack` or a list of them; ``rois`` an :class:`Roi` or a
    list of them (a set's list may stand in it), whose IDs count from 0 in that order. ``background``
    is the background level (``--background``), ``layers`` an A or an (A, B), counted from 1 as the
    ``layer`` column counts them (``--layers A-B``), ``jobs`` the number of files measured at a time
    (``--jobs``; None: one per processor this process may use), ``all_frames`` reads every frame
    (``--all-frames``) of the files given by path.

    The rows come layer by layer, on each layer ROI by ROI, and the files in the order given, exactly
    the numbers of the CSV. A file that cannot be read, an ROI that does not lie on an image and a file
    without the layers asked for are reported with ``tarvex measure``'s message, in ``errors`` and as a
    :class:`MeasureWarning`; the other files are measured. The files are read and measured on the
    program's threads, without Python's lock, holding at most about ``jobs`` files at a time; Ctrl+C
    (KeyboardInterrupt) stops it within a fraction of a second once the files being measured are done.
    """
    results = _measure(files_or_stacks, rois, background, layers, jobs, all_frames)
    for line in results.errors:
        warnings.warn(line, MeasureWarning, stacklevel=2)
    return results


def allowed_processors():
    """The processors this process may run on (its CPU affinity): the default number of jobs."""
    return _tarvex._allowed_processors()


def _roi_reduce(roi):
    return (_roi_from_state, (roi._state(),))


def _roi_from_state(state):
    return Roi._from_state(state)


def _roi_repr(roi):
    return "<tarvex.Roi %s>" % roi.name


Roi.__reduce__ = _roi_reduce
Roi.__repr__ = _roi_repr
Stack.__repr__ = lambda s: "<tarvex.Stack %r: %d layers of %d x %d, %s>" % (
    s.path, s.layers, s.columns, s.rows, s.dtype)
Stack.__len__ = lambda s: s.layers
