#!/usr/bin/env bash
# A test script that fails on purpose once what it starts is up: an X server of its own and
# xterm running the program on it, owned through scripts/guards.sh. Run one case at a time by
# tests/guards/guards_test.sh in a test run of its own, which then checks that nothing of it is
# left. CASE: "error" (a failing command under set -e) or "signal" (the script is sent SIGTERM);
# "leak" starts a process and a folder without guards, which the check must catch.
# Usage: fail_on_purpose.sh CASE PROGRAM
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
case_name=$1
program=$2
source "$here/scripts/guards.sh"

if [ "$case_name" = leak ]; then
  mkdir "$TMPDIR/brunomel-unguarded-folder"
  setsid sleep 600 </dev/null >/dev/null 2>&1 &
  echo "failing on purpose, leaving sleep $! and a folder behind"
  exit 1
fi

for tool in Xvfb xterm; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 0; }
done
guard_tempdir work brunomel-xterm
# The display: BRUNOMEL_X_DISPLAY when set, else the first free one, which the server writes.
guard_spawn xvfb Xvfb ${BRUNOMEL_X_DISPLAY:-} -displayfd 1 -nolisten tcp -screen 0 800x600x24 \
  >"$work/display" 2>"$work/xvfb.log"
for _ in $(seq 250); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || { cat "$work/xvfb.log"; exit 1; }
  sleep 0.02
done
display=:$(head -n 1 "$work/display")
[ "$display" != : ] || { echo "Xvfb did not say its display"; exit 1; }
DISPLAY=$display guard_spawn xterm xterm -geometry 80x25 -e "$program"
# The program started in xterm: a child of xterm running it.
started=
for _ in $(seq 500); do
  for stat in /proc/[0-9]*/stat; do
    { read -r line <"$stat"; } 2>/dev/null || continue
    fields=(${line##*) })
    if [ "${fields[1]}" = "$xterm" ] &&
       [ "$(readlink "${stat%/stat}/exe" 2>/dev/null)" = "$(readlink -f "$program")" ]; then
      started=${stat#/proc/}
      started=${started%/stat}
    fi
  done
  [ -n "$started" ] && break
  sleep 0.02
done
[ -n "$started" ] || { echo "the program did not start in xterm"; exit 1; }
echo "failing on purpose ($case_name): the program $started running in xterm on $display"
case $case_name in
  error) false ;;
  signal) kill -TERM $$; sleep 5 ;;
esac
echo "not reached"
