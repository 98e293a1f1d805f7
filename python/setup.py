"""Builds the package zorvik with pip from a source checkout:

    pip install --no-build-isolation ./python

with Debian's python3-setuptools, python3-pybind11 and python3-numpy, no
package index. The binding links the installed libzorvik (found by
pkg-config, version 1.1 or later) or, where there is none or
ZORVIK_LIBRARY=in-tree is set, the library's sources of this checkout,
compiled into the binding itself.
"""

import os
import re
import shlex
import subprocess
from concurrent.futures import ThreadPoolExecutor

import pybind11
from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)


def library_version():
    header = open(os.path.join(TOP, "lib", "include", "zorvik.h")).read()
    major = re.search(r"#define ZORVIK_VERSION_MAJOR (\d+)", header).group(1)
    minor = re.search(r"#define ZORVIK_VERSION_MINOR (\d+)", header).group(1)
    return f"{major}.{minor}"


def pkg_config(*arguments):
    return shlex.split(subprocess.run(["pkg-config", *arguments], capture_output=True, text=True,
                                      check=True).stdout)


def installed_library(version):
    """The compiler and linker flags of the installed library, or None."""
    if os.environ.get("ZORVIK_LIBRARY") == "in-tree":
        return None
    wanted = f"zorvik >= {version}"
    try:
        libs = pkg_config("--libs", wanted)
        libdir = pkg_config("--variable=libdir", wanted)[0]
    except (OSError, subprocess.CalledProcessError, IndexError):
        if os.environ.get("ZORVIK_LIBRARY") == "installed":
            raise SystemExit(f"pkg-config finds no libzorvik {version} or later")
        return None
    # A library outside the system's directories is found by a RUNPATH.
    if not libdir.startswith(("/usr/lib", "/lib")):
        libs.append(f"-Wl,-rpath,{libdir}")
    return pkg_config("--cflags", wanted), libs


def sources_in(directory):
    path = os.path.join(TOP, directory)
    return sorted(os.path.join(path, name) for name in os.listdir(path) if name.endswith(".cpp"))


def extension(version):
    binding = os.path.join(HERE, "_zorvik.cpp")
    compile_flags = ["-std=c++20", "-fvisibility=hidden"]
    installed = installed_library(version)
    if installed is not None:
        cflags, libs = installed
        # The arrays come from the platform layer's working memory.
        sources = [binding, os.path.join(TOP, "platform", "WorkingMemory.cpp")]
        return Extension("zorvik._zorvik", sources, include_dirs=[pybind11.get_include(), TOP], language="c++",
                         extra_compile_args=compile_flags + cflags, extra_link_args=libs)
    include_dirs = [pybind11.get_include(), os.path.join(TOP, "lib", "include"),
                    os.path.join(TOP, "codec", "include"), os.path.join(TOP, "codec", "private"), TOP]
    sources = [binding] + sources_in("lib/src") + sources_in("codec") + sources_in("platform")
    return Extension("zorvik._zorvik", sources, include_dirs=include_dirs, language="c++",
                     define_macros=[("ZORVIK_VERIFY", "1"), ("ZORVIK_LIBRARY_VERSION", f'"{version}"')],
                     extra_compile_args=compile_flags, extra_link_args=["-pthread"])


class ParallelBuild(build_ext):
    """Compiles the library's sources on several cores at once."""

    def build_extensions(self):
        compile_one = self.compiler.compile

        def compile_all(sources, *arguments, **options):
            with ThreadPoolExecutor(min(os.cpu_count() or 1, 8)) as pool:
                objects = pool.map(lambda source: compile_one([source], *arguments, **options), sources)
                return [o for group in objects for o in group]

        self.compiler.compile = compile_all
        super().build_extensions()


version = library_version()
setup(
    name="zorvik",
    version=version,
    description="NCW sample files (lossless compressed PCM) as numpy arrays, with python-soundfile's calls",
    packages=["zorvik"],
    package_dir={"zorvik": os.path.join(HERE, "zorvik")},
    package_data={"zorvik": ["py.typed"]},
    ext_modules=[extension(version)],
    cmdclass={"build_ext": ParallelBuild},
    install_requires=["numpy"],
    python_requires=">=3.9",
    zip_safe=False,
)
