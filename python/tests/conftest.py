"""What the package's tests share: the project's folders, the command-line
tool, the golden table and the samples."""

from __future__ import annotations

import os
import pathlib
import subprocess
import zlib
from typing import Dict, List, NamedTuple

import pytest

PROJECT = pathlib.Path(os.environ.get("G00KIT_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
BUILD = pathlib.Path(os.environ.get("G00KIT_BUILD_DIR", PROJECT / "build"))
CLI = pathlib.Path(os.environ.get("G00KIT_CLI", BUILD / "cli" / "g00kit"))

SAMPLES = sorted((PROJECT / "samples").glob("*.g00"))

# The C interface's codes for the conversion's results, as the golden table
# names them: an empty source is damaged for a reader of bytes.
CODES = {"Ok": 0, "Corrupt": 1, "ReadFailed": 1, "Unsupported": 2}


class GoldenRow(NamedTuple):
    source: str
    type: str
    size: str
    bmp: str
    png: str
    bmp_pixels: str
    png_pixels: str


def golden_rows() -> List[GoldenRow]:
    rows = []
    for line in (PROJECT / "tests" / "golden" / "golden.tsv").read_text().splitlines():
        if line.startswith("#") or not line:
            continue
        source, _bytes, kind, size, bmp, png, bmp_pixels, png_pixels = line.split("\t")
        rows.append(GoldenRow(source, kind, size, bmp, png, bmp_pixels, png_pixels))
    return rows


def crc(data: bytes) -> str:
    return f"{zlib.crc32(data) & 0xFFFFFFFF:08x}"


def read(path: os.PathLike) -> bytes:
    return pathlib.Path(path).read_bytes()


def run_cli(*arguments: str) -> subprocess.CompletedProcess:
    """Runs the command-line tool; fails the test on a nonzero exit."""
    result = subprocess.run([str(CLI), *arguments], capture_output=True, text=True)
    assert result.returncode == 0, f"g00kit {' '.join(arguments)}: {result.stderr}"
    return result


@pytest.fixture(scope="session")
def samples() -> Dict[str, bytes]:
    assert SAMPLES, f"no samples in {PROJECT / 'samples'}"
    return {path.name: path.read_bytes() for path in SAMPLES}
