# The two things people do with this tree: use the tool, and test it. Both install
# what the build needs when it is missing, and build from the presets.
.PHONY: run test clean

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

clean:
	rm -rf build
