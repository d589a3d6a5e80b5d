# make run  : install what is missing, build, start the local server and open the window
# make test : install what is missing, build, run every suite; last line "N passed, N failed"
SHELL := /bin/bash
BUILD_DIR ?= build
# Default from package.json ("config": {"apiOrigin": ...}), read without node, which deps may not have installed yet.
API_ORIGIN ?= $(shell sed -n 's/^ *"apiOrigin": *"\([^"]*\)".*/\1/p' package.json)
JOBS ?= 2

.PHONY: all deps client build run test bench clean

all: build

deps:
	@scripts/deps.sh

client: deps
	QUORVIA_API_ORIGIN=$(API_ORIGIN) npm run --silent build

build: client
	cmake -S . -B $(BUILD_DIR) -DQUORVIA_API_ORIGIN=$(API_ORIGIN) >/dev/null
	cmake --build $(BUILD_DIR) -j$(JOBS)

run: build
	@QUORVIA_API_ORIGIN=$(API_ORIGIN) scripts/run.sh

test: build
	@QUORVIA_API_ORIGIN=$(API_ORIGIN) scripts/test.sh

bench: build
	@QUORVIA_API_ORIGIN=$(API_ORIGIN) bench/run.sh

clean:
	rm -rf $(BUILD_DIR) client/dist out
