#!/usr/bin/env bash
# make guards-test: a test that fails leaves nothing behind. Each case below starts outside
# processes, waits until they are up and then fails on purpose (a failed assertion, an exception,
# a throwing hook, an exit, an error under set -e, a signal); it runs in a test run of its own
# (its own BRUNOMEL_TEST_RUN and TMPDIR), and afterwards scripts/leftovers.sh must find nothing of
# it. The leak cases start things without their guards on purpose: the check must catch them,
# name them, and end them. A new tier that starts outside processes adds its case to the table.
# Usage: guards_test.sh [CASE-NAME-PATTERN] (a bash glob; every case by default).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
only=${1:-*}
e2e=$root/build/test/tests/e2e_fail_on_purpose
program=$root/build/test/brunomel

# name | what must be left: "nothing", or a pattern the check's report must match | command
# (run from tests/web for the page cases, from the root otherwise)
cases=(
  "e2e under screen, failed assertion|nothing|$e2e --gtest_filter=FailOnPurpose.AssertionUnderGnuScreen"
  "e2e under tmux, exception|nothing|$e2e --gtest_filter=FailOnPurpose.ExceptionUnderTmux"
  "e2e as a job of a shell, failed assertion|nothing|$e2e --gtest_filter=FailOnPurpose.AssertionWithTheProgramInAJobOfItsOwn"
  "e2e in xterm on Xvfb, failed assertion|nothing|$e2e --gtest_filter=FailOnPurpose.AssertionWithXtermOnXvfb"
  "page, failed assertion|nothing|env BRUNOMEL_FAIL_CASE=assertion node --test fail_on_purpose.mjs"
  "page, throwing before hook|nothing|env BRUNOMEL_FAIL_CASE=before-hook node --test fail_on_purpose.mjs"
  "page, process.exit mid-test|nothing|env BRUNOMEL_FAIL_CASE=exit node --test fail_on_purpose.mjs"
  "page in Firefox and WebKit, failed assertion|nothing|env BRUNOMEL_FAIL_CASE=engines node --test fail_on_purpose.mjs"
  "page in Firefox and WebKit, process.exit mid-test|nothing|env BRUNOMEL_FAIL_CASE=engines-exit node --test fail_on_purpose.mjs"
  "screen reader, failed assertion|nothing|env BRUNOMEL_FAIL_CASE=assertion node --test orca/fail_on_purpose.mjs"
  "screen reader, process.exit mid-test|nothing|env BRUNOMEL_FAIL_CASE=exit node --test orca/fail_on_purpose.mjs"
  "script with xterm on Xvfb, error under set -e|nothing|$root/tests/guards/fail_on_purpose.sh error $program"
  "script with xterm on Xvfb, SIGTERM|nothing|$root/tests/guards/fail_on_purpose.sh signal $program"
  "python test, exception|nothing|python3 $root/tests/guards/fail_on_purpose.py exception"
  "python test, SIGTERM|nothing|python3 $root/tests/guards/fail_on_purpose.py signal"
  "live tier, xterm on Xvfb, exception|nothing|python3 $root/tests/guards/fail_on_purpose_live.py"
  "fresh Debian root, make run failing with a process left in the root|nothing|env BRUNOMEL_FRESH_COMMAND='sleep 600 & echo failing on purpose; make no-such-target' $root/tests/fresh_root/fresh_root_test.sh"
  "leak: screen without its guard|process [0-9]+ \(parent 1\): /usr/bin/SCREEN .*brunomel-unguarded-screen|$e2e --gtest_filter=LeakOnPurpose.GnuScreenWithoutItsGuard"
  "leak: a page test's process without its guard|process [0-9]+ \(parent 1\): sleep 601|env BRUNOMEL_FAIL_CASE=leak node --test fail_on_purpose.mjs"
  "leak: a script's process without its guard|process [0-9]+ \(parent 1\): sleep 600.*brunomel-unguarded-folder|$root/tests/guards/fail_on_purpose.sh leak $program"
)

for needed in "$e2e" "$program"; do
  [ -x "$needed" ] || { echo "guards-test: $needed is not built" >&2; exit 1; }
done

failures=0
ran=0
for row in "${cases[@]}"; do
  IFS='|' read -r name expected command <<<"$row"
  # shellcheck disable=SC2053
  [[ $name == $only ]] || continue
  ran=$((ran + 1))
  dir=$root
  [[ $command == *fail_on_purpose.mjs* ]] && dir=$root/tests/web
  # A run of its own, its folder inside the outer run's (short: sockets are made in it).
  run_dir=$(mktemp -d "${TMPDIR:-/tmp}/brunomel-XXXXXXXX")
  log=$(mktemp "${TMPDIR:-/tmp}/guards-log-XXXXXX")
  # (The shell's own line about a case ended by a signal goes with the rest, to the log.)
  { (cd "$dir" && export BRUNOMEL_TEST_RUN=${run_dir##*/} TMPDIR=$run_dir && eval "exec $command") \
      >"$log" 2>&1; } \
    2>>"$log"
  status=$?
  report=$(BRUNOMEL_TEST_RUN=${run_dir##*/} TMPDIR=$run_dir "$root/scripts/leftovers.sh" 2>&1)
  check=$?
  verdict=
  if grep -qE '^SKIPPED|\[  SKIPPED \]|: skipped, ' "$log"; then
    echo "guards-test: $name: skipped ($(grep -m1 -oE 'SKIPPED.*|skipped, .*' "$log"))"
    rm -rf "$log" "$run_dir"
    continue
  fi
  if [ $status -eq 0 ]; then
    verdict="the case passed, but it must fail"
  elif ! grep -q 'failing on purpose' "$log"; then
    verdict="the case failed before its processes were up (exit status $status)"
  elif [ "$expected" = nothing ] && [ $check -ne 0 ]; then
    verdict="it left something behind:
$report"
  elif [ "$expected" != nothing ]; then
    if [ $check -eq 0 ]; then
      verdict="the check found nothing of the planted leak"
    elif ! grep -Eq "$expected" <<<"$(tr '\n' ' ' <<<"$report")"; then
      verdict="the check did not name the planted leak:
$report"
    else
      # The check ended what it found: nothing of the run is left now.
      again=$(BRUNOMEL_TEST_RUN=${run_dir##*/} TMPDIR=$run_dir "$root/scripts/leftovers.sh" 2>&1)
      [ $? -eq 0 ] || verdict="the check did not end what it found:
$again"
      echo "guards-test: $name: the check caught it:"
      sed 's/^/    /' <<<"$report"
    fi
  fi
  if [ -n "$verdict" ]; then
    echo "guards-test: FAILED: $name: $verdict" >&2
    sed 's/^/    | /' "$log" | tail -n 30 >&2
    failures=$((failures + 1))
  else
    echo "guards-test: ok: $name"
  fi
  rm -rf "$log" "$run_dir"
done
[ $ran -gt 0 ] || { echo "guards-test: no case matches '$only'" >&2; exit 1; }
[ $failures -eq 0 ] || { echo "guards-test: $failures of $ran cases failed" >&2; exit 1; }
echo "guards-test: $ran cases, each failed on purpose and left nothing (or was caught leaking)"
