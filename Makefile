# What people do with this tree: use the tool, test it, and check it harder under the
# sanitizers and the fuzzers. Each installs what its build needs when it is missing,
# and builds from the presets.
.PHONY: run test sanitize fuzz windows deb bench clean

FUZZ_SECONDS ?= 60

run:
	@tools/install-deps
	cmake --preset release --log-level=WARNING
	cmake --build --preset release
	@./build/release/quillrot

test:
	@tools/install-deps --tests
	rm -rf build/debug
	cmake --preset debug --log-level=WARNING
	cmake --build --preset debug
	ctest --preset debug

sanitize:
	@tools/install-deps --clang
	rm -rf build/sanitize
	cmake --preset sanitize --log-level=WARNING
	cmake --build --preset sanitize
	ctest --preset sanitize

fuzz:
	@tools/install-deps --clang
	tools/fuzz $(FUZZ_SECONDS)

# Both Windows executables, and the end-to-end tests against the 64-bit one under Wine,
# in a Wine prefix of its own that is removed afterwards.
windows:
	@tools/install-deps --windows
	cmake --preset windows64 --log-level=WARNING
	cmake --build --preset windows64
	cmake --preset windows32 --log-level=WARNING
	cmake --build --preset windows32
	cmake --preset debug --log-level=WARNING
	cmake --build --preset debug
	tools/wine-tests

# The Debian package of the optimised build: build/release/quillrot_<version>_<arch>.deb.
deb:
	@tools/install-deps
	cmake --preset release --log-level=WARNING
	cmake --build --preset release
	cd build/release && cpack -G DEB

bench:
	@tools/install-deps
	cmake --preset bench --log-level=WARNING
	cmake --build --preset bench
	./build/bench/bench/quillrot_bench $(BENCH_ARGS)

clean:
	rm -rf build
