# kvcam: make demo, make test, make build, make bench, make fuzz.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
FUZZ_BUILD ?= build-fuzz
# Seconds for each fuzz target; FUZZ_TARGETS picks some (default: all).
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=
SAN_BUILD ?= build-san
# The sanitizer run: leaks checked, UBSan stopping at its first report (the
# build has -fno-sanitize-recover=all), every finding exiting with 86, which
# no test expects; leaks inside system libraries suppressed by name
# (tests/sanitizers/lsan.supp), libraries kept loaded to the end.
SAN_ENV = ASAN_OPTIONS=detect_leaks=1:exitcode=86:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=86 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp \
  LD_PRELOAD=$(abspath $(SAN_BUILD))/tests/libkvtest_keep_loaded.so

.PHONY: all build test test-san demo bench fuzz setup clean

all: build

setup:
	scripts/setup

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# The layers' check comes first, as it takes no build; the short fuzz run
# next (3 s for each target), with its log kept aside, so that the test
# summary closes the output.
test: setup
	scripts/check-layers
	$(MAKE) build
	@echo "fuzz: 3 s on each fuzz target (log: $(FUZZ_BUILD)/fuzz.log)"
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=3 FUZZ_TARGETS= > fuzz.log.tmp 2>&1 \
	  || { cat fuzz.log.tmp; rm -f fuzz.log.tmp; exit 1; }
	@mv fuzz.log.tmp $(FUZZ_BUILD)/fuzz.log && grep -E '^== |^Done [0-9]+ runs' $(FUZZ_BUILD)/fuzz.log | paste - - || true
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600
	@$(MAKE) --no-print-directory test-san

$(SAN_BUILD)/CMakeCache.txt:
	CC=clang CXX=clang++ cmake -S . -B $(SAN_BUILD) -DKVCAM_SANITIZE=ON

# The whole suite a second time, built by clang with ASan and UBSan.
test-san: setup $(SAN_BUILD)/CMakeCache.txt
	cmake --build $(SAN_BUILD) -j $(JOBS)
	@echo "ctest --test-dir $(SAN_BUILD) under the sanitizers (their settings: SAN_ENV in the Makefile)"
	@$(SAN_ENV) ctest --test-dir $(SAN_BUILD) --output-on-failure -j $(JOBS) --timeout 600

demo: setup
	$(MAKE) build
	scripts/demo $(BUILD)

bench: setup
	$(MAKE) build
	scripts/bench $(BUILD)

$(FUZZ_BUILD)/CMakeCache.txt:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DKVCAM_FUZZ=ON

fuzz: setup $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD) $(SAN_BUILD)
