# The two set-up commands of the README, and the helpers around them. Each
# target installs what is missing, configures and builds before it runs.
BUILD := build
JOBS := $(shell nproc)
MAKEFLAGS += --no-print-directory

.PHONY: all deps configure build run test install deb bench figures soak screenshot fuzz clean

all: build

deps:
	@scripts/install-deps

# The project's own builds treat every compiler warning as an error.
configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_WERROR=ON > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The program alone, not the tests and benchmarks. Without a dock.toml of
# the user's or the system's, the example one, whose terminal
# scripts/install-deps brings: from a copy in the build tree, which the
# dock writes when its items are dragged or kept (refreshed when the
# example is newer).
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target quorvel
	$(if $(wildcard $(HOME)/.config/quorvel/dock.toml /etc/quorvel/dock.toml),,@cp -u data/dock.toml $(BUILD)/dock.toml)
	$(BUILD)/quorvel $(if $(wildcard $(HOME)/.config/quorvel/dock.toml /etc/quorvel/dock.toml),,--config $(BUILD)/dock.toml)

# The unit and render tests run a second time, built with AddressSanitizer
# and UndefinedBehaviorSanitizer in their own directory.
SANITIZE_BUILD := build-asan

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	@cmake -S . -B $(SANITIZE_BUILD) -DQUORVEL_SANITIZE=ON -DQUORVEL_BENCH=OFF \
	  -DQUORVEL_WERROR=ON -DCMAKE_BUILD_TYPE=Debug > /dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# Installs the program and its files under CMAKE_INSTALL_PREFIX (/usr/local
# unless the build was configured otherwise, or PREFIX=...), below DESTDIR.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) $(if $(PREFIX),--prefix "$(PREFIX)")

# The Debian package, build/quorvel_<version>_<arch>.deb.
deb: build
	cd $(BUILD) && cpack -G DEB

bench: build
	$(BUILD)/bench/quorvel_bench

# The running dock measured from outside: start-up, memory, idle, a pointer
# sweep with and without a compositing manager; then the time to paint one
# frame, from the benchmarks.
figures: build
	$(BUILD)/bench/dock_figures
	$(BUILD)/bench/quorvel_bench --benchmark_filter='^BM_PaintFrame$$'

# 100 000 pointer movements and 1000 leave/enter cycles, memory sampled.
soak: build
	$(BUILD)/bench/dock_figures soak

# The README's pictures, from real runs on a test X server.
screenshot: build
	$(BUILD)/tests/readme_screenshot docs/screenshot.png docs/running-apps.png docs/marks.png \
	  docs/left-dock.png docs/item-menu.png

# Builds the parsers' libFuzzer targets with clang in their own directory and
# runs each for FUZZ_SECONDS, starting from the seeds in fuzz/corpus. What the
# runs add to the corpus and any crash input stay in $(FUZZ_BUILD).
FUZZ_BUILD := build-fuzz
FUZZ_SECONDS ?= 60
FUZZERS := config_fuzz splice_fuzz desktop_entry_fuzz field_codes_fuzz xrandr_fuzz split_words_fuzz \
  wm_class_fuzz net_wm_icon_fuzz sway_tree_fuzz

fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) -DQUORVEL_FUZZ=ON -DQUORVEL_WERROR=ON -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@for f in $(FUZZERS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$f && \
	  $(FUZZ_BUILD)/fuzz/$$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_BUILD)/$$f- \
	    $$(test -f fuzz/$$f.dict && echo -dict=fuzz/$$f.dict) \
	    $(FUZZ_BUILD)/corpus/$$f fuzz/corpus/$$f || exit 1; \
	done

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
