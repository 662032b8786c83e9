# Thin entry points; the work is in scripts/.
.PHONY: setup build run test bench clean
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
clean:
	rm -rf build web/dist
