# Each target installs what is missing and builds by itself, so any of them
# can be the first command on a fresh machine.
JOBS ?= $(shell nproc)
TEST_BUILD := build/test
RUN_BUILD := build/release

.PHONY: all deps run run-programs test bench build release install screenshots package package-test fuzz clean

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

# Only what `run` starts: the tool, the controller simulator and the cloud
# simulator (and the library they link); the tests and benchmarks are built
# by `make test` and `make bench`.
RUN_PROGRAMS := zeqio zeqio-sim zeqio-cloud
run-programs: deps $(RUN_BUILD)/CMakeCache.txt
	cmake --build $(RUN_BUILD) -j $(JOBS) --target $(RUN_PROGRAMS)

run: run-programs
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

# The packages installed by apt into a clean minimal root of the release the
# build runs on, used there by an ordinary user, then purged (as root; slow,
# it fetches that root's packages from Debian's archive). Not part of `test`.
package-test: package
	cmake --build $(RUN_BUILD) -j $(JOBS) --target zeqio-package-probes
	sudo_=$$( [ "$$(id -u)" = 0 ] || echo sudo ); $$sudo_ sh tests/package/package-test-root.sh $(RUN_BUILD)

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
