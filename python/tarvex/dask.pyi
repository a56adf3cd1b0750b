"""Measuring many files on a Dask cluster: the same rows as one `tarvex measure` run."""

from typing import Any, Iterable, Optional, Tuple, Union

from . import PathLike, Results, Roi

def measure(
    paths: Iterable[PathLike],
    rois: Union[Roi, Iterable[Roi]],
    client: Any,
    chunk: int = ...,
    background: int = ...,
    layers: Union[None, int, Tuple[int, int]] = ...,
    jobs: Optional[int] = ...,
    all_frames: bool = ...,
) -> Results:
    """Measures the ROIs on the files on the workers of the Dask client, in tasks of chunk files."""
