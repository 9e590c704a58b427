# What people do with this tree: use the tool, test it, and check it harder under the
# sanitizers and the fuzzers. Each installs what its build needs when it is missing,
# and builds from the presets.
.PHONY: run test sanitize fuzz windows deb rpm bench accuracy calibration tables clean

FUZZ_SECONDS ?= 60

# Bash, so that a pipe fails when its first command does.
SHELL := /bin/bash
.SHELLFLAGS := -o pipefail -c

# Configures and builds a preset.
define build
	cmake --preset $(1) --log-level=WARNING
	cmake --build --preset $(1)
endef

# Builds a preset from scratch and runs its tests, showing progress and failures.
define fresh-suite
	rm -rf build/$(1)
	$(call build,$(1))
	tools/ctest-quietly --preset $(1)
endef

# The two programs, then the dialogue. How the dialogue ended is its own to say: its
# exit status is not make's.
run:
	@tools/install-deps
	cmake --preset release --log-level=WARNING
	cmake --build --preset release --target quillrot quillrot-guess
	@echo
	@echo "Built build/release/quillrot and build/release/quillrot-guess. Starting quillrot:"
	@echo
	@./build/release/quillrot || true

# The unit suites under AddressSanitizer and UndefinedBehaviorSanitizer too: a read
# past a buffer that the debug build lets through is caught there, and they take less
# than a minute. `make sanitize` runs the whole suite under them.
SANITIZED_UNIT_TESTS = unit_tests guess_unit_tests dialogue_unit_tests accuracy_unit_tests

test:
	@tools/install-deps --clang
	$(call fresh-suite,debug)
	cmake --preset sanitize --log-level=WARNING
	cmake --build --preset sanitize --target $(SANITIZED_UNIT_TESTS)
	tools/ctest-quietly --preset sanitize --tests-regex '^unit\.'

sanitize:
	@tools/install-deps --clang
	$(call fresh-suite,sanitize)

fuzz:
	@tools/install-deps --clang
	tools/fuzz $(FUZZ_SECONDS)

# Both Windows executables and their downloads, build/windows*/quillrot-<version>-win*.zip,
# each tested under Wine: the end-to-end tests against it and its download.
windows:
	@tools/install-deps --windows
	$(call build,windows64)
	$(call build,windows32)
	$(call build,debug)
	cd build/windows64 && cpack -G ZIP
	cd build/windows32 && cpack -G ZIP
	tools/wine-tests 64
	tools/wine-tests 32

# The Debian package of the optimised build: build/release/quillrot_<version>_<arch>.deb.
# Under a fixed umask, which CPack's modes for the package's own members follow.
deb:
	@tools/install-deps
	$(call build,release)
	cd build/release && umask 022 && cpack -G DEB

# The RPM package of the optimised build: build/release/quillrot-<version>-1.<arch>.rpm,
# under a fixed umask too, like the Debian package.
rpm:
	@tools/install-deps --rpm
	$(call build,release)
	cd build/release && umask 022 && cpack -G RPM

# The benchmark and the accuracy tool print the goals not yet met and end well:
# CHECK=1 makes a goal not met fail the command, ONLY=TEXT judges only the rows whose
# names hold TEXT, and WRITE_DOCS=1 writes the run's figures, with its date, commit and
# machine, into docs/performance.md or docs/accuracy.md. Failing to run fails always.
JUDGING = $(if $(filter 1,$(CHECK)),--check) $(if $(ONLY),--only '$(subst ','\'',$(ONLY))')
ifeq ($(WRITE_DOCS),1)
ifneq ($(ONLY),)
$(error WRITE_DOCS=1 writes the figures of a whole run: leave ONLY out)
endif
endif

# The kernels alone first, for information (the median of 5 runs of each); then whole
# runs, held to the goals.
bench:
	@tools/install-deps --bench
	$(call build,bench)
	tools/machine > build/bench/machine.txt
	./build/bench/bench/quillrot_kernel_bench --benchmark_repetitions=5 \
	  --benchmark_report_aggregates_only=true | grep -v -e '_mean' -e '_stddev' -e '_cv' \
	  | tee build/bench/kernels.txt
	./build/bench/bench/quillrot_bench $(JUDGING) $(BENCH_ARGS) | tee build/bench/runs.txt
	$(if $(filter 1,$(WRITE_DOCS)),tools/write-figures docs/performance.md build/bench/machine.txt \
	  kernels=build/bench/kernels.txt:code runs=build/bench/runs.txt)

# How often quillrot-guess names the right shift, on the samples kept out of its tables
# that accuracy/samples/MANIFEST names, and on the programs themselves, as built here.
accuracy:
	@tools/install-deps
	cmake --preset release --log-level=WARNING
	cmake --build --preset release --target guess_accuracy quillrot quillrot-guess
	tools/machine > build/release/machine.txt
	./build/release/accuracy/guess_accuracy accuracy/samples/MANIFEST --programs build/release \
	  $(JUDGING) $(ACCURACY_ARGS) | tee build/release/accuracy.txt
	$(if $(filter 1,$(WRITE_DOCS)),tools/write-figures docs/accuracy.md build/release/machine.txt \
	  measured=build/release/accuracy.txt)

# Fits the figures quillrot-guess prints to how often such first candidates were right,
# on the tuning samples that accuracy/tuning/MANIFEST names, apart from both training
# and the samples above.
calibration:
	@tools/install-deps
	cmake --preset release --log-level=WARNING
	cmake --build --preset release --target guess_accuracy
	./build/release/accuracy/guess_accuracy accuracy/tuning/MANIFEST --fit --trials 3000 \
	  > src/guess/generated/calibration.cpp.new
	mv src/guess/generated/calibration.cpp.new src/guess/generated/calibration.cpp

# Makes the guess's models, src/guess/generated/tables.bin and tables.cpp, and the samples
# in accuracy/samples and accuracy/tuning, again from this machine's message catalogues
# and headers. Where these differ from what src/guess/generated/tables-sources.txt
# records, it names the differences and stops; TABLES_ARGS=--update-sources records
# this machine's instead and goes on. Then the samples of text no model reads are added
# to accuracy/samples, whose MANIFEST and SOURCES the tables' tool writes anew.
tables:
	@tools/install-deps --tables
	tools/make-guess-tables $(TABLES_ARGS)
	tools/make-other-samples

clean:
	rm -rf build
