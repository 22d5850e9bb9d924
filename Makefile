# Everyday commands. The build lives in build/ (release, warnings as errors) and build-asan/
# (address and undefined-behaviour sanitizers).
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all build run test test-deps bench bench-present bench-start bench-export format clean

all: build

build:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DOCTASCOPE_WERROR=ON $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS)

build-asan:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DOCTASCOPE_WERROR=ON -DOCTASCOPE_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build build-asan -j $(JOBS)

.PHONY: build-asan

run: build
	@scripts/run-show build

# What only the tests need (X server, browsers, GoogleTest, ...), then both builds with tests.
test-deps:
	bash scripts/install-deps --tests
	@bash scripts/install-web-test-deps

test: test-deps
	$(MAKE) build build-asan CMAKE_FLAGS="-DOCTASCOPE_TESTS=ON $(CMAKE_FLAGS)"
	cd build && ctest --output-on-failure -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS) -LE slow
	$(MAKE) test-windows
	$(MAKE) fuzz FUZZ_SECONDS=3

bench: build
	build/octascope-bench

# The full-screen show's CPU share and memory beside the saver's on a 1920x1080 virtual screen, and
# one present's scaled copy at each branch of the fit rule.
bench-present: build
	bench/present_cost.sh build

# From start to the banner and from the ending key to the exit, beside a bare window, alone and
# under a window manager.
bench-start: build
	bench/start_end.sh build

# Video export beside ffmpeg alone encoding the same frames with the same arguments.
bench-export: build
	bench/export_cost.sh build

# The Debian package, build/octascope_<version>_<architecture>.deb.
package: build
	cmake --build build --target package

.PHONY: package

# The Windows programs, cross-built with mingw-w64 in build-windows/, and their zip,
# build-windows/octascope-<version>-windows-x86_64.zip (scripts/install-deps --windows first).
.PHONY: windows
windows:
	cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release -DOCTASCOPE_WERROR=ON $(WINDOWS_CMAKE_FLAGS)
	cmake --build build-windows -j $(JOBS)

# The Windows build's tests under wine (in a prefix of the run's own, on a virtual X server).
.PHONY: test-windows
test-windows:
	$(MAKE) windows WINDOWS_CMAKE_FLAGS="-DOCTASCOPE_TESTS=ON $(WINDOWS_CMAKE_FLAGS)"
	cd build-windows && ctest --output-on-failure -j $(JOBS)

# The web page: a static site in build-web/site/, the core compiled to WebAssembly.
.PHONY: web bench-web
web:
	cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DOCTASCOPE_WERROR=ON $(CMAKE_FLAGS)
	cmake --build build-web --target web -j $(JOBS)

# The site's size, a still of frame 10^8 in the page beside the native renderer, and the page's
# own time in each animation frame.
bench-web: build web
	bash bench/web_bench.sh build/octascope-render build-web/site

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build build-asan build-windows

# The saver's CPU share beside the show's on a 1920x1080 virtual screen, and one present's time.
bench-saver: build
	bench/saver_cost.sh build

.PHONY: bench-saver

# libFuzzer over each pattern generator from arbitrary states, FUZZ_SECONDS a row (clang-14 with
# the address and undefined-behaviour sanitizers).
FUZZ_SECONDS ?= 60
build-fuzz:
	cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOCTASCOPE_WERROR=ON -DOCTASCOPE_SANITIZE=ON -DOCTASCOPE_FUZZ=ON -DOCTASCOPE_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build build-fuzz -j $(JOBS) --target fuzz_generators

fuzz: build-fuzz
	tests/fuzz/run.sh build-fuzz/fuzz_generators $(FUZZ_SECONDS)

.PHONY: build-fuzz fuzz

# The sanitizer build's renderer over SOAK_FRAMES frames of many seeds, SOAK_JOBS runs at a time.
SOAK_FRAMES ?= 1000000000
SOAK_JOBS ?= 4
soak: build-asan
	tests/soak.sh build-asan/octascope-render $(SOAK_FRAMES) $(SOAK_JOBS)

.PHONY: soak
