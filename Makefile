# kvcam: make demo, make test, make build, make bench, make fuzz.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all build test demo bench fuzz setup clean

all: build

setup:
	scripts/setup

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

test: setup
	$(MAKE) build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600

demo: setup
	$(MAKE) build
	scripts/demo $(BUILD)

bench: setup
	$(MAKE) build
	scripts/bench $(BUILD)

clean:
	rm -rf $(BUILD)
