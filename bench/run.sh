#!/usr/bin/env bash
# Measures what a run of each program costs next to an empty static program,
# how VORKEL's cost grows with its text, what a piece of a --batch mailing
# costs next to separate runs and to other programs' batch modes, what a
# mailing of labels costs in CPU and memory next to imb --batch and
# glabels-3-batch, and which system calls a run makes.
#
# bash bench/run.sh [RUNS]    (default 400 rounds)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-400}
# A build of its own, so that the benchmark never reconfigures the user's.
build=${BENCH_BUILD_DIR:-build-bench}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target morvik VORKEL symchart imb \
  mailing bench_empty spawn_bench batch_bench mailing_bench rusage_run \
  >/dev/null

"$build"/bench/spawn_bench "$runs" "$build"/bench/bench_empty \
  "$build"/morvik/morvik "$build"/code39/VORKEL "$build"/symchart/symchart

echo
echo "a mailing: --batch against separate runs and other programs' batch modes"
"$build"/bench/batch_bench "$build"/morvik/morvik "$build"/code39/VORKEL \
  "$build"/imb/imb "$(command -v zint || true)" "$(command -v barcode || true)"

echo
# A few rounds only keep the benchmark working: a mailing of 1,000 records.
records=100000
[ "$runs" -lt 50 ] && records=1000
echo "a mailing of $records records against imb --batch and glabels-3-batch"
"$build"/bench/mailing_bench "$build"/bench/rusage_run "$build"/mailing/mailing \
  "$build"/imb/imb "$records" "$(command -v glabels-3-batch || true)"

echo
echo "system calls of one run (strace -c -f), PCL_PRINTER=/dev/null"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
trace() {
  echo "-- $*"
  PCL_PRINTER=/dev/null strace -f -c -o "$log" "$@" >/dev/null || true
  sed 's/^/  /' "$log"
}
trace "$build"/morvik/morvik 987650432 "4417 Birch Lane"
trace "$build"/code39/VORKEL '*HELLO-42*'
trace "$build"/symchart/symchart
