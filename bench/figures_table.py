#!/usr/bin/env python3
"""The table of bench/README.md from the JSON that bench/figures.sh writes.

    python3 bench/figures_table.py OUT PREFIX    (PREFIX "all" or "one": OUT/PREFIX-1.json, -3, -10)

One row per benchmark: its time in ms at 1, 3 and 10 years (the median or another figure where the
benchmark names one), a few counters beside it, and the growth from 1 to 10 years.
"""
import json
import os
import re
import sys

# Counters worth showing beside the time, in this order.
SHOWN = ["median_ms", "p95_ms", "max_ms", "whole_ms", "max_ui_gap_ms", "floor_ms", "times_floor", "slowestFrameMs",
         "peak_rss_mb", "growth_mb", "growth_last_100_kb", "rows", "index_read"]


def load(path):
    if not os.path.exists(path):
        return {}
    try:
        with open(path) as f:
            data = json.load(f)
    except ValueError:  # a run still writing its file
        return {}
    out = {}
    for b in data.get("benchmarks", []):
        if b.get("run_type") == "aggregate" or "error_occurred" in b:
            continue
        unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
        name = re.sub(r"/(iterations:\d+|real_time|manual_time|process_time)", "", b["name"])
        out[name] = (b["real_time"] * unit, {k: b[k] for k in SHOWN if k in b})
    return out


def num(v):
    return f"{v:.0f}" if abs(v) >= 100 else f"{v:.3g}"


def cell(entry):
    if not entry:
        return "–"
    ms, counters = entry
    main = counters.get("median_ms", ms)
    text = num(main)
    extra = [f"{k} {num(v)}" for k, v in counters.items() if k != "median_ms"]
    return text + ("; " + ", ".join(extra) if extra else "")


def main():
    folder, prefix = sys.argv[1], sys.argv[2]
    runs = {y: load(os.path.join(folder, f"{prefix}-{y}.json")) for y in (1, 3, 10)}
    names = []
    for y in (10, 3, 1):
        for n in runs[y]:
            if n not in names:
                names.append(n)
    print("| benchmark | 1 year | 3 years | 10 years | 10 y / 1 y |")
    print("|---|---|---|---|---|")
    for n in names:
        e = [runs[y].get(n) for y in (1, 3, 10)]
        growth = "–"
        if e[0] and e[2]:
            a = e[0][1].get("median_ms", e[0][0])
            b = e[2][1].get("median_ms", e[2][0])
            growth = f"{b / a:.2g}" if a > 0 else "–"
        print(f"| `{n}` | {cell(e[0])} | {cell(e[1])} | {cell(e[2])} | {growth} |")


if __name__ == "__main__":
    main()
