# The two commands of the quick start, and the rest of the project's chores.
#   make run      build what is needed and start the program in this terminal
#   make test     install missing Debian packages (as root), build, run every test, also under
#                 AddressSanitizer and UndefinedBehaviorSanitizer, fuzz the key decoder briefly,
#                 and test the browser edition in headless Chromium
#   make check    the fast tests only: unit tests and program scenarios (well under a minute)
#   make e2e-test the end-to-end tests: the real binary on pseudo-terminals
#   make native-test  check and e2e-test in one build: every C++ test, without the sanitizers
#   make bench    benchmarks and whole-process measurements
#   make lint     clang-format and Prettier as checks, ESLint, the layering rules, clang-tidy
#                 (scripts/lint.sh)
#   make format   clang-format every C++ file and Prettier every JavaScript file in place
#   make web      the browser edition: one self-contained page, build/web/brunomel.html
#   make web-run  serve that page on 127.0.0.1 and print its address
#   make install  PREFIX=/usr/local (DESTDIR honoured)

JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 20
LINT_JOBS ?= 2
CMAKE_QUIET = -DCMAKE_MESSAGE_LOG_LEVEL=WARNING

WEB_PORT ?= 8437
WEB_PAGE = build/web/brunomel.html

.PHONY: run test lint format check e2e-test native-test asan-test fuzz bench web web-run web-test \
        install uninstall clean

run:
	@cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBRUNOMEL_TESTS=OFF $(CMAKE_QUIET)
	@cmake --build build/release -j$(JOBS) --target brunomel
	@./build/release/brunomel

test:
	@scripts/deps.sh
	@$(MAKE) --no-print-directory lint
	@$(MAKE) --no-print-directory fuzz
	@$(MAKE) --no-print-directory asan-test
	@$(MAKE) --no-print-directory native-test
	@$(MAKE) --no-print-directory web-test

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
	@scripts/deps.sh libbenchmark-dev tty-clock
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DBRUNOMEL_TESTS=OFF -DBRUNOMEL_BENCH=ON $(CMAKE_QUIET)
	cmake --build build/bench -j$(JOBS)
	@$(MAKE) --no-print-directory web
	@cd tests/web && { [ ! package-lock.json -nt node_modules/.package-lock.json ] || npm ci --no-audit --no-fund; }
	@bench/run.sh build/bench

# The font tool runs on this machine; the page is compiled with emscripten in its own
# configuration, which builds nothing else.
web:
	@cmake -S . -B build/web-tools -DCMAKE_BUILD_TYPE=Release -DBRUNOMEL_TESTS=OFF $(CMAKE_QUIET)
	@cmake --build build/web-tools -j$(JOBS) --target make_cp437_font
	@NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B build/web-cmake -DBRUNOMEL_WEB=ON \
	  -DCMAKE_BUILD_TYPE=MinSizeRel -DBRUNOMEL_FONT_TOOL=$(CURDIR)/build/web-tools/make_cp437_font \
	  -DBRUNOMEL_WEB_PAGE=$(CURDIR)/$(WEB_PAGE) $(CMAKE_QUIET) >/dev/null
	@cmake --build build/web-cmake -j$(JOBS) -- --no-print-directory
	@echo "$(WEB_PAGE)"

# puppeteer-core drives Debian's Chromium; it and axe-core are fetched from npm at the locked
# versions, again whenever the lock file is newer than what node_modules holds.
web-test: web
	@cd tests/web && { [ ! package-lock.json -nt node_modules/.package-lock.json ] || npm ci --no-audit --no-fund; }
	cd tests/web && node --test --test-concurrency=1 --test-reporter=spec *.test.mjs

web-run: web
	@echo "Serving the page at http://127.0.0.1:$(WEB_PORT)/brunomel.html (Ctrl+C stops)"
	@python3 -m http.server $(WEB_PORT) --bind 127.0.0.1 --directory build/web

install:
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBRUNOMEL_TESTS=OFF \
	  -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_QUIET)
	cmake --build build/release -j$(JOBS) --target brunomel
	cmake --install build/release

uninstall:
	rm -f $(DESTDIR)$(PREFIX)/bin/brunomel $(DESTDIR)$(PREFIX)/share/man/man6/brunomel.6

clean:
	rm -rf build
