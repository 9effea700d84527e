#!/usr/bin/env bash
# Runs a test command as one run of the tests: every process it starts inherits the run's marker,
# BRUNOMEL_TEST_RUN=<a unique id>, and a TMPDIR of the run's own; afterwards, whatever the command
# ended with, scripts/leftovers.sh looks for anything the run left (processes carrying the marker,
# files in that TMPDIR), names it and fails. Inside a run (the marker already set) the command
# just runs: the outermost run checks once, at its end.
set -uo pipefail
if [ -n "${BRUNOMEL_TEST_RUN:-}" ]; then
  exec "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
# The folder is named by the run's id, and short: sockets made in it (a browser's, screen's, a
# D-Bus bus's) must fit the 107 bytes of a socket's path.
TMPDIR=$(mktemp -d "${TMPDIR:-/tmp}/brunomel-XXXXXXXX") || exit 1
BRUNOMEL_TEST_RUN=${TMPDIR##*/}
export BRUNOMEL_TEST_RUN TMPDIR
# The command runs in the foreground, so Ctrl+C reaches it; the check runs after it all the same.
trap '' INT
( trap - INT; exec "$@" )
status=$?
trap - INT
if ! "$here/leftovers.sh"; then
  [ $status -ne 0 ] || status=1
fi
exit $status
