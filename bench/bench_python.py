#!/usr/bin/env python3
"""Speed and memory of the Python module, side by side with `tarvex measure` in one run.

    PYTHONPATH=build-test/python /usr/bin/python3 bench/bench_python.py --binary build-test/tarvex

Targets:
  - tarvex.measure on 1,000 single-frame 512 x 512 SPE files x 10 ROIs (those of bench_measure: five
    rectangles, five 200-vertex stars) within 10 % of `tarvex measure` with the same jobs;
  - reading a 400-layer stack into numpy costs no more memory than the stack itself (no copy);
  - tarvex.dask.measure on 2 local workers over 1,000 files at least 1.6 times as fast as on one.

The variants are interleaved, repetition by repetition, and every line gives the load average, since the
machine may be shared. Prints one line per figure: the median and the range of the repetitions.
"""

import argparse
import math
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

import tarvex

SIDE = 512


def write_spe(path, frames):
    frames = np.asarray(frames, dtype="<u2")
    count, rows, cols = frames.shape
    header = bytearray(4100)
    struct.pack_into("<h", header, 42, cols)
    struct.pack_into("<h", header, 656, rows)
    struct.pack_into("<h", header, 108, 3)
    struct.pack_into("<i", header, 1446, count)
    with open(path, "wb") as f:
        f.write(header)
        f.write(frames.tobytes())


def write_inputs(folder, files):
    rng = np.random.default_rng(2024)
    paths = []
    for k in range(files):
        paths.append(folder / ("frame%04d.spe" % k))
        write_spe(paths[-1], rng.integers(0, 65536, size=(1, SIDE, SIDE)))
    rois = []
    for k in range(5):
        x, side = 10 + 95 * k, 40 + 20 * k
        rois.append(folder / ("rect%d.txt" % k))
        rois[-1].write_text("Rectangle\n%d , %d\n%d , %d\n" % (x, 10, x + side, 10 + side))
    for k in range(5):
        cx, cy, radius = 60 + 90 * k, 300, 25 + 12 * k
        points = []
        for v in range(200):
            r = radius if v % 2 == 0 else radius * 0.6
            a = 2 * math.pi * v / 200
            points.append((int(cx + r * math.cos(a)), int(cy + r * math.sin(a))))
        rois.append(folder / ("star%d.txt" % k))
        rois[-1].write_text("Polygon\n" + "".join("%d,%d\n" % p for p in points))
    listing = folder / "files.txt"
    listing.write_text("".join("%s\n" % p for p in paths))
    return paths, rois, listing


def load():
    return "load %.1f" % os.getloadavg()[0]


def spread(values, unit="s"):
    return "median %.3f %s (%.3f to %.3f, %d runs)" % (statistics.median(values), unit, min(values),
                                                        max(values), len(values))


def bench_measure(binary, paths, rois, listing, jobs, repetitions):
    loaded = [tarvex.roi_file(r) for r in rois]
    command = [binary, "measure", "--jobs", str(jobs), "--out", os.devnull, "--files-from", str(listing)]
    for r in rois:
        command += ["--roi", str(r)]
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    cli, module, loads = [], [], []
    # A first pass of each warms the file cache.
    subprocess.run(command, check=True, env=env)
    tarvex.measure(paths, loaded, jobs=jobs)
    for _ in range(repetitions):
        loads.append(os.getloadavg()[0])
        t = time.perf_counter()
        subprocess.run(command, check=True, env=env)
        cli.append(time.perf_counter() - t)
        t = time.perf_counter()
        rows = tarvex.measure(paths, loaded, jobs=jobs)
        module.append(time.perf_counter() - t)
    assert rows.rows == len(paths) * len(rois)
    ratios = [m / c for m, c in zip(module, cli)]
    print("measure, %d files x %d ROIs, --jobs %d:" % (len(paths), len(rois), jobs))
    print("  tarvex measure   %s" % spread(cli))
    print("  tarvex.measure   %s" % spread(module))
    print("  tarvex.measure / tarvex measure: median %.3f (%.3f to %.3f); load %.1f to %.1f"
          % (statistics.median(ratios), min(ratios), max(ratios), min(loads), max(loads)))


# The peak is the process's VmHWM, which starts anew with the program; ru_maxrss would keep the parent's
# from before the exec.
MEMORY_CHILD = r"""
import sys, numpy as np, tarvex
def status(key):
    with open("/proc/self/status") as f:
        return next(int(l.split()[1]) * 1024 for l in f if l.startswith(key + ":"))
rss = lambda: status("VmRSS")
before = rss()
stack = tarvex.read(sys.argv[1], all_frames=True)
data = stack.data
largest = int(data.max())   # reads every value through the view
after = rss()
peak = status("VmHWM")
print(stack.layers, stack.nbytes, after - before, peak - before, data.flags.owndata)
"""


def bench_memory(folder, layers):
    path = folder / "stack400.spe"
    rng = np.random.default_rng(1)
    write_spe(path, np.zeros((layers, 1, 1)))  # the header; the frames follow, one at a time
    with open(path, "r+b") as f:
        struct.pack_into("<h", header := bytearray(f.read(4100)), 42, SIDE)
        struct.pack_into("<h", header, 656, SIDE)
        f.seek(0)
        f.write(header)
        f.truncate(4100)
        for _ in range(layers):
            f.write(rng.integers(0, 65536, size=(SIDE, SIDE)).astype("<u2").tobytes())
    done = subprocess.run([sys.executable, "-c", MEMORY_CHILD, str(path)], check=True, capture_output=True,
                          text=True, env=os.environ)
    count, nbytes, grown, peak, owndata = done.stdout.split()
    print("read %s layers of %d x %d (%.1f MB of values) into numpy: resident memory +%.1f MB, peak +%.1f MB, "
          "array owns its data: %s; %s" % (count, SIDE, SIDE, int(nbytes) / 1e6, int(grown) / 1e6,
                                           int(peak) / 1e6, owndata, load()))
    path.unlink()


def bench_dask(paths, rois, repetitions):
    import distributed

    import tarvex.dask

    loaded = [tarvex.roi_file(r) for r in rois]
    clusters = {}
    for workers in (1, 2):
        cluster = distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                           dashboard_address=":0", host="127.0.0.1", silence_logs=40)
        clusters[workers] = (cluster, distributed.Client(cluster))
    times = {1: [], 2: []}
    loads = []
    for workers in (1, 2):  # warm-up
        tarvex.dask.measure(paths, loaded, clusters[workers][1], chunk=50)
    for _ in range(repetitions):
        for workers in (1, 2):
            loads.append(os.getloadavg()[0])
            t = time.perf_counter()
            tarvex.dask.measure(paths, loaded, clusters[workers][1], chunk=50)
            times[workers].append(time.perf_counter() - t)
    for cluster, client in clusters.values():
        client.close()
        cluster.close()
    ratios = [a / b for a, b in zip(times[1], times[2])]
    print("tarvex.dask.measure, %d files x %d ROIs, chunks of 50:" % (len(paths), len(rois)))
    print("  1 worker         %s" % spread(times[1]))
    print("  2 workers        %s" % spread(times[2]))
    print("  speed-up: median %.2f (%.2f to %.2f); load %.1f to %.1f"
          % (statistics.median(ratios), min(ratios), max(ratios), min(loads), max(loads)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--binary", default="build-test/tarvex")
    parser.add_argument("--files", type=int, default=1000)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--layers", type=int, default=400)
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--skip-dask", action="store_true")
    args = parser.parse_args()
    print("tarvex.bench_python: %d processors allowed; %s" % (tarvex.allowed_processors(), load()))
    with tempfile.TemporaryDirectory(prefix="tarvex-bench-") as d:
        folder = Path(d)
        paths, rois, listing = write_inputs(folder, args.files)
        bench_measure(args.binary, paths, rois, listing, args.jobs, args.repetitions)
        bench_memory(folder, args.layers)
        if not args.skip_dask:
            bench_dask(paths, rois, args.repetitions)


if __name__ == "__main__":
    main()
