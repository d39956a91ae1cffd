# Front door.  Every target installs what is missing first.
#   make test    build every preset and run every test (CI runs this)
#   make demo    build the example update and run it
#   make build   build the native tools and the Windows programs
#   make bench   optimised build and the benchmark table
#   make kill-test   a real update under Wine killed at 60 moments (KILLS=N)
#   make fuzz    run every fuzz target (FUZZ_SECONDS each)
#   make updater UPDATE=DIR_OR_ARCHIVE OUT=FILE.exe   qpk build of that update
#   make dist    qpk, qpk.exe and updater-stub.exe for publishers (build/dist)
#   make rules-table   docs/publishing.md's rules table from qpk check --rules

SHELL := /bin/bash
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 180

.PHONY: all deps build build-native build-asan build-tsan build-win32 test demo bench kill-test fuzz updater dist rules-table clean

all: build

deps:
	@./scripts/install-deps.sh

build-native: deps
	cmake --preset native >/dev/null
	cmake --build --preset native -j $(JOBS)

build-asan: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)

# Only the test programs that run the member decoder's worker thread.
build-tsan: deps
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS)

build-win32: deps
	cmake --preset win32 >/dev/null
	cmake --build --preset win32 -j $(JOBS)

build: build-native build-win32

# Every preset's tests run, whatever an earlier one gave; the target fails
# when any of them failed.
test: build-native build-asan build-tsan build-win32
	@status=0; \
	echo "== source format =="; \
	./scripts/check-format.sh || status=1; \
	for p in native asan tsan win32; do \
	  echo "== ctest --preset $$p =="; \
	  ctest --preset $$p || status=1; \
	done; \
	echo "== fuzz smoke runs =="; \
	./scripts/fuzz.sh --smoke || status=1; \
	exit $$status

demo: build-native
	./scripts/demo.sh

bench: deps
	./scripts/bench.sh

# The kill scenario's full spread (make test runs 5 of its kills): only
# what it needs is built, the native qpk, the stub and the driver.
KILLS ?= 60
kill-test: deps
	cmake --preset native >/dev/null
	cmake --build --preset native -j $(JOBS) --target qpk
	cmake --preset win32 >/dev/null
	cmake --build --preset win32 -j $(JOBS) --target updater e2e_driver
	E2E_KILLS=$(KILLS) E2E_QPK=$(CURDIR)/build/native/qpk E2E_STUB=$(CURDIR)/build/win32/app/updater.exe \
	  E2E_BIN=$(CURDIR)/build/win32/tests/e2e/bin E2E_WORK=$(CURDIR)/build/win32/tests/e2e/work \
	  E2E_BASE_PREFIX=$(CURDIR)/build/win32/wineprefix-e2e-base tests/e2e/run-scenario.sh kill

fuzz: deps
	./scripts/fuzz.sh $(FUZZ_SECONDS)

updater: deps
	@test -n "$(UPDATE)" -a -n "$(OUT)" || { echo "usage: make updater UPDATE=DIR_OR_ARCHIVE OUT=FILE.exe" >&2; exit 2; }
	./scripts/make-updater.sh "$(UPDATE)" "$(OUT)"

dist: build
	./scripts/dist.sh

# The page shows qpk's own table; a test (docs_rules_table) fails until
# this has been run after a rule changed.
rules-table: deps
	cmake --preset native >/dev/null
	cmake --build --preset native -j $(JOBS) --target qpk
	./scripts/rules-table.sh --write build/native/qpk

clean:
	rm -rf build
