# The README's two commands are `make run` and `make test`; both install what is missing first.
PRESET ?= default
BUILD := build/$(PRESET)
FUZZ_SECONDS ?= 30
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test bench fuzz clean

all: build

deps:
	@tools/install-deps

$(BUILD)/build.ninja: | deps
	cmake --preset $(PRESET)

configure: deps
	cmake --preset $(PRESET)

build: configure
	cmake --build --preset $(PRESET) -j $(JOBS)

run: build
	$(BUILD)/tavik --headless

test: build
	ctest --preset $(PRESET)

bench: build
	@tools/run-benches $(BUILD)

fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	@tools/run-fuzzers build/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build
