#!/usr/bin/env python3
"""Turns the JSON output of build/benchmarks/quarn_benchmarks into the ratios docs/speed.md gives,
and draws the unison kernels' curve with gnuplot (Debian package gnuplot-nox).

Run the benchmarks with repetitions, so that the medians are used, e.g.

    taskset -c 2 build/benchmarks/quarn_benchmarks --benchmark_repetitions=9 \\
        --benchmark_enable_random_interleaving=true --benchmark_out=results.json
    scripts/benchmark-report.py results.json --plot docs/unison-kernels.png

Every figure printed is a ratio within the one run, or a share of one core, which is what can be
compared between machines. Exits non-zero if a goal is missed: the chosen kernel more than 10 %
slower than the fastest at any count, the bundle and the processor more than 15 % apart, or an
idle block (at space 0.4 or 0) above 2 % of the cheapest sounding block.
"""

import argparse
import json
import re
import subprocess
import sys
import tempfile

SAMPLE_RATE = 48000.0
BLOCK_SIZE = 512
KERNELS = ["scalar", "sse2", "avx2", "avx512", "neon"]


def medians(path):
    with open(path) as f:
        report = json.load(f)

    found = {}

    for b in report["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue

        if "error_occurred" in b and b["error_occurred"]:
            continue

        found.setdefault(b["run_name"], []).append(b)

    result = {}

    for name, runs in found.items():
        aggregate = [r for r in runs if r.get("run_type") == "aggregate"]
        result[name] = aggregate[0] if aggregate else runs[0]

    return result


def seconds(run):
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[run["time_unit"]]
    return run["real_time"] * scale


def unison_curves(runs):
    curves = {}

    for name, run in runs.items():
        m = re.fullmatch(r"unisonStep/(\w+)/(\d+)(/min_time:[0-9.]+)?", name)

        if m and "per_oscillator_sample" in run:
            curves.setdefault(m.group(1), {})[int(m.group(2))] = run["per_oscillator_sample"] * 1e9

    return curves


def report_kernels(curves):
    ok = True
    present = [k for k in KERNELS if k in curves]

    if not present:
        return ok

    print("Unison step, ns per oscillator-sample (medians), and the chosen kernel against the fastest:")
    print("count  " + "  ".join(f"{k:>7}" for k in present) + "   chosen  chosen/fastest")
    worst = 0.0

    for count in sorted(curves[present[0]]):
        values = [curves[k].get(count) for k in present]
        line = f"{count:5}  " + "  ".join(f"{v:7.3f}" if v is not None else "      -" for v in values)
        fastest = min(v for v in values if v is not None)

        if "chosen" in curves and count in curves["chosen"]:
            ratio = curves["chosen"][count] / fastest
            worst = max(worst, ratio)
            line += f"  {curves['chosen'][count]:7.3f}  {ratio:6.3f}" + ("  over 10 %" if ratio > 1.10 else "")

        print(line)

    if "chosen" in curves:
        print(f"chosen kernel against the fastest, worst count: {worst:.3f}")
        ok = worst <= 1.10

    # On 64-bit ARM: what benchmarks/arm-estimate.sh estimates from llvm-mca's models (goal: 3 x).
    if "scalar" in curves and "neon" in curves:
        for count in (32, 64):
            if count in curves["scalar"] and count in curves["neon"]:
                print(f"NEON against scalar at {count}: {curves['scalar'][count] / curves['neon'][count]:.2f} x as fast")

    if "avx2" in curves and "avx512" in curves:
        for count in (32, 64):
            if count in curves["avx2"] and count in curves["avx512"]:
                print(f"AVX-512 against AVX2 at {count}: {curves['avx2'][count] / curves['avx512'][count]:.2f} x as fast")

    return ok


def report_blocks(runs):
    ok = True

    def ratio(label, numerator, denominator, limit=None, at_most=None):
        nonlocal ok

        if numerator in runs and denominator in runs:
            value = seconds(runs[numerator]) / seconds(runs[denominator])
            print(f"{label}: {value * 100:.1f} %")

            if limit is not None and not (1 / limit <= value <= limit):
                ok = False

            if at_most is not None and value > at_most:
                ok = False

    ratio("idle block against the same block doing the whole work", "processBlock/idle", "processBlock/idle_whole_work")
    for space, name in (("0.4", "processBlock/idle"), ("0", "processBlock/idle_space_0")):
        ratio(f"idle block at space {space} against the cheapest sounding block (one note at unison 4)",
              name, "instanceCost/notes:1/unison:4", at_most=0.02)
    ratio("idle process call through the bundle against the cheapest sound there",
          "bundleProcess/idle", "bundleProcess/one_voice_unison_4")
    ratio("eight voices at unison 64, bundle against processor",
          "bundleProcess/eight_voices_unison_64", "processBlock/eight_voices_unison_64", 1.15)

    cells = {}

    for name, run in runs.items():
        m = re.fullmatch(r"instanceCost/notes:(\d+)/unison:(\d+)", name)

        if m:
            cells[(int(m.group(1)), int(m.group(2)))] = seconds(run)

    if cells:
        block = BLOCK_SIZE / SAMPLE_RATE
        cheapest = min(cells.values())
        counts = sorted({u for _, u in cells})
        print("\nOne instance at 48 kHz: per cent of one core (and against the cheapest cell)")
        print("| held notes | " + " | ".join(f"unison {u}" for u in counts) + " |")
        print("|---|" + "---|" * len(counts))

        for notes in sorted({n for n, _ in cells}):
            row = [cells.get((notes, u)) for u in counts]
            print(f"| {notes} | " + " | ".join(f"{t / block * 100:.2f} % ({t / cheapest:.1f} ×)" if t else "-" for t in row) + " |")

    return ok


def plot(curves, path):
    present = [k for k in KERNELS + ["chosen"] if k in curves]
    labels = {"scalar": "scalar reference", "sse2": "SSE2", "avx2": "AVX2", "avx512": "AVX-512", "neon": "NEON",
              "chosen": "chosen per count"}

    with tempfile.NamedTemporaryFile("w", suffix=".dat", delete=False) as data:
        for k in present:
            data.write(f"# {k}\n")

            for count in sorted(curves[k]):
                data.write(f"{count} {curves[k][count]}\n")

            data.write("\n\n")

    styles = []

    for i, k in enumerate(present):
        style = "points pt 6 ps 1.2 lc rgb 'black'" if k == "chosen" else "linespoints pt 7 ps 0.5"
        styles.append(f"'{data.name}' index {i} using 1:2 with {style} title '{labels[k]}'")

    script = "\n".join([
        "set terminal pngcairo size 900,520 font 'DejaVu Sans,10'",
        f"set output '{path}'",
        "set title 'Unison step: time per oscillator-sample against the count (medians of one interleaved run)'",
        "set xlabel 'unison count'",
        "set ylabel 'ns per oscillator-sample'",
        "set logscale y",
        "set xrange [3:65]",
        "set xtics 4",
        "set grid",
        "set yrange [0.5:12]",
        "set key right center box opaque",
        "plot " + ", ".join(styles),
    ])
    subprocess.run(["gnuplot"], input=script, text=True, check=True)


def main():
    parser = argparse.ArgumentParser(description="Ratios and the unison kernels' plot from the benchmarks' JSON output.")
    parser.add_argument("results", help="JSON file written with --benchmark_out")
    parser.add_argument("--plot", help="PNG file for the unison kernels' curve")
    args = parser.parse_args()

    runs = medians(args.results)
    curves = unison_curves(runs)
    ok = report_kernels(curves)
    print()
    ok = report_blocks(runs) and ok

    if args.plot:
        plot(curves, args.plot)

    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
