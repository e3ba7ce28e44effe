# Each target installs what is missing and builds by itself, so any of them
# can be the first command on a fresh machine.
JOBS ?= $(shell nproc)
TEST_BUILD := build/test
RUN_BUILD := build/release

.PHONY: all deps run test bench build release install screenshots fuzz clean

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

screenshots: release
	./scripts/screenshots $(RUN_BUILD)

# libFuzzer targets, built with clang; ZEQIO_FUZZ_SECONDS sets how long each runs.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -DZEQIO_FUZZ=ON -DZEQIO_SANITIZE=ON
	cmake --build build/fuzz -j $(JOBS) --target fuzz-discovery_answer_fuzz fuzz-modbus_response_fuzz \
	  fuzz-settings_file_fuzz \
	  fuzz-zeqcloud_push_fuzz fuzz-cloud_request_fuzz fuzz-firmware_receive_fuzz fuzz-cloud_window_fuzz \
	  fuzz-profile_file_fuzz

clean:
	rm -rf build
