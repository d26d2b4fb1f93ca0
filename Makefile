# The two set-up commands: `make test` and `make run`. Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# DEBUG_INFO=1: full debug information (the default build carries line tables only).
ifneq ($(DEBUG_INFO),)
CMAKE_FLAGS += -DLUVO_DEBUG_INFO=ON
endif

.PHONY: all deps configure build test run clean

all: build

deps:
	scripts/install-deps

configure: deps
	@if [ ! -f $(BUILD)/build.ninja ]; then cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS); fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

run: build
	scripts/run-local

clean:
	rm -rf $(BUILD)
