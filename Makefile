# Thin entry points; the work is in scripts/.
.PHONY: setup build run test bench fuzz dist clean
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
# Packages into dist/; KEY=<minisign secret key> also signs the update and writes its manifest.
dist:
	@packaging/make-dist $(if $(KEY),--key $(KEY))
clean:
	rm -rf build web/dist
