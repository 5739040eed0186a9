#!/usr/bin/env python3
"""Prints, per case of a zelarmt_bench JSON file, the medians and the ratios.

Usage: bench/report.py RESULTS.json [--markdown]

A case is a benchmark name without its last part (the implementation). The
time of a case is the median CPU time of its repetitions (or its one run);
the columns are ours (ns per operation, heap allocations per operation), the
ratios ours/floor, ours/memcpy, ours/cereal, ours/boost, and platform/stand-in
(the same calls over the project's platform against the minimal stand-in).
"""
import json
import sys
from collections import defaultdict

IMPLEMENTATIONS = ("ours", "floor", "floorPlatform", "memcpy", "cereal", "boost", "inMemory")
RATIOS = (("floor", "ours", "floor"), ("memcpy", "ours", "memcpy"), ("cereal", "ours", "cereal"),
          ("boost", "ours", "boost"), ("platform", "floorPlatform", "floor"), ("inMemory", "ours", "inMemory"))


def load(path):
    with open(path) as f:
        data = json.load(f)
    runs = defaultdict(list)
    medians = {}
    for bench in data["benchmarks"]:
        if bench.get("error_occurred"):
            raise SystemExit(f"{bench['name']}: {bench.get('error_message')}")
        name = bench.get("run_name", bench["name"])
        if name.endswith("/real_time"):  # the file cases, timed on the wall clock
            name = name[: -len("/real_time")]
        if bench.get("run_type") == "aggregate":
            if bench.get("aggregate_name") == "median":
                medians[name] = bench
        else:
            runs[name].append(bench)
    for name, repetitions in runs.items():
        if name not in medians:
            repetitions.sort(key=lambda b: b["cpu_time"])
            medians[name] = repetitions[len(repetitions) // 2]
    cases = defaultdict(dict)
    # In the order the cases were registered, whatever order they ran in.
    for name, bench in sorted(medians.items(), key=lambda item: item[1].get("family_index", 0)):
        case, _, implementation = name.rpartition("/")
        scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[bench.get("time_unit", "ns")]
        # The file cases wait for the disk: their time is the wall clock's.
        time = bench["real_time"] if case.startswith(("save1000File", "load1000File")) else bench["cpu_time"]
        cases[case][implementation] = (time * scale, bench.get("allocs"))
    return data.get("context", {}), cases


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    markdown = "--markdown" in sys.argv[2:]
    context, cases = load(sys.argv[1])
    header = ["case", "ours ns", "allocs"] + [f"ours/{r[0]}" if r[0] != "platform" else "platform/stand-in"
                                              for r in RATIOS]
    rows = []
    worst = {r[0]: (0.0, "") for r in RATIOS}
    for case in cases:
        times = cases[case]
        if "ours" not in times:
            continue
        ours, allocs = times["ours"]
        row = [case, f"{ours:.1f}", "-" if allocs is None else f"{allocs:.3g}"]
        for label, numerator, denominator in RATIOS:
            if numerator in times and denominator in times and times[denominator][0] > 0:
                ratio = times[numerator][0] / times[denominator][0]
                row.append(f"{ratio:.2f}")
                if ratio > worst[label][0]:
                    worst[label] = (ratio, case)
            else:
                row.append("-")
        rows.append(row)
    if markdown:
        print("| " + " | ".join(header) + " |")
        print("|" + "|".join("---" for _ in header) + "|")
        for row in rows:
            print("| " + " | ".join(row) + " |")
    else:
        widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
        for row in [header] + rows:
            print("  ".join(str(c).ljust(w) if i == 0 else str(c).rjust(w) for i, (c, w) in enumerate(zip(row, widths))))
    print()
    for label, (ratio, case) in worst.items():
        if case:
            name = "platform/stand-in" if label == "platform" else f"ours/{label}"
            print(f"worst {name}: {ratio:.2f} ({case})")
    if context.get("peers missing", "none") != "none":
        print(f"peers missing: {context['peers missing']}")


if __name__ == "__main__":
    main()
