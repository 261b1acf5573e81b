# Front door: `make run`, `make test`, `make bench`, `make windows`, `make package`,
# `make windows-package`.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 20

.PHONY: all deps linux linux-asan linux-tsan fuzz test test-linux test-asan test-tsan test-fuzz \
        test-windows run bench \
        windows windows-configure check-windows-examples clean release package test-package \
        windows-package

all: linux

deps:
	scripts/install-deps core

linux: deps
	cmake --preset linux >/dev/null
	cmake --build --preset linux -j $(JOBS)

linux-asan: deps
	cmake --preset linux-asan >/dev/null
	cmake --build --preset linux-asan -j $(JOBS)

# Only the threaded units and the suites that drive them: the rest is single-threaded code.
linux-tsan: deps
	cmake --preset linux-tsan >/dev/null
	cmake --build --preset linux-tsan -j $(JOBS)

fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)

test-linux: linux
	ctest --preset linux -j $(JOBS)

test-asan: linux-asan
	ctest --preset linux-asan -j $(JOBS)

test-tsan: linux-tsan
	ctest --preset linux-tsan -j $(JOBS)

test-fuzz: fuzz
	scripts/fuzz-smoke build/fuzz $(FUZZ_SECONDS)

test: test-linux test-asan test-tsan test-fuzz test-windows test-package

run: linux
	scripts/run-examples build/linux

bench: linux
	scripts/install-deps bench
	bench/run build/linux

# The programs as anyone builds them from the sources: a plain Release build with the system's
# compiler and no preset (no tests, warnings shown but not fatal).
release: deps
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build/release -j $(JOBS)

# The Debian package of that build: build/release/ledgerine_VERSION_ARCH.deb.
package: release
	scripts/install-deps package
	cd build/release && cpack -G DEB >/dev/null
	@ls build/release/ledgerine_*.deb

# `cmake --install` into a staging folder and the package, each used by an unprivileged user.
test-package: package
	tests/scripts/installed-product build/release examples/Sales.xlsx
	tests/scripts/debian-package build/release examples/Sales.xlsx

# Windows: MinGW-w64 cross build with a static libzip and ISA-L made from Debian's source
# packages; the tests and the examples run under wine (the window tests bring their own virtual
# display).

windows-configure: deps
	scripts/install-deps windows
	scripts/build-libzip-mingw
	scripts/build-isal-mingw
	cmake --preset windows >/dev/null

windows: windows-configure
	cmake --build --preset windows -j $(JOBS)

# The zip for Windows users: build/windows/ledgerine-VERSION-windows-x64.zip.
windows-package: windows
	cd build/windows && cpack -G ZIP >/dev/null
	@ls build/windows/ledgerine-*-windows-x64.zip

# The whole suite cross-built and run under wine (window tests on virtual displays), then the
# examples compared with the Linux build, then the zip.
test-windows: windows-package linux
	ctest --preset windows -j $(JOBS)
	scripts/check-windows-examples build/windows build/linux
	tests/scripts/windows-package build/windows

# The examples converted by ledgerine-cli.exe under wine give the same bytes as on Linux.
check-windows-examples: windows-configure linux
	cmake --build --preset windows -j $(JOBS) --target ledgerine-cli
	scripts/check-windows-examples build/windows build/linux

clean:
	rm -rf build
