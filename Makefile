# The README's two commands are `make run` and `make test`; both install what is missing first. `make play` opens
# the client in a window, on a machine with a display.
PRESET ?= default
BUILD := build/$(PRESET)
FUZZ_SECONDS ?= 30
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run play test bench fuzz clean

all: build

deps:
	@tools/install-deps

# Configured once, and again when the presets change; the build itself runs cmake again when a CMakeLists.txt does.
$(BUILD)/build.ninja: CMakePresets.json | deps
	cmake --preset $(PRESET)

configure: deps
	cmake --preset $(PRESET)

build: deps $(BUILD)/build.ninja
	cmake --build --preset $(PRESET) -j $(JOBS)

# The headline run: a bots match on the device, headless, then drawn offscreen to a picture of the match in play
# (on the short duel map the heroes meet within the four seconds the shot waits).
run: build
	$(BUILD)/tavik --headless --local --smoke
	TAVIK_LOCAL_MAP=duel $(BUILD)/tavik --local --smoke --smoke-shot=$(BUILD)/match.png

# A window needs a display: without one it says so and stops, rather than draw offscreen where nobody sees it.
# The run stands for a phone (iOS) with a hosted page: the shell page opens in the page host's web view on top.
play:
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
		echo "make play: no display (DISPLAY and WAYLAND_DISPLAY are unset), so no window can open; use make run" >&2; \
		exit 1; \
	fi
	@$(MAKE) --no-print-directory build
	$(BUILD)/tavik --local --platform=iOS --shell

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
