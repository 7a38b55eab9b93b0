# The two everyday commands: `make run` and `make test`.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Line tables, not full debug information: backtraces and sanitizer reports
# still name file and line, and the build takes about 40 % less time.
RELWITHDEBINFO_FLAGS ?= -O2 -g1 -DNDEBUG
CMAKE_ARGS = -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$(RELWITHDEBINFO_FLAGS)"

.PHONY: all deps configure build test run clean package screenshots fuzz sanitize

all: build

deps:
	@scripts/install-deps.sh

$(BUILD_DIR)/build.ninja: | deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_ARGS) >/dev/null

configure: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_ARGS) >/dev/null

build: deps $(BUILD_DIR)/build.ninja
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

run: build
	@scripts/run.sh $(BUILD_DIR)

package: deps
	@scripts/package.sh

screenshots: deps
	@scripts/screenshots.sh

FUZZ_SECONDS ?= 60

fuzz:
	@scripts/fuzz.sh $(FUZZ_SECONDS)

sanitize: deps
	@scripts/test-sanitize.sh

clean:
	rm -rf $(BUILD_DIR)
