# Guards for a test script (bash; source it): what the script starts outside itself is ended, and
# what it makes is removed, whatever its ending (an error under set -e, a signal, exit). Sourcing
# sets the script's EXIT, INT, TERM and HUP traps; add clean-up steps with guard_on_exit instead
# of a trap of your own. Everything is released last first.
#   guard_tempdir VAR [prefix]  VAR=a new folder under $TMPDIR (mode 0700), removed at the end
#   guard_spawn VAR CMD ARGS... starts CMD in a session and process group of its own, in the
#                               background; VAR=its pid. At the end its group and session get
#                               SIGTERM, up to 2 s to go, then SIGKILL.
#   guard_on_exit 'COMMAND'     runs COMMAND (eval'd) at the end, e.g. "umount -R '$root/proc'"
#   guard_release               releases everything now (the traps call it)
# What is started inherits the environment, so a test run's marker (BRUNOMEL_TEST_RUN) and TMPDIR
# reach it, and the run's final check (scripts/leftovers.sh) can find what escaped.

_guard_steps=()

guard_on_exit() {
  _guard_steps+=("$1")
}

guard_tempdir() {
  local dir
  dir=$(mktemp -d "${TMPDIR:-/tmp}/${2:-brunomel}-XXXXXX") || return 1
  printf -v "$1" '%s' "$dir"
  guard_on_exit "rm -rf '$dir'"
}

# The processes of group or session $1, one pid a line (bash builtins only).
_guard_members() {
  local dir stat rest fields
  for dir in /proc/[0-9]*; do
    { IFS= read -r stat <"$dir/stat"; } 2>/dev/null || continue
    rest=${stat##*) }
    read -r -a fields <<<"$rest"
    [ "${fields[0]}" = Z ] && continue
    if [ "${fields[2]}" = "$1" ] || [ "${fields[3]}" = "$1" ]; then echo "${dir#/proc/}"; fi
  done
}

guard_end_group() {
  local leader=$1 members waited=0
  members=$(_guard_members "$leader")
  [ -n "$members" ] || return 0
  kill -TERM -- "-$leader" $members 2>/dev/null
  while [ $waited -lt 100 ] && [ -n "$(_guard_members "$leader")" ]; do
    sleep 0.02
    waited=$((waited + 1))
  done
  members=$(_guard_members "$leader")
  [ -n "$members" ] && kill -KILL -- "-$leader" $members 2>/dev/null
  wait "$leader" 2>/dev/null
  return 0
}

guard_spawn() {
  local var=$1
  shift
  setsid "$@" </dev/null &
  local pid=$!
  printf -v "$var" '%s' "$pid"
  guard_on_exit "guard_end_group $pid"
}

guard_release() {
  local i
  for ((i = ${#_guard_steps[@]} - 1; i >= 0; i--)); do
    eval "${_guard_steps[i]}" || true
  done
  _guard_steps=()
}

trap '_guard_status=$?; guard_release; exit $_guard_status' EXIT
trap 'guard_release; trap - INT; kill -INT $$' INT
trap 'guard_release; trap - TERM; kill -TERM $$' TERM
trap 'guard_release; trap - HUP; kill -HUP $$' HUP
