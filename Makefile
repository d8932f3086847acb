# Set-up, build, run and test on Debian 12. Each target installs the Debian
# packages it needs first (scripts/install-deps.sh installs only what is missing).

BUILD      ?= build
ASAN_BUILD ?= build-asan
CLANG_BUILD ?= build-clang
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all deps build run test test-asan test-clang test-fuzz test-bench format-check format fuzz bench package clean

all: build

deps:
	scripts/install-deps.sh build

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

# Starts Kavrun on the current display, building only the program and what it
# loads (its libraries, the help, the text worker): no test or benchmark.
run: deps
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ] && [ -z "$$QT_QPA_PLATFORM" ]; then \
	  echo "No display: start Kavrun from a desktop session, or under xvfb-run."; exit 1; fi
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS) --target kavrun
	$(BUILD)/bin/kavrun

# Every test: the formatting, the whole suite headless, then the whole suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the archiver's tests built by clang,
# then each fuzz target for a few seconds on its corpus, then every benchmark in its short
# mode (small inputs, no goal checked), so that neither stops working unseen.
# CI passes KAVRUN_WERROR=ON (warnings fail the build).
WERROR ?= OFF

test:
	scripts/install-deps.sh test
	$(MAKE) format-check
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRUN_WERROR=$(WERROR) $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 900
	$(MAKE) test-asan
	$(MAKE) test-clang
	$(MAKE) test-fuzz
	$(MAKE) test-bench

# LeakSanitizer: the D-Bus, fontconfig and GLib libraries keep what they
# allocate until the process ends (tests/lsan.supp).
test-asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKAVRUN_ARCHIVER_ONLY=OFF -DKAVRUN_SANITIZE=ON -DKAVRUN_WERROR=$(WERROR)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) --timeout 1800

# The sources as .clang-format would write them; lists the files that differ.
FORMAT_FILES = $(shell git ls-files '*.cpp' '*.h')
format-check:
	clang-format --dry-run --Werror $(FORMAT_FILES)

format:
	clang-format -i $(FORMAT_FILES)

# A few minutes of coverage-guided fuzzing of every parser of outside bytes.
fuzz:
	scripts/install-deps.sh fuzz
	JOBS=$(JOBS) WERROR=$(WERROR) fuzz/run.sh

# The fuzz targets built and run FUZZ_SHORT_SECONDS each, seeded with their corpus.
FUZZ_SHORT_SECONDS ?= 10
test-fuzz:
	FUZZ_SECONDS=$(FUZZ_SHORT_SECONDS) JOBS=$(JOBS) WERROR=$(WERROR) fuzz/run.sh

# Every benchmark on small inputs, once, against the test build (bench/run-all.sh --short).
test-bench:
	bench/run-all.sh --short $(BUILD)

bench:
	scripts/install-deps.sh bench
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)
	bench/run-all.sh $(BUILD)

# build/kavrun_<version>-1_<arch>.deb; the test package_contents checks it with lintian and appstreamcli.
package: build
	cd $(BUILD) && cpack -G DEB

# The fuzz targets are built by clang, which refuses some code GCC only warns
# about (and warns where GCC does not): the archiver library and its tests
# built by clang keep that build working.
test-clang:
	cmake -S . -B $(CLANG_BUILD) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRUN_ARCHIVER_ONLY=ON -DKAVRUN_WERROR=$(WERROR)
	cmake --build $(CLANG_BUILD) -j $(JOBS)
	cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 900

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(CLANG_BUILD) build-fuzz build-fuzz-qt
