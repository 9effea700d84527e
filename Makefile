# The two commands of the quick start, and the rest of the project's chores.
#   make run      install the terminal build's Debian packages (as root), build quietly and start
#                 the program in this terminal
#   make test     install missing Debian packages (as root), build, run every test, also under
#                 AddressSanitizer and UndefinedBehaviorSanitizer, fuzz the key decoder briefly,
#                 and test the browser edition in headless Chromium, and its core paths in
#                 Firefox ESR and WebKitGTK (make engines-test)
#   make check    the fast tests only: unit tests and program scenarios (well under a minute)
#   make e2e-test the end-to-end tests: the real binary on pseudo-terminals
#   make native-test  check and e2e-test in one build: every C++ test, without the sanitizers
#   make guards-test  a failing test leaves nothing running: each harness failing on purpose
#   make screen-reader-test  the page with the Orca screen reader in Chromium and Firefox, on a
#                 private virtual desktop (skipped, with a message, where Orca is missing)
#   make fresh-root-test  make run on a fresh Debian 12 system reaches the menu (as root)
#   make bench    benchmarks and whole-process measurements
#   make lint     clang-format and Prettier as checks, ESLint, the layering rules, clang-tidy
#                 (scripts/lint.sh)
#   make format   clang-format every C++ file and Prettier every JavaScript file in place
#   make web      the browser edition: one self-contained page, build/web/brunomel.html, and the
#                 site a school can host, build/web/site/ (installable, works offline)
#   make web-run  serve that site on 127.0.0.1 and print its address
#   make deb      the Debian package, in build/deb/, checked with lintian
#   make install  the terminal program, PREFIX=/usr/local (DESTDIR honoured); make install-web
#                 the browser edition's site; make uninstall removes what they installed

# A test target runs as one test run (scripts/test_run.sh): it and everything it starts carry
# the run's marker, BRUNOMEL_TEST_RUN, and a TMPDIR of its own, and at its end, whatever it
# ended with, anything the run left (processes carrying the marker, files in that TMPDIR) is
# named and fails it. Outside a run, make runs the goals again inside one; everything below is
# read only there.
TEST_GOALS = test check e2e-test native-test asan-test web-test engines-test screen-reader-test \
             deb-test fresh-root-test guards-test
ifeq ($(BRUNOMEL_TEST_RUN),)
ifneq ($(filter $(TEST_GOALS),$(MAKECMDGOALS)),)
OUTSIDE_A_RUN = yes
.PHONY: $(MAKECMDGOALS)
$(firstword $(MAKECMDGOALS)):
	@scripts/test_run.sh $(MAKE) --no-print-directory $(MAKECMDGOALS)
$(wordlist 2,$(words $(MAKECMDGOALS)),$(MAKECMDGOALS)): $(firstword $(MAKECMDGOALS))
	@:
endif
endif
ifndef OUTSIDE_A_RUN

JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 20
LINT_JOBS ?= 2
CMAKE_QUIET = -DCMAKE_MESSAGE_LOG_LEVEL=WARNING

WEB_PORT ?= 8437
# Where make web builds; the package build puts it in its own tree.
WEB_BUILD ?= build
WEB_PAGE = $(WEB_BUILD)/web/brunomel.html
WEB_SITE = $(WEB_BUILD)/web/site
DEB_DIR = build/deb

.PHONY: run test lint format check e2e-test native-test asan-test fuzz bench web web-run web-test \
        engines-test screen-reader-test install install-web uninstall clean

# The packages of the terminal program's build first (installed when root, else the apt-get line
# to run); the build's own output goes to a log, shown only when it fails.
RUN_LOG = build/release/build.log
run:
	@scripts/deps.sh --for run
	@mkdir -p build/release
	@{ cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBRUNOMEL_TESTS=OFF $(CMAKE_QUIET) && \
	   cmake --build build/release -j$(JOBS) --target brunomel -- --no-print-directory; } \
	  >$(RUN_LOG) 2>&1 || { tail -n 40 $(RUN_LOG); echo "make run: the build failed ($(RUN_LOG))" >&2; exit 1; }
	@./build/release/brunomel

test:
	@scripts/deps.sh
	@$(MAKE) --no-print-directory lint
	@$(MAKE) --no-print-directory fuzz
	@$(MAKE) --no-print-directory asan-test
	@$(MAKE) --no-print-directory native-test
	@$(MAKE) --no-print-directory web-test
	@$(MAKE) --no-print-directory engines-test
	@$(MAKE) --no-print-directory screen-reader-test
	@$(MAKE) --no-print-directory deb-test
	@$(MAKE) --no-print-directory fresh-root-test
	@$(MAKE) --no-print-directory guards-test

lint:
	@JOBS=$(LINT_JOBS) scripts/lint.sh

format:
	git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' | xargs clang-format -i
	@cd tests/web && { [ ! package-lock.json -nt node_modules/.package-lock.json ] || npm ci --no-audit --no-fund; }
	git ls-files --cached --others --exclude-standard -- '*.js' '*.mjs' | \
	  xargs tests/web/node_modules/.bin/prettier --write --log-level warn

# The native test build, configured once for the three targets below.
TEST_BUILD = cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_QUIET)
CTEST = cd build/test && ctest --output-on-failure -j$(JOBS) --timeout 300

check:
	@$(TEST_BUILD)
	@cmake --build build/test -j$(JOBS) --target unit_tests scenario_tests
	@$(CTEST) -L 'unit|scenario'

e2e-test:
	@$(TEST_BUILD)
	@cmake --build build/test -j$(JOBS)
	@$(CTEST) -L e2e

native-test:
	$(TEST_BUILD)
	cmake --build build/test -j$(JOBS)
	$(CTEST)

asan-test:
	cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DBRUNOMEL_SANITIZE=ON $(CMAKE_QUIET)
	cmake --build build/asan -j$(JOBS)
	cd build/asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j$(JOBS) --timeout 300

fuzz:
	cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DBRUNOMEL_FUZZ=ON -DBRUNOMEL_TESTS=OFF $(CMAKE_QUIET)
	cmake --build build/fuzz -j$(JOBS) --target key_decoder_fuzz
	mkdir -p build/fuzz/corpus
	build/fuzz/fuzz/key_decoder_fuzz -max_total_time=$(FUZZ_SECONDS) -print_final_stats=0 \
	  -dict=fuzz/key_decoder.dict build/fuzz/corpus fuzz/corpus 2>&1 | tail -n 3

bench:
	@scripts/deps.sh libbenchmark-dev tty-clock firefox-esr webkit2gtk-driver xvfb dbus-daemon
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DBRUNOMEL_TESTS=OFF -DBRUNOMEL_BENCH=ON $(CMAKE_QUIET)
	cmake --build build/bench -j$(JOBS)
	@$(MAKE) --no-print-directory web
	@cd tests/web && { [ ! package-lock.json -nt node_modules/.package-lock.json ] || npm ci --no-audit --no-fund; }
	@cd bench/web && { [ ! package-lock.json -nt node_modules/.package-lock.json ] || npm ci --no-audit --no-fund; }
	@bench/run.sh build/bench

# The font tool runs on this machine; the page's two modules are compiled with emscripten, each
# in a configuration of its own that builds nothing else: the one whose waits suspend natively,
# then the one whose waits go through Asyncify, whose configuration puts both in the page.
web:
	@cmake -S . -B $(WEB_BUILD)/web-tools -DCMAKE_BUILD_TYPE=Release -DBRUNOMEL_TESTS=OFF $(CMAKE_QUIET)
	@cmake --build $(WEB_BUILD)/web-tools -j$(JOBS) --target make_cp437_font
	@NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B $(WEB_BUILD)/web-native -DBRUNOMEL_WEB=ON \
	  -DBRUNOMEL_WEB_SUSPEND=native -DCMAKE_BUILD_TYPE=MinSizeRel \
	  -DBRUNOMEL_FONT_TOOL=$(abspath $(WEB_BUILD)/web-tools/make_cp437_font) \
	  $(CMAKE_QUIET) >/dev/null
	@cmake --build $(WEB_BUILD)/web-native -j$(JOBS) -- --no-print-directory
	@NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B $(WEB_BUILD)/web-cmake -DBRUNOMEL_WEB=ON \
	  -DBRUNOMEL_WEB_SUSPEND=asyncify -DCMAKE_BUILD_TYPE=MinSizeRel \
	  -DBRUNOMEL_FONT_TOOL=$(abspath $(WEB_BUILD)/web-tools/make_cp437_font) \
	  -DBRUNOMEL_WEB_NATIVE_MODULE=$(abspath $(WEB_BUILD)/web-native/host/web/brunomel.js) \
	  -DBRUNOMEL_WEB_PAGE=$(abspath $(WEB_PAGE)) -DBRUNOMEL_WEB_SITE_DIR=$(abspath $(WEB_SITE)) \
	  $(CMAKE_QUIET) >/dev/null
	@cmake --build $(WEB_BUILD)/web-cmake -j$(JOBS) -- --no-print-directory
	@echo "$(WEB_PAGE)"
	@echo "$(WEB_SITE)/"

# puppeteer-core drives Debian's Chromium; it and axe-core are fetched from npm at the locked
# versions, again whenever the lock file is newer than what node_modules holds.
web-test: web
	@cd tests/web && { [ ! package-lock.json -nt node_modules/.package-lock.json ] || npm ci --no-audit --no-fund; }
	cd tests/web && node --test --test-concurrency=1 --test-reporter=spec *.test.mjs
	@echo "web-test: again in a browser without JavaScript Promise Integration (the Asyncify module)"
	cd tests/web && BRUNOMEL_SUSPEND=asyncify node --test --test-concurrency=1 --test-reporter=spec \
	  *.test.mjs

# The page's core paths in Firefox ESR and WebKitGTK (tests/web/engines/), each skipped with a
# message where it cannot start; WebKit on a virtual X display of its own (Xvfb).
engines-test: web
	@cd tests/web && { [ ! package-lock.json -nt node_modules/.package-lock.json ] || npm ci --no-audit --no-fund; }
	cd tests/web && node --test --test-concurrency=1 --test-reporter=spec engines/*.test.mjs

# Orca on Xvfb with D-Bus, the accessibility bus and speech-dispatcher of its own, the keys typed
# with xdotool and what Orca says read from its debug log (tests/web/orca/).
screen-reader-test: web
	@cd tests/web && { [ ! package-lock.json -nt node_modules/.package-lock.json ] || npm ci --no-audit --no-fund; }
	cd tests/web && node --test --test-concurrency=1 --test-reporter=spec orca/*.test.mjs

web-run: web
	@echo "Serving the site at http://127.0.0.1:$(WEB_PORT)/ (Ctrl+C stops)"
	@python3 -m http.server $(WEB_PORT) --bind 127.0.0.1 --directory $(WEB_SITE)

# Each harness that starts outside processes, failing on purpose in a run of its own, leaves
# nothing behind; leaks planted on purpose are caught and named (tests/guards/guards_test.sh).
# make run on a fresh Debian 12 system (mmdebstrap --variant=minbase with git and make), as
# root under a pseudo-terminal, reaches the menu (tests/fresh_root/fresh_root_test.sh).
.PHONY: fresh-root-test
fresh-root-test:
	@$(TEST_BUILD)
	@cmake --build build/test -j$(JOBS) --target e2e_tests
	@tests/fresh_root/fresh_root_test.sh

.PHONY: guards-test
guards-test: web
	@$(TEST_BUILD)
	@cmake --build build/test -j$(JOBS) --target brunomel e2e_fail_on_purpose
	@cd tests/web && { [ ! package-lock.json -nt node_modules/.package-lock.json ] || npm ci --no-audit --no-fund; }
	@tests/guards/guards_test.sh

.PHONY: deb deb-test
# dpkg-buildpackage writes its results beside the source tree, so the package is built from a
# fresh copy of the tree in build/deb/src: in a git checkout its tracked files and new ones not
# ignored, in a tree without git (an unpacked archive) everything but build/. Nothing of an
# earlier build is reused, and everything it makes stays in build/deb/. The copy's debian/ gets
# the identity's values (the maintainer from DEBFULLNAME and DEBEMAIL when both are set), and
# each identity field still a placeholder is named in one warning line. The source package is
# built and checked with the binary one.
deb:
	@scripts/deps.sh --for deb
	rm -rf $(DEB_DIR)
	mkdir -p $(DEB_DIR)/src
	@if [ "$$(git rev-parse --show-toplevel 2>/dev/null)" = "$(CURDIR)" ]; then \
	  git ls-files -z --cached --others --exclude-standard | \
	    tar -c --null -T - --ignore-failed-read -f - 2>/dev/null | tar -x -C $(DEB_DIR)/src; \
	else \
	  tar -c --exclude=./build -f - . | tar -x -C $(DEB_DIR)/src; \
	fi
	@[ -f $(DEB_DIR)/src/debian/changelog ] || { echo "make deb: the copy has no debian/changelog" >&2; exit 1; }
	@BRUNOMEL_BUILDER=1 scripts/identity.sh debian $(DEB_DIR)/src
	@scripts/identity.sh warn
	@echo "dpkg-buildpackage -us -uc in $(DEB_DIR)/src (its output: $(DEB_DIR)/build.log)"
	@cd $(DEB_DIR)/src && DEB_BUILD_OPTIONS="parallel=$(JOBS)" dpkg-buildpackage -us -uc \
	  >../build.log 2>&1 || { tail -n 40 ../build.log; echo "make deb: the build failed" >&2; exit 1; }
	@# lintian leaves its caches (mldbm-elf-*) in TMPDIR: give it a folder of the build's own.
	mkdir -p $(DEB_DIR)/lintian-tmp
	TMPDIR=$(abspath $(DEB_DIR))/lintian-tmp lintian --fail-on error,warning --display-info \
	  $(DEB_DIR)/*.changes; status=$$?; rm -rf $(DEB_DIR)/lintian-tmp; exit $$status
	@ls $(DEB_DIR)/*.deb $(DEB_DIR)/*.dsc

# The package built and checked, its files validated, the installed program run on a
# pseudo-terminal, and its removal checked to leave nothing behind.
deb-test:
	@tests/package/package_test.sh

# make install: the terminal program with its manual page, desktop entry, metadata, icons and
# README, from the build's packages and rsvg-convert alone; make install-web: the browser
# edition's site, which needs emscripten. INSTALL_BUILD is the build folder they install from;
# it keeps the record of what each wrote, and of the directories it had to make, which make
# uninstall removes (scripts/install.sh). DESTDIR is honoured, and must be the same for both.
INSTALL_BUILD ?= build/release
install:
	@scripts/deps.sh --for install
	cmake -S . -B $(INSTALL_BUILD) -DCMAKE_BUILD_TYPE=Release -DBRUNOMEL_TESTS=OFF \
	  -DCMAKE_INSTALL_PREFIX=$(PREFIX) -DBRUNOMEL_DESKTOP=ON -DBRUNOMEL_WEB_SITE= $(CMAKE_QUIET)
	cmake --build $(INSTALL_BUILD) -j$(JOBS) --target brunomel brunomel_icons -- --no-print-directory
	@DESTDIR="$(DESTDIR)" scripts/install.sh install $(INSTALL_BUILD) program $(PREFIX)

install-web:
	@scripts/deps.sh --for web
	@$(MAKE) --no-print-directory web
	@mkdir -p $(INSTALL_BUILD)
	@DESTDIR="$(DESTDIR)" WEB_SITE=$(WEB_SITE) scripts/install.sh install $(INSTALL_BUILD) web $(PREFIX)

uninstall:
	@DESTDIR="$(DESTDIR)" scripts/install.sh uninstall $(INSTALL_BUILD)

clean:
	rm -rf build

endif  # OUTSIDE_A_RUN
