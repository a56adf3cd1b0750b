"""Measuring many files on a Dask cluster: the same rows as one ``tarvex measure`` run.

    >>> from dask.distributed import Client, LocalCluster
    >>> import tarvex, tarvex.dask
    >>> client = Client(LocalCluster(n_workers=2, threads_per_worker=1))
    >>> rows = tarvex.dask.measure(paths, [tarvex.roi_file("cell.txt")], client, chunk=100)
    >>> rows.to_csv("results.csv")

The same call runs on a cluster's scheduler (``Client("tcp://scheduler:8786")``) and on Slurm through
dask-jobqueue (``Client(SLURMCluster(...))``): the workers need the tarvex module and the files under the
same paths.
"""

import os
import warnings

import tarvex

__all__ = ["measure"]


def _measure_chunk(paths, rois, background, layers, jobs, all_frames):
    return tarvex._measure(paths, rois, background, layers, jobs, all_frames)


def measure(paths, rois, client, chunk=100, background=100, layers=None, jobs=1, all_frames=False):
    """Measures the ROIs on the files ``paths`` on the workers of the Dask ``client``.

    The files are split, in order, into tasks of ``chunk`` files; each task runs :func:`tarvex.measure`
    in a worker with ``jobs`` files at a time (1: the workers' threads are the parallelism), and the rows
    come back in the order of ``paths``, identical to one ``tarvex measure`` run over the same files (and
    the same options: ``background``, ``layers``, ``all_frames`` as for :func:`tarvex.measure`). A file
    that fails is reported as ``tarvex measure`` reports it, in the result's ``errors`` and as a
    :class:`tarvex.MeasureWarning`; the other files' rows are complete. A KeyboardInterrupt cancels the
    tasks not yet done.
    """
    if int(chunk) < 1:
        raise tarvex.Error("chunk: a whole number of files from 1, not %r" % (chunk,))
    chunk = int(chunk)
    paths = [os.fspath(p) for p in paths]
    if isinstance(rois, tarvex.Roi):
        rois = [rois]
    rois = list(rois)
    pieces = [paths[i:i + chunk] for i in range(0, len(paths), chunk)]
    futures = [
        client.submit(_measure_chunk, piece, rois, int(background), layers, jobs, bool(all_frames),
                      pure=False)
        for piece in pieces
    ]
    try:
        parts = client.gather(futures)
    except BaseException:
        client.cancel(futures)
        raise
    results = tarvex.Results.concatenate(parts)
    for line in results.errors:
        warnings.warn(line, tarvex.MeasureWarning, stacklevel=2)
    return results
