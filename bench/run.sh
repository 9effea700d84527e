#!/usr/bin/env bash
# make bench: runs the micro-benchmarks, then the whole-process measurements, which end with the
# one summary table (the key micro figures included). Figures are reported, never judged: the
# run fails only when something cannot be built or started.
#   bench/run.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: bench/run.sh BUILD_DIR}
micro_json="$build/bench/micro_bench.json"

echo "== colour fidelity =="
"$build/bench/color_fidelity"

echo
echo "== micro-benchmarks =="
"$build/bench/micro_bench" --benchmark_out="$micro_json" --benchmark_out_format=json

echo
echo "== whole-process measurements (about a minute and a quarter) =="
"$build/bench/process_bench" --brunomel "$build/brunomel" --floor "$build/bench/floor_clock" \
  --tty-clock "$(command -v tty-clock || echo /usr/games/tty-clock)" --micro-json "$micro_json" |
  tee "$build/bench/process_bench.txt"

echo
echo "== browser edition (about 12 minutes: 5 rounds each in Chromium, Firefox and WebKit) =="
node bench/web/web_bench.mjs
