# A front for the CMake presets.
JOBS ?= $(shell nproc)

.PHONY: build run test bench sanitize fuzz format packages clean

build: packages
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

# Opens the application on SOURCE= (a VIDEO_TS folder or a disc image), else on a small sample disc
# that the DVD test tools make once under the build folder.
SAMPLE := build/sample/Sample_Disc
run: packages
	cmake --preset default
	cmake --build --preset default -j $(JOBS) --target quilvar quilvar-mount
	@source="$(SOURCE)"; \
	if [ -z "$$source" ]; then \
		source=$(SAMPLE); \
		if [ ! -d "$$source/VIDEO_TS" ]; then \
			echo "Making a sample disc in $$source"; \
			rm -rf "$$source.part" && \
			tests/support/dvd/make-test-disc --titles 2 --seconds 6 --main-seconds 12 --chapters 3 \
				--languages 2 --subtitles "$$source.part" && mv "$$source.part" "$$source" || exit 1; \
		fi; \
	fi; \
	build/bin/quilvar "$$source"

test: build
	ctest --preset default -j $(JOBS)

bench: build
	@failed=""; for script in bench/*.bench; do echo "== $$script"; $$script build || failed="$$failed $$script"; done; \
	if [ -n "$$failed" ]; then echo "limits not met in:$$failed"; exit 1; fi

sanitize: packages
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

# Builds the fuzz entries with clang's libFuzzer and both sanitizers in build-fuzz/ and runs each for
# FUZZ_SECONDS on a copy of its seeds; any finding fails, with the line that reproduces it.
FUZZ_SECONDS ?= 60
fuzz: packages
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	tools/run-fuzz build-fuzz $(FUZZ_SECONDS)

format: packages
	git ls-files '*.h' '*.cpp' | xargs clang-format -i

packages:
	@tools/install-packages

clean:
	rm -rf build build-asan build-tsan
