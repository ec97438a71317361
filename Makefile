# make        builds everything into build/ (and the demo collection in build/demo/ when missing)
# make run    builds the program, its DOS tools and the demo generator, writes the demo collection
#             when missing and starts the program in it
# make test   builds and runs every test, in the Release and in the sanitizer build, and runs each
#             fuzz target for a few seconds (FUZZ_TEST_SECONDS) so that the fuzz build stays sound
# make soak   kills the program at random moments (SOAK_KILLS) and checks that nothing was lost
# make bench  runs the benchmarks;  make fuzz  runs each fuzz target for FUZZ_SECONDS (clang 16),
#             each from a working copy of its seeds (fuzz/corpus/<target> -> build-fuzz/corpus/<target>)
JOBS ?= $(shell nproc)
BUILD := build
ASAN := build-asan
FUZZ_SECONDS ?= 30
FUZZ_TEST_SECONDS ?= 5
# What `make run` needs: the program, the small PC's DOS tools and the demo generator.
RUN_TARGETS := catshell command format fd unzip demogen
FUZZ_PACKAGES := clang-16 libclang-rt-16-dev
# cmake's own make runs below this one: no "Entering/Leaving directory" lines.
MAKEFLAGS += --no-print-directory

.PHONY: all deps configure program build demo run test test-release test-asan test-fuzz bench fuzz soak clean

all: deps build demo

deps:
	@scripts/install-deps.sh

configure:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null

# The build's output goes to a log; it is shown when the build fails.
program: configure
	@echo "building the program, its DOS tools and demogen (log: $(BUILD)/build.log)"
	@cmake --build $(BUILD) -j$(JOBS) --target $(RUN_TARGETS) >$(BUILD)/build.log 2>&1 || \
	  { tail -60 $(BUILD)/build.log; echo "the build failed, see $(BUILD)/build.log"; exit 1; }

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

demo: program
	@scripts/make-demo.sh $(BUILD)

run: deps demo
	@cd $(BUILD)/demo && ./catshell

test: all test-release test-asan test-fuzz

test-release: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

test-asan: deps
	@cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DCAT_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN) -j$(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j$(JOBS)

test-fuzz: deps
	@scripts/install-deps.sh $(FUZZ_PACKAGES)
	@JOBS=$(JOBS) scripts/fuzz.sh $(FUZZ_TEST_SECONDS)

bench: all
	@for b in $(BUILD)/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

fuzz: deps
	@scripts/install-deps.sh $(FUZZ_PACKAGES)
	@JOBS=$(JOBS) scripts/fuzz.sh $(FUZZ_SECONDS)

# Kills the program at random moments (SOAK_KILLS, 100 by default) and checks the collection.
soak: all
	@scripts/soak.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN) build-fuzz
