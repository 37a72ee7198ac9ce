# SPDX-License-Identifier: MIT
# Thin wrapper over CMake: every target installs what is missing, configures and builds first.
BUILD_DIR       ?= build
ASAN_BUILD_DIR  ?= build-asan
FUZZ_BUILD_DIR  ?= build-fuzz
JOBS            ?= $(shell nproc)
CMAKE_FLAGS     ?=
SOAK_NUDGES     ?= 10000
SOAK_CYCLES     ?= 500
MONKEY_SECONDS  ?= 600
MONKEY_SEED     ?=

.PHONY: all deps bench-deps build build-asan run test test-release test-asan package bench fuzz soak \
        monkey format clean

all: build

deps:
	@scripts/install-deps.sh

# Peers that only the benchmarks measure; neither the program nor the tests need them.
bench-deps:
	@scripts/install-deps.sh --bench

build: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

build-asan: deps
	@cmake -S . -B $(ASAN_BUILD_DIR) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DKELMORA_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_BUILD_DIR) -j $(JOBS)

run: build
	@scripts/run.sh $(BUILD_DIR)/app/kelmora

test: test-release test-asan

test-release: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

test-asan: build-asan
	@cd $(ASAN_BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The two Debian packages, kelmora and kelmora-convert, in $(BUILD_DIR).
package: build
	@cd $(BUILD_DIR) && cpack -G DEB

bench: build bench-deps
	@cmake --build $(BUILD_DIR) --target benchmarks -j $(JOBS)
	@scripts/bench.sh $(BUILD_DIR)

fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	    -DCMAKE_CXX_COMPILER=clang++ -DKELMORA_FUZZ=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(FUZZ_BUILD_DIR) --target fuzzers -j $(JOBS)
	@scripts/fuzz.sh $(FUZZ_BUILD_DIR)

# The real program under its own Xvfb: SOAK_NUDGES nudges and SOAK_CYCLES open/save cycles through
# the real dialogs after a warm-up, first in the ASan build (any sanitizer report fails), then in
# the plain build, whose own memory may grow by 1 MiB at most after the warm-up (under ASan the
# quarantine and the record of allocation stacks grow by design, so there it is only printed).
soak: build build-asan
	@$(ASAN_BUILD_DIR)/tests/stress/kelmora_soak $(ASAN_BUILD_DIR)/app/kelmora --growth-unchecked \
	    --nudges $(SOAK_NUDGES) --cycles $(SOAK_CYCLES)
	@$(BUILD_DIR)/tests/stress/kelmora_soak $(BUILD_DIR)/app/kelmora \
	    --nudges $(SOAK_NUDGES) --cycles $(SOAK_CYCLES)

# Seeded random clicks and keys for MONKEY_SECONDS, the program run as nobody in a sandbox folder
# of the build (scripts/sandbox-run.sh); MONKEY_SEED=N replays a run.
monkey: build-asan
	@if [ "$$(id -u)" -ne 0 ]; then echo "make monkey runs as root: it sandboxes the program as nobody" >&2; exit 1; fi
	@$(ASAN_BUILD_DIR)/tests/stress/kelmora_monkey $(ASAN_BUILD_DIR)/app/kelmora \
	    scripts/sandbox-run.sh $(ASAN_BUILD_DIR)/monkey-sandbox --seconds $(MONKEY_SECONDS) \
	    $(if $(MONKEY_SEED),--seed $(MONKEY_SEED))

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR) $(FUZZ_BUILD_DIR)
