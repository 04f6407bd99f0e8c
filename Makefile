# Set-up in two commands: `make run` and `make test`.
JOBS   ?= $(shell nproc)
CMAKE  ?= cmake
DEMO   := build/demo

.PHONY: all run test bench fuzz install deb clean format

all: build/velt

build/Makefile: CMakeLists.txt
	$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=Release -DVELT_TESTS=OFF

build/velt: build/Makefile FORCE
	$(CMAKE) --build build -j $(JOBS) --target velt

# A demo start directory with a DB folder and a sample database of made-up people.
run: build/Makefile
	$(CMAKE) --build build -j $(JOBS)
	@test -f $(DEMO)/DB/VELT.DTA || build/velt_demo $(DEMO)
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
	$(CMAKE) --build build -j $(JOBS)
	DESTDIR="$(DESTDIR)" $(CMAKE) --install build --prefix "$(PREFIX)"

# The Debian package, veltaro_<version>_<arch>.deb in $(DEB_BUILD): a Release
# build for /usr against the shared system libraries (not the static runtime
# of the other builds), with Debian's hardening flags.
DEB_BUILD ?= build/deb
deb: export DEB_BUILD_MAINT_OPTIONS = hardening=+all
deb:
	$(CMAKE) -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DVELT_TESTS=OFF \
	  -DVELT_STATIC_RUNTIME=OFF -DVELT_STATIC_CURSES=OFF -DCMAKE_INSTALL_PREFIX=/usr \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)"
	$(CMAKE) --build $(DEB_BUILD) -j $(JOBS)
	cd $(DEB_BUILD) && cpack -G DEB

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build

FORCE:
