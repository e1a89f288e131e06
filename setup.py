"""Builds the Python package g00kit: the extension module through the
project's own CMake build (the C interface and the module alone, in
Release), the pure-Python files from python/g00kit. pyproject.toml holds the
rest of the metadata; docs/python.md tells how to build and install.

    pip install --no-build-isolation .

CMAKE (default "cmake") and CMAKE_BUILD_PARALLEL_LEVEL in the environment
are honoured.
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def project_version() -> str:
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(g00kit VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve()
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        cmake = os.environ.get("CMAKE", "cmake")
        subprocess.run([cmake, "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DG00KIT_PYTHON=ON", f"-DG00KIT_PYTHON_EXECUTABLE={sys.executable}",
                        "-DG00KIT_TESTS=OFF", "-DG00KIT_GUI=OFF"], check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))
        subprocess.run([cmake, "--build", str(build), "--target", "g00kit_python", "-j", jobs], check=True)
        (module,) = (build / "python" / "g00kit").glob("_g00kit*" + os.path.splitext(target.name)[1])
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(module, target)


setup(
    version=project_version(),
    packages=["g00kit"],
    package_dir={"": "python"},
    package_data={"g00kit": ["py.typed", "_g00kit.pyi"]},
    ext_modules=[Extension("g00kit._g00kit", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # Beside the project's own build folders, never inside them.
    options={"build": {"build_base": "build-python"}},
    zip_safe=False,
)
