#!/usr/bin/env bash
# Runs the audio benchmarks (bench_audio), then measures the same Silero model through
# onnxruntime-node on this machine in the same run, and prints the ratio of the two
# tight-loop per-frame costs (goal: ours at most 0.6 of onnxruntime-node's).
# onnxruntime-node is installed from npm into build/node-bench (git-ignored) on first use.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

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

results="$node_dir/bench_audio.json"
build/default/bench/bench_audio --benchmark_out="$results" --benchmark_out_format=json
ours="$(node -e '
  const runs = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).benchmarks;
  const run = runs.find((r) => r.name.startsWith("BM_DetectorTightLoop"));
  console.log(run.real_time.toFixed(2));' "$results")"
theirs="$(node scripts/bench_vad_node.js "$node_dir/node_modules" "$model")"

echo
echo "Detector, tight loop, per frame:"
printf '  C++ (ONNX Runtime C++ API): %8.2f us\n' "$ours"
printf '  onnxruntime-node:           %8.2f us\n' "$theirs"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "  ratio C++ / node:           %8.2f\n", a / b }'
