#!/usr/bin/env bash
# make fresh-root-test: the README's first command on a fresh machine. Makes a minimal Debian 12
# system with mmdebstrap (minbase, with git and make added, as a new user's machine), clones the
# committed tree into it (HEAD, or BRUNOMEL_FRESH_REF), and runs `make run` there as root under a
# pseudo-terminal (the end-to-end test FreshRootE2eTest): it must install the terminal build's
# packages itself, build quietly and show the menu, which F5 quits with status 0.
# The minimal system is made once a day and kept as a tarball in build/fresh-root/; each run
# unpacks a new copy in the run's TMPDIR. Its mounts and the copy are owned by guards: unmounted
# and removed on every path. Skipped, with a line saying why, where that cannot run (not root,
# no mmdebstrap, no mounts, no Debian mirror).
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
source "$repo/scripts/guards.sh"
cd "$repo"
JOBS=${JOBS:-$(nproc)}
export JOBS

skip() {
  echo "fresh-root-test: skipped, $*"
  exit 0
}
fail() {
  echo "fresh-root-test: $*" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || skip "it needs root (chroot, mounts)"
command -v mmdebstrap >/dev/null || skip "mmdebstrap is not installed"
command -v chroot >/dev/null || skip "chroot is not installed"
e2e=build/test/tests/e2e_tests
[ -x "$e2e" ] || fail "$e2e is not built"

cache=build/fresh-root
base=$cache/bookworm-minbase-git-make-$(date -u +%Y%m%d).tar
mkdir -p "$cache"
if [ ! -s "$base" ]; then
  echo "fresh-root-test: making a minimal Debian 12 system (mmdebstrap --variant=minbase)"
  started=$(date +%s)
  # mmdebstrap writes a tarball for a name ending in .tar.
  partial=${base%.tar}.part.tar
  guard_on_exit "rm -f '$partial'"
  if ! mmdebstrap --variant=minbase --include=git,make bookworm "$partial" \
       >"$cache/mmdebstrap.log" 2>&1; then
    tail -n 5 "$cache/mmdebstrap.log"
    skip "mmdebstrap cannot make the system here (its log: $cache/mmdebstrap.log)"
  fi
  rm -f "$cache"/bookworm-minbase-git-make-[0-9]*[0-9].tar  # the days before
  mv "$partial" "$base"
  echo "fresh-root-test: made in $(($(date +%s) - started)) s"
fi

guard_tempdir work fresh
root=$work/root
mkdir "$root"
# What is mounted in the copy (/proc, /dev, /dev/pts) is unmounted before the copy is removed,
# and anything still running in it is ended first: released last first, so registered in the
# opposite order.
guard_on_exit "rm -rf --one-file-system '$root'"
tar -C "$root" -xf "$base"
mount_in() {  # mount_in TARGET MOUNT-ARGS...
  local target=$root$1
  shift
  mkdir -p "$target"
  mount "$@" "$target" || return 1
  guard_on_exit "umount --lazy '$target'"
}
mount_in /proc -t proc proc || skip "cannot mount /proc in the copy (no mounts in this container)"
mount_in /dev --bind /dev
mount_in /dev/pts --bind /dev/pts
guard_on_exit "end_processes_in '$root'"
# Ends every process whose root is the copy.
end_processes_in() {
  local dir
  for dir in /proc/[0-9]*; do
    [ "$(readlink "$dir/root" 2>/dev/null)" = "$1" ] && kill -KILL "${dir#/proc/}" 2>/dev/null
  done
  return 0
}
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

ref=$(git rev-parse "${BRUNOMEL_FRESH_REF:-HEAD}")
git clone --quiet --no-local --no-checkout "$repo" "$root/root/brunomel"
git -C "$root/root/brunomel" checkout --quiet "$ref"
echo "fresh-root-test: make run in the copy, at $(git log -1 --format='%h %s' "$ref")"
for tool in cmake g++; do
  ! chroot "$root" /bin/sh -c "command -v $tool" >/dev/null || fail "the fresh system already has $tool"
done

log=$work/e2e.log
started=$(date +%s)
BRUNOMEL_FRESH_ROOT=$root "$e2e" --gtest_filter='FreshRootE2eTest.*' --gtest_color=no \
  >"$log" 2>&1 || { cat "$log"; fail "make run did not reach the menu"; }
if ! grep -q '^\[  PASSED  \] 1 test' "$log" || grep -q SKIPPED "$log"; then
  cat "$log"
  fail "the fresh root's test did not run"
fi
echo "fresh-root-test: make run installed, built and showed the menu in $(($(date +%s) - started)) s"
