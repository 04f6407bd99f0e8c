# Set-up in two commands: `make run` and `make test`.
JOBS   ?= $(shell nproc)
CMAKE  ?= cmake
DEMO   := build/demo

.PHONY: all run test bench fuzz install clean format

all: build/velt

build/Makefile: CMakeLists.txt
	$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=Release -DVELT_TESTS=OFF

build/velt: build/Makefile FORCE
	$(CMAKE) --build build -j $(JOBS) --target velt

# A demo start directory with a DB folder and a sample database of made-up people.
run: build/Makefile
	$(CMAKE) --build build -j $(JOBS)
	@test -f $(DEMO)/DB/VELT.DTA || build/velt_demo $(DEMO)
	@test ! -f build/VELT.HLP || cp build/VELT.HLP $(DEMO)/VELT.HLP
	cd $(DEMO) && ../velt

test:
	$(CMAKE) -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELT_SANITIZE=ON -DVELT_TESTS=ON
	$(CMAKE) --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)

bench:
	$(CMAKE) -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DVELT_TESTS=OFF -DVELT_BENCH=ON
	$(CMAKE) --build build/bench -j $(JOBS)
	for b in build/bench/*_bench; do $$b; done

FUZZ_SECONDS ?= 60
fuzz:
	CXX=clang++ $(CMAKE) -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELT_TESTS=OFF -DVELT_FUZZ=ON
	$(CMAKE) --build build/fuzz -j $(JOBS)
	for f in build/fuzz/*_fuzz; do n=$$(basename $$f); mkdir -p build/fuzz/corpus/$$n; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=build/fuzz/ \
	    build/fuzz/corpus/$$n fuzz/corpus/$$n || exit 1; done

PREFIX ?= /usr/local
install: build/Makefile
	$(CMAKE) --build build -j $(JOBS) --target velt velt-convert velt_help
	DESTDIR="$(DESTDIR)" $(CMAKE) --install build --prefix "$(PREFIX)"

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build

FORCE:
