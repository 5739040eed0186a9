"""The compiled module zelarmt._zelarmt, built over an installed zelarmt that pkg-config finds.

PKG_CONFIG_PATH names the folder of zelarmt.pc for an installation outside the system's (cmake --install to a
prefix); the module then finds the libraries through a run path to the library folder that pkg-config gives.
"""
import shlex
import subprocess

import pybind11
from setuptools import Extension, setup


def pkg_config(*arguments):
    try:
        output = subprocess.run(["pkg-config", *arguments, "zelarmt"], check=True, capture_output=True, text=True)
    except FileNotFoundError:
        raise SystemExit("zelarmt: pkg-config is needed to find the installed library (apt-get install pkg-config)")
    except subprocess.CalledProcessError as failure:
        raise SystemExit("zelarmt: pkg-config cannot find zelarmt; install libzelarmt-dev, or set PKG_CONFIG_PATH "
                         "to the lib/pkgconfig folder of the prefix given to cmake --install\n" + failure.stderr)
    return output.stdout.strip()


libdir = pkg_config("--variable=libdir")
system = libdir.rstrip("/") in ("/usr/lib", "/usr/lib64", "/lib", "/usr/lib/x86_64-linux-gnu") or \
    libdir.startswith("/usr/lib/")
module = Extension(
    "zelarmt._zelarmt",
    sources=["src/module.cpp"],
    include_dirs=[pybind11.get_include()],
    extra_compile_args=shlex.split(pkg_config("--cflags")) + ["-std=c++20", "-fvisibility=hidden"],
    extra_link_args=shlex.split(pkg_config("--libs")),
    runtime_library_dirs=[] if system else [libdir],
    language="c++",
)

setup(version=pkg_config("--modversion"), ext_modules=[module])
