#!/usr/bin/env bash
# Commerce figures: server time for order and product pages, and the client's orders list open,
# with ORDERS (10000) orders and PRODUCTS (2000) products. Prints figures; not a test.
# Usage: bench/commerce/run.sh   (build the server first; runs under the shared CPU lock)
set -euo pipefail
cd "$(dirname "$0")/../.."
exec flock /tmp/quorvia-cpu.lock npx tsx bench/commerce/bench.ts
