#!/usr/bin/env bash
# The project's identity reaches debian/, the manual page and the AppStream metadata, and a field
# without a value is left out of each: the tree's debian/ agrees with identity.conf; with an
# identity of the test's own, scripts/identity.sh writes its values into debian/ and warns once
# for each placeholder, and CMake completes the manual page and the metainfo from it (configure
# only, nothing compiled) and refuses a name too long for the credits.
#   identity_test.sh SOURCE_DIR
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "identity_test: $*" >&2
  failed=1
}
has() {  # has FILE TEXT: FILE holds the line or text
  grep -qF -- "$2" "$1" || fail "$(basename "$1") does not say '$2'"
}
lacks() {
  ! grep -qF -- "$2" "$1" || fail "$(basename "$1") says '$2'"
}

"$source/scripts/identity.sh" check "$source" || fail "the tree's debian/ differs from identity.conf"

# The tree's own identity: one warning for each placeholder field, none for the others.
placeholders=$(grep -cE '^[a-z_]+[[:space:]]*=[[:space:]]*placeholder:' "$source/identity.conf" || true)
warnings=$("$source/scripts/identity.sh" warn 2>&1 | grep -c 'warning' || true)
[ "$warnings" = "$placeholders" ] ||
  fail "$warnings warning lines for $placeholders placeholder fields in identity.conf"

# An identity of the test's own: every field real but the AppStream id.
cat >"$work/identity.conf" <<'CONF'
# a comment, and a blank line

author = A. Dev
contact = faults@brunomel.test
maintainer = Pat Packager <pat@brunomel.test>
copyright_holder = Ada Dev
copyright_years = 2025-2026
licence = MIT
homepage = https://brunomel.test/home
appstream_id = placeholder: test.brunomel.Brunomel
CONF
export IDENTITY=$work/identity.conf
mkdir -p "$work/tree/debian"
cp "$source"/debian/{control,changelog,copyright} "$work/tree/debian/"
"$source/scripts/identity.sh" debian "$work/tree"
has "$work/tree/debian/control" "Maintainer: Pat Packager <pat@brunomel.test>"
has "$work/tree/debian/control" "Homepage: https://brunomel.test/home"
has "$work/tree/debian/copyright" "Upstream-Contact: faults@brunomel.test"
has "$work/tree/debian/copyright" "Source: https://brunomel.test/home"
has "$work/tree/debian/copyright" "Copyright: 2025-2026 Ada Dev"
[ "$(grep -c '^ -- Pat Packager <pat@brunomel.test>  ' "$work/tree/debian/changelog")" = \
  "$(grep -c '^ -- ' "$source/debian/changelog")" ] || fail "not every changelog entry is signed"
warned=$("$source/scripts/identity.sh" warn 2>&1)
[ "$(grep -c warning <<<"$warned")" = 1 ] && grep -q appstream_id <<<"$warned" ||
  fail "the warnings for one placeholder: $warned"
# make deb's builder, from Debian's own variables.
BRUNOMEL_BUILDER=1 DEBFULLNAME="Bo Builder" DEBEMAIL=bo@brunomel.test \
  "$source/scripts/identity.sh" debian "$work/tree"
has "$work/tree/debian/control" "Maintainer: Bo Builder <bo@brunomel.test>"
# The fields left empty are left out again.
sed -i -e 's/^homepage = .*/homepage =/' -e 's/^contact = .*/contact =/' "$IDENTITY"
"$source/scripts/identity.sh" debian "$work/tree"
lacks "$work/tree/debian/control" "Homepage:"
lacks "$work/tree/debian/copyright" "Upstream-Contact:"
lacks "$work/tree/debian/copyright" "Source:"

# CMake's side: the manual page and the metainfo, with the homepage and without.
configure() {  # configure BUILD: the identity file's values, nothing compiled
  cmake -S "$source" -B "$1" -DBRUNOMEL_TESTS=OFF -DBRUNOMEL_IDENTITY_FILE="$IDENTITY" \
    -DCMAKE_MESSAGE_LOG_LEVEL=WARNING >"$1.log" 2>&1
}
sed -i -e 's|^homepage =.*|homepage = https://brunomel.test/home|' \
       -e 's|^contact =.*|contact = faults@brunomel.test|' "$IDENTITY"
configure "$work/with" || { cat "$work/with.log"; fail "configure failed"; }
metainfo=$work/with/test.brunomel.Brunomel.metainfo.xml
if [ -f "$metainfo" ]; then
  has "$metainfo" "<id>test.brunomel.Brunomel</id>"
  has "$metainfo" "<developer_name>A. Dev</developer_name>"
  has "$metainfo" '<url type="homepage">https://brunomel.test/home</url>'
  [ "$(grep -c '>https://brunomel.test/home/docs/images/[a-z-]*\.png</image>' "$metainfo")" = 4 ] ||
    fail "the metainfo has not four screenshots under the homepage"
else
  fail "no metainfo named after the identity's id"
fi
has "$work/with/brunomel.6" "Written by \\&A. Dev."
has "$work/with/brunomel.6" ".MT faults@brunomel.test"
has "$work/with/brunomel.6" ".UR https://brunomel.test/home"
has "$work/with/identity.h.new" 'kContact = "faults@brunomel.test"'
sed -i -e 's|^homepage =.*|homepage =|' -e 's|^author =.*|author =|' "$IDENTITY"
configure "$work/without" || { cat "$work/without.log"; fail "configure failed"; }
lacks "$work/without/test.brunomel.Brunomel.metainfo.xml" "<url"
lacks "$work/without/test.brunomel.Brunomel.metainfo.xml" "<screenshot"
lacks "$work/without/brunomel.6" "Written by"
lacks "$work/without/brunomel.6" ".UR"
# A name longer than the credits' six characters is refused.
sed -i 's|^author =.*|author = Ada Lovelace|' "$IDENTITY"
if configure "$work/long"; then
  fail "an author of 12 characters was taken"
else
  # CMake wraps its message where the path's length puts it: read as one line.
  tr -s '\n ' '  ' <"$work/long.log" | grep -q "fills a credits field of 6" ||
    { cat "$work/long.log"; fail "no reason given"; }
fi
exit $failed
