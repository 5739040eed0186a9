#!/usr/bin/python3
"""Speed of the Python package on 1,000,000 planar vectors (not a test).

    PYTHONPATH=build/python /usr/bin/python3 python/bench/bench_python.py [--count N] [--build build]

Measures write_array and read_array of N Vect values, iteration over the same archive into value objects, and
the library's own top-level saves and loads of the same archive from C (build/python/zelarmt_python_bench_reference);
prints each as seconds, values a second, and the ratio to C. The best of --repeat runs counts.
"""
import argparse
import os
import subprocess
import tempfile
import time

import numpy

import zelarmt


def best(repeat, run):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--count", type=int, default=1_000_000)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--build", default="build")
    options = parser.parse_args()
    n = options.count
    values = numpy.zeros(n, zelarmt.Vect.dtype)
    values["x"] = numpy.arange(n)
    values["y"] = 0.5 - numpy.arange(n)
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "vectors.zar")
        reference = os.path.join(options.build, "python", "zelarmt_python_bench_reference")
        c_write = c_read = float("inf")
        for _ in range(options.repeat):
            lines = subprocess.run([reference, os.path.join(folder, "c.zar"), str(n)], check=True,
                                   capture_output=True, text=True).stdout.split()
            c_write, c_read = min(c_write, float(lines[1])), min(c_read, float(lines[3]))
        write = best(options.repeat, lambda: zelarmt.write_array(path, values, zelarmt.Vect))
        read = best(options.repeat, lambda: zelarmt.read_array(path, zelarmt.Vect))
        assert (zelarmt.read_array(path, zelarmt.Vect) == values).all()
        with open(path, "rb") as file, open(os.path.join(folder, "c.zar"), "rb") as c_file:
            same = file.read() == c_file.read()

        def iterate():
            with zelarmt.open(path) as archive:
                for _records in archive:
                    pass

        iteration = best(min(options.repeat, 3), iterate)
        print(f"{n:,} cmath_vect values; the archives written by Python and by C are the same bytes: {same}")
        print(f"{'operation':<34} {'seconds':>8} {'values/s':>14} {'vs C':>6}")
        for name, seconds, c_seconds in [
            ("write_array", write, c_write),
            ("C: top-level saves, commit", c_write, c_write),
            ("read_array", read, c_read),
            ("C: open, top-level loads", c_read, c_read),
            ("iteration into Vect objects", iteration, c_read),
        ]:
            print(f"{name:<34} {seconds:8.3f} {n / seconds:14,.0f} {seconds / c_seconds:6.2f}")


if __name__ == "__main__":
    main()
