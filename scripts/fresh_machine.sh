#!/usr/bin/env bash
# Tries the README's two set-up commands on a fresh machine: builds a
# minimal Debian 12 root holding only what a new machine of this project's
# kind ships, clones the committed HEAD of this checkout into it, and runs
# the two commands there in a chroot, read from the clone's README so that
# they cannot drift apart from what is tried. Run as root.
#
# Ends with 0 when both commands did what the README says, and with 1 when
# anything failed. Only when Debian's archive cannot be reached at all does
# it say so in one line and end with 0, so that an outage of the archive
# never blocks a change.
#
# The root as made is kept in /var/cache/pcl-barcodes (FRESH_MACHINE_CACHE
# changes that) for a week, and every run unpacks a copy of its own, which
# it removes again on every exit.
set -euo pipefail

if [ "$(id -u)" != 0 ]; then
  echo "fresh_machine.sh: run as root: it builds a root and chroots into it" >&2
  exit 1
fi
# Everything is mounted in a mount namespace of our own, so that no mount
# of the root is ever seen outside it, and none outlives the run however it
# ends, a kill included.
if [ -z "${FRESH_MACHINE_NAMESPACE:-}" ]; then
  FRESH_MACHINE_NAMESPACE=1 exec unshare --mount --propagation private -- \
    bash "$(realpath "$0")" "$@"
fi
cd "$(dirname "$0")/.."

suite=bookworm
# What a new machine of the project's kind ships besides Debian's essential
# packages and apt: the compilers, the build tools, git, GoogleTest's
# sources, perl, strace and the manual pages' tools.
fresh_packages=g++,clang,cmake,make,ninja-build,git,googletest,perl,strace,groff-base,man-db
cache=${FRESH_MACHINE_CACHE:-/var/cache/pcl-barcodes}
# The messages of apt and mmdebstrap that mean the archive could not be
# reached, as opposed to any other failure.
unreachable='Failed to fetch|Temporary failure resolving|Could not resolve|Could not connect|Unable to connect|Connection failed|Connection timed out|Network is unreachable|No route to host'

fail() {
  echo "fresh_machine.sh: $*" >&2
  exit 1
}

archive_unreachable() {
  echo "fresh_machine.sh: Debian's archive cannot be reached ($1), so the fresh machine is not tried"
  exit 0
}

# Everything of the run is in one directory, mmdebstrap's scratch root
# included.
work=$(mktemp -d /var/tmp/pcl-fresh.XXXXXX)
root=$work/root
export TMPDIR=$work
mounts=()
cleanup() {
  local status=$? pid dir i
  set +e
  # Whatever still runs in a root of ours, a daemon a package started or a
  # test left behind, would keep its mounts busy.
  for dir in /proc/[0-9]*; do
    case $(readlink "$dir/root" 2>/dev/null) in
    "$work"/*)
      pid=${dir#/proc/}
      kill -KILL "$pid" 2>/dev/null
      ;;
    esac
  done
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}"
  done
  # Anything else mounted in the directory, by an mmdebstrap that was
  # stopped, say, goes too, the deepest first.
  awk -v work="$work/" 'index($5, work) == 1 { print $5 }' \
    /proc/self/mountinfo | sort -r | while read -r mount; do
    umount -l "$mount"
  done
  # The directory is removed only once nothing is mounted in it, and never
  # across a file system boundary.
  if awk -v work="$work/" 'index($5, work) == 1 { found = 1 }
    END { exit !found }' /proc/self/mountinfo; then
    echo "fresh_machine.sh: $work still has mounts; left in place" >&2
    exit 1
  fi
  rm -rf --one-file-system "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Whether the sources in the file $1 can be reached, tried with an apt-get
# update into a scratch directory, which touches none of the machine's own
# lists.
sources_reachable() {
  mkdir -p "$work/probe/partial"
  apt-get update -qq -o Dir::Etc::SourceList="$1" \
    -o Dir::Etc::SourceParts=/dev/null -o Dir::State::Lists="$work/probe" \
    --error-on=any >/dev/null 2>&1
}

# mmdebstrap itself, installed when missing.
if ! command -v mmdebstrap >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  if ! apt-get update -qq >"$work/apt.log" 2>&1 ||
    ! apt-get install -y -qq --no-install-recommends mmdebstrap \
      >>"$work/apt.log" 2>&1; then
    grep -qE "$unreachable" "$work/apt.log" &&
      archive_unreachable "mmdebstrap could not be installed"
    cat "$work/apt.log" >&2
    fail "cannot install mmdebstrap"
  fi
fi

# The machine's own sources of Debian's archive, as apt knows them: each
# suite and component it takes from Debian, leaving out other vendors'
# repositories, which the root must not need.
debian_sources() {
  apt-get indextargets --format \
    '$(TARGET_OF) $(REPO_URI) $(RELEASE) $(COMPONENT) $(ORIGIN)' \
    'Identifier: Packages' |
    awk '$1 == "deb" && $5 == "Debian" { print "deb " $2 " " $3 " " $4 }' |
    sort -u
}
mapfile -t sources < <(debian_sources)
if [ ${#sources[@]} = 0 ]; then
  # The origin of a source is known once its index has been downloaded.
  apt-get update -qq >/dev/null 2>&1 || true
  mapfile -t sources < <(debian_sources)
  [ ${#sources[@]} -gt 0 ] ||
    archive_unreachable "apt-get update found none of its sources"
fi

# The root as made, one per suite, package set and sources, made again once
# it is a week old, so that the updates a new machine would have come in.
mkdir -p "$cache"
key=$(printf '%s\n' "$suite" "$fresh_packages" "${sources[@]}" | sha256sum |
  cut -c1-16)
base=$cache/fresh-root-$key.tar
exec 9>"$cache/lock"
flock 9
find "$cache" -maxdepth 1 -name 'fresh-root-*.tar' -mtime +6 -delete
rm -f "$cache"/fresh-root-*.partial
if [ ! -f "$base" ]; then
  echo "== making a fresh Debian 12 root"
  if ! mmdebstrap --variant=apt --format=tar --include="$fresh_packages" \
    "$suite" "$base.partial" "${sources[@]}" >"$work/mmdebstrap.log" 2>&1; then
    rm -f "$base.partial"
    # Only an archive that cannot be reached at all is an outage; one that
    # answers the probe failed mmdebstrap otherwise.
    printf '%s\n' "${sources[@]}" >"$work/sources.list"
    grep -qE "$unreachable" "$work/mmdebstrap.log" &&
      ! sources_reachable "$work/sources.list" &&
      archive_unreachable "mmdebstrap could not download"
    tail -n 40 "$work/mmdebstrap.log" >&2
    fail "mmdebstrap failed"
  fi
  find "$cache" -maxdepth 1 -name 'fresh-root-*.tar' -delete
  mv "$base.partial" "$base"
fi
flock -u 9

echo "== unpacking a copy of the fresh root"
mkdir -m 0755 "$root"
tar -C "$root" -xf "$base"
# The machine's name resolution, as a machine of its own would have it.
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
cp -L /etc/hosts "$root/etc/hosts"
# A chroot starts no services: the cupsd the cups package would start
# would outlive the run and listen on this machine's loopback.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 0755 "$root/usr/sbin/policy-rc.d"

mount_in_root() {
  local target=$root/$1
  shift
  mkdir -p "$target"
  mount "$@" "$target"
  mounts+=("$target")
}
# The root is a mount point of its own, as a machine's root is, so that a
# mount namespace can be made private inside it, as unshare -m does.
mount_in_root . --bind "$root"
mount_in_root proc -t proc proc
mount_in_root sys -t sysfs -o ro sysfs
# A /dev of the root's own, with only the devices a machine's programs
# use, so that no device of this machine, a printer among them, is reached
# from the root; ptys come from a devpts of its own.
mount_in_root dev -t tmpfs -o mode=0755,nosuid tmpfs
for node in null:1:3 zero:1:5 full:1:7 random:1:8 urandom:1:9 tty:5:0; do
  IFS=: read -r name major minor <<<"$node"
  mknod -m 0666 "$root/dev/$name" c "$major" "$minor"
done
ln -s /proc/self/fd "$root/dev/fd"
ln -s /proc/self/fd/0 "$root/dev/stdin"
ln -s /proc/self/fd/1 "$root/dev/stdout"
ln -s /proc/self/fd/2 "$root/dev/stderr"
mount_in_root dev/pts -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts
ln -s pts/ptmx "$root/dev/ptmx"
mount_in_root dev/shm -t tmpfs -o mode=1777,nosuid,nodev tmpfs

# Runs the shell command $1 in the root, with $2... as its arguments, as a
# new machine's root user would, with a clean environment; CI and
# FUZZ_SECONDS go through, as the test command reads them.
in_root() {
  local env=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
  [ -n "${CI:-}" ] && env+=("CI=$CI")
  [ -n "${FUZZ_SECONDS:-}" ] && env+=("FUZZ_SECONDS=$FUZZ_SECONDS")
  # In the background, so that a signal to this script is handled at once
  # rather than once the command ends; the cleanup ends what runs in the
  # root.
  chroot "$root" /usr/bin/env -i "${env[@]}" bash -c "$1" bash "${@:2}" &
  wait $!
}

# The first apt-get update in the root tells whether the archive can be
# reached, failing on any index it cannot download; its lists are removed
# again, as the root was made without them.
if ! in_root 'apt-get update -qq --error-on=any' >"$work/update.log" 2>&1; then
  grep -qE "$unreachable" "$work/update.log" &&
    archive_unreachable "apt-get update in the root could not download"
  cat "$work/update.log" >&2
  fail "apt-get update in the root failed"
fi
find "$root/var/lib/apt/lists" -maxdepth 1 -type f -delete

echo "== cloning $(git rev-parse --short HEAD) into the root"
clone=/root/pcl-barcodes
git clone --quiet --no-checkout --no-hardlinks "$(pwd)" "$root$clone"
git -C "$root$clone" checkout --quiet --detach "$(git rev-parse HEAD)"

# The README's set-up commands: the indented lines of its Set-up section.
mapfile -t commands < <(awk '/^## / { setup = ($0 == "## Set-up") }
  setup && /^    / { sub(/^    /, ""); print }' "$root$clone/README.md")
[ ${#commands[@]} = 2 ] ||
  fail "the README's Set-up section holds ${#commands[@]} commands, not 2"

# Each command runs in the clone, bounded in time so that a hang fails the
# run well within CI's limit.
run_command() {
  in_root 'cd "$1" && timeout --kill-after=30 "$2" bash -c "$3"' \
    "$clone" "$1" "$2"
}

echo "== the README's first command: ${commands[0]}"
status=0
run_command 600 "${commands[0]}" || status=$?
echo "== it ended with status $status"
# The command ends with morvik's status, 2 for a printed page, so what it
# left is checked rather than its status: a whole page in label.pcl, which
# ends with the printer reset, and every program built, which installing
# them needs.
[ "$(tail -c 2 "$root$clone/label.pcl" 2>/dev/null)" = $'\eE' ] ||
  fail "the first command left no label in label.pcl"
in_root 'cmake --install "$1/build" --prefix /tmp/installed >/dev/null' \
  "$clone" || fail "the first command did not build every program"

echo "== the README's second command: ${commands[1]}"
run_command 1800 "${commands[1]}" || fail "the second command failed"
echo "fresh machine: both set-up commands passed"
