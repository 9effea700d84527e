#!/usr/bin/env bash
# Makes the README pictures in docs/images/ from the real program: builds brunomel (Release, in
# build/shots) and the capture tool (tools/screenshot), runs the program on an 80x25
# pseudo-terminal for each screen, reads the screen back through libvterm and draws it with
# scripts/render_screen.py. Rerunnable.
#
#   scripts/screenshots.sh [OUTPUT_DIR]      (default docs/images)
#
# The program runs under libfaketime from 2 September 2002, 10:15 (UTC): the date line is the same
# every time and, as the program seeds its random numbers from the clock, the colours and operands
# nearly always are too (only the clock's seconds may differ). The big-number screen runs its clock
# ten times fast, so its first problem comes after about three seconds instead of thirty.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out_dir=${1:-$root/docs/images}
build_dir=$root/build/shots
tool_dir=$build_dir/tool
python=/usr/bin/python3  # Debian's, which python3-pil installs into
start="@2002-09-02 10:15:00"

"$root/scripts/deps.sh" python3-pil fonts-dejavu-core

quiet=-DCMAKE_MESSAGE_LOG_LEVEL=WARNING
cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DBRUNOMEL_TESTS=OFF $quiet
# The build knows where libfaketime is (BRUNOMEL_LIBFAKETIME in the root CMakeLists.txt).
faketime_lib=$(sed -n 's/^BRUNOMEL_LIBFAKETIME:FILEPATH=//p' "$build_dir/CMakeCache.txt")
[ -r "$faketime_lib" ] || { echo "screenshots: libfaketime ($faketime_lib) not found" >&2; exit 1; }
cmake --build "$build_dir" -j"$(nproc)" --target brunomel
cmake -S "$root/tools/screenshot" -B "$tool_dir" -DCMAKE_BUILD_TYPE=Release $quiet
cmake --build "$tool_dir" -j"$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out_dir"

# capture SCENE PICTURE FAKETIME
capture() {
  local scene=$1 picture=$2 faketime=$3
  echo "screenshots: $scene -> $out_dir/$picture"
  "$tool_dir/screen_capture" "$scene" "$work/$scene.json" "$build_dir/brunomel" \
    "LD_PRELOAD=$faketime_lib" "FAKETIME=$faketime" TZ=UTC
  "$python" "$root/scripts/render_screen.py" "$work/$scene.json" "$out_dir/$picture"
}

capture menu menu.png "$start"
capture table table.png "$start"
capture big-number big-number.png "$start x10"
capture credits credits.png "$start"
ls -l "$out_dir"/{menu,table,big-number,credits}.png
