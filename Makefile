# Thin entry points; the work is in scripts/.
.PHONY: setup build run test bench fuzz clean
setup:
	@scripts/setup
build: setup
	@scripts/build
run:
	@scripts/run
test:
	@scripts/test
bench:
	@scripts/bench
# Every libFuzzer target for FUZZ_SECONDS each (default 60).
fuzz:
	@scripts/fuzz
clean:
	rm -rf build web/dist
