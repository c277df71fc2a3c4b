# make run   installs what is missing, builds the program (not the tests), and starts the browser.
# make test  installs what is missing, builds, and runs every test through CTest.
# make tsan / make asan   the same tests under ThreadSanitizer / AddressSanitizer, in their own build folders.
# make fuzz  builds the libFuzzer targets with clang in build-fuzz, seeds them from our own writers and
#            runs each for FUZZ_SECONDS, FUZZ_JOBS at a time; findings and logs in build-fuzz/findings.

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

# Debian 12 packages the build, the program and its tests need.
PACKAGES := build-essential cmake ninja-build lld pkg-config ccache \
	qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev \
	libplist-dev libexiv2-dev libpoppler-qt6-dev libsqlite3-dev zlib1g-dev libavahi-client-dev \
	libgtest-dev libgmock-dev \
	adwaita-icon-theme hicolor-icon-theme \
	qt6-image-formats-plugins libheif-dev libheif-examples \
	dbus-daemon xdg-utils xvfb xauth attr libsecret-1-dev
# What only the benchmarks compare against.
BENCH_PACKAGES := libvips-tools libjpeg62-turbo-dev gthumb x11-utils

# Only `make fuzz` needs these.
FUZZ_PACKAGES := clang libclang-rt-14-dev
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 600
FUZZ_JOBS ?= 4
FUZZ_TARGETS := fuzz_plist_binary fuzz_plist_xml fuzz_plist_view fuzz_query fuzz_palette fuzz_alias fuzz_strings fuzz_mounts fuzz_store_values

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

PREFIX ?= /usr/local

.PHONY: deps configure configured build run install test tsan asan bench fuzz clean

deps:
	@# One dpkg-query for every package: a process per package took most of a second.
	@installed=$$(dpkg-query -W -f='$${Package} $${Status}\n' $(PACKAGES) $(EXTRA_PACKAGES) 2>/dev/null | awk '/ install ok installed$$/ {print $$1}'); \
	missing=$$(for p in $(PACKAGES) $(EXTRA_PACKAGES); do echo "$$installed" | grep -qx "$$p" || echo $$p; done); \
	if [ -n "$$missing" ]; then \
		echo "Installing:" $$missing; \
		$(SUDO) apt-get update && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y --no-install-recommends $$missing; \
	fi

# Ninja for a new build folder: make spawned a cmake process per step and per target to print progress
# and read dependencies, about a CPU-minute of a clean build. A folder keeps the generator it has.
GENERATOR = $(if $(wildcard $(BUILD)/CMakeCache.txt),,-G Ninja)

configure: deps
	cmake -S . -B $(BUILD) $(GENERATOR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# A configured folder is not configured again: cmake re-runs itself when a build file changed.
configured: deps
	@[ -f $(BUILD)/build.ninja ] || [ -f $(BUILD)/Makefile ] || cmake -S . -B $(BUILD) $(GENERATOR) $(CMAKE_FLAGS)

run: configured
	cmake --build $(BUILD) -j $(JOBS) --target vosk
	$(BUILD)/src/app/vosk

install: configured
	cmake --build $(BUILD) -j $(JOBS) --target vosk
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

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

fuzz:
	$(MAKE) deps PACKAGES="$(PACKAGES) $(FUZZ_PACKAGES)"
	cmake -S . -B $(FUZZ_BUILD) -DVOSK_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_seeds $(FUZZ_TARGETS)
	ASAN_OPTIONS=detect_leaks=0 $(FUZZ_BUILD)/fuzz/fuzz_seeds $(FUZZ_BUILD)/corpus $(CURDIR)
	mkdir -p $(FUZZ_BUILD)/findings
	printf '%s\n' $(FUZZ_TARGETS) | xargs -P $(FUZZ_JOBS) -I{} sh -c \
		'rm -f $(FUZZ_BUILD)/findings/{}-*; \
		 $(FUZZ_BUILD)/fuzz/{} -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
		 -artifact_prefix=$(FUZZ_BUILD)/findings/{}- $(FUZZ_BUILD)/corpus/{} > $(FUZZ_BUILD)/findings/{}.log 2>&1; \
		 echo $$? > $(FUZZ_BUILD)/findings/{}.exit' || true
	@# One line per target once all have ended: a clean run, or the finding and where it is kept.
	@echo "Fuzzing for $(FUZZ_SECONDS) s each:"; failed=0; \
	for t in $(FUZZ_TARGETS); do \
		code=$$(cat $(FUZZ_BUILD)/findings/$$t.exit 2>/dev/null || echo none); \
		runs=$$(grep -h -o "stat::number_of_executed_units: *[0-9]*" $(FUZZ_BUILD)/findings/$$t.log 2>/dev/null | grep -o "[0-9]*$$"); \
		found=$$(ls $(FUZZ_BUILD)/findings/$$t-* 2>/dev/null | head -1); \
		if [ "$$code" = 0 ] && [ -z "$$found" ]; then \
			echo "  $$t: ran its time with no finding ($$runs runs)"; \
		else \
			failed=1; \
			why=$$(grep -h -m1 -E "contract broken|^==[0-9]+== ERROR" $(FUZZ_BUILD)/findings/$$t.log 2>/dev/null); \
			echo "  $$t: FINDING after $${runs:-?} runs (exit $$code): $${why:-see the log} -> $${found:-$(FUZZ_BUILD)/findings/$$t.log}"; \
		fi; \
	done; exit $$failed

clean:
	rm -rf $(BUILD) build-tsan build-asan $(FUZZ_BUILD)
