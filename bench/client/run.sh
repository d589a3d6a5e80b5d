#!/usr/bin/env bash
# Client figures for the customer list with SEED_CUSTOMERS (default 10000) customers on the
# local server: opening the list, loadCustomers and a search keypress, each to rows painted.
# Builds the interface into a temporary folder and serves it on free ports, so it can run
# beside the browser tests. Usage: bench/client/run.sh [build-dir] (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${1:-${BUILD_DIR:-build}}
if [[ -z ${QUORVIA_SERVER_BIN:-} && -x $BUILD_DIR/server/quorvia-server ]]; then
  export QUORVIA_SERVER_BIN=$BUILD_DIR/server/quorvia-server
fi
exec npx tsx bench/client/bench.ts
