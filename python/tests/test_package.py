"""The package as built and installed: what the module shows of itself,
and `cmake --install` into Debian's layout under a scratch prefix."""

from __future__ import annotations

import os
import pathlib
import shutil
import subprocess
import sys

import pytest

import g00kit
from conftest import BUILD, PROJECT

CMAKE = os.environ.get("G00KIT_CMAKE", "cmake")


def test_module_exports_only_its_init():
    nm = shutil.which("nm")
    if nm is None:
        pytest.skip("nm is not installed")
    listed = subprocess.run([nm, "-D", "--defined-only", g00kit._g00kit.__file__], capture_output=True, text=True,
                            check=True).stdout
    assert [line.split()[-1] for line in listed.splitlines()] == ["PyInit__g00kit"]


def test_typed_and_documented():
    folder = pathlib.Path(g00kit.__file__).parent
    assert (folder / "py.typed").is_file() and (folder / "_g00kit.pyi").is_file()
    for name in g00kit.__all__:
        assert getattr(g00kit, name).__doc__, name


SCRIPT = """
import sys, g00kit, g00kit.pil
from PIL import Image
assert g00kit.__file__.startswith(sys.argv[1]), g00kit.__file__
with Image.open(sys.argv[2]) as image:
    assert image.tobytes() == g00kit.decode(open(sys.argv[2], "rb").read()).rgba
"""

# (prefix, DESTDIR, the package's folder below the install root)
LAYOUTS = [
    ("/usr", "root", "usr/lib/python3/dist-packages"),
    ("opt", None, f"opt/lib/python{sys.version_info.major}.{sys.version_info.minor}/dist-packages"),
    # A staging folder of a package's /usr, as CPack's.
    ("stage/usr", None, "stage/usr/lib/python3/dist-packages"),
]


@pytest.mark.parametrize("prefix, destdir, site", LAYOUTS)
def test_install_into_debian_layout(tmp_path, prefix, destdir, site):
    environment = dict(os.environ)
    if destdir:
        environment["DESTDIR"] = str(tmp_path / destdir)
        root = tmp_path / destdir
    else:
        prefix = str(tmp_path / prefix)
        root = tmp_path
    subprocess.run([CMAKE, "--install", str(BUILD), "--component", "python", "--prefix", prefix], env=environment, check=True,
                   stdout=subprocess.DEVNULL)
    folder = root / site
    assert sorted(path.name for path in (folder / "g00kit").iterdir() if path.name != "__pycache__") == sorted(
        ["__init__.py", "pil.py", "py.typed", "_g00kit.pyi", pathlib.Path(g00kit._g00kit.__file__).name])
    run = dict(os.environ, PYTHONPATH=str(folder))
    subprocess.run([sys.executable, "-B", "-c", SCRIPT, str(folder), str(PROJECT / "samples" / "composite_scene.g00")],
                   env=run, check=True, cwd=tmp_path)
