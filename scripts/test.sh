#!/usr/bin/env bash
# Installs what the tests need, then builds and tests the project three ways:
# under AddressSanitizer and UBSan, with libFuzzer for a bounded time, and as
# released, whose installation and benchmark come last. Run from anywhere as
# root (the package steps use apt-get).
set -euo pipefail
cd "$(dirname "$0")/.."

# Every package a step below needs, named, since recommended packages are
# not installed: the build tools and the libraries the programs and the
# tests link (cairo for pclpreview, libcsv for mailing, GoogleTest); clang
# and its fuzzing runtime; the fonts pclpreview draws text in; the second
# opinions the tests call (a Code 39 decoder, another IMb encoder, readers
# of SVG and PDF), the tracer, the manual's renderers, mount for a small
# filesystem of a test's own and the print server a test starts; what the
# package check needs (file and dpkg-dev for the package's library
# dependencies); and the peers the benchmark measures.
packages=(cmake g++ make pkg-config libcairo2-dev libcsv-dev libgtest-dev
  clang libclang-rt-14-dev fonts-dejavu-core fonts-urw-base35 zbar-tools
  zint librsvg2-bin poppler-utils strace man-db groff-base mount cups
  cups-client file dpkg-dev barcode)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

jobs=$(nproc)
werror=OFF
[ "${CI:-}" = true ] && werror=ON
fuzz_seconds=${FUZZ_SECONDS:-60}

echo "== sanitizers"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPCL_SANITIZE=ON \
  -DPCL_REQUIRE_TEST_TOOLS=ON -DPCL_WERROR="$werror" >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan -j "$jobs" --output-on-failure

echo "== fuzzing, ${fuzz_seconds}s a target"
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPCL_FUZZ=ON -DBUILD_TESTING=OFF \
  -DPCL_WERROR="$werror" >/dev/null
cmake --build build-fuzz -j "$jobs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pids=()
for target in morvik/compose pcl/postnet code39/code39 imb/encoder \
  pcl/page_reader; do
  name=$(basename "$target")
  mkdir -p "$work/$name"
  # New inputs go to the scratch corpus first, so the seeds stay as they are.
  ./build-fuzz/"${target}_fuzzer" -max_total_time="$fuzz_seconds" \
    -max_len=8192 -artifact_prefix="$work/$name-" "$work/$name" \
    "${target}_corpus" >"$work/$name.log" 2>&1 &
  pids+=("$!:$name")
done
failed=0
for entry in "${pids[@]}"; do
  if ! wait "${entry%%:*}"; then
    name=${entry#*:}
    echo "fuzzer $name failed:"
    tail -n 40 "$work/$name.log"
    failed=1
  fi
done
[ "$failed" = 0 ] || exit 1
grep -h "^Done" "$work"/*.log

echo "== release"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DPCL_REQUIRE_TEST_TOOLS=ON \
  -DPCL_WERROR="$werror" >/dev/null
cmake --build build -j "$jobs"
echo "== release tests"
ctest --test-dir build -j "$jobs" --output-on-failure
bash scripts/check_install.sh build
echo "== benchmark, a few rounds to keep it working"
bash bench/run.sh 5
