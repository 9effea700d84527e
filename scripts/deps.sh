#!/usr/bin/env bash
# Makes sure the Debian packages a task needs are installed: installs the missing ones when run as
# root, otherwise prints the one apt-get line that would.
#   scripts/deps.sh [--for GROUP] [PACKAGE...]
# GROUP names what the packages are for, each including the ones before it where it builds on
# them: run (the terminal program's build, what make run needs), install (make install: the
# program, its manual page, menu entry and icons), web (the browser edition), deb (the Debian
# package and its checks), test (every test: the default). PACKAGEs are added to the group's.
set -euo pipefail
group=test
if [ "${1-}" = --for ]; then
  group=${2:?"--for needs a group: run, install, web, deb or test"}
  shift 2
fi
# The terminal program: compiler, build tools and ncurses' terminfo library.
run=(cmake g++ make libncurses-dev)
# make install renders the icons from their drawing.
install=("${run[@]}" librsvg2-bin)
# The live tier: the program in xterm and GNOME Terminal on a virtual X display, keys pressed
# by xdotool, screenshots read by ImageMagick's import; GNOME Terminal runs in a D-Bus session
# of its own.
test_live=(python3 xvfb xdotool xterm fonts-dejavu-core imagemagick gnome-terminal dbus-daemon)
# The browser edition: its compiler and its font's source.
web=("${run[@]}" emscripten console-setup-linux nodejs node-acorn)
# The Debian package (make deb) and its checks: the build tools, the icons' renderer, and the
# validators of the package, its desktop entry and its AppStream metadata.
deb=("${web[@]}" librsvg2-bin build-essential dpkg-dev debhelper fakeroot lintian
     desktop-file-utils appstream file)
# The tests: GoogleTest, libvterm, the sanitizers' and the fuzzer's clang, the linters, the
# terminals' entries and locales, and the browsers: Chromium, Firefox ESR, and WebKitGTK through
# its WebDriver on a virtual X display (npm comes with some Node.js builds; Debian's own is asked
# for only when it is missing).
test=("${deb[@]}" pkg-config googletest libgtest-dev libgmock-dev libvterm-dev clang
      libclang-rt-14-dev libfaketime clang-format clang-tidy ncurses-term locales screen chromium
      firefox-esr webkit2gtk-driver xvfb)
# The check that a failing test leaves nothing running (make guards-test): the harnesses it fails
# on purpose run under tmux, and xterm on an X server of their own, from C++, shell and Python.
test+=("${test_live[@]}" tmux)
# The screen-reader tests: Orca speaking through speech-dispatcher and espeak-ng on a virtual X
# server with a D-Bus session and the accessibility bus, keys typed by xdotool, and Firefox
# beside Chromium.
test+=(orca speech-dispatcher espeak-ng xvfb xdotool dbus-x11 dbus at-spi2-core
      python3-pyatspi firefox-esr)
# make run on a fresh Debian 12 system: the system made by mmdebstrap.
test+=(mmdebstrap)
case $group in
  run) packages=("${run[@]}") ;;
  install) packages=("${install[@]}") ;;
  web) packages=("${web[@]}") ;;
  deb) packages=("${deb[@]}") ;;
  test)
    packages=("${test[@]}")
    command -v npm >/dev/null || packages+=(npm)
    ;;
  *) echo "scripts/deps.sh: no group '$group' (run, install, web, deb or test)" >&2; exit 2 ;;
esac
packages+=("$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
# Each package named once, in the order first asked for.
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | awk '!seen[$0]++')
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Another apt run (an unattended upgrade, a second make test) is waited for, up to 30 minutes,
# not taken as a failure: first until no apt or dpkg process is left (read from /proc, since a
# minimal system has no pgrep), then by apt's own lock timeout for one that starts in between.
apt_running() {
  local comm
  for comm in /proc/[0-9]*/comm; do
    case $(cat "$comm" 2>/dev/null) in
      apt | apt-get | aptitude | dpkg | unattended-upgr) return 0 ;;  # names cut at 15
    esac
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
update() {
  wait_for_apt
  "${apt[@]}" update </dev/null
}
# A fresh machine knows no package lists yet: they are fetched first. Lists that are there but
# too old to name a package are fetched again when the install cannot find one.
compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null || update
wait_for_apt
if ! "${apt[@]}" install -y --no-install-recommends "${missing[@]}" </dev/null; then
  update
  wait_for_apt
  "${apt[@]}" install -y --no-install-recommends "${missing[@]}" </dev/null
fi
