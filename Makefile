# Two entry points: `make demo` and `make test`. Both install what is missing first.
I686   := build/i686
X64    := build/x86_64
JOBS   ?= $(shell nproc)
CONFIG := -DCMAKE_BUILD_TYPE=Release -G "Unix Makefiles"

.PHONY: demo test deps build-i686 build-x86_64 demo-x86_64 stage check32 bench fuzz fuzz-replay screenshot clean
.PHONY: setup-i686 test-i686 check-format format new-addon

# `make demo` leaves out what only the tests use (DEPS_FOR=--demo, set for its prerequisites).
deps:
	@scripts/install-deps.sh $(DEPS_FOR)

# The deliverables, laid out as a ready core folder in dist/.
build-i686: deps
	cmake -S . -B $(I686) $(CONFIG) -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686.cmake \
	      -DCMAKE_INSTALL_PREFIX=$(CURDIR)/dist
	cmake --build $(I686) -j$(JOBS)
	cmake --install $(I686) > /dev/null

# The same sources for x86_64: what the tests and the demo run under wine64.
X64_CONFIGURE := cmake -S . -B $(X64) $(CONFIG) -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64.cmake \
	      -DCMAKE_INSTALL_PREFIX=$(CURDIR)/$(X64)/stage
build-x86_64: deps
	$(X64_CONFIGURE)
	cmake --build $(X64) -j$(JOBS)
	cmake --install $(X64) > /dev/null

# Only what the demo runs (the klcx_demo target): the stage, the tools, the crash module and
# the bench, without the test suites. `make stage` is the same: an author's quickest start.
demo-x86_64 stage: deps
	$(X64_CONFIGURE)
	cmake --build $(X64) -j$(JOBS) --target klcx_demo
	cmake --install $(X64) > /dev/null

check32: build-i686
	scripts/check_i686.py dist $(I686)

test: check-layers build-i686 check32 build-x86_64 fuzz-replay check-format
	cmake/wine-run.sh --prepare
	cd $(X64) && ctest --output-on-failure --repeat until-pass:2 -j$(JOBS)
ifeq ($(SKIP_I686),1)
	@echo "i686 run skipped: SKIP_I686=1"
else
	$(MAKE) --no-print-directory test-i686
endif

# The 32-bit runs (scripts/run-i686.sh): dist/ under i386 Wine, last in `make test` (slow:
# minutes; `make test SKIP_I686=1` leaves them out). setup-i686 installs what they need
# (wine32:i386, qemu-user-static where the kernel runs no i386 code) and makes their prefix.
setup-i686: deps
	scripts/run-i686.sh --setup-only

test-i686: build-i686 setup-i686
	scripts/run-i686.sh dist $(I686)

# The include graph between the source folders: no cycle among the folders of src/, and
# add-ons and examples include nothing but sdk/.
.PHONY: check-layers
check-layers:
	scripts/include_graph.py --check --addons-sdk-only --quiet

# The C and C++ sources against .clang-format; `make format` rewrites the files that differ.
check-format: deps
	scripts/check-format.sh

format: deps
	scripts/check-format.sh --fix

# The native fuzzing harnesses (fuzz/): each runs FUZZ_SECONDS and reports executions,
# coverage and findings. fuzz-replay runs every seed and fixture once, as part of `make test`.
FUZZ_SECONDS ?= 180
fuzz: deps
	FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/fuzz.sh run

fuzz-replay: deps
	scripts/fuzz.sh replay

# Speed figures side by side with their baselines (x86_64 build under Wine); nothing asserted.
bench: build-x86_64
	cmake/wine-run.sh $(X64)/out/klcx_bench.exe
	scripts/qtzc-bench.sh $(X64)/host-tools

demo stage: DEPS_FOR := --demo
demo: build-i686 demo-x86_64
	scripts/demo.sh $(X64)/stage

screenshot: build-x86_64
	scripts/layerswitch-screenshot.sh $(X64)
	scripts/simhost-screenshot.sh $(X64)
	scripts/dialog-screenshot.sh $(X64)

# A new add-on to start from (docs/authors.md): make new-addon NAME=Hangar [DIR=~/addons]
new-addon:
	@test -n "$(NAME)" || { echo "usage: make new-addon NAME=Name [DIR=folder]"; exit 2; }
	scripts/new-addon.sh $(NAME) $(or $(DIR),.)

clean:
	rm -rf build dist
