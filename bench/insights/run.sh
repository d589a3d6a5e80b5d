#!/usr/bin/env bash
# Insight figures: dashboard and analytics server time, and the palette's keypress to results
# painted, with CUSTOMERS (10000) customers and ORDERS (10000) orders. Prints figures; not a test.
# Usage: bench/insights/run.sh   (build the server first; runs under the shared CPU lock)
set -euo pipefail
cd "$(dirname "$0")/../.."
exec flock /tmp/quorvia-cpu.lock npx tsx bench/insights/bench.ts
