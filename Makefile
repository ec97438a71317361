# make        builds everything into build/ (and the demo collection in build/demo/ when missing)
# make run    builds and starts the program in the demo collection
# make test   builds and runs every test, in the Release and in the sanitizer build
# make soak   kills the program at random moments and checks that nothing was lost;
# make bench  runs the benchmarks;  make fuzz  runs each fuzz target for a bounded time (clang 16),
#             each from a working copy of its seeds (fuzz/corpus/<target> -> build-fuzz/corpus/<target>)
JOBS ?= $(shell nproc)
BUILD := build
ASAN := build-asan

.PHONY: all deps build demo run test test-release test-asan bench fuzz soak clean

all: deps build demo

deps:
	@scripts/install-deps.sh

build:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

demo: build
	@scripts/make-demo.sh $(BUILD)

run: all
	@cd $(BUILD)/demo && ./catshell

test: all test-release test-asan

test-release: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

test-asan: deps
	@cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DCAT_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN) -j$(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j$(JOBS)

bench: all
	@for b in $(BUILD)/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

fuzz: deps
	@scripts/install-deps.sh clang-16 libclang-rt-16-dev
	@cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_BUILD_TYPE=Debug -DCAT_FUZZ=ON >/dev/null
	@cmake --build build-fuzz -j$(JOBS) --target $$(cd fuzz && ls *.cpp | sed 's/^/fuzz_/; s/\.cpp$$//')
	@for f in build-fuzz/fuzz_*; do [ -x "$$f" ] || continue; n=$${f#build-fuzz/fuzz_}; \
	  mkdir -p build-fuzz/corpus/$$n; [ -d fuzz/corpus/$$n ] && cp -n fuzz/corpus/$$n/* build-fuzz/corpus/$$n/; \
	  dict=; [ -f fuzz/$$n.dict ] && dict=-dict=fuzz/$$n.dict; \
	  "$$f" -max_total_time=$${FUZZ_SECONDS:-30} -artifact_prefix=build-fuzz/ $$dict build-fuzz/corpus/$$n || exit 1; done

# Kills the program at random moments (SOAK_KILLS, 100 by default) and checks the collection.
soak: all
	@scripts/soak.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN) build-fuzz
