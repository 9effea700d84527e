#!/usr/bin/env bash
# make deb-test: builds the Debian package (make deb, which runs lintian on it), validates its
# desktop entry and AppStream metadata, checks that it holds every file it should, runs the
# installed program on a pseudo-terminal (the end-to-end test PackageE2eTest, menu shown and F5
# quitting with status 0), and installs and purges it in an empty dpkg root to see that
# removing it leaves nothing behind; then make install and make uninstall in a DESTDIR, which
# must leave no file. Skipped, with a line saying why, where the packaging tools
# are not installed (scripts/deps.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/../.."
JOBS=${JOBS:-$(nproc)}

missing=()
for tool in dpkg-buildpackage dh lintian desktop-file-validate appstreamcli rsvg-convert emcc; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "deb-test: skipped, not installed: ${missing[*]}"
  exit 0
fi

fail() {
  echo "deb-test: $*" >&2
  exit 1
}

# The end-to-end test binary, from the tree's own test build.
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_MESSAGE_LOG_LEVEL=WARNING
cmake --build build/test -j"$JOBS" --target e2e_tests

make --no-print-directory deb JOBS="$JOBS"
deb=$(ls build/deb/brunomel_*.deb)
version=$(dpkg-parsechangelog -l debian/changelog -S Version)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unpacked=$work/unpacked
dpkg-deb -x "$deb" "$unpacked"

echo "deb-test: the package's files"
for path in usr/games/brunomel usr/share/man/man6/brunomel.6.gz \
            usr/share/applications/brunomel.desktop \
            usr/share/metainfo/com.example.brunomel.metainfo.xml \
            usr/share/icons/hicolor/scalable/apps/brunomel.svg \
            usr/share/brunomel/web/index.html usr/share/brunomel/web/brunomel.webmanifest \
            usr/share/brunomel/web/service-worker.js usr/share/brunomel/web/icons/brunomel-512.png \
            usr/share/doc/brunomel/copyright; do
  [ -s "$unpacked/$path" ] || fail "the package has no /$path"
done
for size in 16 22 24 32 48 64 128 256 512; do
  png=$unpacked/usr/share/icons/hicolor/${size}x${size}/apps/brunomel.png
  [ -s "$png" ] || fail "the package has no ${size}x${size} icon"
  file "$png" | grep -q "PNG image data, $size x $size," || fail "$(file "$png")"
done
[ "$("$unpacked/usr/games/brunomel" --version)" = "brunomel $version" ] ||
  fail "the installed program's --version is not brunomel $version"

echo "deb-test: desktop-file-validate and appstreamcli validate"
desktop-file-validate "$unpacked/usr/share/applications/brunomel.desktop"
appstreamcli validate --no-net --pedantic --no-color \
  "$unpacked/usr/share/metainfo/com.example.brunomel.metainfo.xml"

echo "deb-test: the installed program on a pseudo-terminal"
log=$work/e2e.log
BRUNOMEL_INSTALLED=$unpacked/usr/games/brunomel build/test/tests/e2e_tests \
  --gtest_filter='PackageE2eTest.*' --gtest_color=no >"$log" 2>&1 || { cat "$log"; fail "failed"; }
if ! grep -q '^\[  PASSED  \] 1 test' "$log" || grep -q SKIPPED "$log"; then
  cat "$log"
  fail "the installed program's test did not run"
fi

echo "deb-test: install and purge in an empty dpkg root"
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg_root=(dpkg --root="$root" --log=/dev/null)
[ "$(id -u)" -eq 0 ] || dpkg_root=(fakeroot "${dpkg_root[@]}" --force-not-root)
# The root has no libc6 to satisfy the dependencies: they are not what is checked here.
"${dpkg_root[@]}" --force-depends --install "$deb" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; fail "dpkg --install failed"; }
"${dpkg_root[@]}" --listfiles brunomel >"$work/listed"
while read -r path; do
  [ "$path" = /. ] || [ -e "$root$path" ] || fail "dpkg -L names $path, which is not installed"
done <"$work/listed"
grep -qx /usr/games/brunomel "$work/listed" || fail "dpkg -L does not name /usr/games/brunomel"
"${dpkg_root[@]}" --purge brunomel >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; fail "dpkg --purge failed"; }
while read -r path; do
  [ "$path" = /. ] || [ ! -e "$root$path" ] || fail "$path is left after the purge"
done <"$work/listed"
left=$(cd "$root" && find . -mindepth 1 -not -path './var' -not -path './var/lib' \
                            -not -path './var/lib/dpkg' -not -path './var/lib/dpkg/*')
[ -z "$left" ] || fail "left after the purge: $left"
if "${dpkg_root[@]}" --status brunomel >/dev/null 2>&1; then
  fail "dpkg still knows brunomel after the purge"
fi
echo "deb-test: make install and make uninstall in a DESTDIR"
# From a build folder of its own, so that the manifest of a real make install is kept.
dest=$work/dest
install_build=(INSTALL_BUILD=build/install-test)
make --no-print-directory install "${install_build[@]}" PREFIX=/usr/local DESTDIR="$dest" JOBS="$JOBS" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "make install failed"; }
for path in bin/brunomel share/man/man6/brunomel.6 share/applications/brunomel.desktop \
            share/icons/hicolor/scalable/apps/brunomel.svg share/brunomel/web/index.html; do
  [ -s "$dest/usr/local/$path" ] || fail "make install wrote no /usr/local/$path"
done
make --no-print-directory uninstall "${install_build[@]}" DESTDIR="$dest" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "make uninstall failed"; }
left=$(find "$dest" -not -type d)
[ -z "$left" ] || fail "left after make uninstall: $left"
[ ! -e "$dest/usr/local/share/brunomel" ] || fail "make uninstall left /usr/local/share/brunomel"

echo "deb-test: passed ($(basename "$deb"), $(wc -l <"$work/listed") paths installed and removed)"
