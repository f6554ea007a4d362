#!/usr/bin/env bash
# Installs what the build needs when it is missing, then builds the programs
# in build/. Run from anywhere; installing takes root, and anyone else is
# told in one line what to install. The tests need more, which
# scripts/test.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."

# The compiler and build tools; pkg-config and cairo's headers for
# pclpreview; libcsv's static archive for mailing.
packages=(cmake g++ make pkg-config libcairo2-dev libcsv-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "build.sh: the build needs ${missing[*]}: run this as root, or apt-get install ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cmake -S . -B build
cmake --build build -j "$(nproc)"
