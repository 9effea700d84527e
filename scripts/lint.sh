#!/usr/bin/env bash
# make lint: the checks a reviewer should never have to make by hand.
#   1. clang-format (the root .clang-format) as a check: every C++ file of the tree, none rewritten
#      (`make format` rewrites them).
#   2. The layering rules that the include roots cannot see: no relative include that climbs out
#      of a layer's folder, no POSIX header in the runtime. (Which layer may include which is the
#      include roots' rule, enforced by the build: see cmake/include_root.cmake.)
#   3. clang-tidy (the root .clang-tidy) on the program's code, pc/, app/, runtime/, host/ and roots/,
#      with the compile database of a configure-only clang build in build/lint, two files at once.
# Prints every finding and exits non-zero when there is any.
set -uo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-2}
failed=0

# Tracked files and new ones not yet added (ignored files, the build tree among them, left out).
mapfile -t all_cpp < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' |
                       while read -r f; do [ -f "$f" ] && echo "$f"; done)
mapfile -t program_cpp < <(printf '%s\n' "${all_cpp[@]}" | grep -E '^(pc|app|runtime|host|roots)/')

echo "lint: clang-format on ${#all_cpp[@]} files"
if ! clang-format --dry-run -Werror "${all_cpp[@]}"; then
  echo "lint: clang-format found unformatted code (make format rewrites it)" >&2
  failed=1
fi

echo "lint: layering"
check() {  # check <what> <extended regex> <files...>
  local what=$1 pattern=$2
  shift 2
  [ $# -eq 0 ] && return
  if grep -nE "$pattern" "$@"; then
    echo "lint: $what" >&2
    failed=1
  fi
}
check 'a relative include climbs out of its layer (spell it from the root: "runtime/runtime.h")' \
  '^[[:space:]]*#[[:space:]]*include[[:space:]]*"\.\.?/' "${program_cpp[@]}"
mapfile -t runtime_files < <(printf '%s\n' "${program_cpp[@]}" | grep '^runtime/')
check 'a POSIX header in the runtime (the host is the only place that does the OS)' \
  '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(sys/|unistd\.h|termios\.h|poll\.h|fcntl\.h|pthread\.h|langinfo\.h|dlfcn\.h|sched\.h|spawn\.h)' \
  "${runtime_files[@]}"

cmake -S . -B build/lint -DCMAKE_CXX_COMPILER=clang++ -DBRUNOMEL_TESTS=OFF \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCMAKE_MESSAGE_LOG_LEVEL=WARNING >/dev/null || exit 1
# The program's sources that the database compiles; headers are checked through them. A source
# this build does not compile (another host's, built by another toolchain) is named and left out.
mapfile -t compiled < <(python3 -c '
import json, os, sys
for entry in json.load(open(sys.argv[1])):
    print(os.path.relpath(os.path.join(entry["directory"], entry["file"])))' \
  build/lint/compile_commands.json | sort -u)
mapfile -t tidy_files < <(printf '%s\n' "${program_cpp[@]}" | grep '\.cpp$' | sort |
                          comm -12 - <(printf '%s\n' "${compiled[@]}"))
mapfile -t skipped < <(printf '%s\n' "${program_cpp[@]}" | grep '\.cpp$' | sort |
                       comm -23 - <(printf '%s\n' "${compiled[@]}"))
[ ${#skipped[@]} -gt 0 ] && echo "lint: clang-tidy leaves out (not in this build): ${skipped[*]}"
echo "lint: clang-tidy on ${#tidy_files[@]} files, $JOBS at a time"
tidy_log=$(mktemp)
trap 'rm -f "$tidy_log"' EXIT
if ! printf '%s\n' "${tidy_files[@]}" |
    xargs -P "$JOBS" -n 1 clang-tidy -p build/lint --quiet --warnings-as-errors='*' \
      >"$tidy_log" 2>&1; then
  failed=1
fi
grep -vE '^[0-9]+ (warnings?|errors?)( and [0-9]+ errors?)? generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter=' \
  "$tidy_log"
[ $failed -eq 0 ] && echo "lint: clean"
exit $failed
