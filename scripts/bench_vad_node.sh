#!/usr/bin/env bash
# Runs the audio benchmarks (bench_audio), then measures the detector's tight loop and the
# same Silero model through onnxruntime-node in alternating rounds on this machine, and
# prints each round's per-frame costs and the median ratio (goal: ours at most 0.5 of
# onnxruntime-node's). Wall-clock time is the figure; CPU time is printed beside it, as it
# is less disturbed by other work on the machine. onnxruntime-node is installed from npm
# into build/node-bench (git-ignored) on first use.
#   scripts/bench_vad_node.sh [rounds]      (default 3)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

rounds="${1:-3}"
node_dir="build/node-bench"
model="third_party/silero_vad.onnx"
[ -f "$model" ] || { echo "model missing: run scripts/setup.sh first" >&2; exit 1; }
command -v node >/dev/null && command -v npm >/dev/null || { echo "node and npm are needed" >&2; exit 1; }

if [ ! -d "$node_dir/node_modules/onnxruntime-node" ]; then
  mkdir -p "$node_dir"
  # The CPU binaries ship inside the package; its install script only fetches GPU extras.
  npm install --prefix "$node_dir" --ignore-scripts --no-audit --no-fund onnxruntime-node@1.21.0 >/dev/null
fi

cmake --preset default >/dev/null
cmake --build --preset default --target bench_audio >/dev/null

build/default/bench/bench_audio

results="$node_dir/bench_detector.json"
echo
echo "Detector, tight loop, per frame (wall / CPU, microseconds):"
printf '  %-7s %18s %18s %14s\n' round "C++ (C++ API)" onnxruntime-node "ratio wall/cpu"
ratios=()
for round in $(seq 1 "$rounds"); do
  build/default/bench/bench_audio --benchmark_filter=BM_DetectorTightLoop \
    --benchmark_out="$results" --benchmark_out_format=json >/dev/null 2>&1
  read -r ours_wall ours_cpu < <(node -e '
    const runs = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).benchmarks;
    const run = runs.find((r) => r.name.startsWith("BM_DetectorTightLoop"));
    console.log(run.real_time.toFixed(2), run.cpu_time.toFixed(2));' "$results")
  read -r node_wall node_cpu < <(node scripts/bench_vad_node.js "$node_dir/node_modules" "$model")
  ratio="$(awk -v a="$ours_wall" -v b="$node_wall" 'BEGIN { printf "%.2f", a / b }')"
  ratio_cpu="$(awk -v a="$ours_cpu" -v b="$node_cpu" 'BEGIN { printf "%.2f", a / b }')"
  ratios+=("$ratio")
  printf '  %-7s %8.2f / %7.2f %8.2f / %7.2f %7s / %5s\n' "$round" "$ours_wall" "$ours_cpu" "$node_wall" "$node_cpu" \
    "$ratio" "$ratio_cpu"
done
median="$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')"
echo "  ratio C++ / node (median of $rounds rounds, wall): $median"
