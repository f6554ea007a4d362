#!/usr/bin/env bash
# Installs a built tree twice, with cmake --install into a scratch prefix and
# as a Debian package, and checks what lands and that it runs. Takes the build
# directory as its argument; the package step needs root.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

expected_files="bin/VORKEL
bin/morvik
bin/symchart
share/doc/pcl-barcodes/README.md
share/man/man1/VORKEL.1
share/man/man1/morvik.1
share/man/man1/symchart.1"

fail() {
  echo "check_install: $*" >&2
  exit 1
}

# Runs each installed program for --version and --help, and reads its page.
check_programs() {
  local bin=$1 man_dir=$2
  for p in morvik VORKEL symchart; do
    [ "$("$bin/$p" --version)" = "$p 1.0.0" ] || fail "$p --version"
    "$bin/$p" --help | grep -q PCL_PRINTER || fail "$p --help"
    sh man/lint.sh "$man_dir/$p.1" || fail "$p.1 renders with warnings"
  done
}

echo "== cmake --install"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
files=$(cd "$work/prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$files" = "$expected_files" ] || fail "installed files differ: $files"
check_programs "$work/prefix/bin" "$work/prefix/share/man/man1"

echo "== Debian package"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/pcl-barcodes_*_*.deb)
listed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | LC_ALL=C sort)
[ "$listed" = "$expected_files" ] || fail "package files differ: $listed"
[ "$(dpkg-deb -f "$deb" Package)" = pcl-barcodes ] || fail "package name"
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq --no-install-recommends "$(realpath "$deb")" >/dev/null
check_programs /usr/bin /usr/share/man/man1
man -w morvik >/dev/null || fail "man cannot find morvik(1)"
apt-get remove -y -qq pcl-barcodes >/dev/null
echo "install checks passed"
