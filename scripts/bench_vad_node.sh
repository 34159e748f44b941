#!/usr/bin/env bash
# Runs the audio benchmarks (bench_audio), then measures the detector's tight loop, the
# published model through the same C++ API, and the published model through
# onnxruntime-node in alternating rounds on this machine, and prints each round's per-frame
# costs and the median ratio of the detector to onnxruntime-node (goal: at most 0.5). Wall-clock time is the figure; CPU time is printed beside it, as it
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
echo "Silero model, tight loop, per frame, wall / CPU microseconds: the detector (the model reduced"
echo "to its 16 kHz network), the published model as it is through the same C++ API, and"
echo "onnxruntime-node with the published model; ratios of wall times against onnxruntime-node."
printf '  %-5s %17s %17s %17s %10s %10s\n' round detector "published model" onnxruntime-node detector published
ratios=()
for round in $(seq 1 "$rounds"); do
  build/default/bench/bench_audio --benchmark_filter='BM_(Detector|PublishedModel)TightLoop' \
    --benchmark_out="$results" --benchmark_out_format=json >/dev/null 2>&1
  read -r ours_wall ours_cpu published_wall published_cpu < <(node -e '
    const runs = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).benchmarks;
    const figures = (prefix) => {
      const run = runs.find((r) => r.name.startsWith(prefix));
      return [run.real_time.toFixed(2), run.cpu_time.toFixed(2)];
    };
    console.log([...figures("BM_DetectorTightLoop"), ...figures("BM_PublishedModelTightLoop")].join(" "));' "$results")
  read -r node_wall node_cpu < <(node scripts/bench_vad_node.js "$node_dir/node_modules" "$model")
  ratio="$(awk -v a="$ours_wall" -v b="$node_wall" 'BEGIN { printf "%.2f", a / b }')"
  published_ratio="$(awk -v a="$published_wall" -v b="$node_wall" 'BEGIN { printf "%.2f", a / b }')"
  ratios+=("$ratio")
  printf '  %-5s %8.2f / %6.2f %8.2f / %6.2f %8.2f / %6.2f %10s %10s\n' "$round" "$ours_wall" "$ours_cpu" \
    "$published_wall" "$published_cpu" "$node_wall" "$node_cpu" "$ratio" "$published_ratio"
done
median="$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')"
echo "  ratio detector / onnxruntime-node (median of $rounds rounds, wall): $median"
