#!/usr/bin/env bash
# Installs a built tree twice, with cmake --install into a scratch prefix and
# as a Debian package, and checks what lands and that it runs. Takes the build
# directory as its argument; the package step needs root. The package it
# installs is removed again on every exit, a failure included.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d)
installed=""
cleanup() {
  if [ -n "$installed" ]; then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq pcl-barcodes >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The version has one source, the project's CMake version.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "check_install: no version in $build" >&2; exit 1; }
programs="VORKEL imb morvik pclpreview symchart"
expected_files=$(for p in $programs; do echo "bin/$p"; echo "share/man/man1/$p.1"; done
  echo share/doc/pcl-barcodes/README.md)
expected_files=$(echo "$expected_files" | LC_ALL=C sort)

fail() {
  echo "check_install: $*" >&2
  exit 1
}

# The programs answer --version and --help without opening the printer;
# should one open it all the same, it finds this file, never the system's
# default queue, and the check fails.
export PCL_PRINTER=$work/never-printed.pcl

# Runs each installed program for --version and --help, and reads its page.
check_programs() {
  local bin=$1 man_dir=$2
  for p in $programs; do
    [ "$("$bin/$p" --version)" = "$p $version" ] || fail "$p --version"
    "$bin/$p" --help | grep -q "Exit status" || fail "$p --help"
    sh man/lint.sh "$man_dir/$p.1" || fail "$p.1 renders with warnings"
    grep -q "^\.TH .* \"pcl-barcodes $version\"" "$man_dir/$p.1" ||
      fail "$p.1 is not of version $version"
  done
  [ ! -e "$PCL_PRINTER" ] || fail "a program opened the printer"
}

echo "== cmake --install"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
files=$(cd "$work/prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$files" = "$expected_files" ] || fail "installed files differ: $files"
check_programs "$work/prefix/bin" "$work/prefix/share/man/man1"

echo "== Debian package"
rm -f "$build"/pcl-barcodes_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/pcl-barcodes_"$version"_*.deb)
listed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | LC_ALL=C sort)
[ "$listed" = "$expected_files" ] || fail "package files differ: $listed"
[ "$(dpkg-deb -f "$deb" Package)" = pcl-barcodes ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
dpkg-deb -f "$deb" Depends | grep -q libcairo2 || fail "no dependency on libcairo2"
export DEBIAN_FRONTEND=noninteractive
installed=yes
apt-get install -y -qq --no-install-recommends "$(realpath "$deb")" >/dev/null
check_programs /usr/bin /usr/share/man/man1
man -w morvik >/dev/null || fail "man cannot find morvik(1)"
echo "install checks passed"
