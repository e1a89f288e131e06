"""The Python module's decode against the C interface's from C.

Pictures of 640 x 480 and up (one of each type, natural-looking: gradients
with grain, made by g00kit.encode) and the bundled samples are decoded by
`capi_decode_bench` (C, through libg00kit) and by g00kit.decode, in turns:
each round measures the C program's median over the repetitions, then
Python's, and takes their ratio. Printed: one line per picture, the median
of its rounds' ratios; then, for bench/run-all, a line

    figure RATIO P25 P75

with the median over the large pictures (the goal is at most 1.1), and

    threads GAIN

two threads' throughput over one's on the large pictures.

    python3 bench/python_decode_bench.py BUILD_FOLDER [ROUNDS [REPETITIONS]]
"""

from __future__ import annotations

import concurrent.futures
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

build = pathlib.Path(sys.argv[1]).resolve()
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
repetitions = int(sys.argv[3]) if len(sys.argv) > 3 else 21
sys.path.insert(0, str(build / "python"))

import numpy  # noqa: E402

import g00kit  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parents[1]
PROGRAM = build / "bench" / "capi_decode_bench"


def natural(width: int, height: int, alpha: bool, colours: int = 0) -> numpy.ndarray:
    rows, columns = numpy.mgrid[0:height, 0:width]
    noise = numpy.random.default_rng(width * height).integers(0, 12, (height, width))
    picture = numpy.empty((height, width, 4), numpy.uint8)
    picture[..., 0] = (columns * 255 // max(width - 1, 1) + noise) % 256
    picture[..., 1] = (rows * 255 // max(height - 1, 1) + noise) % 256
    picture[..., 2] = ((rows + columns) // 4 + noise) % 256
    picture[..., 3] = 255
    if colours:
        picture[..., :3] = picture[..., :3] // (256 // colours) * (256 // colours)
    if alpha:
        picture[..., 3] = numpy.where((rows // 64 + columns // 64) % 3 == 0, 0, 255)
    return picture


def pictures(folder: pathlib.Path) -> list:
    made = [
        ("640 x 480, type 0", natural(640, 480, False), 0),
        ("1280 x 720, type 1", natural(1280, 720, False, colours=4), 1),
        ("1920 x 1080, type 2", natural(1920, 1080, True), 2),
    ]
    paths = []
    for label, picture, kind in made:
        path = folder / (label.replace(" ", "").replace(",", "_") + ".g00")
        path.write_bytes(g00kit.encode(picture, type=kind, fast=True))
        paths.append((label, path, True))
    for sample in sorted((ROOT / "samples").glob("*.g00")):
        paths.append((f"sample {sample.name}", sample, False))
    return paths


def python_median(data: bytes) -> float:
    times = []
    for _ in range(repetitions):
        start = time.perf_counter()
        g00kit.decode(data)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def c_medians(paths: list) -> dict:
    output = subprocess.run([str(PROGRAM), str(repetitions), *(str(p) for p in paths)], capture_output=True,
                            text=True, check=True).stdout
    return {line.split("\t")[0]: float(line.split("\t")[1]) for line in output.splitlines()}


def threads_gain(sources: list) -> float:
    """Two threads' throughput over one's, decoding the same batch: the
    module releases the GIL while it decodes, so the second thread gains
    as far as the processors and the memory allow (the median of the
    rounds)."""

    def batch(count: int) -> float:
        start = time.perf_counter()
        with concurrent.futures.ThreadPoolExecutor(count) as pool:
            list(pool.map(g00kit.decode, sources * 4))
        return time.perf_counter() - start

    return statistics.median(batch(1) / batch(2) for _ in range(rounds))


def main() -> int:
    with tempfile.TemporaryDirectory() as scratch:
        entries = pictures(pathlib.Path(scratch))
        ratios = {label: [] for label, _, _ in entries}
        timings = {label: ([], []) for label, _, _ in entries}
        for _ in range(rounds):
            native = c_medians([path for _, path, _ in entries])
            for label, path, _ in entries:
                ours = python_median(path.read_bytes())
                ratios[label].append(ours / native[str(path)])
                timings[label][0].append(native[str(path)])
                timings[label][1].append(ours)
        large = []
        for label, _, is_large in entries:
            ratio = statistics.median(ratios[label])
            c_ms = statistics.median(timings[label][0]) * 1e3
            py_ms = statistics.median(timings[label][1]) * 1e3
            print(f"{label}: Python / C {ratio:.3f} (C {c_ms:.3f} ms, Python {py_ms:.3f} ms)")
            if is_large:
                large.extend(ratios[label])
        quartiles = statistics.quantiles(large, n=4)
        print(f"figure {statistics.median(large):.4f} {quartiles[0]:.4f} {quartiles[2]:.4f}")
        print(f"threads {threads_gain([path.read_bytes() for _, path, big in entries if big]):.4f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
