#!/usr/bin/env bash
# Builds the benchmarks in release mode (build-release/, or the build ZELVANET_BUILD_DIR
# names) and prints in one run the figures as medians and ratios: start-up and peak
# memory against the minimal Qt program (on Qt's offscreen platform, and on an X display
# when there is one or xvfb-run is installed), registry read, recorded batch of 60 writes,
# statistics cycle, the clients view's cycle with 250 clients, and the CPU time of a
# session's start and stop.
#
#   bash scripts/bench.sh            ZLVN_BENCH_REPETITIONS (default 5) runs of each
set -euo pipefail
cd "$(dirname "$0")/.."
build="${ZELVANET_BUILD_DIR:-build-release}"
reps="${ZLVN_BENCH_REPETITIONS:-5}"
programs=(zlvn_startup_bench zlvn_registry_bench zlvn_settings_bench zlvn_statistics_bench zlvn_session_bench
  zlvn_clients_bench)

if [ -z "${ZELVANET_BUILD_DIR:-}" ]; then
  bash scripts/setup.sh
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZLVN_WITH_TESTS=OFF \
    -DZLVN_WITH_BENCH=ON >/dev/null
fi
cmake --build "$build" --target "${programs[@]}" >/dev/null

out=$(mktemp -d /tmp/zlvn-bench-XXXXXX)
trap 'rm -rf "$out"' EXIT
for program in "${programs[@]}"; do
  path=$(find "$build/bench" -name "$program" -type f | head -n 1)
  echo "running $program ($reps repetitions)" >&2
  # The start-up figure is the mean over 20 starts already; fewer repetitions of it.
  n=$reps
  [ "$program" = zlvn_startup_bench ] && n=$(( reps < 3 ? reps : 3 ))
  # Start-up is also measured on an X display: the one there is, else Xvfb when installed.
  wrap=()
  if [ "$program" = zlvn_startup_bench ] && [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    wrap=(xvfb-run -a -s "-screen 0 480x640x24")
  fi
  "${wrap[@]}" "$path" --benchmark_repetitions="$n" --benchmark_format=json \
    --benchmark_out="$out/$program.json" --benchmark_out_format=json >/dev/null
done

python3 - "$out" <<'EOF'
import json, os, statistics, sys

folder = sys.argv[1]
runs = {}
for name in os.listdir(folder):
    with open(os.path.join(folder, name)) as f:
        for b in json.load(f)["benchmarks"]:
            if b.get("run_type") == "aggregate" or b.get("error_occurred"):
                continue
            # "BM_StartupRatio/iterations:20/manual_time": the family name is enough.
            runs.setdefault(b["run_name"].split("/")[0], []).append(b)

def median(bench, key):
    values = [b[key] for b in runs.get(bench, []) if key in b]
    return statistics.median(values) if values else None

def show(label, value, unit, scale=1.0):
    print(f"{label:<34} {'not measured' if value is None else f'{value * scale:.3f} {unit}'}")

n = max((len(v) for v in runs.values()), default=0)
print(f"medians of up to {n} repetitions each")
z, m = median("BM_StartupRatio", "zelvanet_ms"), median("BM_StartupRatio", "minimal_qt_ms")
show("start-up zelvanet", z, "ms")
show("start-up minimal Qt program", m, "ms")
show("start-up ratio", median("BM_StartupRatio", "ratio"), "x")
show("start-up ratio, same libraries", median("BM_StartupRatio", "ratio_same_libs"), "x")
show("on an X display: zelvanet", median("BM_StartupRatioOnDisplay", "zelvanet_ms"), "ms")
show("  minimal Qt program", median("BM_StartupRatioOnDisplay", "minimal_qt_ms"), "ms")
show("  ratio", median("BM_StartupRatioOnDisplay", "ratio"), "x")
show("peak memory zelvanet", median("BM_StartupRatio", "zelvanet_peak_kb"), "KiB")
show("peak memory minimal Qt program", median("BM_StartupRatio", "minimal_qt_peak_kb"), "KiB")
show("peak memory ratio", median("BM_StartupRatio", "peak_ratio"), "x")
# Google Benchmark reports times in each benchmark's own unit.
def time(bench, key="real_time"):
    runs_of = runs.get(bench, [])
    if not runs_of:
        return None
    factor = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[runs_of[0]["time_unit"]]
    return median(bench, key) * factor
show("registry read, helper (DWORD)", time("BM_HelperReadDword"), "us", 1e6)
show("registry read, raw call", time("BM_ReadExistingDword"), "us", 1e6)
show("recorded batch of 60, helpers", time("BM_HelperBatchOf60Writes"), "ms", 1e3)
show("batch of 60, raw calls", time("BM_BatchOf60Writes"), "ms", 1e3)
show("recorder batch of 60 new values", time("BM_RecorderBatchOf60"), "ms", 1e3)
show("  CPU", time("BM_RecorderBatchOf60", "cpu_time"), "ms", 1e3)
show("options load", time("BM_OptionsLoad"), "ms", 1e3)
show("statistics cycle, two interfaces", time("BM_StatisticsCycleTwoInterfaces"), "us", 1e6)
show("  the same with index lookup", time("BM_StatisticsCycleWithIndexLookup"), "us", 1e6)
show("session start CPU", time("BM_SessionStart", "cpu_time"), "ms", 1e3)
show("session stop CPU", time("BM_SessionStop", "cpu_time"), "ms", 1e3)
show("clients view cycle, 250 clients", time("BM_ClientsCycle250"), "ms", 1e3)
EOF
