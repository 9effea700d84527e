#!/usr/bin/env bash
# make lint: the checks a reviewer should never have to make by hand.
#   1. clang-format (the root .clang-format) as a check: every C++ file of the tree, none rewritten
#      (`make format` rewrites them).
#   2. Prettier as a check and ESLint on the JavaScript (the page, the site, scripts and tests).
#   3. The layering rules that the include roots cannot see: no relative include that climbs out
#      of a layer's folder, no POSIX header in the runtime. (Which layer may include which is the
#      include roots' rule, enforced by the build: see cmake/include_root.cmake.)
#   4. clang-tidy (the root .clang-tidy) on the program's code, pc/, app/, runtime/, host/ and roots/,
#      with the compile database of a configure-only clang build in build/lint, and the browser
#      edition's sources with that of a configure-only emscripten build in build/lint-web, two
#      files at once.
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

# The page's script, its service worker, and the Node.js scripts and browser tests: Prettier as a
# check (`make format` rewrites them) and ESLint, both pinned in tests/web's lock file.
mapfile -t all_js < <(git ls-files --cached --others --exclude-standard -- '*.js' '*.mjs' |
                      while read -r f; do [ -f "$f" ] && echo "$f"; done)
(cd tests/web && { [ ! package-lock.json -nt node_modules/.package-lock.json ] ||
                   npm ci --no-audit --no-fund >/dev/null; }) || exit 1
echo "lint: prettier and eslint on ${#all_js[@]} files"
if ! tests/web/node_modules/.bin/prettier --check --log-level warn "${all_js[@]}"; then
  echo "lint: prettier found unformatted JavaScript (make format rewrites it)" >&2
  failed=1
fi
if ! tests/web/node_modules/.bin/eslint --config tests/web/eslint.config.mjs "${all_js[@]}"; then
  echo "lint: eslint found problems in the JavaScript" >&2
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
# The browser edition's sources (the web host and its composition root) are compiled only by
# emscripten: a configure-only emcmake build gives their database (no font tool runs in it), and
# emcc's own clang flags (em++ --cflags: the wasm32 target, emscripten's sysroot and defines) go
# before each of their commands, so they are checked against emscripten's headers as built.
export NODE_PATH=/usr/share/nodejs  # Debian's emscripten finds its modules only there
if ! configured=$(emcmake cmake -S . -B build/lint-web -DBRUNOMEL_WEB=ON \
    -DBRUNOMEL_WEB_SUSPEND=native -DBRUNOMEL_FONT_TOOL=/bin/true \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DCMAKE_MESSAGE_LOG_LEVEL=WARNING 2>&1); then
  echo "$configured" >&2
  exit 1
fi
web_flags=()
for flag in $(em++ --cflags); do web_flags+=("--extra-arg-before=$flag"); done

# The program's sources that a database compiles (the terminal build's first); headers are
# checked through them. A source neither compiles is named and left out.
sources_of() {  # sources_of <compile database>
  python3 -c '
import json, os, sys
for entry in json.load(open(sys.argv[1])):
    print(os.path.relpath(os.path.join(entry["directory"], entry["file"])))' "$1" | sort -u
}
mapfile -t program_sources < <(printf '%s\n' "${program_cpp[@]}" | grep '\.cpp$' | sort)
mapfile -t tidy_files < <(comm -12 <(printf '%s\n' "${program_sources[@]}") \
                                   <(sources_of build/lint/compile_commands.json))
mapfile -t web_tidy_files < <(comm -12 <(printf '%s\n' "${program_sources[@]}") \
                                       <(sources_of build/lint-web/compile_commands.json) |
                              comm -23 - <(printf '%s\n' "${tidy_files[@]}"))
mapfile -t skipped < <(comm -23 <(printf '%s\n' "${program_sources[@]}") \
                                <(printf '%s\n' "${tidy_files[@]}" "${web_tidy_files[@]}" | sort))
[ ${#skipped[@]} -gt 0 ] && echo "lint: clang-tidy leaves out (in no build): ${skipped[*]}"
echo "lint: clang-tidy on ${#tidy_files[@]} + ${#web_tidy_files[@]} (emscripten) files," \
     "$JOBS at a time"
tidy_log=$(mktemp)
trap 'rm -f "$tidy_log"' EXIT
if ! printf '%s\n' "${tidy_files[@]}" |
    xargs -P "$JOBS" -n 1 clang-tidy -p build/lint --quiet --warnings-as-errors='*' \
      >"$tidy_log" 2>&1; then
  failed=1
fi
if [ ${#web_tidy_files[@]} -gt 0 ] && ! printf '%s\n' "${web_tidy_files[@]}" |
    xargs -P "$JOBS" -n 1 clang-tidy -p build/lint-web --quiet --warnings-as-errors='*' \
      "${web_flags[@]}" >>"$tidy_log" 2>&1; then
  failed=1
fi
grep -vE '^[0-9]+ (warnings?|errors?)( and [0-9]+ errors?)? generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter=' \
  "$tidy_log"
[ $failed -eq 0 ] && echo "lint: clean"
exit $failed
