# A front for the CMake presets.
JOBS ?= $(shell nproc)

.PHONY: build test bench sanitize format packages clean

build: packages
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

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

format: packages
	git ls-files '*.h' '*.cpp' | xargs clang-format -i

packages:
	@tools/install-packages

clean:
	rm -rf build build-asan build-tsan
