#!/usr/bin/env bash
# make install, make install-web and make uninstall: installs a part of the program under
# DESTDIR and PREFIX and keeps, in the build folder, the files it wrote and the directories it
# had to make, so that uninstalling removes exactly those (a directory only when it is empty
# again, and never one that was there before).
#   scripts/install.sh install BUILD PART PREFIX   PART: program (cmake --install BUILD) or
#                                                  web (the site folder in $WEB_SITE)
#   scripts/install.sh uninstall BUILD
# DESTDIR comes from the environment, as for cmake --install.
set -euo pipefail
destdir=${DESTDIR:-}

# put PART TARGET: installs the part with TARGET as its DESTDIR.
put() {
  case $1 in
    program) DESTDIR=$2 cmake --install "$build" >/dev/null ;;
    web)
      [ -f "${WEB_SITE:?}/index.html" ] || { echo "install.sh: no site in $WEB_SITE" >&2; exit 1; }
      mkdir -p "$2$prefix/share/brunomel/web"
      cp -R "$WEB_SITE/." "$2$prefix/share/brunomel/web/"
      ;;
    *) echo "install.sh: no part '$1' (program or web)" >&2; exit 2 ;;
  esac
}

install_part() {
  local part=$1
  local stage=$build/install-stage-$part record=$build/installed-$part
  rm -rf "$stage"
  mkdir -p "$stage"
  # First into a stage of its own: what the part holds, and so which directories it needs.
  put "$part" "$stage"
  (cd "$stage" && find . -mindepth 1 -not -type d | sed 's|^\.||' | sort) >"$stage.files"
  (cd "$stage" && find . -mindepth 1 -type d | sed 's|^\.||' | sort) >"$stage.dirs"
  local made=()
  while IFS= read -r dir; do
    [ -d "$destdir$dir" ] || made+=("$dir")
  done <"$stage.dirs"
  put "$part" "$destdir"
  # Added to what an earlier install of the same part recorded: a directory it made stays its.
  {
    [ -f "$record.dirs" ] && cat "$record.dirs"
    [ ${#made[@]} -eq 0 ] || printf '%s\n' "${made[@]}"
  } | sort -u >"$record.dirs.new"
  mv "$record.dirs.new" "$record.dirs"
  { [ -f "$record.files" ] && cat "$record.files"; cat "$stage.files"; } | sort -u >"$record.files.new"
  mv "$record.files.new" "$record.files"
  printf '%s\n' "$destdir" >"$record.destdir"
  rm -rf "$stage" "$stage.files" "$stage.dirs"
  echo "installed $(wc -l <"$record.files") files of the $part under $destdir$prefix"
}

uninstall() {
  local found=0 record
  for record in "$build"/installed-*.files; do
    [ -f "$record" ] || continue
    found=1
    local base=${record%.files}
    if [ "$(cat "$base.destdir")" != "$destdir" ]; then
      echo "install.sh: $(basename "$base") was installed with DESTDIR=$(cat "$base.destdir")," \
           "not '$destdir'" >&2
      exit 1
    fi
    while IFS= read -r file; do
      rm -f -- "$destdir$file"
    done <"$record"
    # The directories it made, deepest first, each only if nothing else has come into it.
    sort -r "$base.dirs" | while IFS= read -r dir; do
      rmdir -- "$destdir$dir" 2>/dev/null || true
    done
    echo "removed $(wc -l <"$record") files of the ${base##*installed-}"
    rm -f "$record" "$base.dirs" "$base.destdir"
  done
  [ $found -eq 1 ] || { echo "nothing installed by make install or make install-web" >&2; exit 1; }
}

case ${1-} in
  install)
    build=${2:?a build folder} prefix=${4:?a prefix}
    install_part "${3:?a part}"
    ;;
  uninstall)
    build=${2:?a build folder}
    uninstall
    ;;
  *) echo "usage: install.sh install BUILD PART PREFIX | uninstall BUILD" >&2; exit 2 ;;
esac
