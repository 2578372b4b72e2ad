# make        configure and build everything (programs, data base, tests) into build/
# make run    build the two programs and the data base only, and start ardgal in examples/
# make test   build the rest and run every test
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all configure programs run test clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

programs: configure
	cmake --build $(BUILD) -j $(JOBS) --target ardgal ardgalc device_database

run: programs
	cd examples && ../$(BUILD)/ardgal

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
