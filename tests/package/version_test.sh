#!/usr/bin/env bash
# The version is written once, in CMakeLists.txt's project(); the package's changelog, the
# AppStream metadata's newest release and the program's --version must all say the same.
#   version_test.sh PROJECT_VERSION SOURCE_DIR BRUNOMEL_BINARY
set -euo pipefail
version=$1 source=$2 binary=$3
failed=0
expect() {  # expect <where> <what it says>
  if [ "$2" != "$version" ]; then
    echo "$1 says '$2', the project's version is '$version'" >&2
    failed=1
  fi
}
expect debian/changelog "$(sed -n '1s/^brunomel (\([^)]*\)).*/\1/p' "$source/debian/changelog")"
expect "the metainfo's newest release" \
  "$(grep -m1 -o '<release version="[^"]*"' "$source/data/brunomel.metainfo.xml.in" |
     cut -d'"' -f2)"
expect "brunomel --version" "$("$binary" --version | sed -n '1s/^brunomel //p')"
exit $failed
