#!/usr/bin/env bash
# The project's identity (identity.conf) for what CMake does not build: debian/'s maintainer,
# changelog signer, homepage, upstream contact and copyright.
#   scripts/identity.sh value FIELD     print a field's value ("placeholder: " taken off)
#   scripts/identity.sh warn            one warning line for each field still a placeholder
#   scripts/identity.sh debian TREE     write the identity into TREE/debian/ (the maintainer
#                                       from DEBFULLNAME and DEBEMAIL when BRUNOMEL_BUILDER=1
#                                       and both are set)
#   scripts/identity.sh check TREE      fail, showing the difference, where TREE/debian/ does
#                                       not say what the identity says
# IDENTITY names another identity file (identity.conf beside this folder by default).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
identity=${IDENTITY:-$here/identity.conf}

# field NAME: the value, and in $placeholder whether it is one.
field() {
  local line name value
  placeholder=0
  while IFS= read -r line || [ -n "$line" ]; do
    [[ $line =~ ^[[:space:]]*([a-z_]+)[[:space:]]*=[[:space:]]*(.*)$ ]] || continue
    name=${BASH_REMATCH[1]}
    value=${BASH_REMATCH[2]}
    [ "$name" = "$1" ] || continue
    value=${value%"${value##*[![:space:]]}"}
    if [[ $value =~ ^placeholder:[[:space:]]*(.*)$ ]]; then
      value=${BASH_REMATCH[1]}
      placeholder=1
    fi
    printf '%s' "$value"
    return 0
  done <"$identity"
  printf ''
}

value() { field "$1"; }

warn() {
  local name value
  for name in author contact maintainer copyright_holder copyright_years licence homepage \
              appstream_id; do
    value=$(field "$name"; echo ":$placeholder")
    if [ "${value##*:}" = 1 ]; then
      echo "make deb: warning: $(basename "$identity"): $name is still a placeholder" \
           "(${value%:*}): give it a real value before the package is published" >&2
    fi
  done
}

# debian TREE: rewrites the identity's lines of TREE/debian/control, changelog and copyright.
debian() {
  local tree=$1 maintainer homepage contact holder years
  maintainer=$(field maintainer)
  if [ "${BRUNOMEL_BUILDER:-0}" = 1 ] && [ -n "${DEBFULLNAME:-}" ] && [ -n "${DEBEMAIL:-}" ]; then
    maintainer="$DEBFULLNAME <$DEBEMAIL>"
  fi
  homepage=$(field homepage)
  contact=$(field contact)
  holder=$(field copyright_holder)
  years=$(field copyright_years)
  [ -n "$maintainer" ] || { echo "$identity: a Debian package needs a maintainer" >&2; exit 1; }
  # control: the maintainer; the homepage after Standards-Version, or no Homepage line at all.
  awk -v maintainer="$maintainer" -v homepage="$homepage" '
    /^Maintainer:/ { print "Maintainer: " maintainer; next }
    /^Homepage:/ { next }
    { print }
    /^Standards-Version:/ && homepage != "" { print "Homepage: " homepage }
  ' "$tree/debian/control" >"$tree/debian/control.new"
  mv "$tree/debian/control.new" "$tree/debian/control"
  # changelog: every entry signed by the maintainer, its date kept.
  awk -v maintainer="$maintainer" '
    /^ -- / { sub(/^ -- .*>  /, " -- " maintainer "  ") }
    { print }
  ' "$tree/debian/changelog" >"$tree/debian/changelog.new"
  mv "$tree/debian/changelog.new" "$tree/debian/changelog"
  # copyright: the upstream contact and source where there are any, the holder and years.
  awk -v contact="$contact" -v homepage="$homepage" -v holder="$holder" -v years="$years" '
    /^Upstream-Contact:/ || /^Source:/ { next }
    { print }
    /^Upstream-Name:/ {
      if (contact != "") print "Upstream-Contact: " contact
      if (homepage != "") print "Source: " homepage
    }
  ' "$tree/debian/copyright" | awk -v holder="$holder" -v years="$years" '
    /^Files: \*$/ { files = 1 }
    files && /^Copyright:/ { print "Copyright: " years " " holder; files = 0; next }
    { print }
  ' >"$tree/debian/copyright.new"
  mv "$tree/debian/copyright.new" "$tree/debian/copyright"
}

check() {
  local tree=$1 status=0
  copy=$(mktemp -d)
  trap 'rm -rf "$copy"' EXIT
  mkdir "$copy/debian"
  cp "$tree/debian/control" "$tree/debian/changelog" "$tree/debian/copyright" "$copy/debian/"
  BRUNOMEL_BUILDER=0 debian "$copy"
  for file in control changelog copyright; do
    diff -u "$tree/debian/$file" "$copy/debian/$file" >&2 || status=1
  done
  [ $status -eq 0 ] || echo "debian/ does not say what $identity says:" \
                            "scripts/identity.sh debian . writes it" >&2
  return $status
}

case ${1-} in
  value) value "${2:?a field name}" ;;
  warn) warn ;;
  debian) debian "${2:?a tree}" ;;
  check) check "${2:?a tree}" ;;
  *) echo "usage: scripts/identity.sh value FIELD | warn | debian TREE | check TREE" >&2; exit 2 ;;
esac
