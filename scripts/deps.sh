#!/usr/bin/env bash
# Makes sure the Debian packages the build and the tests need are installed: installs the missing
# ones when run as root, otherwise prints the one apt-get line that would.
set -euo pipefail
packages=(cmake g++ make pkg-config googletest libgtest-dev libgmock-dev libvterm-dev clang
          libclang-rt-14-dev libfaketime clang-format clang-tidy
          libncurses-dev ncurses-term locales screen "$@")
# The browser edition: its compiler, its font's source, and the browser and Node.js its tests
# drive (npm comes with some Node.js builds; Debian's own is asked for only when it is missing).
packages+=(emscripten console-setup-linux chromium nodejs)
command -v npm >/dev/null || packages+=(npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Another apt run (an unattended upgrade, a second make test) is waited for, up to 30 minutes,
# not taken as a failure: first until no apt or dpkg process is left, then by apt's own lock
# timeout for one that starts in between.
apt_running() {
  local name
  for name in apt apt-get aptitude dpkg unattended-upgr; do  # process names, cut at 15
    pgrep -x "$name" >/dev/null && return 0
  done
  return 1
}
wait_for_apt() {
  local waited=0
  while apt_running; do
    [ $waited -eq 0 ] && echo "Waiting for another apt run to finish..."
    [ $waited -ge 1800 ] && break
    sleep 5
    waited=$((waited + 5))
  done
}
apt=(apt-get -o DPkg::Lock::Timeout=1800)
# A fresh machine knows no package lists yet: update first when apt cannot find a package.
wait_for_apt
if ! "${apt[@]}" install -y --no-install-recommends "${missing[@]}" </dev/null; then
  wait_for_apt
  "${apt[@]}" update </dev/null
  wait_for_apt
  "${apt[@]}" install -y --no-install-recommends "${missing[@]}" </dev/null
fi
