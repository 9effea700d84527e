#!/usr/bin/env bash
# make deb-test: builds the Debian package with make deb (which runs lintian on the binary and
# the source package) from a git archive export of the tree, as from a downloaded archive with
# no .git; validates its desktop entry and AppStream metadata; checks that it holds every file
# it should and that no URL in it points at a reserved domain; runs the installed program on a
# pseudo-terminal (the end-to-end test PackageE2eTest, menu shown and F5 quitting with status 0);
# installs and purges it in an empty dpkg root to see that removing it leaves nothing behind;
# then make install, make install-web and make uninstall in a DESTDIR, which must be left
# exactly as it was, directories included. Skipped, with a line saying why, where the packaging
# tools are not installed (scripts/deps.sh installs them).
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

version=$(dpkg-parsechangelog -l debian/changelog -S Version)
appstream_id=$(scripts/identity.sh value appstream_id)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The tree as git archive exports it (tracked files, with their changes not yet committed), in a
# folder outside any git repository: make deb must build there as in a checkout.
echo "deb-test: make deb from a git archive export"
export=$work/export
mkdir "$export"
snapshot=$(git stash create)
git archive --format=tar "${snapshot:-HEAD}" | tar -x -C "$export"
[ ! -e "$export/.git" ] || fail "the export has a .git"
make --no-print-directory -C "$export" deb JOBS="$JOBS" >"$work/deb.log" 2>&1 ||
  { cat "$work/deb.log"; fail "make deb failed in the export"; }
grep -E 'warning|^[EWI]: ' "$work/deb.log" || true
rm -rf build/deb
mkdir -p build
cp -R "$export/build/deb" build/deb
deb=$(ls build/deb/brunomel_*.deb)
ls build/deb/brunomel_*.dsc >/dev/null || fail "make deb built no source package"
unpacked=$work/unpacked
dpkg-deb -x "$deb" "$unpacked"

echo "deb-test: the package's files"
for path in usr/games/brunomel usr/share/man/man6/brunomel.6.gz \
            usr/share/applications/brunomel.desktop \
            "usr/share/metainfo/$appstream_id.metainfo.xml" \
            usr/share/icons/hicolor/scalable/apps/brunomel.svg \
            usr/share/brunomel/web/index.html usr/share/brunomel/web/brunomel.webmanifest \
            usr/share/brunomel/web/service-worker.js usr/share/brunomel/web/icons/brunomel-512.png \
            usr/share/doc/brunomel/copyright usr/share/doc/brunomel/README.md \
            usr/share/doc/brunomel/TERMINALS.md usr/share/doc/brunomel/BROWSER.md; do
  [ -s "$unpacked/$path" ] || fail "the package has no /$path"
done
for size in 16 22 24 32 48 64 128 256 512; do
  png=$unpacked/usr/share/icons/hicolor/${size}x${size}/apps/brunomel.png
  [ -s "$png" ] || fail "the package has no ${size}x${size} icon"
  file "$png" | grep -q "PNG image data, $size x $size," || fail "$(file "$png")"
done
python3 tests/package/icon_test.py . "$unpacked/usr/share/icons/hicolor" ||
  fail "the package's small icons are not crisp"
[ "$("$unpacked/usr/games/brunomel" --version | head -n 1)" = "brunomel $version" ] ||
  fail "the installed program's --version is not brunomel $version"

echo "deb-test: desktop-file-validate and appstreamcli validate"
desktop-file-validate "$unpacked/usr/share/applications/brunomel.desktop"
# With its network checks (every URL reachable) where there is a network to check them on.
metainfo=$unpacked/usr/share/metainfo/$appstream_id.metainfo.xml
if timeout 5 bash -c 'exec 3<>/dev/tcp/deb.debian.org/443' 2>/dev/null; then
  appstreamcli validate --pedantic --no-color "$metainfo"
else
  echo "deb-test: no network here: appstreamcli validate runs without its network checks"
  appstreamcli validate --no-net --pedantic --no-color "$metainfo"
fi

echo "deb-test: no URL points at a reserved domain"
# Every URL in the package's files (the manual page and changelog unpacked), its control file
# and its source; a host under example.*, .example, .invalid, .test, .localhost or localhost is
# one nobody can reach.
urls=$work/urls
{
  find "$unpacked" -type f -name '*.gz' -exec zcat {} + 
  find "$unpacked" -type f -not -name '*.gz' -exec cat {} +
  dpkg-deb -f "$deb"
  cat build/deb/brunomel_*.dsc
} | grep -aoE '[a-z]+://[A-Za-z0-9.-]+' | sort -u >"$urls" || true
reserved=$(grep -aiE '://([^/]*\.)?(example\.(com|net|org)|[^/]*\.(example|invalid|test|localhost)|localhost)$' "$urls" || true)
[ -z "$reserved" ] || fail "URLs at reserved domains: $reserved"
[ -s "$urls" ] || fail "no URL found at all: the check read nothing"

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
echo "deb-test: make install, make install-web and make uninstall in a DESTDIR"
# From a build folder of its own, so that the record of a real make install is kept. The DESTDIR
# holds folders of its own beforehand, one of them empty: make uninstall must leave them, and
# take away every folder it made.
dest=$work/dest
mkdir -p "$dest/usr/local/bin" "$dest/usr/local/share/applications" "$dest/usr/local/share/man"
touch "$dest/usr/local/share/applications/other.desktop"
snapshot() { (cd "$dest" && find . -printf '%y %m %p\n' | sort); }
snapshot >"$work/before"
install_build=(INSTALL_BUILD=build/install-test)
for target in install install-web; do
  make --no-print-directory "$target" "${install_build[@]}" PREFIX=/usr/local DESTDIR="$dest" \
    JOBS="$JOBS" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "make $target failed"; }
done
for path in bin/brunomel share/man/man6/brunomel.6 share/applications/brunomel.desktop \
            share/icons/hicolor/scalable/apps/brunomel.svg share/icons/hicolor/16x16/apps/brunomel.png \
            "share/metainfo/$appstream_id.metainfo.xml" share/doc/brunomel/README.md \
            share/brunomel/web/index.html share/brunomel/web/service-worker.js; do
  [ -s "$dest/usr/local/$path" ] || fail "make install wrote no /usr/local/$path"
done
make --no-print-directory uninstall "${install_build[@]}" DESTDIR="$dest" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "make uninstall failed"; }
snapshot >"$work/after"
diff -u "$work/before" "$work/after" || fail "make uninstall did not leave the DESTDIR as it was"

echo "deb-test: passed ($(basename "$deb"), $(wc -l <"$work/listed") paths installed and removed)"
