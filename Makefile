# Each target installs what is missing and builds by itself, so any of them
# can be the first command on a fresh machine.
JOBS ?= $(shell nproc)
TEST_BUILD := build/test
RUN_BUILD := build/release

.PHONY: all deps run test bench build release install screenshots package fuzz clean

all: release

deps:
	./scripts/install-deps

$(RUN_BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(RUN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

$(TEST_BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DZEQIO_SANITIZE=ON

release: deps $(RUN_BUILD)/CMakeCache.txt
	cmake --build $(RUN_BUILD) -j $(JOBS)

build: release

run: release
	./scripts/run-with-sim $(RUN_BUILD)

test: deps $(TEST_BUILD)/CMakeCache.txt
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: release
	./scripts/run-benchmarks $(RUN_BUILD)

install: release
	cmake --install $(RUN_BUILD)

# Debian packages (zeqio, libzeqcloud1, libzeqcloud-dev, zeqio-tools) in build/release,
# checked by lintian and unpacked and run from a temporary root.
package: deps $(RUN_BUILD)/CMakeCache.txt
	nice cmake --build $(RUN_BUILD) -j $(JOBS) --target zeqio-packaged
	cd $(RUN_BUILD) && nice cpack
	cmake --build $(RUN_BUILD) --target package-check

screenshots: release
	./scripts/screenshots $(RUN_BUILD)

# Every libFuzzer target (built with clang) for ZEQIO_FUZZ_SECONDS each on its
# corpus, one summary line a target.
ZEQIO_FUZZ_SECONDS ?= 60
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -DZEQIO_FUZZ=ON -DZEQIO_SANITIZE=ON
	nice cmake --build build/fuzz -j $(JOBS) --target fuzzers
	nice sh fuzz/run-fuzzers build/fuzz/fuzz $(ZEQIO_FUZZ_SECONDS)

clean:
	rm -rf build
