#!/usr/bin/env bash
# Looks for what a test run left: processes whose environment holds BRUNOMEL_TEST_RUN=<this run>
# or whose command line names the run, other than this check and its ancestors, anything in the
# run's TMPDIR, and anything mounted there. Names each, then ends them (SIGKILL) and removes the folder, so that a failed
# run does not pile up on the machine; exits 1 when there was anything. A process that ends
# within a second of the run's end is not counted. BRUNOMEL_KEEP_LEFTOVERS=1 names them and
# leaves them there to be looked at. Bash builtins read /proc; the one process the check starts
# while it looks (a sleep) is told from the others by its parent.
set -uo pipefail
run=${BRUNOMEL_TEST_RUN:?leftovers.sh: BRUNOMEL_TEST_RUN is not set}
run_dir=${TMPDIR:?leftovers.sh: TMPDIR is not set}

# The parent of a process, from /proc/PID/stat (the field after the name in parentheses), in
# REPLY (0 when the process is gone).
parent_of() {
  local stat rest
  REPLY=0
  { IFS= read -r stat </proc/"$1"/stat; } 2>/dev/null || return 0
  rest=${stat##*) }
  set -- $rest
  REPLY=$2
}

# The ancestors of this check (itself included), which carry the marker and are not leftovers.
declare -A mine=()
pid=$$
while [ "$pid" -gt 0 ] 2>/dev/null; do
  mine[$pid]=1
  parent_of "$pid"
  pid=$REPLY
done

# Whether a process carries the run: in its environment, or its command line.
carries_run() {
  local entry
  while IFS= read -r -d '' entry; do
    [ "$entry" = "BRUNOMEL_TEST_RUN=$run" ] && return 0
  done 2>/dev/null </proc/"$1"/environ
  while IFS= read -r -d '' entry; do
    [[ $entry == *"$run"* ]] && return 0
  done 2>/dev/null </proc/"$1"/cmdline
  return 1
}

command_line() {
  local entry line=""
  while IFS= read -r -d '' entry; do line+="$entry "; done 2>/dev/null </proc/"$1"/cmdline
  echo "${line% }"
}

scan() {
  local dir p
  found=()
  for dir in /proc/[0-9]*; do
    p=${dir#/proc/}
    [ -n "${mine[$p]:-}" ] && continue
    # A process this check started (the sleep below).
    parent_of "$p"
    [ "$REPLY" = $$ ] && continue
    carries_run "$p" && found+=("$p")
  done
}

scan
if [ ${#found[@]} -gt 0 ]; then
  sleep 1  # for processes that are ending
  scan
fi
left=()
for p in "${found[@]}"; do
  [ -d /proc/"$p" ] && left+=("$p")
done

# Mounts under the run's folder (a chroot's /proc, /dev), deepest first.
mounts=()
while read -r _ _ _ _ point _; do
  printf -v point '%b' "$point"  # mountinfo writes a space as \040
  [[ $point == "$run_dir"/* ]] && mounts=("$point" "${mounts[@]}")
done </proc/self/mountinfo

files=()
if [ -d "$run_dir" ]; then
  shopt -s nullglob dotglob
  files=("$run_dir"/*)
  shopt -u nullglob dotglob
fi

if [ ${#left[@]} -eq 0 ] && [ ${#files[@]} -eq 0 ] && [ ${#mounts[@]} -eq 0 ]; then
  rmdir "$run_dir" 2>/dev/null
  exit 0
fi
echo "leftovers: the test run $run left behind:" >&2
for p in "${left[@]}"; do
  parent_of "$p"
  echo "  process $p (parent $REPLY): $(command_line "$p")" >&2
done
for m in "${mounts[@]}"; do
  echo "  mount $m" >&2
done
for f in "${files[@]}"; do
  echo "  folder or file $f" >&2
done
if [ "${BRUNOMEL_KEEP_LEFTOVERS:-0}" = 1 ]; then
  echo "leftovers: kept (BRUNOMEL_KEEP_LEFTOVERS=1)" >&2
else
  for p in "${left[@]}"; do kill -KILL "$p" 2>/dev/null; done
  for m in "${mounts[@]}"; do umount --lazy "$m" 2>/dev/null; done
  # Never into a file system mounted below (a /dev bound into a chroot).
  rm -rf --one-file-system "$run_dir"
  echo "leftovers: ended and removed" >&2
fi
exit 1
