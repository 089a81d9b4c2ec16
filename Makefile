# The front door. `make run` and `make test` each do all the set-up on a fresh Debian machine.
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

.PHONY: all deps test-deps configure build run test-build test sanitize fuzz bench assets install uninstall package package-test deps-test screenshot clean

all: build

# The Debian packages by need (scripts/install-deps says what each set brings).
deps:
	scripts/install-deps run

test-deps:
	scripts/install-deps run test

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)

# Flags given on the command line are applied to a build folder that is already there, too.
configure: deps $(BUILD_DIR)/build.ninja
	$(if $(strip $(CMAKE_FLAGS)),cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS))

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/rockfield

# The same build folder with the tests and benchmarks turned on.
test-build: test-deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DROCKFIELD_TESTS=ON -DROCKFIELD_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: test-build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# Every suite again under AddressSanitizer (with leak checks) and UndefinedBehaviorSanitizer.
sanitize: test-deps
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DROCKFIELD_SANITIZE=ON -DROCKFIELD_TESTS=ON -DROCKFIELD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j $(JOBS)

# The libFuzzer targets, built with clang, for FUZZ_SECONDS each (CI runs them for a minute).
FUZZ_SECONDS ?= 600
fuzz:
	scripts/fuzz $(FUZZ_SECONDS)

bench: test-build
	scripts/run-benchmarks $(BUILD_DIR)

# The window in play on Wayland, for the software centres (see the README's Installing).
screenshot: test-build
	python3 tests/wayland/wayland_e2e.py --program $(BUILD_DIR)/rockfield --resources Resources \
		--screenshot Resources/screenshots/rockfield.png

# Remakes the images and sounds in Resources/ from code.
assets: build
	$(BUILD_DIR)/tools/assets/rockfield-assets Resources

# Into PREFIX (default: the configured prefix, /usr/local), below DESTDIR when set; the
# programs stripped, their debug symbols in PREFIX/lib/debug. `make uninstall` removes
# exactly what was installed from this build folder.
PREFIX ?=
install: build
	packaging/install-tree $(BUILD_DIR) $(PREFIX)

uninstall:
	packaging/uninstall-tree $(BUILD_DIR)

# The Debian package and its debug symbols, in $(BUILD_DIR).
package: build
	scripts/install-deps run package
	packaging/make-package $(BUILD_DIR)

# The package installed into a clean Debian root, run there, and purged (root only; the
# root's tarball and apt's downloads are kept in $(BUILD_DIR)/package-test).
package-test: package
	packaging/test-package $(BUILD_DIR)

# `scripts/install-deps run` on a clean Debian root with only build-essential: the game builds
# there and no test or fuzz tool is installed for itself (root; shares package-test's cache).
deps-test:
	scripts/install-deps run package
	JOBS=$(JOBS) packaging/test-deps $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) build-fuzz fuzz-out
