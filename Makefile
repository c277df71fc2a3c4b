# make run   installs what is missing, builds, and starts the browser.
# make test  installs what is missing, builds, and runs every test through CTest.
# make tsan / make asan   the same tests under ThreadSanitizer / AddressSanitizer, in their own build folders.

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

# Debian 12 packages the build, the program and its tests need.
PACKAGES := build-essential cmake pkg-config ccache \
	qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev \
	libplist-dev libexiv2-dev libpoppler-qt6-dev libsqlite3-dev zlib1g-dev \
	libgtest-dev libgmock-dev \
	adwaita-icon-theme hicolor-icon-theme \
	qt6-image-formats-plugins libheif-dev libheif-examples
# What only the benchmarks compare against.
BENCH_PACKAGES := libvips-tools libjpeg62-turbo-dev

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps configure build run test tsan asan bench clean

deps:
	@missing=$$(for p in $(PACKAGES) $(EXTRA_PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
		echo "Installing:" $$missing; \
		$(SUDO) apt-get update && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y --no-install-recommends $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/src/app/vosk

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

tsan:
	$(MAKE) test BUILD=build-tsan CMAKE_FLAGS="-DVOSK_SANITIZE=thread -DCMAKE_BUILD_TYPE=Debug"

asan:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DVOSK_SANITIZE=address -DCMAKE_BUILD_TYPE=Debug"

bench:
	$(MAKE) build EXTRA_PACKAGES="$(BENCH_PACKAGES)"
	@targets=$$(cmake --build $(BUILD) --target help | grep -o 'bench_[A-Za-z0-9_]*' | grep -v _autogen | sort -u); \
	cmake --build $(BUILD) -j $(JOBS) --target $$targets && \
	for t in $$targets; do b=$$(find $(BUILD)/bench -type f -name $$t -perm -u+x | head -1); [ -n "$$b" ] && "$$b"; done; true

clean:
	rm -rf $(BUILD) build-tsan build-asan
