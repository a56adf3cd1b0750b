"""Tarvex in Python: the program's readers, ROIs and `tarvex measure`, with the same exact numbers."""

import os
from typing import Any, Dict, Iterable, List, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

PathLike = Union[str, bytes, os.PathLike]

COLUMNS: Tuple[str, ...]

class Error(Exception):
    """A problem the program reports: every exception of tarvex is one."""

class ReadError(Error):
    """A file the program's readers refuse, with `tarvex measure`'s message."""

class RoiError(Error):
    """An ROI file refused, an ROI that cannot be made, or one that does not lie on an image."""

class MeasureWarning(UserWarning):
    """A file or an ROI that `measure` could not measure, with `tarvex measure`'s message."""

class Stack:
    """An image read by the program's readers."""

    @property
    def data(self) -> np.ndarray:
        """The values, (layers, rows, columns), read-only, viewed where the program holds them."""
    @property
    def info(self) -> Dict[str, Any]:
        """The file's facts: format, columns, rows, frames, layers, dtype; for SPE files those of
        `tarvex info --json` (version, data_type, exposure_s, timestamps, calibration, ...) with
        layer_times and stamps."""
    @property
    def path(self) -> str: ...
    @property
    def layers(self) -> int: ...
    @property
    def rows(self) -> int: ...
    @property
    def columns(self) -> int: ...
    @property
    def dtype(self) -> np.dtype: ...
    @property
    def nbytes(self) -> int:
        """Bytes of the values, as held."""
    def __len__(self) -> int: ...

class Roi:
    """A region of interest as `tarvex measure` places it."""

    @property
    def kind(self) -> str:
        """"Rectangle" or "Polygon"."""
    @property
    def points(self) -> List[Tuple[int, int]]:
        """A rectangle's two corners or a polygon's vertices, as an ROI file holds them."""
    @property
    def name(self) -> str:
        """What the messages name: the ROI file, or the call that made it."""
    @property
    def area(self) -> float:
        """The ROI table's Area: a rectangle's width x height, a polygon's pixel count."""
    def lies_on(self, stack: Stack) -> bool:
        """Whether the ROI lies on the image, by the rule of "Load ROI"."""
    def mask(self, stack: Stack) -> npt.NDArray[np.bool_]:
        """The (rows, columns) mask of exactly the pixels the program samples."""
    def positions(self, stack: Stack) -> npt.NDArray[np.int64]:
        """The (x, y) of those pixels, one row each, in the program's order (column by column)."""
    def pixels(self, stack: Stack, layer: int = 0) -> npt.NDArray[np.int64]:
        """The values of those pixels on a layer (counted from 0), in the program's order."""

class Results(Dict[str, np.ndarray]):
    """The rows of `tarvex measure`: a dict of numpy columns with the CSV's names."""

    errors: List[str]
    def __init__(self, columns: Optional[Dict[str, np.ndarray]] = ..., errors: Iterable[str] = ...) -> None: ...
    @property
    def rows(self) -> int:
        """The number of rows."""
    def to_csv(self, path: Optional[PathLike] = ..., header: bool = ...) -> Optional[str]:
        """The rows as `tarvex measure` writes them; the text, or written to path."""
    def to_pandas(self) -> Any:
        """The rows as a pandas DataFrame."""
    @classmethod
    def concatenate(cls, parts: Iterable["Results"]) -> "Results":
        """The rows of parts one after another, and their errors in the same order."""

def read(path: PathLike, all_frames: bool = ...) -> Stack:
    """Reads an image file with the program's readers."""

def roi_file(path: PathLike) -> Union[Roi, List[Roi]]:
    """Reads an ROI file as `tarvex measure --roi` reads it; a set gives a list."""

def Rectangle(x0: int, y0: int, x1: int, y1: int) -> Roi:
    """The rectangle ROI with the corners (x0, y0), top-left, and (x1, y1)."""

def Polygon(points: Iterable[Sequence[int]]) -> Roi:
    """The polygon ROI with the vertices points."""

def measure(
    files_or_stacks: Union[PathLike, Stack, Iterable[Union[PathLike, Stack]]],
    rois: Union[Roi, Iterable[Union[Roi, Iterable[Roi]]]],
    background: int = ...,
    layers: Union[None, int, Tuple[int, int]] = ...,
    jobs: Optional[int] = ...,
    all_frames: bool = ...,
) -> Results:
    """Measures the ROIs on every image as `tarvex measure` does and returns its rows."""

def allowed_processors() -> int:
    """The processors this process may run on: the default number of jobs."""
